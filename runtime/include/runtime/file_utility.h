// Copy, move, rename, delete, Trash, creation, the project temporary folder,
// whole-file read and write, and a few tests. Every function returns a result
// code; the overloads with a folder and a name join them with "/", refusing a
// name that holds a separator or is "." or "..", and a joined path of 260
// characters or more (0x1206).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/export.h"
#include "runtime/file_handle.h"
#include "runtime/file_path.h"
#include "runtime/result.h"
#include "runtime/string_data.h"

// Asked while work goes on; false cancels (0x1002). A null callback never cancels.
using ZvqContinueCallback = bool (*)(void* user);

enum eZvqCreateFileAttribute : std::uint32_t {
    ZVQ_CREATE_FILE_HIDDEN = 1,    // hidden is the name's leading period here: ignored
    ZVQ_CREATE_FILE_READONLY = 2,  // created without write permission
};

// Copy. The data is written under a temporary name and renamed into place when
// complete: a failed or cancelled copy leaves no target, and an existing target
// survives it. A target that is the source itself by any spelling or link is refused.
ZVQ_API ZvqResult ZvqCopyFile(const CZvqStringData& source, const CZvqStringData& target);
ZVQ_API ZvqResult ZvqCopyFile(const CZvqFilePath& source, const CZvqFilePath& target);
ZVQ_API ZvqResult ZvqCopyFile(const CZvqFilePath& source, const CZvqFilePath& folder,
                              const CZvqStringData& name, CZvqFilePath* out);
ZVQ_API ZvqResult ZvqCopyFileEx(const CZvqStringData& source, const CZvqStringData& target,
                                ZvqContinueCallback callback, void* user);
ZVQ_API ZvqResult ZvqCopyFileEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                const CZvqStringData& name, ZvqContinueCallback callback,
                                void* user, CZvqFilePath* out = nullptr);
ZVQ_API ZvqResult ZvqCopyFileOverwrite(const CZvqFilePath& source, const CZvqStringData& target);
ZVQ_API ZvqResult ZvqCopyFileOverwrite(const CZvqFilePath& source, const CZvqFilePath& folder,
                                       const CZvqStringData* name, CZvqFilePath* out);
ZVQ_API ZvqResult ZvqCopyFileOverwriteEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                         const CZvqStringData* name, ZvqContinueCallback callback,
                                         void* user);

// Folders. A folder copy that fails or is cancelled removes the folder it made.
ZVQ_API ZvqResult ZvqCopyFolderEx(const CZvqFilePath& source, const CZvqStringData& newFolder,
                                  ZvqContinueCallback callback, void* user);
ZVQ_API ZvqResult ZvqCopyFolderEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                  const CZvqStringData& name, ZvqContinueCallback callback,
                                  void* user);
ZVQ_API ZvqResult ZvqCopyFolderOverwriteEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                           const CZvqStringData* name, ZvqContinueCallback callback,
                                           void* user);

// Move and rename never replace an existing item; across file systems the item
// is copied whole (with the callback) and then removed.
ZVQ_API ZvqResult ZvqMoveFile(const CZvqStringData& source, const CZvqStringData& target);
ZVQ_API ZvqResult ZvqMoveFile(const CZvqFilePath& source, const CZvqFilePath& folder,
                              const CZvqStringData& name, CZvqFilePath* out);
ZVQ_API ZvqResult ZvqMoveFileEx(const CZvqStringData& source, const CZvqStringData& target,
                                ZvqContinueCallback callback, void* user);
// These replace an existing file of the target name, as their name says.
ZVQ_API ZvqResult ZvqMoveFileOverwrite(const CZvqFilePath& source, const CZvqFilePath& folder,
                                       const CZvqStringData* name, CZvqFilePath* out);
ZVQ_API ZvqResult ZvqMoveFileOverwriteEx(const CZvqFilePath& source, const CZvqFilePath& folder,
                                         const CZvqStringData* name, ZvqContinueCallback callback,
                                         void* user);
ZVQ_API ZvqResult ZvqRenameFile(const CZvqFilePath& path, const CZvqStringData& newName,
                                CZvqFilePath* out);

