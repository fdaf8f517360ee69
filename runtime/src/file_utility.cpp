/*
 * Copies, moves, deletes, creates, reads and writes files and folders, and takes path texts apart.
 * Most calls turn their arguments into UTF-8 text with forward slashes, join and check the target
 * name, let the platform layer or a system call do the work, and map its error to a result code
 * for the kind of operation. A path object can be returned for the new item once the work is done.
 * The name of the project folder is the only state shared between calls and has its own lock.
 */
#include "runtime/file_utility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "runtime/path_strings.h"
#include "unicode_text.h"

namespace fs = std::filesystem;
using namespace ZvqResultCode;
using Ctx = eZvqErrorContext;

namespace {

// The helpers below look for '/' alone, so texts must pass through here before they are split or
// joined.
std::string SystemPath(const CZvqStringData& text) {
    std::string s = ZvqUtf8(text);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Fails for an item that has no file-system path, so such items are refused before anything is
// touched.
ZvqResult FullPath(const CZvqFilePath& path, std::string& out) {
    CZvqStringData full;
    if (const ZvqResult r = path.GetFullPath(&full); ZvqFailed(r))
        return r;
    out = SystemPath(full);
    return kOk;
}

ZvqResult Map(const std::error_code& ec, Ctx context) {
    if (!ec)
        return kOk;
    // A stop asked for by the user is singled out before the general table, so callers can tell it
    // from a failure in any context.
    if (ec == std::errc::operation_canceled)
        return kCancelled;
    return ZvqResultFromErrno(ec.value(), context);
}

// The path limit counts UTF-16 units, not UTF-8 bytes: "é" takes two bytes but counts as one.
std::size_t Chars(const std::string& utf8) {
    return platform::Utf16LengthOfUtf8(utf8);
}

// A name from a caller or a device must stay inside its folder.
bool IsPlainName(const std::string& name) {
    // A separator or ".." would lead out of the folder. A zero character would make system calls
    // stop early and act on a shorter name than the one checked.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string StripSeparators(std::string folder) {
    // The root keeps its single slash: "/a//" becomes "/a", but "//" becomes "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string JoinText(const std::string& folder, const std::string& name) {
    const std::string base = StripSeparators(folder);
    // The root already ends in a separator, so "/" and "a" give "/a" and not "//a".
    return base == "/" ? "/" + name : base + "/" + name;
}

ZvqResult Join(const std::string& folder, const CZvqStringData& name, std::string& out) {
    const std::string n = ZvqUtf8(name);
    if (!IsPlainName(n))
        return kInvalidArgument;
    out = JoinText(folder, n);
    // The length is checked on the joined path, so a short name can still fail in a deep folder.
    // out is filled even then.
    return Chars(out) >= kZvqMaxPath ? kPathTooLong : kOk;
}

ZvqResult Join(const CZvqFilePath& folder, const CZvqStringData& name, std::string& out) {
    std::string dir;
    if (const ZvqResult r = FullPath(folder, dir); ZvqFailed(r))
        return r;
    return Join(dir, name, out);
}

// "/a/b/" gives "b". The root gives an empty name, which Join then refuses.
std::string LastComponent(const std::string& path) {
    const std::string p = StripSeparators(path);
    const std::size_t sep = p.find_last_of('/');
    return sep == std::string::npos ? p : p.substr(sep + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare name gives "." for the current folder.
std::string ParentOf(const std::string& path) {
    const std::string p = StripSeparators(path);
    const std::size_t sep = p.find_last_of('/');
    if (sep == std::string::npos)
        return ".";
    return sep == 0 ? "/" : p.substr(0, sep);
}

// Paths here are case-sensitive: two spellings are one item when they are
// equal or lead to the same file (device and inode).
bool SameItem(const std::string& a, const std::string& b) {
    // Equal texts are settled without the disk, so this also works when nothing exists there yet.
    // Two hard links to one file count as the same item.
    return a == b || platform::IsSameFile(a, b);
}

platform::CopyProgress Progress(ZvqContinueCallback callback, void* user) {
    if (!callback)
        return {};
    // The byte counts are dropped, and the callback's answer is handed back as it is. user is kept
    // as a plain pointer and must stay valid until the operation ends.
    return [callback, user](std::uint64_t, std::uint64_t) { return callback(user); };
}

// Runs after the file work is done, so a failure here means only that the path object could not be
// made; the new item exists all the same.
ZvqResult InitOut(CZvqFilePath* out, const std::string& path) {
    if (!out)
        return kOk;
    return out->Initialize(ZvqMakeUtf8String(path));
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder is a folder here. Code that must treat links apart
    // asks IsLink first.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For a folder source: the target folder must be neither the source nor inside
// it, by any spelling or link, so a folder is never copied into itself (which
// would never end).
ZvqResult CheckSourceTarget(const std::string& source, const std::string& targetFolder) {
    if (!IsFolder(source))
        return kOk;
    const std::string s = StripSeparators(source), t = StripSeparators(targetFolder);
    if (SameItem(s, t))
        return kTargetIsSource;
    // The character after the common part must be a slash: with source "/a/b", the target "/a/b/c"
    // is inside but "/a/bc" is not.
    if (t.size() > s.size() && t.compare(0, s.size(), s) == 0 && t[s.size()] == '/')
        return kTargetInsideSource;
    std::error_code ec;
    // Resolves links in the part of the target that exists, since the rest may not have been
    // created yet.
    fs::path up = fs::weakly_canonical(t, ec);
    if (ec)
        return kOk;
    // Climbs from the target to the root, where a path is its own parent, and compares each folder
    // with the source. This finds a target inside the source even when its text shows a different
    // route.
    for (fs::path parent = up.parent_path(); parent != up; up = parent, parent = up.parent_path())
        if (platform::IsSameFile(parent, s))
            return kTargetInsideSource;
    return kOk;
}

ZvqResult CopyWithProgress(const std::string& source, const std::string& target,
                           platform::Replace replace, ZvqContinueCallback callback, void* user) {
    return Map(platform::CopyFile(source, target, replace, Progress(callback, user)), Ctx::Copy);
}

// The folder's own attribute word onto a new folder.
void CopyFolderAttributes(const std::string& source, const std::string& target) {
    CZvqFileHandle from, to;
    if (ZvqSucceeded(from.Initialize(ZvqMakeUtf8String(source))) &&
        ZvqSucceeded(to.Initialize(ZvqMakeUtf8String(target))))
        to.SetAttribute(from.GetAttribute());
}

// Copies the link and not what it points to. The stored target is taken over unchanged, so a
// relative link is read from its new folder.
ZvqResult CopyLink(const std::string& source, const std::string& target) {
    std::error_code ec;
    const fs::path link = fs::read_symlink(source, ec);
    if (ec)
        return Map(ec, Ctx::Copy);
    fs::create_symlink(link, target, ec);
    return Map(ec, Ctx::Copy);
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes a new copy of a whole folder below parent and never merges with one already there.
ZvqResult CopyFolderInto(const std::string& source, const std::string& parent,
                         const std::string& name, ZvqContinueCallback callback, void* user) {
    if (const ZvqResult r = CheckSourceTarget(source, parent); ZvqFailed(r))
        return r;
    std::string target;
    if (const ZvqResult r = Join(parent, ZvqMakeUtf8String(name), target); ZvqFailed(r))
        return r;
    struct stat st {};
    // lstat makes even a dangling link of that name count as taken.
    if (lstat(target.c_str(), &st) == 0)
        return ZvqResultFromErrno(EEXIST, Ctx::CreateFolder);
    // Built under one temporary name and renamed once, so half a folder is
    // never left behind looking like a copy.
    const std::error_code ec = platform::CopyFolderTree(source, target, Progress(callback, user));
    // These two errors are reported as a failure to create the folder, not as a failure while
    // copying its contents.
    if (ec == std::errc::not_a_directory || ec == std::errc::no_such_file_or_directory)
        return ZvqResultFromErrno(ec.value(), Ctx::CreateFolder);
    return Map(ec, Ctx::Copy);
}

// Copies into a folder that may already exist: files of the same name are replaced, others in the
// target are kept. It stops at the first item that fails and leaves what was copied before it.
// Callers must have checked that the target isn't inside the source.
ZvqResult CopyFolderMerge(const std::string& source, const std::string& target,
                          ZvqContinueCallback callback, void* user) {
    if (!IsFolder(target)) {
        // If a file has the target's name, mkdir fails and the merge ends without replacing it.
        if (mkdir(target.c_str(), 0777) != 0)
            return ZvqResultFromErrno(errno, Ctx::CreateFolder);
        CopyFolderAttributes(source, target);
    }
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string from = it->path().string();
        std::string to;
        if (const ZvqResult r = Join(target, ZvqMakeUtf8String(it->path().filename().string()), to);
            ZvqFailed(r))
            return r;
        ZvqResult r;
        // Links come first because IsFolder follows them: a link to a folder further up would
        // otherwise be copied again and again. The old entry is removed since a link can't be
        // created over it.
        if (IsLink(from)) {
            ::unlink(to.c_str());
            r = CopyLink(from, to);
        } else if (IsFolder(from)) {
            r = CopyFolderMerge(from, to, callback, user);
        } else if (SameItem(from, to)) {
            // A link in the target may lead back to the source file; replacing a file with itself
            // could destroy its contents.
            r = kInvalidArgument;
        } else {
            r = CopyWithProgress(from, to, platform::Replace::Yes, callback, user);
        }
        if (ZvqFailed(r))
            return r;
    }
    return kOk;
}

ZvqResult MoveCore(const std::string& source, const std::string& target,
                   ZvqContinueCallback callback, void* user) {
    // Moving an item onto itself must be refused before the move, as the target is to be replaced
    // and is the only copy.
    if (SameItem(source, target))
        return kTargetIsSource;
    const ZvqResult r =
        Map(platform::MoveItem(source, target, platform::Replace::Yes, Progress(callback, user)),
            Ctx::Move);
    // Replacement was asked for, so an existing target is not reported as such but as one that
    // could not be replaced.
    return r == kAlreadyExists ? kSharingViolation : r;
}

// Shared by both overwriting moves. An empty or null name keeps the source's own name, and out is
// set only after a successful move.
ZvqResult MoveOverwrite(const CZvqFilePath& source, const CZvqFilePath& folder,
                        const CZvqStringData* name, ZvqContinueCallback callback, void* user,
                        CZvqFilePath* out) {
    std::string s, dir, t;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = FullPath(folder, dir); ZvqFailed(r))
        return r;
    const std::string sourceName = LastComponent(s);
    if (IsFolder(s)) {
        // A folder moved into itself would cut itself off from the tree, so that is checked before
        // the target path is even built.
        if (const ZvqResult r = CheckSourceTarget(s, dir); ZvqFailed(r))
            return r;
    }
    const bool renamed = name && !name->IsEmpty() && ZvqUtf8(*name) != sourceName;
    if (ZvqResult r = Join(
            dir, renamed || (name && !name->IsEmpty()) ? *name : ZvqMakeUtf8String(sourceName), t);
        ZvqFailed(r))
        return r;
    const ZvqResult r = MoveCore(s, t, callback, user);
    if (ZvqSucceeded(r) && out)
        return InitOut(out, t);
    return r;
}

std::mutex g_projectLock;
std::string g_projectName;

ZvqResult ProjectTempFolder(std::string& out) {
    auto base = platform::PrivateTempFolder();
    if (!base)
        return Map(base.error(), Ctx::General);
    std::string project;
    {
        // The name is copied under the lock, so the slower folder work below runs without it and
        // can't be disturbed by a change of name.
        std::lock_guard guard(g_projectLock);
        project = g_projectName;
    }
    fs::path dir = *base / "Zorvel";
    if (!project.empty())
        dir /= project;
    dir /= "RTL";
    // Parents come before children, as each call makes one level. Without a project name the first
    // two entries are the same folder, which is then ensured twice.
    for (const fs::path& level : {*base / "Zorvel", dir.parent_path(), dir}) {
        auto made = platform::EnsurePrivateFolder(level);
        if (!made)
            return Map(made.error(), Ctx::General);
    }
    out = dir.string();
    return kOk;
}

// Deletes each item with its contents. Entries without a path are passed over, and kNoParent is
// returned if none remain. The first failure ends the run, and what was deleted before it stays
// deleted.
ZvqResult DeleteList(const std::vector<CZvqFilePath>& paths) {
    if (paths.empty())
        return kNoParent;
    std::vector<std::string> items;
    for (const CZvqFilePath& p : paths) {
        std::string full;
        if (ZvqSucceeded(FullPath(p, full)))
            items.push_back(full);
    }
    if (items.empty())
        return kNoParent;
    for (const std::string& item : items) {
        std::error_code ec;
        // remove_all treats a missing item as success and returns 0; this turns it into an error
        // so the caller learns that nothing was there.
        if (fs::remove_all(item, ec) == 0 && !ec)
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
        if (ec)
            return Map(ec, Ctx::General);
    }
    return kOk;
}

ZvqResult TrashOne(const std::string& item) {
    auto trashed = platform::MoveToTrash(item);
    return trashed ? kOk : Map(trashed.error(), Ctx::General);
}

}  // namespace

// Copy ------------------------------------------------------------------------------------

ZvqResult ZvqCopyFile(const CZvqStringData& source, const CZvqStringData& target) {
    // Each text must be given; an existing target is not replaced, unlike in the Overwrite calls.
    if (source.IsEmpty() || target.IsEmpty())
        return kInvalidArgument;
    return CopyWithProgress(SystemPath(source), SystemPath(target), platform::Replace::No, nullptr,
                            nullptr);
}

ZvqResult ZvqCopyFile(const CZvqFilePath& source, const CZvqFilePath& target) {
    std::string s, t;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = FullPath(target, t); ZvqFailed(r))
        return r;
    return CopyWithProgress(s, t, platform::Replace::No, nullptr, nullptr);
}

ZvqResult ZvqCopyFile(const CZvqFilePath& source, const CZvqFilePath& folder,
                      const CZvqStringData& name, CZvqFilePath* out) {
    std::string s, t;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = Join(folder, name, t); ZvqFailed(r))
        return r;
    const ZvqResult r = CopyWithProgress(s, t, platform::Replace::No, nullptr, nullptr);
    return ZvqSucceeded(r) ? InitOut(out, t) : r;
}

// Replaces an existing target only if its name differs from the source's. With "/a/x.txt" as
// source, an existing "/b/x.txt" is refused, but an existing "/b/y.txt" is overwritten.
ZvqResult ZvqCopyFileEx(const CZvqStringData& source, const CZvqStringData& target,
                        ZvqContinueCallback callback, void* user) {
    if (source.IsEmpty() || target.IsEmpty())
        return kInvalidArgument;
    const std::string s = SystemPath(source), t = SystemPath(target);
    struct stat st {};
    if (LastComponent(s) == LastComponent(t) && lstat(t.c_str(), &st) == 0)
        return kInvalidArgument;
    return CopyWithProgress(s, t, platform::Replace::Yes, callback, user);
}

ZvqResult ZvqCopyFileEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                        const CZvqStringData& name, ZvqContinueCallback callback, void* user,
                        CZvqFilePath* out) {
    std::string s, t;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = Join(folder, name, t); ZvqFailed(r))
        return r;
    // Goes through the text form, so the rule about equal names holds here too.
    const ZvqResult r = ZvqCopyFileEx(ZvqMakeUtf8String(s), ZvqMakeUtf8String(t), callback, user);
    return ZvqSucceeded(r) ? InitOut(out, t) : r;
}

