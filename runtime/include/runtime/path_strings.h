// Text operations on paths, the file-type table and creation under a free name.
// Both "/" and "\" separate; joins use "/" and an absolute path keeps its leading "/".
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/export.h"
#include "runtime/file_path.h"
#include "runtime/result.h"
#include "runtime/string_data.h"

class CZvqFileHandle;

namespace ZvqFileUtility {
// Bits above 24 give the group: 0x01 still image, 0x02 movie, 0x08 other data.
using eZvqFileType = std::uint32_t;
inline constexpr eZvqFileType kUnknown = 0;
}  // namespace ZvqFileUtility
using ZvqFileUtility::eZvqFileType;

ZVQ_API CZvqStringData ZvqPathAddBackslash(const CZvqStringData& text);
ZVQ_API CZvqStringData ZvqPathAddBackslash(const CZvqFilePath& path);
ZVQ_API CZvqStringData ZvqPathRemoveBackslash(const CZvqStringData& text);
ZVQ_API CZvqStringData ZvqPathRemoveBackslash(const CZvqFilePath& path);
// The last component's extension (with or without its period); empty when it has none.
ZVQ_API CZvqStringData ZvqPathFindExtension(const CZvqStringData& text, bool withPeriod);
ZVQ_API CZvqStringData ZvqPathFindExtension(const CZvqFilePath& path, bool withPeriod);
ZVQ_API CZvqStringData ZvqPathFindFileName(const CZvqStringData& text, bool withoutExtension);
ZVQ_API CZvqStringData ZvqPathFindFileName(const CZvqFilePath& path, bool withoutExtension);
ZVQ_API eZvqFileType ZvqPathConvertExtensionToType(const CZvqStringData& extension);
// With skipSpecial, an existing folder has no type whatever its name.
ZVQ_API eZvqFileType ZvqPathFindExtensionType(const CZvqStringData& text, bool skipSpecial);
ZVQ_API eZvqFileType ZvqPathFindExtensionType(const CZvqFilePath& path, bool skipSpecial);
ZVQ_API ZvqResult ZvqPathFindTypeExtension(eZvqFileType type, std::vector<CZvqStringData>& out);
ZVQ_API CZvqStringData ZvqPathRenameExtension(const CZvqStringData& text,
                                              const CZvqStringData& extension);
ZVQ_API CZvqStringData ZvqPathRenameExtension(const CZvqFilePath& path,
                                              const CZvqStringData& extension);
ZVQ_API CZvqStringData ZvqPathRenameFileName(const CZvqStringData& text,
                                             const CZvqStringData& name);
ZVQ_API CZvqStringData ZvqPathRenameFileName(const CZvqFilePath& path, const CZvqStringData& name);
// The non-empty components; a text without a separator gives none.
ZVQ_API ZvqResult ZvqSplitFilePath(const CZvqStringData& text, std::vector<CZvqStringData>* out);
ZVQ_API ZvqResult ZvqSplitFilePath(const CZvqFilePath& path, std::vector<CZvqStringData>* out);
// a is b or one of b's folders, ignoring case.
ZVQ_API bool ZvqPathIsEqualOrRootActually(const CZvqStringData& a, const CZvqStringData& b,
                                          bool addBackslash);
ZVQ_API bool ZvqPathIsEqualActually(const CZvqFileHandle& a, const CZvqFilePath& b);
ZVQ_API bool ZvqPathIsEqualVirtually(const CZvqFileHandle& a, const CZvqFilePath& b);
ZVQ_API bool ZvqPathIsEqualOrRootActually(const CZvqFilePath& a, const CZvqFileHandle& b);
ZVQ_API bool ZvqPathIsEqualOrRootVirtually(const CZvqFilePath& a, const CZvqFileHandle& b);
// Creates name in folder, or name_1, name_2, ... when taken; never opens an existing file.
ZVQ_API ZvqResult ZvqCreateUniqueFile(const CZvqFilePath& folder, const CZvqStringData& name,
                                      CZvqFilePath* out);
