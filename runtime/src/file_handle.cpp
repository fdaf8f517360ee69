/*
 * Answers questions about one file or folder on top of the path held by the base class, and keeps
 * the answers. Attributes, times, size, names, type and drive kind are fetched on first demand and
 * stay until the handle is freed, assigned or changed, so a later change on disk goes unseen.
 * Items with a file-system path are asked through the platform layer, items without one through
 * their ID list. The comparisons work either on path texts or on ID lists, and the conversions
 * between actual and virtual places use a process-wide folder list kept under its own lock.
 */
#include "runtime/file_handle.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "platform/files.h"
#include "runtime/path_strings.h"
#include "unicode_text.h"

namespace shell = platform::shell;

namespace {

// volumeWritable matters for folders alone; a file's word depends only on its own facts. A folder
// that may be changed but lies on a volume that can't be written gets kFolder, kDeletable and
// kReadable, without kWritable.
std::uint32_t WordFromFacts(const platform::FileFacts& f, bool volumeWritable) {
    std::uint32_t word = f.hidden ? ZvqAttribute::kHidden : 0;
    if (f.targetIsFolder) {
        word |= ZvqAttribute::kFolder | (f.readOnly ? 0 : ZvqAttribute::kDeletable);
        word |= ZvqAttribute::kReadable | (volumeWritable ? ZvqAttribute::kWritable : 0);
    } else {
        word |= f.readOnly ? 0x12 : 0x14;
        word |= ZvqAttribute::kReadable;
    }
    return word;
}

// Facts of what the path leads to; a dangling link answers for itself.
platform::Result<platform::FileFacts> Facts(const std::string& path) {
    auto facts = platform::QueryFile(path, platform::FollowLinks::Yes);
    if (!facts)
        facts = platform::QueryFile(path, platform::FollowLinks::No);
    return facts;
}

// A network drive counts as writable without asking the volume; the second test runs only for the
// other kinds.
bool VolumeWritable(const std::string& path) {
    return platform::DriveKindOf(path) == platform::DriveKind::Network ||
           platform::IsVolumeWritable(path);
}

CZvqTime ToTime(const platform::FileTimePoint& t) {
    return CZvqTime::FromUnix(t.seconds, t.nanoseconds);
}

// The process-wide network folder, made once.
const CZvqFilePath& NetworkFolder() {
    // The object is made with new and never deleted, so it stays usable while other statics are
    // destroyed at exit. If the lookup fails, the path stays empty for the life of the process,
    // and IsEqualRootPath then answers false.
    static const CZvqFilePath* folder = [] {
        auto* path = new CZvqFilePath;
        if (auto list = shell::SpecialFolderLocation(shell::SpecialFolder::Network))
            path->Initialize(list->get());
        return path;
    }();
    return *folder;
}

// Folders reached through a junction rather than the plain file system, longest
// full path first and the desktop last; built on first use, again while empty.
std::mutex g_virtualLock;
std::vector<CZvqFilePath> g_virtualFolders;

// Walks breadth first from the desktop. Each child folder is built once from its place in the tree
// and once from its file-system path; where the two disagree, the child is a junction. Only
// junctions are kept and searched further, so plain folders below the desktop are not scanned in
// depth.
std::vector<CZvqFilePath> BuildVirtualFolders() {
    auto desktopList = shell::SpecialFolderLocation(shell::SpecialFolder::Desktop);
    if (!desktopList)
        return {};
    CZvqFileHandle desktop;
    desktop.Initialize(desktopList->get());
    std::vector<CZvqFilePath> found;
    std::vector<CZvqFilePath> level{desktop};
    while (!level.empty()) {
        std::vector<CZvqFilePath> next;
        for (const CZvqFilePath& folder : level) {
            auto children =
                shell::EnumerateChildren(folder.GetItemIDList(), shell::Enumerate::FoldersOnly);
            if (!children)
                return {};
            for (const auto& child : *children) {
                CZvqFileHandle sub;
                // One failure gives up the whole list. A partial list would be stored as complete,
                // while an empty one is built again at the next call.
                if (ZvqFailed(sub.Initialize(folder.GetItemIDList(), child.get())))
                    return {};
                CZvqFilePath actual;
                // A child without a file-system path has no second form to compare with, so it is
                // passed over.
                if (ZvqFailed(sub.ConvertActualPath(&actual)))
                    continue;
                // A plain folder ends in the same last item by both routes. A different last item
                // means that the path really lives elsewhere and this place only leads to it.
                if (!shell::IdListsEqual(shell::LastItem(actual.GetItemIDList()),
                                         sub.GetLastItemIDList()))
                    next.push_back(sub);
            }
        }
        found.insert(found.end(), next.begin(), next.end());
        level = std::move(next);
    }
    const auto length = [](const CZvqFilePath& p) {
        CZvqStringData full;
        p.GetFullPath(&full);
        return full.GetLengthByteSystemEncoding();
    };
    // ConvertVirtualPath takes the first folder that matches, so the deepest must come first:
    // "/a/b" has to be tried before "/a". The stable sort keeps folders of equal length in the
    // order found.
    std::stable_sort(found.begin(), found.end(), [&](const CZvqFilePath& a, const CZvqFilePath& b) {
        return length(a) > length(b);
    });
    // Added after sorting so that it is last whatever its length; IsVirtually treats the last
    // entry as the desktop.
    found.push_back(desktop);
    return found;
}

// The list is built with the lock held, so threads that arrive meanwhile wait instead of building
// it twice. Callers get a copy and can walk it without the lock. Nothing in the build may call
// this function, as the mutex can't be locked twice by one thread.
std::vector<CZvqFilePath> VirtualFolders() {
    std::lock_guard guard(g_virtualLock);
    if (g_virtualFolders.empty())
        g_virtualFolders = BuildVirtualFolders();
    return g_virtualFolders;
}

}  // namespace