// Overwrites whatever the target's name is, except the source itself. A null or empty name means
// the source's own.
ZvqResult ZvqCopyFileOverwriteEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                 const CZvqStringData* name, ZvqContinueCallback callback,
                                 void* user) {
    std::string s, t;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    const CZvqStringData targetName =
        name && !name->IsEmpty() ? *name : ZvqMakeUtf8String(LastComponent(s));
    const ZvqResult joined = Join(folder, targetName, t);
    // This call reports a joined path that is too long as kNotFound, where most others return
    // kPathTooLong.
    if (joined == kPathTooLong)
        return kNotFound;
    if (ZvqFailed(joined))
        return joined;
    // Catches the same file reached by another spelling or link, which replacing would damage.
    if (SameItem(s, t))
        return kInvalidArgument;
    return CopyWithProgress(s, t, platform::Replace::Yes, callback, user);
}

// Splits the target into folder and name so that the same checks apply. A bare name such as
// "x.txt" is taken in the current folder.
ZvqResult ZvqCopyFileOverwrite(const CZvqFilePath& source, const CZvqStringData& target) {
    const std::string t = SystemPath(target);
    CZvqFilePath folder;
    if (ZvqResult r = folder.Initialize(ZvqMakeUtf8String(ParentOf(t))); ZvqFailed(r))
        return r;
    const CZvqStringData name = ZvqMakeUtf8String(LastComponent(t));
    return ZvqCopyFileOverwriteEx(source, folder, &name, nullptr, nullptr);
}

