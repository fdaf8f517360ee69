// Files and folders on Linux: facts about an item (statx), drive kinds from the
// mount table, safe copy and move with progress and cancel, exclusive creation,
// and the desktop Trash (freedesktop.org trash specification).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/result.h"

namespace platform {

// A point in time as the system keeps it: seconds and nanoseconds since 1970 (UTC).
struct FileTimePoint {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const FileTimePoint&) const = default;
};

enum class FileKind { Missing, File, Folder, Link, Other };

struct FileFacts {
    FileKind kind = FileKind::Missing;  // of the item itself; a link is Link
    bool targetIsFolder = false;        // a link that leads to a folder, or a folder
    bool hidden = false;                // the name starts with a period
    bool readOnly = false;              // the mode has no write bit at all
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
    FileTimePoint accessTime, writeTime, changeTime;
    FileTimePoint creationTime;  // only when hasCreationTime
    bool hasCreationTime = false;
    std::uint64_t device = 0, inode = 0;
};

enum class FollowLinks { No, Yes };

// Facts about the item at path. A missing item is an error (no_such_file_or_directory).
Result<FileFacts> QueryFile(const std::filesystem::path& path,
                            FollowLinks follow = FollowLinks::No);

// True when both paths lead to the same file (device and inode), through any spelling or link.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Sets only the times given; the creation time cannot be set on Linux.
std::error_code SetFileTimes(const std::filesystem::path& path, const FileTimePoint* access,
                             const FileTimePoint* write);

// Read-only clears every write bit; writable gives the owner the write bit back.
std::error_code SetReadOnly(const std::filesystem::path& path, bool readOnly);

enum class DriveKind { Local, Removable, Optical, Network };

// The kind of the file system that holds path, from /proc/self/mountinfo.
DriveKind DriveKindOf(const std::filesystem::path& path);
// The kind that a mountinfo text gives the device major:minor by its file-system
// type (network, optical); Local when it is not listed. The last mount of the device counts.
DriveKind DriveKindFromMountInfo(std::string_view mountInfo, unsigned major, unsigned minor);

// True when the folder's file system is mounted writable and we may create in the folder.
bool IsVolumeWritable(const std::filesystem::path& folder);

// The absolute path a symbolic link leads to (one step, relative targets resolved).
Result<std::filesystem::path> LinkTarget(const std::filesystem::path& link);

// An open file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// Creates a new file, never opening one that exists (O_EXCL); mode before the umask.
Result<UniqueFd> CreateNewFile(const std::filesystem::path& path, std::uint32_t mode = 0666);

// Opens path only when it is a regular file: the open never waits (a FIFO or
// device would block it for ever) and anything else is refused (invalid_argument).
// flags as for open(2); O_TRUNC empties the file once it is known to be regular.
Result<UniqueFd> OpenRegularFile(const std::filesystem::path& path, int flags,
                                 std::uint32_t mode = 0666);

// Creates a new empty file "<prefix><random>.tmp" in folder and gives its path.
Result<std::filesystem::path> CreateTempFileIn(const std::filesystem::path& folder,
                                               const std::string& prefix);

// Called while data is copied with the bytes done and the total; false cancels.
using CopyProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

enum class Replace { No, Yes };

// Copies a file's data, mode and write time. The data goes to a temporary name
// beside target, renamed into place only when complete, so a failed or
// cancelled copy leaves no target behind (nor harms an existing one). A target
// that is the source itself (any spelling, link or hard link) is refused
// (invalid_argument); with Replace::No an existing target is refused (file_exists).
// Cancel gives operation_canceled.
std::error_code CopyFile(const std::filesystem::path& source, const std::filesystem::path& target,
                         Replace replace, const CopyProgress& progress = {});

// Moves a file or folder. Within one file system a rename that never replaces
// an existing target (unless Replace::Yes for a non-folder target); across file
// systems a copy (progress, cancel) followed by removing the items copied, by
// device and inode: an item that took a copied name, or was added to a copied
// folder meanwhile, stays in the source, which then gives device_or_resource_busy.
// A source gone by then is no error: the copy arrived.
std::error_code MoveItem(const std::filesystem::path& source, const std::filesystem::path& target,
                         Replace replace, const CopyProgress& progress = {});

// Copies a folder tree (files, folders, links as links) into target, which must
// not exist. The tree is built under a temporary name, flushed and renamed once:
// target appears whole, on the disk, or not at all.
std::error_code CopyFolderTree(const std::filesystem::path& source,
                               const std::filesystem::path& target,
                               const CopyProgress& progress = {});

// Moves the item into the user's Trash with its .trashinfo record, so a file
// manager can restore it; gives the path of the trashed item.
Result<std::filesystem::path> MoveToTrash(const std::filesystem::path& path);

// The Trash folder that takes items from path's file system (home trash or $topdir/.Trash-$uid).
Result<std::filesystem::path> TrashFolderFor(const std::filesystem::path& path);

}  // namespace platform
