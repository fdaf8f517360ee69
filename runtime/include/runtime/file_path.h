// A path held as a shell item-ID list, with the item's file-system path beside
// it. Copies share one list; the last sharer frees it.
#pragma once

#include <cstddef>

#include "platform/shell_namespace.h"
#include "runtime/export.h"
#include "runtime/result.h"
#include "runtime/string_data.h"

using ZvqItemIdList = platform::shell::IdList;

// Paths of this many characters or more are refused, as the system's callers expect.
inline constexpr std::size_t kZvqMaxPath = 260;

class ZVQ_API CZvqFilePath {
public:
    CZvqFilePath() = default;
    CZvqFilePath(const CZvqFilePath& other);
    virtual ~CZvqFilePath();

    // Joins other's sharers; nothing is copied.
    virtual CZvqFilePath& operator=(const CZvqFilePath& other);
    // Leaves the sharers; the last one frees the list.
    virtual void Free();
    virtual bool IsEmpty() const;
    // Parses an absolute path of an existing item ("/" or "\" separate) or a
    // special folder name ("::Home", "::Network", ...); 0x1200 when it does not parse.
    virtual ZvqResult Initialize(const CZvqStringData& text);
    // A copy of the list; the full path is the list's file-system path (status 0x1200 without one).
    ZvqResult Initialize(const ZvqItemIdList* list);
    // parent and relative joined.
    ZvqResult Initialize(const ZvqItemIdList* parent, const ZvqItemIdList* relative);

    // The file-system path; the status (0x1008 when empty, 0x1200 for a virtual item) otherwise.
    ZvqResult GetFullPath(CZvqStringData* out) const;
    ZvqResult GetFullPathStatus() const { return status_; }
    // All items but the last; the desktop for a one-item path; 0x1101 without a parent.
    ZvqResult GetParent(CZvqFilePath* out) const;

    static std::size_t GetLength(const ZvqItemIdList* list);
    std::size_t GetLength() const { return GetLength(list_); }
    const ZvqItemIdList* GetLastItemIDList() const;
    const ZvqItemIdList* GetItemIDList() const { return list_; }
    operator const ZvqItemIdList*() const { return list_; }

protected:
    // Takes ownership of list (which must not be null).
    ZVQ_LOCAL ZvqResult Adopt(ZvqItemIdList* list);

private:
    ZVQ_LOCAL void Join(const CZvqFilePath& source);
    ZVQ_LOCAL void Leave();

    CZvqFilePath* previous_ = nullptr;
    CZvqFilePath* next_ = nullptr;
    ZvqItemIdList* list_ = nullptr;
    ZvqResult status_ = ZvqResultCode::kInvalidArgument;
    CZvqStringData fullPath_;
};