ZvqResult ZvqCopyFileOverwrite(const CZvqFilePath& source, const CZvqFilePath& folder,
                               const CZvqStringData* name, CZvqFilePath* out) {
    const ZvqResult r = ZvqCopyFileOverwriteEx(source, folder, name, nullptr, nullptr);
    if (ZvqFailed(r) || !out)
        return r;
    std::string s;
    // The result needs no check: the copy above has already resolved this same path.
    FullPath(source, s);
    return ZvqMakeFilePath(
        folder, name && !name->IsEmpty() ? *name : ZvqMakeUtf8String(LastComponent(s)), out);
}

// Folders ---------------------------------------------------------------------------------

ZvqResult ZvqCopyFolderEx(const CZvqFilePath& source, const CZvqStringData& newFolder,
                          ZvqContinueCallback callback, void* user) {
    std::string s;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    const std::string target = SystemPath(newFolder);
    if (target.empty())
        return kInvalidArgument;
    // A trailing slash doesn't matter: "/x/new/" creates "new" below "/x".
    return CopyFolderInto(s, ParentOf(target), LastComponent(target), callback, user);
}

ZvqResult ZvqCopyFolderEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                          const CZvqStringData& name, ZvqContinueCallback callback, void* user) {
    std::string s, dir;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = FullPath(folder, dir); ZvqFailed(r))
        return r;
    return CopyFolderInto(s, dir, ZvqUtf8(name), callback, user);
}

