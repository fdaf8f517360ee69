/*
 * Holds a place as an ID list together with its path text, if it has one. Copies share one list:
 * the objects that use it are linked to each other, and the last to leave frees it. The links
 * change only under the file's single lock, while status and text belong to each object. An object
 * can hold a valid list and still have no path, which is how virtual items appear.
 */
#include "runtime/file_path.h"

#include <mutex>
#include <string>

#include "unicode_text.h"

namespace shell = platform::shell;

namespace {

// Paths are shared less often than strings; one lock for every list of sharers is enough.
std::mutex g_sharersLock;

ZvqResult FromShellError(const std::error_code& ec) {
    return ec == std::errc::not_enough_memory ? ZvqResultCode::kOutOfMemory
                                              : ZvqResultCode::kNotFound;
}

}  // namespace

CZvqFilePath::CZvqFilePath(const CZvqFilePath& other) {
    Join(other);
}

CZvqFilePath::~CZvqFilePath() {
    Leave();
}

CZvqFilePath& CZvqFilePath::operator=(const CZvqFilePath& other) {
    if (this == &other)
        return *this;
    Free();
    Join(other);
    return *this;
}

// The object must hold no list yet, because its links are overwritten. It is put right after the
// source, so A-C becomes A-B-C; that changes the source's links, hence the const_cast.
void CZvqFilePath::Join(const CZvqFilePath& source) {
    {
        std::lock_guard guard(g_sharersLock);
        // Joining an empty source leaves status_ as Free or the constructor set it.
        if (!source.list_)
            return;
        list_ = source.list_;
        auto* src = const_cast<CZvqFilePath*>(&source);
        previous_ = src;
        next_ = src->next_;
        if (next_)
            next_->previous_ = this;
        src->next_ = this;
    }
    status_ = source.status_;
    fullPath_ = source.fullPath_;
}

void CZvqFilePath::Leave() {
    ZvqItemIdList* list = nullptr;
    {
        std::lock_guard guard(g_sharersLock);
        if (!list_)
            return;
        if (previous_)
            previous_->next_ = next_;
        if (next_)
            next_->previous_ = previous_;
        // Without neighbours this object was the last user. That is decided under the lock, but
        // the list is freed after it is released, so other paths don't wait.
        if (!previous_ && !next_)
            list = list_;
        previous_ = next_ = nullptr;
        list_ = nullptr;
    }
    shell::IdListDeleter()(list);
}

void CZvqFilePath::Free() {
    Leave();
    status_ = ZvqResultCode::kInvalidArgument;
    fullPath_.Clear();
}

bool CZvqFilePath::IsEmpty() const {
    return list_ == nullptr;
}

// Drops the old place first, so the object is empty after a failure. A text exactly kZvqMaxPath
// characters long is already refused.
ZvqResult CZvqFilePath::Initialize(const CZvqStringData& text) {
    Free();
    if (text.IsEmpty())
        return ZvqResultCode::kInvalidArgument;
    if (text.GetLengthChar() >= kZvqMaxPath)
        return ZvqResultCode::kPathTooLong;
    std::string path = ZvqUtf8(text);
    auto parsed = shell::ParseDisplayName(path);
    if (!parsed)
        return FromShellError(parsed.error());
    list_ = parsed->release();
    if (path.rfind("::", 0) == 0) {
        // A special folder's own path, when it has one.
        auto fs = shell::PathFromIdList(list_);
        // The call succeeds even if the special folder has no path; GetFullPath then reports
        // kNotFound while the list remains usable.
        status_ = fs ? ZvqResultCode::kOk : ZvqResultCode::kNotFound;
        if (fs)
            fullPath_ = ZvqMakeUtf8String(fs->string());
        return ZvqResultCode::kOk;
    }
    // Only the stored text is changed to forward slashes; the parser above has seen the text as
    // given.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    fullPath_ = ZvqMakeUtf8String(path);
    status_ = ZvqResultCode::kOk;
    return ZvqResultCode::kOk;
}

// Takes ownership of the list. Callers must have called Free before, as the pointer is simply
// overwritten. The result is kOk with or without a path; status_ records which.
ZvqResult CZvqFilePath::Adopt(ZvqItemIdList* list) {
    list_ = list;
    auto fs = shell::PathFromIdList(list_);
    if (fs) {
        fullPath_ = ZvqMakeUtf8String(fs->string());
        status_ = ZvqResultCode::kOk;
    } else {
        status_ = ZvqResultCode::kNotFound;
    }
    return ZvqResultCode::kOk;
}

// The argument must not be this object's own list, which Free may release before it is cloned.
ZvqResult CZvqFilePath::Initialize(const ZvqItemIdList* list) {
    Free();
    if (!list)
        return ZvqResultCode::kInvalidArgument;
    shell::IdListPtr copy = shell::CloneIdList(list);
    if (!copy)
        return ZvqResultCode::kOutOfMemory;
    return Adopt(copy.release());
}

ZvqResult CZvqFilePath::Initialize(const ZvqItemIdList* parent, const ZvqItemIdList* relative) {
    Free();
    if (!parent && !relative)
        return ZvqResultCode::kInvalidArgument;
    shell::IdListPtr joined = shell::CombineIdLists(parent, relative);
    if (!joined)
        return ZvqResultCode::kOutOfMemory;
    // A size of 2 is the terminator alone, so joining gave no item at all.
    if (shell::IdListSize(joined.get()) == 2)
        return ZvqResultCode::kInvalidArgument;
    return Adopt(joined.release());
}

ZvqResult CZvqFilePath::GetFullPath(CZvqStringData* out) const {
    // A null out is allowed and returns the status, which tests for a path without fetching it.
    if (ZvqFailed(status_) || !out)
        return status_;
    *out = fullPath_;
    return ZvqResultCode::kOk;
}

ZvqResult CZvqFilePath::GetParent(CZvqFilePath* out) const {
    if (!list_)
        return ZvqResultCode::kNoParent;
    if (!out)
        return ZvqResultCode::kInvalidArgument;
    const std::size_t count = shell::IdListItemCount(list_);
    if (count == 0)
        return ZvqResultCode::kNoParent;
    // A single item lies directly on the desktop, so the desktop is its parent. For longer lists
    // the last item is cut off in a copy, so out may even be this object.
    if (count == 1) {
        auto desktop = shell::SpecialFolderLocation(shell::SpecialFolder::Desktop);
        if (!desktop)
            return ZvqResultCode::kInvalidArgument;
        return out->Initialize(desktop->get());
    }
    shell::IdListPtr parent = shell::CloneIdList(list_, count - 1);
    if (!parent)
        return ZvqResultCode::kOutOfMemory;
    return out->Initialize(parent.get());
}

std::size_t CZvqFilePath::GetLength(const ZvqItemIdList* list) {
    return shell::IdListSize(list);
}

const ZvqItemIdList* CZvqFilePath::GetLastItemIDList() const {
    return shell::LastItem(list_);
}
