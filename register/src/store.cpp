#include "store.h"

#include <cstdio>
#include <cstring>

#include "machine_hive.h"
#include "platform/text.h"

namespace {

using platform::RegAccess;
using platform::RegKey;
using platform::RegKeyResult;
using platform::RegStatus;

constexpr std::u16string_view kRoot = u"Software\\Zorvel\\JDL2";
// The value buffer's size: 260 UTF-16 units, the last kept for the terminator.
constexpr std::size_t kValueBytes = 520;
constexpr std::size_t kNameUnits = 256;

std::u16string Wide(const std::string& narrow) {
    return platform::SystemToUtf16(narrow);
}
std::string Narrow(std::u16string_view wide) {
    return platform::Utf16ToSystem(wide);
}

std::u16string GroupPath(const std::string& group) {
    return std::u16string(kRoot) + u"\\" + Wide(group);
}
std::u16string RecordPath(const std::string& group, const std::string& name) {
    return GroupPath(group) + u"\\" + Wide(name);
}

// Reads try the 64-bit view first, then the 32-bit one.
RegKeyResult OpenForRead(const std::u16string& path) {
    auto k = JDLMachineOpen(path, RegAccess::Read | RegAccess::Wow64_64Key);
    if (!k)
        k = JDLMachineOpen(path, RegAccess::Read | RegAccess::Wow64_32Key);
    return k;
}

// Creates try the 64-bit view first, then the process's own.
RegKeyResult CreateForWrite(const std::u16string& path) {
    auto k = JDLMachineCreate(path, RegAccess::AllAccess | RegAccess::Wow64_64Key);
    if (!k)
        k = JDLMachineCreate(path, RegAccess::AllAccess);
    return k;
}

// A text value up to its first zero. One that would not leave room for the
// terminator in the 520-byte buffer cannot be read and gives the empty text.
std::string ReadText(const RegKey& key, std::u16string_view name) {
    platform::RegValue v;
    if (key.QueryValue(name, v) != RegStatus::Success || v.data.size() > kValueBytes)
        return {};
    std::u16string text;
    for (std::size_t i = 0; i + 1 < v.data.size(); i += 2) {
        const char16_t unit = char16_t(v.data[i] | (v.data[i + 1] << 8));
        if (unit == 0)
            break;
        text += unit;
    }
    if (text.size() >= kValueBytes / 2)
        return {};
    return Narrow(text);
}

// The first 4 bytes of the value, whatever its type; 0 when missing.
std::int32_t ReadNumber(const RegKey& key, std::u16string_view name) {
    platform::RegValue v;
    if (key.QueryValue(name, v) != RegStatus::Success || v.data.size() > kValueBytes)
        return 0;
    std::uint8_t b[4] = {};
    std::memcpy(b, v.data.data(), std::min<std::size_t>(4, v.data.size()));
    return std::int32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24));
}

void WriteText(RegKey& key, std::u16string_view name, const std::string& text) {
    (void)key.SetString(name, Wide(text), platform::RegType::Sz, platform::RegTerminator::Omit);
}

std::vector<std::string> SubKeys(const RegKey& key) {
    std::vector<std::string> names;
    std::u16string name;
    for (std::uint32_t i = 0; key.EnumKey(i, name, kNameUnits) == RegStatus::Success; ++i)
        names.push_back(Narrow(name));
    return names;
}

template <typename Record>
int ReadRecordImpl(const std::string& group, const std::string& name, Record& out) {
    auto k = OpenForRead(RecordPath(group, name));
    if (!k)
        return 0;
    out.group = group;
    out.name = name;
    out.version = JDLNormalizeVersion(ReadText(k.key, u"Version"));
    out.region = ReadText(k.key, u"Region");
    out.language = ReadText(k.key, u"Language");
    out.executionEnv = ReadText(k.key, u"ExecutionEnv");
    if constexpr (std::is_same_v<Record, JDLRegRecord3>) {
        out.productId = ReadText(k.key, u"ProductID");
        out.deliveryRoot = ReadText(k.key, u"DeliveryRoot");
        JDLSplitVersion(out.version, out.versionMajor, out.versionMinor, out.versionPatch);
    }
    out.additional = ReadNumber(k.key, u"Additional");
    out.unchkRegion = ReadNumber(k.key, u"UnchkRegion");
    out.unchkLanguage = ReadNumber(k.key, u"UnchkLanguage");
    return 1;
}

template <typename Record, typename Reader>
int ReadGroupImpl(const std::string& group, std::vector<Record>& out, Reader read) {
    out.clear();
    auto k = OpenForRead(GroupPath(group));
    if (!k)
        return 0;
    const std::vector<std::string> names = SubKeys(k.key);
    k.key.Close();
    for (const std::string& name : names) {
        Record r;
        (void)read(group, name, r);  // an unreadable key still gives its (empty) element
        out.push_back(std::move(r));
    }
    return int(out.size());
}