CZvqFileHandle::CZvqFileHandle(const CZvqFilePath& path) : CZvqFilePath(path) {}

CZvqFileHandle::CZvqFileHandle(const CZvqFileHandle& other) : CZvqFilePath(other) {
    CopyCaches(other);
    lastItem_ = other.lastItem_;
}

CZvqFileHandle::~CZvqFileHandle() = default;

// A plain path brings no cached answers, so the old ones are dropped and the next question goes to
// the file system.
CZvqFilePath& CZvqFileHandle::operator=(const CZvqFilePath& other) {
    if (this == &other)
        return *this;
    Free();
    CZvqFilePath::operator=(other);
    return *this;
}

// The order matters: Free clears the caches, so the other handle's values are copied only after
// the base has taken over the path. Without the self test, Free would discard the very path to be
// copied.
CZvqFileHandle& CZvqFileHandle::operator=(const CZvqFileHandle& other) {
    if (this == &other)
        return *this;
    Free();
    CZvqFilePath::operator=(other);
    CopyCaches(other);
    return *this;
}

void CZvqFileHandle::CopyCaches(const CZvqFileHandle& other) {
    actualName_ = other.actualName_;
    displayName_ = other.displayName_;
    attribute_ = other.attribute_;
    fileType_ = other.fileType_;
    driveType_ = other.driveType_;
    loaded_ = other.loaded_;
    // Times and size mean something only after a load; otherwise they are left as they are and the
    // copy loads its own.
    if (loaded_) {
        createTime_ = other.createTime_;
        updateTime_ = other.updateTime_;
        accessTime_ = other.accessTime_;
        sizeHigh_ = other.sizeHigh_;
        sizeLow_ = other.sizeLow_;
    }
}

void CZvqFileHandle::ResetCaches() {
    actualName_.Clear();
    displayName_.Clear();
    // This value marks a question not asked yet. Zero can't serve, as it is a real answer: a
    // missing file has attribute 0 and a known folder has type 0.
    attribute_ = fileType_ = driveType_ = 0xFFFFFFFF;
    loaded_ = false;
    createTime_ = updateTime_ = accessTime_ = CZvqTime();
    sizeHigh_ = sizeLow_ = 0;
    lastItem_ = nullptr;
}

