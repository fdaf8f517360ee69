// The shell namespace over the Linux file system: items named by item-ID
// lists. The desktop is the root (the empty list); below it lie the computer
// (the file-system root "/"), the home folder (a junction onto $HOME), the
// network and the Trash. Every list is one malloc'd block of items, each a
// 16-bit size (counting itself) and its bytes, ended by a 16-bit zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform::shell {

using IdList = std::uint8_t;  // an item-ID list is addressed by its first byte

struct IdListDeleter {
    void operator()(IdList* list) const;
};
using IdListPtr = std::unique_ptr<IdList, IdListDeleter>;

// Bytes of the whole list with its terminator (2 for the desktop); 0 for null.
std::size_t IdListSize(const IdList* list);
std::size_t IdListItemCount(const IdList* list);
// The last item (a one-item list inside list), or list itself when it is empty.
const IdList* LastItem(const IdList* list);
// The first count items of list as a new list.
IdListPtr CloneIdList(const IdList* list, std::size_t count = SIZE_MAX);
// parent followed by relative; either may be null.
IdListPtr CombineIdLists(const IdList* parent, const IdList* relative);
// True when both lists name the same item (byte-wise).
bool IdListsEqual(const IdList* a, const IdList* b);
// True when the first count items of a and b are equal.
bool IdListPrefixEqual(const IdList* a, const IdList* b, std::size_t count);

enum class SpecialFolder {
    Desktop,
    Computer,
    Home,
    Network,
    Trash,
    Documents,
    Pictures,
    Downloads
};

// The desktop folder's parse: an absolute path of an existing item ("/" and "\"
// both separate), or "::Computer", "::Home", "::Network", "::Trash".
Result<IdListPtr> ParseDisplayName(std::string_view utf8);
Result<IdListPtr> SpecialFolderLocation(SpecialFolder folder);

// The file-system path of the item (the desktop's is the user's Desktop folder);
// an item without one (network, Trash) gives no_such_file_or_directory.
Result<std::filesystem::path> PathFromIdList(const IdList* list);

// The item's name inside its folder, as a file manager shows it.
Result<std::string> DisplayNameOf(const IdList* list);

// Attribute bits of an item, as its folder reports them.
enum Attribute : std::uint32_t {
    kAttrReadOnly = 0x00040000,
    kAttrHidden = 0x00080000,
    kAttrLink = 0x00010000,
    kAttrFolder = 0x20000000,
    kAttrFileSystem = 0x40000000,
    kAttrExists = 0x01000000,
};
// The bits of mask that hold for the item; a missing item is an error.
Result<std::uint32_t> AttributesOf(const IdList* list, std::uint32_t mask);

enum class Enumerate { FoldersOnly, All };
// The items directly in folder, each as a one-item relative list; hidden ones included.
Result<std::vector<IdListPtr>> EnumerateChildren(const IdList* folder, Enumerate what);

}  // namespace platform::shell
