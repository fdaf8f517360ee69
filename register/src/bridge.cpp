#include "bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "convert.h"
#include "platform/folders.h"

namespace {

// Only absolute folders on the loader's own search path: an empty or relative
// entry would make it look in the working folder.
bool SearchPathIsSafe() {
    const char* list = std::getenv("LD_LIBRARY_PATH");
    if (!list)
        return true;
    std::string_view rest(list);
    while (true) {
        const std::size_t end = rest.find_first_of(":;");
        const std::string_view entry = rest.substr(0, end);
        if (entry.empty() || entry[0] != '/')
            return false;
        if (end == std::string_view::npos)
            return true;
        rest.remove_prefix(end + 1);
    }
}

bool Fits(const JDLRegRecord& r) {
    return r.group.size() <= kJDLMaxName && r.name.size() <= kJDLMaxName;
}

template <typename Record>
void KeepFitting(std::vector<Record>& list) {
    std::erase_if(list, [](const Record& r) { return !Fits(r); });
}

JDLRegRecord3 AsRecord3(JDLRegRecord r) {
    JDLRegRecord3 out;
    static_cast<JDLRegRecord&>(out) = std::move(r);
    JDLSplitVersion(out.version, out.versionMajor, out.versionMinor, out.versionPatch);
    return out;
}

// The older library's elements of one group, or of all groups.
std::vector<JDLRecElement> OlderGroup(CJDLRecLib1Functions& f, const std::string& group) {
    if (!f.JDLRecGetCount || !f.JDLRecArrayRead)
        return {};
    const int n = JDLClampOlderCount(f.JDLRecGetCount(group.c_str()));
    std::vector<JDLRecord> records(static_cast<std::size_t>(n));
    std::vector<JDLRecElement> elements(static_cast<std::size_t>(n));
    // Empty vectors may hold no buffer at all, which memset must not get.
    if (n > 0) {
        std::memset(records.data(), 0, records.size() * sizeof(JDLRecord));
        std::memset(elements.data(), 0, elements.size() * sizeof(JDLRecElement));
        (void)f.JDLRecArrayRead(group.c_str(), n, records.data());
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        JDLCutCopy(elements[i].group, kJDLMaxName, group);
        elements[i].record = records[i];
    }
    return elements;
}

std::vector<JDLRecElement> OlderAll(CJDLRecLib1Functions& f) {
    if (!f.JDLRecGetAllCount || !f.JDLRecAllRead)
        return {};
    const int n = JDLClampOlderCount(f.JDLRecGetAllCount());
    std::vector<JDLRecElement> elements(static_cast<std::size_t>(n));
    if (n > 0) {
        std::memset(elements.data(), 0, elements.size() * sizeof(JDLRecElement));
        (void)f.JDLRecAllRead(n, elements.data());
    }
    return elements;
}

// Registry records first; an older element whose name a registry record holds
// (same bytes, case counting) is dropped, and so is one whose group or name
// fills its whole field without a terminator, or that was never filled in (no
// name: the older library gave fewer records than it counted).
template <typename Record>
std::vector<Record> Merged(std::vector<Record> list, const std::vector<JDLRecElement>& older) {
    const std::size_t registryCount = list.size();
    for (const JDLRecElement& e : older) {
        const std::size_t nameLength = strnlen(e.record.name, sizeof e.record.name);
        const std::size_t groupLength = strnlen(e.group, sizeof e.group);
        if (nameLength == 0 || nameLength > kJDLMaxName || groupLength > kJDLMaxName)
            continue;
        const std::string_view name(e.record.name, nameLength);
        bool held = false;
        for (std::size_t i = 0; i < registryCount && !held; ++i)
            held = list[i].name == name;
        if (held)
            continue;
        JDLRegRecord r = JDLRecFromV1(std::string(e.group, groupLength), e.record);
        if constexpr (std::is_same_v<Record, JDLRegRecord3>)
            list.push_back(AsRecord3(std::move(r)));
        else
            list.push_back(std::move(r));
    }
    KeepFitting(list);
    return list;
}

}  // namespace

CJDLRecLib1Functions::~CJDLRecLib1Functions() {
    module.Unload();
    JDLRecRead = nullptr;
    JDLRecArrayRead = nullptr;
    JDLRecAllRead = nullptr;
    JDLRecWrite = nullptr;
    JDLRecDelete = nullptr;
    JDLRecAllDelete = nullptr;
    JDLRecGetCount = nullptr;
    JDLRecGetAllCount = nullptr;
}

int JDLClampOlderCount(int count) {
    return std::clamp(count, 0, kJDLMaxOlderRecords);
}

std::string JDLRecLib1Path() {
    const auto folder = platform::ProgramFolder();
    if (folder.empty())
        return {};
    const std::string path = (folder / platform::LibraryFileName("JDLRecLib1.dll")).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

void JDLRecLib1Load(CJDLRecLib1Functions& f) {
#ifdef JDL_WITH_BRIDGE
    const std::string path = JDLRecLib1Path();
    if (path.empty() && !SearchPathIsSafe())
        return;
    auto lib = platform::DynamicLibrary::Load(path.empty() ? "JDLRecLib1.dll" : path);
    if (!lib)
        return;
    f.module = std::move(*lib);
    f.JDLRecRead = f.module.Bind<JDLRecReadFn>("JDLRecRead");
    f.JDLRecArrayRead = f.module.Bind<JDLRecArrayReadFn>("JDLRecArrayRead");
    f.JDLRecAllRead = f.module.Bind<JDLRecAllReadFn>("JDLRecAllRead");
    f.JDLRecWrite = f.module.Bind<JDLRecWriteFn>("JDLRecWrite");
    f.JDLRecDelete = f.module.Bind<JDLRecDeleteFn>("JDLRecDelete");
    f.JDLRecAllDelete = f.module.Bind<JDLRecAllDeleteFn>("JDLRecAllDelete");
    f.JDLRecGetCount = f.module.Bind<JDLRecGetCountFn>("JDLRecGetCount");
    f.JDLRecGetAllCount = f.module.Bind<JDLRecGetAllCountFn>("JDLRecGetAllCount");
#else
    (void)f;
    (void)SearchPathIsSafe;
#endif
}

CJDLRecCompatible::CJDLRecCompatible() {
    JDLRecLib1Load(lib1);
}

CJDLRecCompatible::~CJDLRecCompatible() = default;

std::vector<JDLRegRecord> CJDLRecCompatible::GroupList(const std::string& group) {
    std::vector<JDLRegRecord> list;
    JDLRegReadGroup(group, list);
    return Merged(std::move(list), OlderGroup(lib1, group));
}

std::vector<JDLRegRecord> CJDLRecCompatible::AllList() {
    std::vector<JDLRegRecord> list;
    JDLRegReadAll(list);
    return Merged(std::move(list), OlderAll(lib1));
}

std::vector<JDLRegRecord3> CJDLRecCompatible::GroupList3(const std::string& group) {
    std::vector<JDLRegRecord3> list;
    JDLRegReadGroup3(group, list);
    return Merged(std::move(list), OlderGroup(lib1, group));
}

std::vector<JDLRegRecord3> CJDLRecCompatible::AllList3() {
    std::vector<JDLRegRecord3> list;
    JDLRegReadAll3(list);
    return Merged(std::move(list), OlderAll(lib1));
}