void CZvqFileHandle::Free() {
    CZvqFilePath::Free();
    ResetCaches();
}

bool CZvqFileHandle::IsEmpty() const {
    return CZvqFilePath::IsEmpty();
}

// The caches go before the new text is parsed, so even a failed parse leaves no answers about the
// former path.
ZvqResult CZvqFileHandle::Initialize(const CZvqStringData& text) {
    Free();
    return CZvqFilePath::Initialize(text);
}

// Fills attributes, times and size from a single query of the file.
void CZvqFileHandle::LoadAttributeTimeSize() {
    if (loaded_)
        return;
    attribute_ = 0;
    sizeHigh_ = sizeLow_ = 0;
    createTime_ = updateTime_ = accessTime_ = CZvqTime();
    // Set before the steps that can fail, so a failure is remembered too: a missing file reports
    // size 0 and unset times, even if it is created later, until the handle is freed or set anew.
    loaded_ = true;
    CZvqStringData full;
    if (ZvqFailed(GetFullPath(&full)))
        return;
    const std::string path = ZvqUtf8(full);
    auto facts = Facts(path);
    if (!facts)
        return;
    // The volume is asked about folders only, since the word of a file would not use the answer.
    attribute_ = WordFromFacts(*facts, facts->targetIsFolder && VolumeWritable(path));
    if (!facts->targetIsFolder) {
        // The 64-bit size is split into two halves. 5368709120 bytes give a high half of 1 and a
        // low half of 1073741824; a folder keeps 0 in both.
        sizeHigh_ = static_cast<std::uint32_t>(facts->size >> 32);
        sizeLow_ = static_cast<std::uint32_t>(facts->size);
    }
    // Without a known creation time the value stays 0, which CZvqTime reports as empty.
    if (facts->hasCreationTime)
        createTime_ = ToTime(facts->creationTime);
    updateTime_ = ToTime(facts->writeTime);
    accessTime_ = ToTime(facts->accessTime);
}

// Returns the cached word, or asks the file system for items with a path and the shell for those
// without. A failed query is cached as 0.
std::uint32_t CZvqFileHandle::GetAttribute() {
    if (attribute_ != 0xFFFFFFFF)
        return attribute_;
    CZvqStringData full;
    if (ZvqSucceeded(GetFullPath(&full))) {
        if (!loaded_)
            LoadAttributeTimeSize();
        // After SetAttribute the word is unknown while loaded_ is still set, so the load above is
        // skipped and the path is queried here for the word alone. A load that found nothing gets
        // a second try as well.
        if (attribute_ == 0xFFFFFFFF || attribute_ == 0)
            attribute_ = GetAttribute(full);
        return attribute_;
    }
    // A virtual item: ask its folder.
    auto bits = shell::AttributesOf(GetItemIDList(),
                                    shell::kAttrFolder | shell::kAttrReadOnly | shell::kAttrHidden);
    if (!bits) {
        attribute_ = 0;
        return attribute_;
    }
    std::uint32_t word = (*bits & shell::kAttrHidden) ? ZvqAttribute::kHidden : 0;
    // For a virtual item, read-only and deletable exclude each other. kWritable is not added even
    // for a folder, so virtual folders are not reported as writable.
    word |= (*bits & shell::kAttrReadOnly) ? ZvqAttribute::kReadOnly : ZvqAttribute::kDeletable;
    if (*bits & shell::kAttrFolder)
        word |= ZvqAttribute::kFolder | ZvqAttribute::kReadable;
    else
        word |= 0x18;
    attribute_ = word;
    return attribute_;
}

// Asks the disk at each call and caches nothing. 0 stands for an empty path as well as for one
// that can't be queried.
std::uint32_t CZvqFileHandle::GetAttribute(const CZvqStringData& path) {
    if (path.IsEmpty())
        return 0;
    const std::string text = ZvqUtf8(path);
    auto facts = Facts(text);
    if (!facts)
        return 0;
    return WordFromFacts(*facts, facts->targetIsFolder && VolumeWritable(text));
}

