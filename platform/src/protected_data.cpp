// Protected data: AES-256-GCM under a per-user or per-machine key file.
#include "platform/protected_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/crypto.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/result.h"

namespace platform {

namespace {

constexpr std::uint8_t kMagic[4] = {'Z', 'V', 'P', 'D'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeader = 6;
constexpr std::uint8_t kKeyMagic[4] = {'Z', 'V', 'K', '1'};
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kKeyFileSize = sizeof kKeyMagic + kKeyBytes;

using Key = std::array<std::uint8_t, kKeyBytes>;

// Wipes the key however the function that holds it returns.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { crypto::SecureZero(key); }
};

bool MakeFolders(const std::filesystem::path& dir, mode_t mode) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (dir.has_parent_path() && dir.parent_path() != dir && !MakeFolders(dir.parent_path(), 0755))
        return false;
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= std::size_t(put);
    }
    return true;
}

// Ok, KeyUnavailable, or BadFormat when there is no key file yet.
ProtectStatus ReadKey(const std::filesystem::path& path, Key& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ProtectStatus::BadFormat : ProtectStatus::KeyUnavailable;
    struct stat st {};
    std::array<std::uint8_t, kKeyFileSize> file{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & 077) == 0 && st.st_size == off_t(kKeyFileSize) &&
              ReadAll(fd, file.data(), file.size()) &&
              std::memcmp(file.data(), kKeyMagic, sizeof kKeyMagic) == 0;
    ::close(fd);
    if (ok)
        std::memcpy(key.data(), file.data() + sizeof kKeyMagic, kKeyBytes);
    crypto::SecureZero(file);
    return ok ? ProtectStatus::Ok : ProtectStatus::KeyUnavailable;
}

// Writes a fresh key beside the final name and links it into place, so the
// file appears whole or not at all, and a concurrent first use keeps one key.
ProtectStatus CreateKey(const std::filesystem::path& path, Key& key) {
    std::array<std::uint8_t, kKeyFileSize> file{};
    std::memcpy(file.data(), kKeyMagic, sizeof kKeyMagic);
    if (!crypto::RandomBytes(std::span(file).subspan(sizeof kKeyMagic)))
        return ProtectStatus::Failed;
    std::string tmp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());  // mode 0600
    if (fd < 0) {
        crypto::SecureZero(file);
        return ProtectStatus::KeyUnavailable;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, file.data(), file.size()) && ::fsync(fd) == 0;
    ::close(fd);
    int linked = ok ? ::link(tmp.c_str(), path.c_str()) : -1;
    int linkErr = errno;
    ::unlink(tmp.c_str());
    if (linked == 0) {
        std::memcpy(key.data(), file.data() + sizeof kKeyMagic, kKeyBytes);
        int dfd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    crypto::SecureZero(file);
    if (linked == 0)
        return ProtectStatus::Ok;
    // Someone else made it first: use theirs.
    return ok && linkErr == EEXIST ? ReadKey(path, key) : ProtectStatus::KeyUnavailable;
}

ProtectStatus LoadKey(ProtectScope scope, bool create, Key& key) {
    const auto path = ProtectKeyPath(scope);
    ProtectStatus s = ReadKey(path, key);
    if (s != ProtectStatus::BadFormat)
        return s;
    if (!create)
        return ProtectStatus::KeyUnavailable;
    if (!MakeFolders(path.parent_path(), scope == ProtectScope::CurrentUser ? 0700 : 0755))
        return ProtectStatus::KeyUnavailable;
    return CreateKey(path, key);
}

std::vector<std::uint8_t> Aad(std::span<const std::uint8_t> header,
                              std::span<const std::uint8_t> entropy) {
    std::vector<std::uint8_t> aad(header.size() + entropy.size());
    std::memcpy(aad.data(), header.data(), header.size());
    if (!entropy.empty())
        std::memcpy(aad.data() + header.size(), entropy.data(), entropy.size());
    return aad;
}

}  // namespace

std::filesystem::path ProtectKeyPath(ProtectScope scope) {
    if (scope == ProtectScope::CurrentUser)
        return std::filesystem::path(RegHivePath(RegHive::CurrentUser)).parent_path() / "user.key";
    return MachineDataFolder() / "machine.key";
}

ProtectStatus ProtectData(ProtectScope scope, std::span<const std::uint8_t> plain,
                          std::vector<std::uint8_t>& blob, std::span<const std::uint8_t> entropy) {
    if (scope != ProtectScope::CurrentUser && scope != ProtectScope::LocalMachine)
        return ProtectStatus::Failed;
    if (plain.size() > kMaxProtectedSize)
        return ProtectStatus::TooLarge;
    KeyHolder k;
    LW_TRY(LoadKey(scope, true, k.key));
    std::vector<std::uint8_t> out(kHeader + crypto::kGcmNonce);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    out[4] = kVersion;
    out[5] = std::uint8_t(scope);
    auto nonce = std::span(out).subspan(kHeader, crypto::kGcmNonce);
    if (!crypto::RandomBytes(nonce))
        return ProtectStatus::Failed;
    std::vector<std::uint8_t> sealed;
    auto aad = Aad(std::span(out).first(kHeader), entropy);
    if (crypto::AesGcmSeal(k.key, nonce, aad, plain, sealed) != crypto::CryptoStatus::Ok)
        return ProtectStatus::Failed;
    out.insert(out.end(), sealed.begin(), sealed.end());
    blob = std::move(out);
    return ProtectStatus::Ok;
}

ProtectStatus UnprotectData(std::span<const std::uint8_t> blob, std::vector<std::uint8_t>& plain,
                            std::span<const std::uint8_t> entropy) {
    if (blob.size() < kProtectedOverhead || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0 ||
        blob[4] != kVersion || blob[5] > std::uint8_t(ProtectScope::LocalMachine))
        return ProtectStatus::BadFormat;
    if (blob.size() > kMaxProtectedSize + kProtectedOverhead)
        return ProtectStatus::TooLarge;
    KeyHolder k;
    LW_TRY(LoadKey(ProtectScope(blob[5]), false, k.key));
    auto aad = Aad(blob.first(kHeader), entropy);
    std::vector<std::uint8_t> out;
    auto status = crypto::AesGcmOpen(k.key, blob.subspan(kHeader, crypto::kGcmNonce), aad,
                                     blob.subspan(kHeader + crypto::kGcmNonce), out);
    if (status == crypto::CryptoStatus::AuthFailed)
        return ProtectStatus::AuthFailed;
    if (status != crypto::CryptoStatus::Ok)
        return ProtectStatus::Failed;
    plain = std::move(out);
    return ProtectStatus::Ok;
}

}  // namespace platform
