// The desktop Trash of the freedesktop.org trash specification: the item goes
// to files/, its original place and deletion time to info/<name>.trashinfo.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// The default argument is evaluated at each call, so a bare Errno() picks up errno as the caller's
// last system call left it.
std::error_code Errno(int e = errno) {
    return std::error_code(e, std::generic_category());
}

// Path= is a URL-style escaped path: everything but unreserved characters and "/" is %XX.
std::string EscapePath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned, since a negative char would index outside kHex. A space
    // (0x20) becomes "%20", and a two-byte UTF-8 letter C3 A9 becomes "%C3%A9".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string LocalDeletionDate() {
    const std::time_t now = std::time(nullptr);
    // localtime_r fills our own struct, so other threads converting times cannot overwrite it. The
    // usual 19 characters and the final zero fit easily in text.
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Uses lstat, so a symbolic link counts by the file system it lies on and not by that of its
// target. A failed lookup gives dev_t(-1).
dev_t DeviceOf(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// The folder at which the file system holding path is mounted.
fs::path TopDirectory(const fs::path& path) {
    // Climbs while the parent is on the same device. For /mnt/usb/a/b with a disk mounted at
    // /mnt/usb it stops there, because /mnt has another device number.
    const dev_t dev = DeviceOf(path);
    fs::path top = path;
    while (top.has_relative_path() && DeviceOf(top.parent_path()) == dev)
        top = top.parent_path();
    return top;
}

// A trash folder (and its files/ and info/) that only we may use.
std::error_code EnsureTrash(const fs::path& trash) {
    // The order matters: mkdir makes one level only, so the trash folder has to exist before
    // files/ and info/.
    for (const fs::path& dir : {trash, trash / "files", trash / "info"}) {
        // EEXIST is no failure here, but it doesn't say what exists; the lstat below finds out. A
        // symbolic link fails the directory test even when it points to a folder.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return Errno();
        struct stat st {};
        if (lstat(dir.c_str(), &st) != 0)
            return Errno();
        if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            return Errno(EACCES);
    }
    return {};
}

// Creates the data folder if needed but not "Trash" itself, which is left to EnsureTrash.
Result<fs::path> HomeTrash() {
    LW_TRY_ASSIGN(const fs::path data, FolderPath(Folder::Data, CreateFolder::IfMissing));
    return data / "Trash";
}

struct TrashPlace {
    fs::path folder;
    fs::path topDir;  // empty for the home trash, whose Path= is absolute
};

// Picks a trash on the item's own file system, because a rename cannot cross to another one. The
// home trash is preferred, then the shared one at the mount point, then our own folder beside it.
// The home trash is created first, as its device can only be read once it exists.
Result<TrashPlace> ChooseTrash(const fs::path& item) {
    LW_TRY_ASSIGN(const fs::path home, HomeTrash());
    LW_TRY(EnsureTrash(home));
    if (DeviceOf(home) == DeviceOf(item))
        return TrashPlace{home, {}};
    const fs::path top = TopDirectory(item);
    const std::string uid = std::to_string(geteuid());
    // $topdir/.Trash/$uid when the administrator made a sticky, non-link .Trash.
    struct stat st {};
    const fs::path shared = top / ".Trash";
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        // An empty error code means success. If the shared trash cannot be used, the error is
        // dropped and the folder of our own is tried instead.
        if (!EnsureTrash(shared / uid))
            return TrashPlace{shared / uid, top};
    }
    const fs::path own = top / (".Trash-" + uid);
    LW_TRY(EnsureTrash(own));
    return TrashPlace{own, top};
}

}  // namespace

Result<fs::path> TrashFolderFor(const fs::path& path) {
    std::error_code ec;
    LW_TRY_ASSIGN(const TrashPlace place, ChooseTrash(fs::absolute(path, ec).lexically_normal()));
    return place.folder;
}

// Returns the item's new path under files/. The record in info/ is written before the item moves,
// and is removed again if the move fails.
Result<fs::path> MoveToTrash(const fs::path& path) {
    std::error_code ec;
    fs::path item = fs::absolute(path, ec).lexically_normal();
    if (ec)
        return ec;
    // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b". The root stays "/" and
    // is turned down below, as it has no relative part.
    if (item.filename().empty())
        item = item.parent_path();
    struct stat st {};
    if (lstat(item.c_str(), &st) != 0)
        return LastSystemError();
    if (!item.has_relative_path())
        return MakeError(std::errc::invalid_argument);
    auto place = ChooseTrash(item);
    if (!place)
        return place.error();
    const std::string original =
        place->topDir.empty() ? item.string() : item.lexically_relative(place->topDir).string();
    const std::string record = "[Trash Info]\nPath=" + EscapePath(original) +
                               "\nDeletionDate=" + LocalDeletionDate() + "\n";
    const std::string base = item.filename().string();
    // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on up to 9999, and ends with file_exists if
    // each of them is taken.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path info = place->folder / "info" / (name + ".trashinfo");
        // The record is made first and exclusively: it reserves the name.
        auto fd = CreateNewFile(info, 0600);
        if (!fd) {
            if (fd.error() == std::errc::file_exists)
                continue;
            return fd.error();
        }
        const bool written =
            ::write(fd->get(), record.data(), record.size()) == static_cast<ssize_t>(record.size());
        // The close is checked too, as some file systems report a failed write only then.
        // release() gives up ownership, so the descriptor isn't closed a second time.
        if (!written || ::close(fd->release()) != 0) {
            const std::error_code ec = Errno();
            ::unlink(info.c_str());
            return ec;
        }
        const fs::path target = place->folder / "files" / name;
        // RENAME_NOREPLACE makes the kernel refuse an existing target. files/ can hold an item
        // that has no record, and a plain rename could overwrite it; here the next name is tried
        // instead.
        if (renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        // The error is saved before unlink, which may change errno.
        const std::error_code ec = Errno();
        ::unlink(info.c_str());
        if (ec != std::errc::file_exists)
            return ec;
    }
    return MakeError(std::errc::file_exists);
}

}  // namespace platform