// Delete and the desktop Trash.
ZVQ_API ZvqResult ZvqDeleteFile(const CZvqStringData& path);
ZVQ_API ZvqResult ZvqDeleteFile(const CZvqFilePath& path);
ZVQ_API ZvqResult ZvqDeleteFolder(const CZvqFilePath& path);
ZVQ_API ZvqResult ZvqDeleteFile(const std::vector<CZvqFilePath>& paths);
ZVQ_API ZvqResult ZvqDeleteFolder(const std::vector<CZvqFilePath>& paths);
ZVQ_API ZvqResult ZvqMoveToTrash(const std::vector<CZvqFilePath>& paths);
ZVQ_API ZvqResult ZvqMoveToTrashEx(const CZvqFilePath& path, ZvqContinueCallback callback,
                                   void* user);

// Create. ZvqCreateFile empties an existing file of that name.
ZVQ_API ZvqResult ZvqCreateFile(const CZvqFilePath& folder, const CZvqStringData& name,
                                CZvqFilePath* out,
                                const std::vector<eZvqCreateFileAttribute>* attributes = nullptr);
ZVQ_API ZvqResult ZvqCreateFolder(const CZvqFilePath& folder, const CZvqStringData& name,
                                  CZvqFilePath* out);
// A new empty file under a free name in folder (null: the project temporary folder).
ZVQ_API ZvqResult ZvqCreateTempFile(const CZvqFilePath* folder, CZvqFilePath* out);
// folder/name; with an out path it must exist (0x1200 otherwise).
ZVQ_API ZvqResult ZvqMakeFilePath(const CZvqFilePath& folder, const CZvqStringData& name,
                                  CZvqFilePath* out);
ZVQ_API ZvqResult ZvqMakeFilePath(const CZvqStringData& folder, const CZvqStringData& name,
                                  CZvqStringData* out);

// The project temporary folder, private to the user (0700):
// <private temp>/Zorvel/RTL or <private temp>/Zorvel/<project>/RTL.
ZVQ_API ZvqResult ZvqSetProjectName(const CZvqStringData& name);
ZVQ_API ZvqResult ZvqGetProjectTempFolder(CZvqFilePath* out);
// Deletes the files directly in it; subfolders stay.
ZVQ_API ZvqResult ZvqClearProjectTempFolder();

// Whole-file read (exactly length bytes) and write (a new or emptied file).
ZVQ_API ZvqResult ZvqReadFile(const CZvqStringData& path, void* buffer, std::uint32_t length);
ZVQ_API ZvqResult ZvqReadFile(const CZvqFilePath& path, void* buffer, std::uint32_t length);
ZVQ_API ZvqResult ZvqWriteFile(const CZvqStringData& path, const void* data, std::uint32_t length);
ZVQ_API ZvqResult ZvqWriteFile(const CZvqFilePath& path, const void* data, std::uint32_t length);

// Split at the last separator; the parent keeps its trailing separator.
ZVQ_API ZvqResult ZvqGetFileNameFromPath(const CZvqStringData& path, CZvqStringData* out);
ZVQ_API ZvqResult ZvqGetFileNameFromPath(const CZvqFilePath& path, CZvqStringData* out);
ZVQ_API ZvqResult ZvqGetParentFolder(const CZvqStringData& path, CZvqStringData* out);
ZVQ_API ZvqResult ZvqGetParentFolder(const CZvqFilePath& path, CZvqFilePath* out);

ZVQ_API bool ZvqIsPathEmpty(const CZvqFilePath& path);
ZVQ_API ZvqResult ZvqClearPath(CZvqFilePath* path);
ZVQ_API bool ZvqIsWritable(CZvqFileHandle& handle);
ZVQ_API bool ZvqIsDeletable(CZvqFileHandle& handle);
ZVQ_API bool ZvqIsReadable(CZvqFileHandle& handle);
// Creates, writes and removes a scratch file in the folder.
ZVQ_API bool ZvqIsWritableFolder(const CZvqStringData& folder);
// other is folder or lies in it, ignoring case; an empty folder holds nothing.
ZVQ_API bool ZvqIsSubFolder(const CZvqStringData& folder, const CZvqStringData& other);
ZVQ_API bool ZvqIsSubFolder(const CZvqFilePath& folder, const CZvqFilePath& other);
