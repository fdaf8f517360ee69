// Copy and move that never lose data: copies are written under a temporary
// name, flushed to the disk and only then renamed into place, so that neither a
// crash nor a power loss leaves an empty or partial file under the final name;
// moves never replace by accident.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// One source item as it was copied, so a move removes that item and no other.
struct CopiedItem {
    fs::path path;
    dev_t device = 0;
    ino_t inode = 0;
    bool folder = false;
};

// Progress over a whole operation (one file or a tree): bytes done of the total.
struct Progress {
    const CopyProgress* callback = nullptr;
    std::uint64_t done = 0, total = 0;
    std::vector<CopiedItem>* copied = nullptr;  // when set, every item copied, parents first
    bool Report() { return !callback || !*callback || (*callback)(done, total); }
    void Copied(const fs::path& path, const struct stat& st) {
        if (copied)
            copied->push_back({path, st.st_dev, st.st_ino, S_ISDIR(st.st_mode)});
    }
};

std::error_code Errno(int e = errno) {
    return std::error_code(e, std::generic_category());
}

// A hidden name beside target that no other program uses: mkstemp makes it exclusively.
Result<std::pair<UniqueFd, fs::path>> CreateTempBeside(const fs::path& target) {
    std::string name = target.filename().string();
    if (name.size() > 200)
        name.resize(200);
    std::string pattern = (target.parent_path() / ("." + name + ".part-XXXXXX")).string();
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return LastSystemError();
    return std::make_pair(UniqueFd(fd), fs::path(pattern));
}

// Renames without replacing; on file systems without RENAME_NOREPLACE a hard
// link does the same for files (it fails when the name exists).
std::error_code RenameNoReplace(const fs::path& from, const fs::path& to, bool isFolder) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return Errno();
    if (isFolder) {
        struct stat st {};
        if (lstat(to.c_str(), &st) == 0)
            return Errno(EEXIST);
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : Errno();
    }
    if (::link(from.c_str(), to.c_str()) != 0)
        return Errno();
    ::unlink(from.c_str());
    return {};
}

// Bytes per step: about 25 ms of work at the rate seen so far, so the callback
// comes often on slow disks and the copy stays in large steps on fast ones.
class StepSize {
public:
    std::size_t next() const { return step_; }
    void Observe(std::size_t bytes, Clock::duration took) {
        const double seconds = std::chrono::duration<double>(took).count();
        if (bytes == 0 || seconds <= 0)
            return;
        const double wanted = bytes / seconds * 0.025;
        // Whole 64 KiB blocks: steps that split pages make the kernel copy slower.
        const std::size_t rounded = static_cast<std::size_t>(wanted) & ~(kAlign - 1);
        step_ = std::clamp<std::size_t>(rounded, kMin, kMax);
    }

private:
    static constexpr std::size_t kAlign = 64 * 1024;
    static constexpr std::size_t kMin = 64 * 1024, kMax = 64 * 1024 * 1024;
    std::size_t step_ = 1024 * 1024;
};

// Moves the data from in to out in steps, reporting after each (and once for an empty file).
std::error_code CopyData(int in, int out, Progress& progress) {
    StepSize step;
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        const auto started = Clock::now();
        std::size_t moved = 0;
        bool atEnd = false;
        const std::size_t want = step.next();
        while (moved < want) {
            ssize_t n;
            if (kernelCopy) {
                n = copy_file_range(in, nullptr, out, nullptr, want - moved, 0);
                if (n < 0 && moved == 0 &&
                    (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                     errno == EPERM)) {
                    kernelCopy = false;
                    continue;
                }
            } else {
                if (buffer.empty())
                    buffer.resize(1024 * 1024);
                n = ::read(in, buffer.data(), std::min(buffer.size(), want - moved));
                for (ssize_t written = 0; n > 0 && written < n;) {
                    const ssize_t w = ::write(out, buffer.data() + written, n - written);
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        return Errno();
                    }
                    written += w;
                }
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Errno();
            }
            if (n == 0) {
                atEnd = true;
                break;
            }
            moved += static_cast<std::size_t>(n);
        }
        step.Observe(moved, Clock::now() - started);
        progress.done += moved;
        if (!progress.Report())
            return std::make_error_code(std::errc::operation_canceled);
        if (atEnd)
            return {};
    }
}