// Merges the source into a folder of the chosen name, creating it if needed.
ZvqResult ZvqCopyFolderOverwriteEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                   const CZvqStringData* name, ZvqContinueCallback callback,
                                   void* user) {
    std::string s, dir, t;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = FullPath(folder, dir); ZvqFailed(r))
        return r;
    if (ZvqResult r = CheckSourceTarget(s, dir); ZvqFailed(r))
        return r;
    const CZvqStringData targetName =
        name && !name->IsEmpty() ? *name : ZvqMakeUtf8String(LastComponent(s));
    if (ZvqResult r = Join(dir, targetName, t); ZvqFailed(r))
        return r;
    // The first check covers the folder, this one the full target. With source "/a/b", folder "/a"
    // and no new name, "/a" passes but the target is "/a/b" itself and is refused.
    if (const ZvqResult r = CheckSourceTarget(s, t); ZvqFailed(r))
        return r;
    return CopyFolderMerge(s, t, callback, user);
}

// Move and rename -------------------------------------------------------------------------

ZvqResult ZvqMoveFileEx(const CZvqStringData& source, const CZvqStringData& target,
                        ZvqContinueCallback callback, void* user) {
    if (source.IsEmpty() || target.IsEmpty())
        return kInvalidArgument;
    const std::string s = SystemPath(source), t = SystemPath(target);
    if (const ZvqResult r = CheckSourceTarget(s, ParentOf(t)); ZvqFailed(r))
        return r;
    if (const ZvqResult r = CheckSourceTarget(s, t); ZvqFailed(r))
        return r;
    return Map(platform::MoveItem(s, t, platform::Replace::No, Progress(callback, user)),
               Ctx::Move);
}