// Only the read-only state can be changed, and only on an item with a file-system path. Other bits
// in the argument are ignored, apart from the hidden bit, which must agree with the present state.
ZvqResult CZvqFileHandle::SetAttribute(unsigned long attribute) {
    CZvqStringData full;
    if (ZvqFailed(GetFullPath(&full)))
        return ZvqResultCode::kInvalidArgument;
    const std::string path = ZvqUtf8(full);
    auto facts = Facts(path);
    if (!facts)
        return ZvqResultCode::kInvalidArgument;
    // Hidden is the name's leading period here: no attribute call can give or take it.
    if (((attribute & ZvqAttribute::kHidden) != 0) != facts->hidden)
        return ZvqResultCode::kInvalidArgument;
    const bool wantReadOnly = (attribute & ZvqAttribute::kReadOnly) != 0;
    // A folder is accepted without any change, and so is a file already in the wanted state;
    // neither touches the disk or the cached word.
    if (facts->targetIsFolder || wantReadOnly == facts->readOnly)
        return ZvqResultCode::kOk;
    if (std::error_code ec = platform::SetReadOnly(path, wantReadOnly))
        return ZvqResultFromErrno(ec.value(), eZvqErrorContext::Attributes);
    // Only the attribute word is dropped; times and size stay cached, and the next GetAttribute
    // reads the new state.
    attribute_ = 0xFFFFFFFF;
    return ZvqResultCode::kOk;
}

// Returns kOk even when the file could not be read; the time is then 0, so callers must test the
// value and not the result. The other two time getters behave alike.
ZvqResult CZvqFileHandle::GetCreateTime(CZvqTime* out) {
    LoadAttributeTimeSize();
    if (out)
        *out = createTime_;
    return ZvqResultCode::kOk;
}

ZvqResult CZvqFileHandle::GetUpdateTime(CZvqTime* out) {
    LoadAttributeTimeSize();
    if (out)
        *out = updateTime_;
    return ZvqResultCode::kOk;
}

ZvqResult CZvqFileHandle::GetAccessTime(CZvqTime* out) {
    LoadAttributeTimeSize();
    if (out)
        *out = accessTime_;
    return ZvqResultCode::kOk;
}

// Refuses each request to change the creation time and leaves the cached value alone.
ZvqResult CZvqFileHandle::SetCreateTime(const CZvqTime&) {
    return ZvqResultCode::kInvalidArgument;
}

ZvqResult CZvqFileHandle::SetUpdateTime(const CZvqTime& time) {
    CZvqStringData full;
    if (ZvqFailed(GetFullPath(&full)))
        return ZvqResultCode::kInvalidArgument;
    const platform::FileTimePoint t{time.UnixSeconds(), time.UnixNanoseconds()};
    // The access time is the second argument and the write time the third; SetAccessTime passes
    // them the other way round.
    if (platform::SetFileTimes(ZvqUtf8(full), nullptr, &t))
        return ZvqResultCode::kInvalidArgument;
    // Changed only after the file accepted the time. If nothing was loaded before, the next getter
    // still reads the file and replaces this value with what was stored.
    updateTime_ = time;
    return ZvqResultCode::kOk;
}

ZvqResult CZvqFileHandle::SetAccessTime(const CZvqTime& time) {
    CZvqStringData full;
    if (ZvqFailed(GetFullPath(&full)))
        return ZvqResultCode::kInvalidArgument;
    const platform::FileTimePoint t{time.UnixSeconds(), time.UnixNanoseconds()};
    if (platform::SetFileTimes(ZvqUtf8(full), &t, nullptr))
        return ZvqResultCode::kInvalidArgument;
    accessTime_ = time;
    return ZvqResultCode::kOk;
}

std::uint32_t CZvqFileHandle::GetFileSizeHigh() {
    LoadAttributeTimeSize();
    return sizeHigh_;
}

