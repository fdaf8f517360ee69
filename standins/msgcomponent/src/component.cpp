// Records every call as one line: the method, the argument's variant type and
// element count, then each element's type and bytes in hex.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/msg_component.h"

namespace {

struct Instance {
    ZvMsgComponent base;
    std::atomic<std::uint32_t> refs{1};
};

void Record(const char* method, const ZvMsgVariant& v) {
    const char* file = std::getenv("LW_MSGCOMPONENT_LOG");
    if (!file || !*file)
        return;
    std::string line = method;
    char buf[32];
    std::snprintf(buf, sizeof buf, " %04X %u", v.vt, v.count);
    line += buf;
    if (v.vt == (kZvVtArray | kZvVtVariant) && v.data) {
        const auto* elements = static_cast<const ZvMsgVariant*>(v.data);
        for (std::uint32_t i = 0; i < v.count; ++i) {
            std::snprintf(buf, sizeof buf, " %04X:", elements[i].vt);
            line += buf;
            const auto* bytes = static_cast<const std::uint8_t*>(elements[i].data);
            for (std::uint32_t j = 0; bytes && j < elements[i].count; ++j) {
                std::snprintf(buf, sizeof buf, "%02X", bytes[j]);
                line += buf;
            }
        }
    }
    line += '\n';
    if (FILE* f = std::fopen(file, "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

std::uint32_t AddRef(ZvMsgComponent* self) {
    return ++reinterpret_cast<Instance*>(self)->refs;
}

std::uint32_t Release(ZvMsgComponent* self) {
    auto* i = reinterpret_cast<Instance*>(self);
    const std::uint32_t left = --i->refs;
    if (left == 0)
        delete i;
    return left;
}

std::int32_t NotifyFolder(ZvMsgComponent*, ZvMsgVariant lists, std::int32_t* result) {
    Record("NotifyFolder", lists);
    if (result)
        *result = 0;
    return kZvSOk;
}

std::int32_t NotifyFile(ZvMsgComponent*, ZvMsgVariant lists, std::int32_t* result) {
    Record("NotifyFile", lists);
    if (result)
        *result = 0;
    return kZvSOk;
}

constexpr ZvMsgComponentVtbl kVtbl{AddRef, Release, NotifyFolder, NotifyFile};

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t ZvComCreateInstance(
    const char* clsid, const char* iid, ZvMsgComponent** out) {
    if (!out)
        return kZvENoInterface;
    *out = nullptr;
    if (!clsid || std::strcmp(clsid, kZvMsgComponentClsid) != 0)
        return kZvEClassNotRegistered;
    if (!iid || std::strcmp(iid, kZvMsgComponentIid) != 0)
        return kZvENoInterface;
    auto* i = new Instance;
    i->base.vtbl = &kVtbl;
    *out = &i->base;
    return kZvSOk;
}