ZvqResult ZvqMoveFile(const CZvqStringData& source, const CZvqStringData& target) {
    return ZvqMoveFileEx(source, target, nullptr, nullptr);
}

ZvqResult ZvqMoveFile(const CZvqFilePath& source, const CZvqFilePath& folder,
                      const CZvqStringData& name, CZvqFilePath* out) {
    std::string s, t;
    if (ZvqResult r = FullPath(source, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = Join(folder, name, t); ZvqFailed(r))
        return r;
    const ZvqResult r = ZvqMoveFile(ZvqMakeUtf8String(s), ZvqMakeUtf8String(t));
    return ZvqSucceeded(r) ? InitOut(out, t) : r;
}

ZvqResult ZvqMoveFileOverwrite(const CZvqFilePath& source, const CZvqFilePath& folder,
                               const CZvqStringData* name, CZvqFilePath* out) {
    return MoveOverwrite(source, folder, name, nullptr, nullptr, out);
}

ZvqResult ZvqMoveFileOverwriteEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                 const CZvqStringData* name, ZvqContinueCallback callback,
                                 void* user) {
    // The callback is asked once before any work, so a stop requested early leaves the files
    // untouched.
    if (callback && !callback(user))
        return kCancelled;
    return MoveOverwrite(source, folder, name, callback, user, nullptr);
}

// Keeps the item in its folder: newName must be a plain name, not a path. A name already taken
// makes the call fail, and a path that becomes too long is reported as kInvalidArgument.
ZvqResult ZvqRenameFile(const CZvqFilePath& path, const CZvqStringData& newName,
                        CZvqFilePath* out) {
    std::string s, t;
    if (ZvqResult r = FullPath(path, s); ZvqFailed(r))
        return r;
    if (ZvqResult r = Join(ParentOf(s), newName, t); ZvqFailed(r))
        return r == kPathTooLong ? kInvalidArgument : r;
    const ZvqResult r = Map(platform::MoveItem(s, t, platform::Replace::No), Ctx::General);
    return ZvqSucceeded(r) ? InitOut(out, t) : r;
}

// Delete and Trash ------------------------------------------------------------------------

ZvqResult ZvqDeleteFile(const CZvqStringData& path) {
    if (path.IsEmpty())
        return kInvalidArgument;
    // unlink removes a link and not its target, and it does not remove folders; those need
    // ZvqDeleteFolder.
    if (::unlink(SystemPath(path).c_str()) != 0)
        return ZvqResultFromErrno(errno, Ctx::DeleteFile);
    return kOk;
}

ZvqResult ZvqDeleteFile(const CZvqFilePath& path) {
    CZvqStringData full;
    if (const ZvqResult r = path.GetFullPath(&full); ZvqFailed(r))
        return r;
    return ZvqDeleteFile(full);
}

ZvqResult ZvqDeleteFolder(const CZvqFilePath& path) {
    return DeleteList({path});
}

// Unlike the overloads for one file, this one removes folders in the list together with their
// contents.
ZvqResult ZvqDeleteFile(const std::vector<CZvqFilePath>& paths) {
    return DeleteList(paths);
}

ZvqResult ZvqDeleteFolder(const std::vector<CZvqFilePath>& paths) {
    return DeleteList(paths);
}

// Items without a path are skipped, and the result is kOk even if that leaves nothing to do. The
// first failure ends the run, with the earlier items already in the Trash.
ZvqResult ZvqMoveToTrash(const std::vector<CZvqFilePath>& paths) {
    if (paths.empty())
        return kNoParent;
    for (const CZvqFilePath& p : paths) {
        std::string full;
        if (ZvqFailed(FullPath(p, full)))
            continue;
        if (const ZvqResult r = TrashOne(full); ZvqFailed(r))
            return r;
    }
    return kOk;
}

// One item only, with a single question to the callback before it; the move to the Trash itself
// can't be interrupted.
ZvqResult ZvqMoveToTrashEx(const CZvqFilePath& path, ZvqContinueCallback callback, void* user) {
    if (callback && !callback(user))
        return kCancelled;
    std::string full;
    if (ZvqResult r = FullPath(path, full); ZvqFailed(r))
        return r;
    return TrashOne(full);
}