std::uint32_t CZvqFileHandle::GetFileSizeLow() {
    LoadAttributeTimeSize();
    return sizeLow_;
}

std::uint32_t CZvqFileHandle::GetFileType() {
    if (fileType_ != 0xFFFFFFFF)
        return fileType_;
    // A folder is recognised only if its attributes are already known, because GetAttribute is not
    // called here. Otherwise the type comes from the extension, and the flag passed below says
    // that the attributes are unknown.
    if (attribute_ != 0xFFFFFFFF && (attribute_ & ZvqAttribute::kFolder)) {
        fileType_ = 0;
        return fileType_;
    }
    CZvqStringData full;
    GetFullPath(&full);
    fileType_ = ZvqPathFindExtensionType(full, attribute_ == 0xFFFFFFFF);
    return fileType_;
}

std::uint32_t CZvqFileHandle::GetFileType(const CZvqStringData& path) {
    return ZvqPathFindExtensionType(path, true);
}

std::uint32_t CZvqFileHandle::GetDriveTypeW() {
    if (driveType_ != 0xFFFFFFFF)
        return driveType_;
    CZvqStringData full;
    // Local is the answer unless something below says otherwise, and an item without a path goes
    // straight to the network folder test at the end.
    driveType_ = ZvqDriveType::kLocal;
    if (ZvqSucceeded(GetFullPath(&full))) {
        const std::u16string_view text = ZvqText(full);
        // A "//server/share" spelling names a network place.
        if (text.size() > 2 && (text.substr(0, 2) == u"//" || text.substr(0, 2) == u"\\\\")) {
            driveType_ = ZvqDriveType::kNetwork;
            return driveType_;
        }
        switch (platform::DriveKindOf(ZvqUtf8(full))) {
            case platform::DriveKind::Removable:
                driveType_ = ZvqDriveType::kRemovable;
                break;
            case platform::DriveKind::Network:
                driveType_ = ZvqDriveType::kNetwork;
                break;
            case platform::DriveKind::Optical:
                driveType_ = ZvqDriveType::kOptical;
                break;
            case platform::DriveKind::Local:
                break;
        }
    }
    // Catches places below the network folder that have no path, or whose drive was reported as
    // local, by comparing ID lists.
    if (driveType_ == ZvqDriveType::kLocal && IsEqualRootPath(NetworkFolder()))
        driveType_ = ZvqDriveType::kNetwork;
    return driveType_;
}

ZvqResult CZvqFileHandle::GetActualName(CZvqStringData& out) {
    if (!actualName_.IsEmpty()) {
        out = actualName_;
        return ZvqResultCode::kOk;
    }
    CZvqStringData full;
    if (const ZvqResult r = GetFullPath(&full); ZvqFailed(r))
        return r;
    const std::u16string_view text = ZvqText(full);
    const std::size_t sep = text.find_last_of(u"/\\");
    // "/a/b.txt" gives "b.txt". A text with no separator, or ending in one such as "/a/", is
    // returned whole, so the name is not empty unless the path is.
    actualName_ = sep == std::u16string_view::npos || sep + 1 == text.size()
                      ? full
                      : ZvqMakeString(text.substr(sep + 1));
    out = actualName_;
    return ZvqResultCode::kOk;
}

ZvqResult CZvqFileHandle::GetDisplayName(CZvqStringData& out) {
    if (!displayName_.IsEmpty()) {
        out = displayName_;
        return ZvqResultCode::kOk;
    }
    if (IsEmpty())
        return ZvqResultCode::kNoParent;
    auto name = shell::DisplayNameOf(GetItemIDList());
    // A name the shell can't give is reported as success with an empty text. It is not cached, so
    // the next call asks again.
    if (!name) {
        out.Clear();
        return ZvqResultCode::kOk;
    }
    displayName_ = ZvqMakeUtf8String(*name);
    out = displayName_;
    return ZvqResultCode::kOk;
}