// Copies one regular file to a new name that must not exist yet.
std::error_code CopyRegularTo(int in, const struct stat& st, int out, Progress& progress) {
    posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (std::error_code ec = CopyData(in, out, progress))
        return ec;
    if (fchmod(out, st.st_mode & 07777) != 0)
        return Errno();
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (futimens(out, times) != 0)
        return Errno();
    return {};
}

// Makes a rename into `folder` last: the folder's entry reaches the disk.
void SyncFolder(const fs::path& folder) {
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

std::error_code CopyFileInto(const fs::path& source, const fs::path& target, Replace replace,
                             Progress& progress) {
    // Never waits in open() on a FIFO; only regular files are copied.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid())
        return Errno();
    struct stat st {};
    if (fstat(in.get(), &st) != 0)
        return Errno();
    if (S_ISDIR(st.st_mode))
        return Errno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return Errno(EINVAL);
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        // Whatever name or link leads there, the source itself is never a target.
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            return std::make_error_code(std::errc::invalid_argument);
        if (replace == Replace::No)
            return Errno(EEXIST);
        if (S_ISDIR(existing.st_mode))
            return Errno(EISDIR);
    }
    auto temp = CreateTempBeside(target);
    if (!temp)
        return temp.error();
    auto& [out, tempPath] = temp.value();
    progress.Copied(source, st);
    std::error_code ec = CopyRegularTo(in.get(), st, out.get(), progress);
    if (!ec && ::fdatasync(out.get()) != 0)
        ec = Errno();
    if (!ec && ::close(out.release()) != 0)
        ec = Errno();
    if (!ec)
        ec = replace == Replace::Yes
                 ? (::rename(tempPath.c_str(), target.c_str()) == 0 ? std::error_code() : Errno())
                 : RenameNoReplace(tempPath, target, false);
    if (ec)
        ::unlink(tempPath.c_str());
    else
        SyncFolder(target.parent_path());
    return ec;
}

std::uint64_t TreeSize(const fs::path& root) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += it->file_size(ec);
    return total;
}

// Copies the tree below source into the existing, empty folder target.
std::error_code CopyTreeContents(const fs::path& source, const fs::path& target,
                                 Progress& progress) {
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path from = it->path(), to = target / from.filename();
        struct stat st {};
        if (lstat(from.c_str(), &st) != 0)
            return Errno();
        if (S_ISLNK(st.st_mode)) {
            auto link = fs::read_symlink(from, ec);
            if (ec || symlink(link.c_str(), to.c_str()) != 0)
                return ec ? ec : Errno();
            progress.Copied(from, st);
        } else if (S_ISDIR(st.st_mode)) {
            if (mkdir(to.c_str(), 0700) != 0)
                return Errno();
            progress.Copied(from, st);
            if (std::error_code sub = CopyTreeContents(from, to, progress))
                return sub;
            chmod(to.c_str(), st.st_mode & 07777);
        } else if (S_ISREG(st.st_mode)) {
            UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            if (!in.valid())
                return Errno();
            struct stat opened {};
            if (fstat(in.get(), &opened) != 0)
                return Errno();
            if (!S_ISREG(opened.st_mode))
                continue;  // replaced by something that is not a file since the listing
            auto out = CreateNewFile(to, 0600);
            if (!out)
                return out.error();
            progress.Copied(from, opened);
            if (std::error_code c = CopyRegularTo(in.get(), opened, out->get(), progress))
                return c;
        }
        // Devices, sockets and pipes are not copied.
    }
    return ec;
}