// Create ----------------------------------------------------------------------------------

ZvqResult ZvqCreateFile(const CZvqFilePath& folder, const CZvqStringData& name, CZvqFilePath* out,
                        const std::vector<eZvqCreateFileAttribute>* attributes) {
    std::string t;
    if (ZvqResult r = Join(folder, name, t); ZvqFailed(r))
        return r;
    // The mode is reduced by the process umask and applies only when the file is new; an existing
    // file is emptied and keeps its permissions. A new file made with 0444 is read-only for later
    // opens, not for this one.
    mode_t mode = 0666;
    if (attributes)
        for (eZvqCreateFileAttribute a : *attributes)
            if (a == ZVQ_CREATE_FILE_READONLY)
                mode = 0444;
    // A FIFO of that name would hold the open for ever; only a regular file is emptied.
    auto fd = platform::OpenRegularFile(t, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (!fd)
        return Map(fd.error(), Ctx::CreateFile);
    return InitOut(out, t);
}

// Tries the name as given, then adds "_1", "_2" and so on before the extension until a creation
// succeeds.
ZvqResult ZvqCreateUniqueFile(const CZvqFilePath& folder, const CZvqStringData& name,
                              CZvqFilePath* out) {
    std::string dir;
    if (ZvqResult r = FullPath(folder, dir); ZvqFailed(r))
        return r;
    const std::string ext = ZvqUtf8(ZvqPathFindExtension(name, true));
    const std::string base = ZvqUtf8(ZvqPathFindFileName(name, true));
    CZvqStringData candidate = name;
    for (int counter = 1;; ++counter) {
        std::string t;
        // Checked in each round, because the added number can push the path over the limit.
        if (ZvqResult r = Join(dir, candidate, t); ZvqFailed(r))
            return r;
        // Exclusive creation: a file made by someone else meanwhile is never opened.
        auto fd = platform::CreateNewFile(t);
        if (fd)
            return InitOut(out, t);
        // Only a name already taken is worth another try; a full disk or missing rights would fail
        // with any number.
        if (fd.error() != std::errc::file_exists)
            return Map(fd.error(), Ctx::CreateFile);
        // Round 1 tries the plain name and round 1000000 the suffix "_999999", so the loop ends
        // after a million names.
        if (counter == 1000000)
            return kAlreadyExists;
        candidate = ZvqMakeUtf8String(base + "_" + std::to_string(counter) + ext);
    }
}

ZvqResult ZvqCreateFolder(const CZvqFilePath& folder, const CZvqStringData& name,
                          CZvqFilePath* out) {
    std::string t;
    if (ZvqResult r = Join(folder, name, t); ZvqFailed(r))
        return r;
    // Makes one level only: the parent must exist, and a folder already there is an error. The
    // umask reduces the mode.
    if (mkdir(t.c_str(), 0777) != 0)
        return ZvqResultFromErrno(errno, Ctx::CreateFolder);
    return InitOut(out, t);
}

// Creates the file at once, in the given folder or, with a null folder, in the project's temporary
// folder. The caller has to delete it.
ZvqResult ZvqCreateTempFile(const CZvqFilePath* folder, CZvqFilePath* out) {
    std::string dir;
    if (folder) {
        if (ZvqResult r = FullPath(*folder, dir); ZvqFailed(r))
            return r;
    } else if (ZvqResult r = ProjectTempFolder(dir); ZvqFailed(r)) {
        return r;
    }
    auto made = platform::CreateTempFileIn(StripSeparators(dir), "TMP");
    if (!made)
        return ZvqResultFromErrno(made.error().value(), Ctx::TempFile);
    return InitOut(out, made->string());
}

// Creates nothing on disk, but the joined text is parsed into a path object and can fail there.
// The text overload only joins and checks.
ZvqResult ZvqMakeFilePath(const CZvqFilePath& folder, const CZvqStringData& name,
                          CZvqFilePath* out) {
    std::string t;
    if (ZvqResult r = Join(folder, name, t); ZvqFailed(r))
        return r;
    return InitOut(out, t);
}

ZvqResult ZvqMakeFilePath(const CZvqStringData& folder, const CZvqStringData& name,
                          CZvqStringData* out) {
    std::string t;
    if (ZvqResult r = Join(SystemPath(folder), name, t); ZvqFailed(r))
        return r;
    if (out)
        *out = ZvqMakeUtf8String(t);
    return kOk;
}

// Project temporary folder ----------------------------------------------------------------

ZvqResult ZvqSetProjectName(const CZvqStringData& name) {
    const std::string n = ZvqUtf8(name);
    // The name becomes a folder level, so it must be a plain name; empty is allowed and leaves
    // that level out. The change takes effect when the folder is next asked for, and the old
    // folder stays.
    if (!n.empty() && !IsPlainName(n))
        return kInvalidArgument;
    std::lock_guard guard(g_projectLock);
    g_projectName = n;
    return kOk;
}

ZvqResult ZvqGetProjectTempFolder(CZvqFilePath* out) {
    std::string dir;
    if (ZvqResult r = ProjectTempFolder(dir); ZvqFailed(r))
        return r;
    return InitOut(out, dir);
}

// Removes the files directly in the folder and leaves subfolders. Failures are ignored and the
// result is kOk. Asking for the folder creates it, so it exists afterwards even if it didn't
// before.
ZvqResult ZvqClearProjectTempFolder() {
    std::string dir;
    if (ZvqFailed(ProjectTempFolder(dir)))
        return kOk;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // lstat sees a link to a folder as a link, so the link is removed and the folder behind it
        // is left alone.
        if (lstat(it->path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(it->path().c_str());
    }
    return kOk;
}

// Read and write --------------------------------------------------------------------------

ZvqResult ZvqReadFile(const CZvqStringData& path, void* buffer, std::uint32_t length) {
    if (path.IsEmpty() || (!buffer && length))
        return kInvalidArgument;
    auto fd = platform::OpenRegularFile(SystemPath(path), O_RDONLY);
    if (!fd)
        return ZvqResultFromErrno(fd.error().value(), Ctx::CRunTime);
    std::uint32_t got = 0;
    // One read may give less than asked: for 100 bytes it can return 60, and the next round asks
    // for the other 40. An interrupted call is repeated.
    while (got < length) {
        const ssize_t n = ::read(fd->get(), static_cast<char*>(buffer) + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ZvqResultFromErrno(errno, Ctx::CRunTime);
        // The file ended before length bytes were read, which is reported as an input error; the
        // buffer then holds only the first part.
        if (n == 0)
            return ZvqResultFromErrno(EIO, Ctx::CRunTime);
        got += static_cast<std::uint32_t>(n);
    }
    return kOk;
}

ZvqResult ZvqReadFile(const CZvqFilePath& path, void* buffer, std::uint32_t length) {
    CZvqStringData full;
    if (const ZvqResult r = path.GetFullPath(&full); ZvqFailed(r))
        return r;
    return ZvqReadFile(full, buffer, length);
}

// Replaces the whole contents. The file is emptied on opening, so a failure later leaves it empty
// or partly written.
ZvqResult ZvqWriteFile(const CZvqStringData& path, const void* data, std::uint32_t length) {
    if (path.IsEmpty() || (!data && length))
        return kInvalidArgument;
    auto fd = platform::OpenRegularFile(SystemPath(path), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd)
        return ZvqResultFromErrno(fd.error().value(), Ctx::CRunTime);
    std::uint32_t put = 0;
    while (put < length) {
        const ssize_t n = ::write(fd->get(), static_cast<const char*>(data) + put, length - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ZvqResultFromErrno(n < 0 ? errno : EIO, Ctx::CRunTime);
        put += static_cast<std::uint32_t>(n);
    }
    // Closed by hand because some write errors appear only now. release gives up ownership, so the
    // descriptor isn't closed a second time.
    if (::close(fd->release()) != 0)
        return ZvqResultFromErrno(errno, Ctx::CRunTime);
    return kOk;
}

ZvqResult ZvqWriteFile(const CZvqFilePath& path, const void* data, std::uint32_t length) {
    CZvqStringData full;
    if (const ZvqResult r = path.GetFullPath(&full); ZvqFailed(r))
        return r;
    return ZvqWriteFile(full, data, length);
}

// Names and tests -------------------------------------------------------------------------

namespace {

// Name and parent (with its separator) of a text; false for no separator at all.
bool SplitLast(const CZvqStringData& path, std::u16string& parent, std::u16string& name) {
    const std::u16string_view text = ZvqText(path);
    const std::size_t sep = text.find_last_of(u"/\\");
    if (sep == std::u16string_view::npos) {
        parent.clear();
        name = text;
        return false;
    }
    // The parent keeps its separator: "/a/b" splits into "/a/" and "b", and "/a/" into "/a/" and
    // an empty name.
    parent = text.substr(0, sep + 1);
    name = text.substr(sep + 1);
    return true;
}

}  // namespace

namespace {

// A separator alone is the root: it has neither a parent nor a name, so a walk
// up the folders ends there.
bool IsLoneSeparator(const CZvqStringData& path) {
    const std::u16string_view text = ZvqText(path);
    return text == u"/" || text == u"\\";
}

}  // namespace

// A path that ends in a separator has an empty name and still succeeds; only the lone root fails.
ZvqResult ZvqGetFileNameFromPath(const CZvqStringData& path, CZvqStringData* out) {
    if (IsLoneSeparator(path))
        return kNoParent;
    std::u16string parent, name;
    SplitLast(path, parent, name);
    if (out)
        *out = ZvqMakeString(name);
    return kOk;
}

ZvqResult ZvqGetFileNameFromPath(const CZvqFilePath& path, CZvqStringData* out) {
    CZvqStringData full;
    if (const ZvqResult r = path.GetFullPath(&full); ZvqFailed(r))
        return r;
    return ZvqGetFileNameFromPath(full, out);
}

// Works on the text alone. "/a/b/" gives itself, since the part after its last separator is empty,
// and a bare name gives an empty parent with kOk.
ZvqResult ZvqGetParentFolder(const CZvqStringData& path, CZvqStringData* out) {
    if (IsLoneSeparator(path))
        return kNoParent;
    std::u16string parent, name;
    SplitLast(path, parent, name);
    if (out)
        *out = ZvqMakeString(parent);
    return kOk;
}

ZvqResult ZvqGetParentFolder(const CZvqFilePath& path, CZvqFilePath* out) {
    CZvqStringData full, parent;
    if (const ZvqResult r = path.GetFullPath(&full); ZvqFailed(r))
        return r;
    // A folder's path keeps its trailing separator; its parent is one level up.
    std::u16string text(ZvqText(full));
    // Without this, "/a/b/" would be its own parent and a walk upwards would never end. The root
    // keeps its one separator, so the call below ends the walk with kNoParent.
    while (text.size() > 1 && (text.back() == u'/' || text.back() == u'\\'))
        text.pop_back();
    if (const ZvqResult r = ZvqGetParentFolder(ZvqMakeString(text), &parent); ZvqFailed(r))
        return r;
    if (parent.IsEmpty())
        return kNoParent;
    return out ? out->Initialize(parent) : kOk;
}

bool ZvqIsPathEmpty(const CZvqFilePath& path) {
    return path.IsEmpty();
}

ZvqResult ZvqClearPath(CZvqFilePath* path) {
    if (path)
        path->Free();
    return kOk;
}

// A folder is judged by its own word. A file needs a writable parent folder and must not be
// read-only itself. The handle can't be const, as asking fills its cache.
bool ZvqIsWritable(CZvqFileHandle& handle) {
    const std::uint32_t word = handle.GetAttribute();
    if (word & ZvqAttribute::kFolder)
        return !(word & ZvqAttribute::kReadOnly) && (word & ZvqAttribute::kWritable);
    CZvqFileHandle parent;
    if (ZvqFailed(handle.GetParent(&parent)))
        return false;
    // The folder test comes first, so the call to this same function goes one level up and no
    // further.
    return (parent.GetAttribute() & ZvqAttribute::kFolder) && ZvqIsWritable(parent) &&
           !(word & ZvqAttribute::kReadOnly);
}

// Needs both: the place must allow changes and the item must carry the deletable bit.
bool ZvqIsDeletable(CZvqFileHandle& handle) {
    return ZvqIsWritable(handle) && (handle.GetAttribute() & ZvqAttribute::kDeletable);
}

bool ZvqIsReadable(CZvqFileHandle& handle) {
    return handle.GetAttribute() & ZvqAttribute::kReadable;
}

// Finds out by really writing a file, which also covers a full disk that permissions would not
// show.
bool ZvqIsWritableFolder(const CZvqStringData& folder) {
    if (folder.IsEmpty())
        return false;
    auto made = platform::CreateTempFileIn(StripSeparators(SystemPath(folder)), "Zvq");
    if (!made)
        return false;
    std::FILE* f = std::fopen(made->c_str(), "wbe");
    bool ok = f && std::fputc('X', f) != EOF;
    // The byte waits in a buffer, so a failed write may appear only when the file is closed.
    if (f && std::fclose(f) != 0)
        ok = false;
    ::unlink(made->c_str());
    return ok;
}

// True when other is the folder itself or lies below it. An empty folder text contains nothing.
bool ZvqIsSubFolder(const CZvqStringData& folder, const CZvqStringData& other) {
    const std::string f = SystemPath(folder), o = SystemPath(other);
    if (f.empty())
        return false;
    // A test of the texts, ignoring case as its callers expect; the file
    // operations themselves compare items, not spellings.
    const std::u16string a = platform::Utf8ToUtf16(f), b = platform::Utf8ToUtf16(o);
    if (ZvqEqualNoCase(a, b))
        return true;
    // The closing slash makes "/a/b" match "/a/b/c" but not "/a/bc"; the root already has one and
    // gets no second.
    const std::u16string prefix = a.back() == u'/' ? a : a + u"/";
    return b.size() >= prefix.size() &&
           ZvqEqualNoCase(std::u16string_view(b).substr(0, prefix.size()), prefix);
}

// Items without a file-system path are never inside one another by this test.
bool ZvqIsSubFolder(const CZvqFilePath& folder, const CZvqFilePath& other) {
    CZvqStringData a, b;
    if (ZvqFailed(folder.GetFullPath(&a)) || ZvqFailed(other.GetFullPath(&b)))
        return false;
    return ZvqIsSubFolder(a, b);
}