// Asks afresh each time. lstat looks at the link itself, so a dangling link exists; an item
// without a path is looked up by its ID list.
bool CZvqFileHandle::IsExist() {
    CZvqStringData full;
    if (ZvqSucceeded(GetFullPath(&full))) {
        struct stat st {};
        return lstat(ZvqUtf8(full).c_str(), &st) == 0;
    }
    return !IsEmpty() && shell::AttributesOf(GetItemIDList(), shell::kAttrExists).ok();
}

bool CZvqFileHandle::IsLink() {
    if (IsEmpty())
        return false;
    auto bits = shell::AttributesOf(GetItemIDList(), shell::kAttrLink);
    return bits && (*bits & shell::kAttrLink);
}

// With a null out the call only tests whether a link target can be read.
ZvqResult CZvqFileHandle::GetLinkPath(CZvqStringData* out) {
    CZvqStringData full;
    if (ZvqFailed(GetFullPath(&full)))
        return ZvqResultCode::kInvalidArgument;
    auto target = platform::LinkTarget(ZvqUtf8(full));
    if (!target)
        return ZvqResultCode::kInvalidArgument;
    if (out)
        *out = ZvqMakeUtf8String(target->string());
    return ZvqResultCode::kOk;
}

// Compares the path texts without regard to case, both given a closing separator first so that
// "/a" and "/A/" are equal. Items without a path are never equal here.
bool CZvqFileHandle::IsEqualActually(const CZvqFilePath& other) const {
    CZvqStringData a, b;
    if (ZvqFailed(GetFullPath(&a)) || ZvqFailed(other.GetFullPath(&b)))
        return false;
    return ZvqEqualNoCase(ZvqText(ZvqPathAddBackslash(a)), ZvqText(ZvqPathAddBackslash(b)));
}

