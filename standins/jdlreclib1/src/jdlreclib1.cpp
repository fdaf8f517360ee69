// The older register: records kept per group in one file, each line the group
// and the 56-byte record in hex. Every call locks the file for its whole work.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "register/jdl_records.h"

namespace {

struct Entry {
    std::string group;
    JDLRecord record;
};

std::string StorePath() {
    if (const char* p = std::getenv("LW_JDLRECLIB1_STORE"); p && *p)
        return p;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&StorePath), &info) || !info.dli_fname)
        return {};
    std::string lib = info.dli_fname;
    const std::size_t slash = lib.rfind('/');
    return (slash == std::string::npos ? std::string(".") : lib.substr(0, slash)) +
           "/JDLRecLib1.store";
}

std::string Hex(const void* data, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<const unsigned char*>(data)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

bool Unhex(const std::string& s, std::string& out) {
    if (s.size() % 2)
        return false;
    out.clear();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        auto v = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int hi = v(s[i]), lo = v(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
    }
    return true;
}

// The store, locked while it lives; Save writes it back.
class Store {
public:
    Store() {
        const std::string path = StorePath();
        fd_ = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            return;
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            text.append(buf, std::size_t(n));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const std::size_t tab = line.find('\t');
            std::string group, record;
            if (tab == std::string::npos || !Unhex(line.substr(0, tab), group) ||
                !Unhex(line.substr(tab + 1), record) || record.size() != sizeof(JDLRecord))
                continue;
            Entry e;
            e.group = group;
            std::memcpy(&e.record, record.data(), sizeof e.record);
            entries.push_back(e);
        }
    }
    ~Store() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void Save() {
        std::string text;
        for (const Entry& e : entries)
            text +=
                Hex(e.group.data(), e.group.size()) + "\t" + Hex(&e.record, sizeof e.record) + "\n";
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) < 0)
            return;
    }

    std::vector<Entry> entries;

private:
    int fd_ = -1;
};

bool SameName(const JDLRecord& r, const char* name) {
    return std::strncmp(r.name, name, sizeof r.name) == 0;
}

int CountResult(int real) {
    if (const char* v = std::getenv("LW_JDLRECLIB1_COUNT"); v && *v)
        return std::atoi(v);
    return real;
}

}  // namespace

JDL_API int JDLRecRead(const char* group, JDLRecord* record) {
    Store s;
    for (const Entry& e : s.entries) {
        if (e.group == group && SameName(e.record, record->name)) {
            *record = e.record;
            return 1;
        }
    }
    return 0;
}

JDL_API int JDLRecArrayRead(const char* group, int count, JDLRecord* records) {
    Store s;
    int n = 0;
    for (const Entry& e : s.entries) {
        if (n < count && e.group == group)
            records[n++] = e.record;
    }
    return n;
}

JDL_API int JDLRecAllRead(int count, JDLRecElement* elements) {
    Store s;
    int n = 0;
    for (const Entry& e : s.entries) {
        if (n >= count)
            break;
        std::memset(&elements[n], 0, sizeof elements[n]);
        // A group of 32 characters fills the field with no terminator.
        std::memcpy(elements[n].group, e.group.data(), std::min<std::size_t>(32, e.group.size()));
        elements[n].record = e.record;
        ++n;
    }
    return n;
}

JDL_API int JDLRecWrite(const char* group, JDLRecord* record) {
    Store s;
    if (!s.ok())
        return 0;
    for (Entry& e : s.entries) {
        if (e.group == group && SameName(e.record, record->name)) {
            e.record = *record;
            s.Save();
            return 1;
        }
    }
    s.entries.push_back({group, *record});
    s.Save();
    return 1;
}

JDL_API int JDLRecDelete(const char* group, const char* name) {
    Store s;
    const std::size_t before = s.entries.size();
    std::erase_if(s.entries,
                  [&](const Entry& e) { return e.group == group && SameName(e.record, name); });
    if (s.entries.size() == before)
        return 0;
    s.Save();
    return 1;
}

// 0 when the group's records were deleted, as the register's own group delete.
JDL_API int JDLRecAllDelete(const char* group) {
    Store s;
    const std::size_t before = s.entries.size();
    std::erase_if(s.entries, [&](const Entry& e) { return e.group == group; });
    if (s.entries.size() == before)
        return 1;
    s.Save();
    return 0;
}

#ifndef JDLRECLIB1_WITHOUT_GETCOUNT
JDL_API int JDLRecGetCount(const char* group) {
    Store s;
    int n = 0;
    for (const Entry& e : s.entries)
        n += e.group == group ? 1 : 0;
    return CountResult(n);
}
#endif

JDL_API int JDLRecGetAllCount() {
    Store s;
    return CountResult(int(s.entries.size()));
}
