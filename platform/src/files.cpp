#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace platform {
namespace fs = std::filesystem;
namespace {

FileTimePoint FromStatx(const statx_timestamp& t) {
    return {t.tv_sec, t.tv_nsec};
}

FileKind KindOf(std::uint32_t mode) {
    if (S_ISREG(mode))
        return FileKind::File;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISLNK(mode))
        return FileKind::Link;
    return FileKind::Other;
}

bool IsDotName(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// One line of /proc/self/mountinfo that matters to us.
struct Mount {
    unsigned major = 0, minor = 0;
    std::string mountPoint, fsType, source;
};

bool IsNetworkFsType(std::string_view type) {
    static constexpr std::string_view kNetwork[] = {
        "nfs",        "nfs4",        "cifs",       "smb3",      "smbfs",
        "ncpfs",      "afs",         "ceph",       "glusterfs", "9p",
        "fuse.sshfs", "fuse.rclone", "fuse.davfs", "davfs",     "fuse.gvfsd-fuse",
        "lustre",     "beegfs"};
    for (std::string_view n : kNetwork)
        if (type == n)
            return true;
    return false;
}

std::vector<Mount> ParseMounts(std::string_view text) {
    std::vector<Mount> mounts;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root;
        Mount m;
        fields >> id >> parent >> devno >> root >> m.mountPoint;
        if (std::sscanf(devno.c_str(), "%u:%u", &m.major, &m.minor) != 2)
            continue;
        const auto dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream tail(line.substr(dash + 3));
        tail >> m.fsType >> m.source;
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::string ReadMountInfo() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Later lines are later mounts; the last one for the device is in force.
const Mount* FindMount(const std::vector<Mount>& mounts, unsigned major, unsigned minor) {
    const Mount* found = nullptr;
    for (const Mount& m : mounts)
        if (m.major == major && m.minor == minor)
            found = &m;
    return found;
}

DriveKind KindOfType(const std::string& type) {
    if (IsNetworkFsType(type))
        return DriveKind::Network;
    if (type == "iso9660" || type == "udf")
        return DriveKind::Optical;
    return DriveKind::Local;
}

// The block device's own "removable" flag, or its parent disk's for a partition.
bool IsRemovableDevice(unsigned major, unsigned minor) {
    std::error_code ec;
    const fs::path dev = fs::canonical(
        fs::path("/sys/dev/block") / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec)
        return false;
    for (const fs::path& dir : {dev, dev.parent_path()}) {
        std::ifstream flag(dir / "removable");
        int value = 0;
        if (flag >> value)
            return value == 1;
    }
    return false;
}

// The nearest existing item at or above path, so that new names can be judged too.
fs::path ExistingAncestor(fs::path path) {
    struct stat st {};
    std::error_code ec;
    path = fs::absolute(path, ec).lexically_normal();
    while (stat(path.c_str(), &st) != 0 && path.has_relative_path())
        path = path.parent_path();
    return path;
}

}  // namespace

Result<FileFacts> QueryFile(const fs::path& path, FollowLinks follow) {
    struct statx stx {};
    const int flags = follow == FollowLinks::Yes ? 0 : AT_SYMLINK_NOFOLLOW;
    if (statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return LastSystemError();
    FileFacts f;
    f.kind = KindOf(stx.stx_mode);
    f.mode = stx.stx_mode;
    f.size = stx.stx_size;
    f.hidden = IsDotName(path);
    f.readOnly = (stx.stx_mode & 0222) == 0;
    f.accessTime = FromStatx(stx.stx_atime);
    f.writeTime = FromStatx(stx.stx_mtime);
    f.changeTime = FromStatx(stx.stx_ctime);
    f.hasCreationTime = (stx.stx_mask & STATX_BTIME) != 0;
    if (f.hasCreationTime)
        f.creationTime = FromStatx(stx.stx_btime);
    f.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    f.inode = stx.stx_ino;
    f.targetIsFolder = f.kind == FileKind::Folder;
    if (f.kind == FileKind::Link) {
        struct stat st {};
        f.targetIsFolder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return f;
}

bool IsSameFile(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::error_code SetFileTimes(const fs::path& path, const FileTimePoint* access,
                             const FileTimePoint* write) {
    timespec times[2];
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (access)
        times[0] = {static_cast<time_t>(access->seconds), static_cast<long>(access->nanoseconds)};
    if (write)
        times[1] = {static_cast<time_t>(write->seconds), static_cast<long>(write->nanoseconds)};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return LastSystemError();
    return {};
}

std::error_code SetReadOnly(const fs::path& path, bool readOnly) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return LastSystemError();
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | S_IWUSR);
    if ((mode & 07777) != (st.st_mode & 07777) && chmod(path.c_str(), mode & 07777) != 0)
        return LastSystemError();
    return {};
}

DriveKind DriveKindOf(const fs::path& path) {
    struct stat st {};
    const fs::path existing = ExistingAncestor(path);
    if (stat(existing.c_str(), &st) != 0)
        return DriveKind::Local;
    const unsigned major = ::major(st.st_dev), minor = ::minor(st.st_dev);
    const std::vector<Mount> mounts = ParseMounts(ReadMountInfo());
    const Mount* found = FindMount(mounts, major, minor);
    if (!found)
        return DriveKind::Local;
    const DriveKind kind = KindOfType(found->fsType);
    if (kind == DriveKind::Local && found->source.rfind("/dev/", 0) == 0 &&
        IsRemovableDevice(major, minor))
        return DriveKind::Removable;
    return kind;
}

DriveKind DriveKindFromMountInfo(std::string_view mountInfo, unsigned major, unsigned minor) {
    const std::vector<Mount> mounts = ParseMounts(mountInfo);
    const Mount* found = FindMount(mounts, major, minor);
    return found ? KindOfType(found->fsType) : DriveKind::Local;
}

bool IsVolumeWritable(const fs::path& folder) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0 || (vfs.f_flag & ST_RDONLY))
        return false;
    return access(folder.c_str(), W_OK) == 0;
}

Result<fs::path> LinkTarget(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec)
        return ec;
    if (target.is_relative())
        target = fs::absolute(link, ec).parent_path() / target;
    return target.lexically_normal();
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

Result<UniqueFd> CreateNewFile(const fs::path& path, std::uint32_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return LastSystemError();
    return UniqueFd(fd);
}

Result<UniqueFd> OpenRegularFile(const fs::path& path, int flags, std::uint32_t mode) {
    const bool truncate = (flags & O_TRUNC) != 0;
    UniqueFd fd(::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd.valid())
        return LastSystemError();
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return LastSystemError();
    if (!S_ISREG(st.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    const int status = fcntl(fd.get(), F_GETFL);
    if (status < 0 || fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return LastSystemError();
    if (truncate && st.st_size != 0 && ftruncate(fd.get(), 0) != 0)
        return LastSystemError();
    return fd;
}

Result<fs::path> CreateTempFileIn(const fs::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "XXXXXX.tmp")).string();
    const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return LastSystemError();
    ::close(fd);
    return fs::path(pattern);
}

}  // namespace platform