template <typename Record, typename GroupReader>
int ReadAllImpl(std::vector<Record>& out, GroupReader readGroup) {
    out.clear();
    auto k = OpenForRead(std::u16string(kRoot));
    if (!k)
        return 0;
    const std::vector<std::string> groups = SubKeys(k.key);
    k.key.Close();
    for (const std::string& g : groups) {
        std::vector<Record> part;
        readGroup(g, part);
        for (Record& r : part)
            out.push_back(std::move(r));
    }
    return int(out.size());
}

// The values in their order; a version-3 write adds its two between the texts
// and the flags. The single value writes may fail unnoticed.
int WriteRecordImpl(const JDLRegRecord& r, const JDLRegRecord3* three) {
    auto k = CreateForWrite(RecordPath(r.group, r.name));
    if (!k)
        return 0;
    WriteText(k.key, u"Version", r.version);
    WriteText(k.key, u"Region", r.region);
    WriteText(k.key, u"Language", r.language);
    WriteText(k.key, u"ExecutionEnv", r.executionEnv);
    if (three) {
        WriteText(k.key, u"ProductID", three->productId);
        WriteText(k.key, u"DeliveryRoot", three->deliveryRoot);
    }
    (void)k.key.SetDword(u"Additional", std::uint32_t(r.additional));
    (void)k.key.SetDword(u"UnchkRegion", std::uint32_t(r.unchkRegion));
    (void)k.key.SetDword(u"UnchkLanguage", std::uint32_t(r.unchkLanguage));
    return 1;
}

}  // namespace

bool JDLNameIsUsable(const char* name, const char* what) {
    const char* why = nullptr;
    if (!name || !*name) {
        why = "empty";
    } else if (std::strlen(name) > kJDLMaxName) {
        why = "longer than 31 bytes";
    } else if (std::strchr(name, '\\') || std::strchr(name, '/')) {
        why = "holds a separator";
    } else if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) {
        why = "names a folder step";
    }
    if (why)
        std::fprintf(stderr, "JDLRecLib: %s name refused: %s\n", what, why);
    return why == nullptr;
}

int JDLRegReadRecord(const std::string& group, const std::string& name, JDLRegRecord& out) {
    return ReadRecordImpl(group, name, out);
}

int JDLRegReadRecord3(const std::string& group, const std::string& name, JDLRegRecord3& out) {
    return ReadRecordImpl(group, name, out);
}

int JDLRegReadGroup(const std::string& group, std::vector<JDLRegRecord>& out) {
    return ReadGroupImpl(group, out, JDLRegReadRecord);
}

int JDLRegReadGroup3(const std::string& group, std::vector<JDLRegRecord3>& out) {
    return ReadGroupImpl(group, out, JDLRegReadRecord3);
}

int JDLRegReadAll(std::vector<JDLRegRecord>& out) {
    return ReadAllImpl(out, JDLRegReadGroup);
}

int JDLRegReadAll3(std::vector<JDLRegRecord3>& out) {
    return ReadAllImpl(out, JDLRegReadGroup3);
}

int JDLRegWriteRecord(const JDLRegRecord& r) {
    return WriteRecordImpl(r, nullptr);
}

int JDLRegWriteRecord3(const JDLRegRecord3& r) {
    return WriteRecordImpl(r, &r);
}

int JDLRegDeleteRecord(const std::string& group, const std::string& name) {
    int result = 0;
    bool groupEmpty = true;
    if (auto g = OpenForRead(GroupPath(group))) {
        result = g.key.DeleteKey(Wide(name)) == RegStatus::Success ? 1 : 0;
        groupEmpty = SubKeys(g.key).empty();
    }
    if (groupEmpty) {
        if (auto root = OpenForRead(std::u16string(kRoot)))
            (void)root.key.DeleteKey(Wide(group));
    }
    return result;
}

int JDLRegDeleteGroup(const std::string& group) {
    auto root = OpenForRead(std::u16string(kRoot));
    if (!root)
        return 1;
    return root.key.DeleteKey(Wide(group)) == RegStatus::Success ? 0 : 1;
}

int JDLRegCountGroup(const std::string& group) {
    auto k = OpenForRead(GroupPath(group));
    return k ? int(SubKeys(k.key).size()) : 0;
}

int JDLRegCountAll() {
    auto root = OpenForRead(std::u16string(kRoot));
    if (!root)
        return 0;
    int total = 0;
    for (const std::string& g : SubKeys(root.key))
        total += JDLRegCountGroup(g);
    return total;
}