// True when this path is the other one or lies below it, judged by text.
bool CZvqFileHandle::IsEqualRootPathActually(const CZvqFilePath& other) const {
    if (IsEqualActually(other))
        return true;
    CZvqStringData mine, theirs;
    if (ZvqFailed(GetFullPath(&mine)) || ZvqFailed(other.GetFullPath(&theirs)) || theirs.IsEmpty())
        return false;
    // The closing separator keeps "/a/bc" from counting as part of "/a/b". The text is copied into
    // a string because a view would point into a temporary that is gone after this line.
    const std::u16string prefix(ZvqText(ZvqPathAddBackslash(theirs)));
    const std::u16string_view text = ZvqText(mine);
    return text.size() >= prefix.size() && ZvqEqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool CZvqFileHandle::IsEqualVirtually(const CZvqFilePath& other) const {
    if (IsEmpty() || other.IsEmpty())
        return false;
    return shell::IdListsEqual(GetItemIDList(), other.GetItemIDList());
}

// Tests by ID list whether this item is the other one or lies below it, so it also works without
// paths. If the other has 2 items and this one 3, the first 2 are compared. A list with no items
// is the root of everything, which is not the same as an empty path.
bool CZvqFileHandle::IsEqualRootPath(const CZvqFilePath& other) const {
    if (IsEmpty() || other.IsEmpty())
        return false;
    const std::size_t n = shell::IdListItemCount(other.GetItemIDList());
    if (n == 0)
        return true;
    if (shell::IdListItemCount(GetItemIDList()) < n)
        return false;
    return shell::IdListPrefixEqual(GetItemIDList(), other.GetItemIDList(), n);
}

bool CZvqFileHandle::IsVirtually() const {
    const std::vector<CZvqFilePath> folders = VirtualFolders();
    if (folders.empty())
        return false;
    // The loop leaves out the last entry, the desktop, which counts only as a direct parent below;
    // testing it as a root would take in far more than its own items.
    for (std::size_t i = 0; i + 1 < folders.size(); ++i)
        if (IsEqualRootPath(folders[i]))
            return true;
    CZvqFilePath parent;
    return ZvqSucceeded(GetParent(&parent)) &&
           shell::IdListsEqual(parent.GetItemIDList(), folders.back().GetItemIDList());
}

// Turns an item reached through a junction into the item its path text leads to. out must not be
// this object: the first attempt frees out, and the fallback still needs this object's own list.
ZvqResult CZvqFileHandle::ConvertActualPath(CZvqFilePath* out) const {
    CZvqStringData full;
    if (ZvqFailed(GetFullPath(&full)) || full.IsEmpty() || !out)
        return ZvqResultCode::kInvalidArgument;
    if (ZvqSucceeded(out->Initialize(full)))
        return ZvqResultCode::kOk;
    // The text could not be parsed, for example because the file doesn't exist yet. The parent is
    // parsed instead where possible, and this item's last ID is put below it.
    CZvqFilePath parent;
    if (const ZvqResult r = GetParent(&parent); ZvqFailed(r))
        return r;
    CZvqStringData parentPath;
    if (ZvqSucceeded(parent.GetFullPath(&parentPath))) {
        CZvqFilePath reparsed;
        if (ZvqSucceeded(reparsed.Initialize(parentPath)))
            parent = reparsed;
    }
    return out->Initialize(parent.GetItemIDList(), GetLastItemIDList());
}

// Appends a path for each virtual folder through which this item can be reached. The new objects
// belong to the caller, who must delete them, including those already appended when a later one
// fails. No match is a success with nothing added.
ZvqResult CZvqFileHandle::ConvertVirtualPath(std::vector<CZvqFilePath*>& out) const {
    const std::vector<CZvqFilePath> folders = VirtualFolders();
    if (folders.empty())
        return ZvqResultCode::kNoParent;
    CZvqStringData full;
    GetFullPath(&full);
    const std::u16string_view text = ZvqText(full);
    std::vector<const CZvqFilePath*> matches;
    std::u16string matchText;
    for (const CZvqFilePath& folder : folders) {
        CZvqStringData folderPath;
        if (ZvqFailed(folder.GetFullPath(&folderPath)))
            continue;
        const std::u16string_view f = ZvqText(folderPath);
        // The first hit sets the path to match, and folders with that same path join it. For
        // "/a/b/c" with the folders "/a/b", "/a/b" and "/a", both "/a/b" entries match and "/a" is
        // left out.
        if (matches.empty()) {
            if (f.empty() || text.substr(0, f.size()) != f)
                continue;
            // Only whole components count as a prefix.
            if (text.size() > f.size() && text[f.size()] != u'/' && f.back() != u'/')
                continue;
            matchText = f;
            matches.push_back(&folder);
        } else if (ZvqEqualNoCase(f, matchText)) {
            matches.push_back(&folder);
        }
    }
    if (matches.empty())
        return ZvqResultCode::kOk;
    CZvqFilePath base;
    if (ZvqFailed(ConvertActualPath(&base)))
        base = *this;
    const std::size_t count = shell::IdListItemCount(base.GetItemIDList());
    for (const CZvqFilePath* match : matches) {
        std::size_t prefix = 0;
        // Finds how many leading items of the actual list make up the matched folder, by turning
        // longer and longer heads back into paths until one equals matchText.
        for (std::size_t n = 0; n <= count; ++n) {
            auto head = shell::CloneIdList(base.GetItemIDList(), n);
            if (!head)
                return ZvqResultCode::kInvalidArgument;
            auto headPath = shell::PathFromIdList(head.get());
            if (headPath &&
                ZvqEqualNoCase(ZvqText(ZvqMakeUtf8String(headPath->string())), matchText)) {
                prefix = n;
                break;
            }
        }
        const ZvqItemIdList* rest = base.GetItemIDList();
        // Each item starts with its own size in two bytes, low byte first, so adding it steps to
        // the next item. The bytes 18 and 0 mean a step of 18. What remains is the part below the
        // matched folder.
        for (std::size_t i = 0; i < prefix; ++i)
            rest += rest[0] | (rest[1] << 8);
        auto* converted = new CZvqFilePath;
        if (const ZvqResult r = converted->Initialize(match->GetItemIDList(), rest); ZvqFailed(r)) {
            delete converted;
            return r;
        }
        out.push_back(converted);
    }
    return ZvqResultCode::kOk;
}