std::error_code CopyTree(const fs::path& source, const fs::path& target, Progress& progress) {
    struct stat st {};
    if (stat(source.c_str(), &st) != 0)
        return Errno();
    if (!S_ISDIR(st.st_mode))
        return Errno(ENOTDIR);
    if (lstat(target.c_str(), &st) == 0)
        return Errno(EEXIST);
    // The tree is built under a temporary name and appears whole or not at all.
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".part-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return Errno();
    const fs::path temp = pattern;
    std::error_code ec = CopyTreeContents(source, temp, progress);
    if (!ec && chmod(temp.c_str(), st.st_mode & 07777) != 0)
        ec = Errno();
    if (!ec) {
        // One flush of the file system instead of one a file: every file and
        // folder of the tree is on the disk before the tree gets its name.
        UniqueFd dir(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid() || ::syncfs(dir.get()) != 0)
            ec = Errno();
    }
    if (!ec)
        ec = RenameNoReplace(temp, target, true);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    } else {
        SyncFolder(target.parent_path());
    }
    return ec;
}

// Removes the copied items, children before their folders. An item that is no
// longer the one copied stays; so does a folder that gained entries. Items gone
// already are fine: the copy arrived. Anything left is reported as busy.
std::error_code RemoveCopied(const std::vector<CopiedItem>& copied) {
    bool left = false;
    for (auto it = copied.rbegin(); it != copied.rend(); ++it) {
        struct stat now {};
        if (lstat(it->path.c_str(), &now) != 0) {
            if (errno != ENOENT)
                left = true;
            continue;
        }
        // An item renamed onto a copied name is someone else's now; inside a
        // folder it keeps that folder, which is then reported.
        if (now.st_dev != it->device || now.st_ino != it->inode)
            continue;
        const int r = it->folder ? ::rmdir(it->path.c_str()) : ::unlink(it->path.c_str());
        if (r != 0 && errno != ENOENT)
            left = true;
    }
    return left ? Errno(EBUSY) : std::error_code();
}

}  // namespace

std::error_code CopyFile(const fs::path& source, const fs::path& target, Replace replace,
                         const CopyProgress& progress) {
    Progress p{&progress};
    struct stat st {};
    if (stat(source.c_str(), &st) == 0)
        p.total = static_cast<std::uint64_t>(st.st_size);
    return CopyFileInto(source, target, replace, p);
}

std::error_code CopyFolderTree(const fs::path& source, const fs::path& target,
                               const CopyProgress& progress) {
    // The total costs a walk of the tree: only when someone is told it.
    Progress p{&progress, 0, progress ? TreeSize(source) : 0};
    return CopyTree(source, target, p);
}

std::error_code MoveItem(const fs::path& source, const fs::path& target, Replace replace,
                         const CopyProgress& progress) {
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0)
        return Errno();
    const bool isFolder = S_ISDIR(st.st_mode);
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
        // A rename between two names of one file would do nothing and report success.
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            return std::make_error_code(std::errc::invalid_argument);
        if (replace == Replace::No || isFolder || S_ISDIR(existing.st_mode))
            return Errno(EEXIST);
    }
    std::error_code ec =
        replace == Replace::Yes
            ? (::rename(source.c_str(), target.c_str()) == 0 ? std::error_code() : Errno())
            : RenameNoReplace(source, target, isFolder);
    if (ec != std::errc::cross_device_link)
        return ec;
    // Another file system: copy whole, then remove what was copied and nothing
    // else, so an item that took a copied name meanwhile, or was added to a
    // copied folder, is never lost.
    std::vector<CopiedItem> copied;
    if (S_ISLNK(st.st_mode)) {
        auto link = fs::read_symlink(source, ec);
        if (ec)
            return ec;
        if (replace == Replace::Yes)
            ::unlink(target.c_str());
        if (symlink(link.c_str(), target.c_str()) != 0)
            return Errno();
        copied.push_back({source, st.st_dev, st.st_ino, false});
    } else if (isFolder) {
        Progress p{&progress, 0, TreeSize(source), &copied};
        copied.push_back({source, st.st_dev, st.st_ino, true});
        if ((ec = CopyTree(source, target, p)))
            return ec;
    } else {
        Progress p{&progress, 0, static_cast<std::uint64_t>(st.st_size), &copied};
        if ((ec = CopyFileInto(source, target, replace, p)))
            return ec;
    }
    return RemoveCopied(copied);
}

}  // namespace platform
