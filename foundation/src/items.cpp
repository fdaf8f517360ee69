#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "foundation/services.h"
#include "library_state.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr std::int32_t kRegistryKind = 5;

bool IsFeedbackId(std::int32_t id) {
    return id == 9100 || id == 9300 || id == 9400 || id > 9999;
}

// The name CUniqueNaming builds from the stored base name for (kind, value).
int BuildName(std::int32_t kind, std::int32_t value, std::string& name) {
    int r = kOk;
    std::string base;
    try {
        base = DecodedBlock(&r, kBlockNamePattern);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    if (r != kOk)
        return r;
    IUniqueNaming* naming = NamingService();
    if (!naming)
        return kOutOfMemory;
    const auto id = static_cast<std::uint16_t>(kind == 1 ? 0 : value);
    std::int32_t size = 0;
    naming->GetName(&r, base.c_str(), id, kind, &size, nullptr);
    if (r != kOk)
        return r;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    naming->GetName(&r, base.c_str(), id, kind, &size, buffer.data());
    if (r != kOk)
        return r;
    name = buffer.c_str();
    return kOk;
}

int RegistryDelete(const std::string& valueName) {
    int r = kOk;
    const std::string path = DecodedBlock(&r, kBlockRegistryKey);
    if (r != kOk)
        return r;
    auto key = platform::RegKey::Open(platform::RegHive::Users, path, platform::RegAccess::Write);
    if (key.status == platform::RegStatus::FileNotFound)
        return kOk;  // nothing to remove
    if (!key)
        return 322;
    const auto s = key.key.DeleteValue(platform::Utf8ToUtf16(valueName));
    return s == platform::RegStatus::Success || s == platform::RegStatus::FileNotFound ? kOk : 323;
}

}  // namespace

int FileRead(const std::string& path, std::vector<std::uint8_t>& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? kNoFile : GuardedStep(1);
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[8192];
    int result = kOk;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = GuardedStep(2);
            break;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
            result = kOutOfMemory;
            break;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    close(fd);
    if (result == kOk)
        out.swap(data);
    return result;
}

int FileWrite(const std::string& path, const std::uint8_t* data, std::size_t length) {
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return GuardedStep(3);
        fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return GuardedStep(4);
    fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = done == length && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return GuardedStep(5);
    }
    return kOk;
}

int FileDelete(const std::string& path) {
    if (unlink(path.c_str()) == 0)
        return kOk;
    return errno == ENOENT ? kNoFile : GuardedStep(6);
}

int FileMove(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0)
        return kOk;
    return errno == ENOENT ? kNoFile : GuardedStep(7);
}

int FolderCreate(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return kOk;
    fs::create_directories(path, ec);
    if (ec)
        return GuardedStep(8);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
    return kOk;
}

int FileSecure(const std::string& path) {
    if (chmod(path.c_str(), 0600) == 0)
        return kOk;
    return errno == ENOENT ? kNoFile : GuardedStep(9);
}

int TempPath(std::string& out) {
    auto temp = platform::PrivateTempFolder();
    if (!temp)
        return GuardedStep(10);
    out = temp->string();
    return kOk;
}

int NamedItemOperation(int type, std::int32_t kind, std::int32_t value, std::int32_t* length,
                       std::uint8_t* data, ILock* lock) {
    std::string name;
    const int named = BuildName(kind, value, name);
    if (named == kNotFound && kind == kRegistryKind)
        return kOk;
    if (named != kOk)
        return named;
    // Kinds 5 to 9 and 12 name registry values and locks, never files.
    const bool fileKind = !(kind >= 5 && kind <= 9) && kind != 12;
    if ((type == 3 || type == 4 || type == 5 || (type == 1 && kind != kRegistryKind)) && !fileKind)
        return kBadArgument;
    switch (type) {
        case 1:
            if (kind == kRegistryKind)
                return RegistryDelete(name);
            return FileDelete(name);
        case 2: {
            if (!lock)
                return kBadArgument;
            int r = kOk;
            lock->Acquire(&r, name.c_str());
            return r;
        }
        case 3: {
            if (!length)
                return kBadLength;
            std::vector<std::uint8_t> bytes;
            if (const int r = FileRead(name, bytes); r != kOk)
                return r;
            const auto size = static_cast<std::int32_t>(bytes.size());
            if (data) {
                if (*length < size) {
                    *length = size;
                    return kTooShort;
                }
                std::memcpy(data, bytes.data(), bytes.size());
            }
            *length = size;
            return kOk;
        }
        case 4:
        case 5:
            if (!length || *length < 0 || (*length > 0 && !data))
                return kBadArgument;
            return FileWrite(name, data, static_cast<std::size_t>(*length));
        default:
            return kBadArgument;
    }
}

