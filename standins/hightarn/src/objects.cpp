/*
 * Keeps one process-wide map from raw addresses to owning references, so C callers hold plain
 * pointers while ownership stays in the map. TrackObject enters an object, AcquireObject lends out
 * a counted reference and ForgetObject hands ownership back. The remaining functions copy text out
 * to callers and append sanitised lines to record files.
 */
#include "objects.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "hightarn/sim_device.h"

namespace hightarn {
namespace {

struct Entry {
    ObjectKind kind;
    std::shared_ptr<void> object;
};

std::mutex g_objectsLock;
std::unordered_map<const void*, Entry>& Objects() {
    static std::unordered_map<const void*, Entry> objects;
    return objects;
}

}  // namespace

void* TrackObject(std::shared_ptr<void> object, ObjectKind kind) {
    // Read before the move below empties the pointer; the address becomes the key.
    void* raw = object.get();
    std::lock_guard lock(g_objectsLock);
    Objects()[raw] = Entry{kind, std::move(object)};
    return raw;
}

std::shared_ptr<void> AcquireObject(const void* object, ObjectKind kind) {
    if (!object)
        return nullptr;
    std::lock_guard lock(g_objectsLock);
    auto it = Objects().find(object);
    return it != Objects().end() && it->second.kind == kind ? it->second.object : nullptr;
}

std::optional<ForgottenObject> ForgetObject(void* object, std::optional<ObjectKind> kind) {
    std::lock_guard lock(g_objectsLock);
    auto it = Objects().find(object);
    if (it == Objects().end() || (kind && it->second.kind != *kind))
        return std::nullopt;
    // The reference moves out with the result, so a destructor it may trigger runs after this lock
    // is released.
    ForgottenObject out{it->second.kind, std::move(it->second.object)};
    Objects().erase(it);
    return out;
}

char16_t* CopyText(const std::u16string& text) {
    auto* out = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!out)
        return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return out;
}

std::string RecordText(const char16_t* text) {
    std::string out;
    // Tabs and newlines fall below 0x20 and become '?', so a text can't split a record into extra
    // fields or lines.
    for (std::size_t i = 0; text && text[i] && i < 256; ++i)
        out.push_back(text[i] < 0x80 && text[i] >= 0x20 ? static_cast<char>(text[i]) : '?');
    return out;
}

bool AppendRecord(const std::string& file, const std::string& line) {
    std::error_code ec;
    auto folder = StateFolder();
    std::filesystem::create_directories(folder, ec);
    std::ofstream out(folder / file, std::ios::app);
    if (!out)
        return false;
    out << line << '\n';
    return static_cast<bool>(out.flush());
}

}  // namespace hightarn

using hightarn::Acquire;
using hightarn::ObjectKind;

LHM_EXPORT void LHMFreeMemory(void* memory) {
    std::free(memory);
}