int RegistryItemOperation(int type, std::int32_t value, std::int32_t* length, std::uint8_t* data) {
    std::string name;
    if (BuildName(kRegistryKind, value, name) != kOk)
        return kOutOfMemory;
    IRegistry* registry = RegistryService();
    if (!registry)
        return kOutOfMemory;
    int r = kOk;
    if (type == 3) {
        registry->ReadValue(&r, name.c_str(), length, data);
    } else if (type == 4) {
        if (!length)
            return kBadLength;
        registry->WriteValue(&r, name.c_str(), *length, data);
    } else {
        return kBadArgument;
    }
    return r;
}

namespace {

int MergeKeyValueOrThrow(CKeyValue& target, const CKeyValue& source) {
    LibraryState* s = State();
    if (!s)
        return kOutOfMemory;
    if (target.Count() + source.Count() == 0)
        return kOk;
    std::size_t total = 0;
    for (const std::int32_t id : target.Ids()) {
        const auto* item = target.Find(id);
        if (!item)
            return GuardedStep(1);
        if (id == kItemClientValue) {
            if (item->size() != 16)
                return GuardedStep(2);
            std::memcpy(s->clientValue, item->data(), 16);
            s->haveClientValue = true;
        } else if (IsFeedbackId(id)) {
            total += item->size();
        }
    }
    for (const std::int32_t id : source.Ids()) {
        const auto* item = source.Find(id);
        if (!item)
            return GuardedStep(3);
        if (target.Write(id, item->data(), static_cast<std::int32_t>(item->size())) != kOk)
            return GuardedStep(4);
        if (IsFeedbackId(id))
            total += item->size();
    }
    if (total == 0)
        return kOk;
    std::vector<std::uint8_t> buffer;
    buffer.reserve(total);
    // The target now holds the source's items too: one pass over it copies each once.
    for (const std::int32_t id : target.Ids()) {
        if (!IsFeedbackId(id))
            continue;
        const auto* item = target.Find(id);
        if (!item)
            return GuardedStep(1);
        buffer.insert(buffer.end(), item->begin(), item->end());
    }
    s->mergeBuffer.swap(buffer);
    return kOk;
}

}  // namespace

int MergeKeyValue(CKeyValue& target, const CKeyValue& source) {
    try {
        return MergeKeyValueOrThrow(target, source);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

const std::vector<std::uint8_t>& MergeBuffer() {
    static const std::vector<std::uint8_t> none;
    const LibraryState* s = State();
    return s ? s->mergeBuffer : none;
}

void NamedLock(int* result, std::int32_t key, std::int32_t kind) {
    if (!result)
        return;
    *result = kOk;
    LibraryInitialize(result);
    if (*result != kOk)
        return;
    LibraryState* s = State();
    if (s->locks.count({key, kind}))
        return void(*result = kLockHeld);
    // The map gains an entry only for a lock that is held, so a failed
    // allocation leaves nothing behind for NamedUnlock to trip on.
    try {
        auto lock = std::make_unique<CLock>();
        *result = NamedItemOperation(2, kind, key, nullptr, nullptr, lock.get());
        if (*result != kOk)
            return TraceFailure(kOpStoreLoad, 1, *result);
        try {
            s->locks.emplace(std::make_pair(key, kind), std::move(lock));
        } catch (...) {
            int released = kOk;
            lock->Release(&released);
            throw;
        }
    } catch (const std::bad_alloc&) {
        *result = kOutOfMemory;
    }
}

void NamedUnlock(int* result, std::int32_t key, std::int32_t kind) {
    if (!result)
        return;
    *result = kOk;
    LibraryState* s = State();
    if (!s)
        return;
    const auto it = s->locks.find({key, kind});
    if (it == s->locks.end())
        return;
    if (it->second)
        it->second->Release(result);
    s->locks.erase(it);
}

}  // namespace foundation
