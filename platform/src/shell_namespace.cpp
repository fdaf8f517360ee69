#include "platform/shell_namespace.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace platform::shell {
namespace fs = std::filesystem;
namespace {

// Item kinds: the first byte after an item's size.
enum ItemKind : std::uint8_t {
    kComputer = 'C',  // the file-system root
    kHome = 'H',      // junction onto $HOME
    kNetwork = 'N',
    kTrash = 'T',
    kEntry = 'F',  // one file-system name
};

std::uint16_t ItemSize(const IdList* item) {
    return static_cast<std::uint16_t>(item[0] | (item[1] << 8));
}

const IdList* NextItem(const IdList* item) {
    return item + ItemSize(item);
}

std::string ItemName(const IdList* item) {
    return std::string(reinterpret_cast<const char*>(item + 3), ItemSize(item) - 3);
}

// Builds a list item by item.
class Builder {
public:
    void Add(ItemKind kind, std::string_view name = {}) {
        const std::size_t size = 3 + name.size();
        bytes_.push_back(static_cast<std::uint8_t>(size & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(size >> 8));
        bytes_.push_back(kind);
        bytes_.insert(bytes_.end(), name.begin(), name.end());
    }
    IdListPtr Finish() const {
        auto* list = static_cast<IdList*>(std::malloc(bytes_.size() + 2));
        if (!list)
            return nullptr;
        if (!bytes_.empty())
            std::memcpy(list, bytes_.data(), bytes_.size());
        list[bytes_.size()] = list[bytes_.size() + 1] = 0;
        return IdListPtr(list);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

Result<IdListPtr> Finished(const Builder& b) {
    IdListPtr list = b.Finish();
    if (!list)
        return MakeError(std::errc::not_enough_memory);
    return list;
}

bool Exists(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

}  // namespace

void IdListDeleter::operator()(IdList* list) const {
    std::free(list);
}

std::size_t IdListSize(const IdList* list) {
    if (!list)
        return 0;
    std::size_t size = 2;
    for (const IdList* item = list; ItemSize(item) != 0; item = NextItem(item))
        size += ItemSize(item);
    return size;
}

std::size_t IdListItemCount(const IdList* list) {
    std::size_t n = 0;
    for (const IdList* item = list; item && ItemSize(item) != 0; item = NextItem(item))
        ++n;
    return n;
}

const IdList* LastItem(const IdList* list) {
    if (!list)
        return nullptr;
    const IdList* last = list;
    for (const IdList* item = list; ItemSize(item) != 0; item = NextItem(item))
        last = item;
    return last;
}

IdListPtr CloneIdList(const IdList* list, std::size_t count) {
    std::size_t bytes = 0;
    const IdList* item = list;
    for (std::size_t i = 0; list && i < count && ItemSize(item) != 0; ++i, item = NextItem(item))
        bytes += ItemSize(item);
    auto* copy = static_cast<IdList*>(std::malloc(bytes + 2));
    if (!copy)
        return nullptr;
    if (bytes)
        std::memcpy(copy, list, bytes);
    copy[bytes] = copy[bytes + 1] = 0;
    return IdListPtr(copy);
}

IdListPtr CombineIdLists(const IdList* parent, const IdList* relative) {
    const std::size_t a = parent ? IdListSize(parent) - 2 : 0;
    const std::size_t b = relative ? IdListSize(relative) - 2 : 0;
    auto* list = static_cast<IdList*>(std::malloc(a + b + 2));
    if (!list)
        return nullptr;
    if (a)
        std::memcpy(list, parent, a);
    if (b)
        std::memcpy(list + a, relative, b);
    list[a + b] = list[a + b + 1] = 0;
    return IdListPtr(list);
}

bool IdListsEqual(const IdList* a, const IdList* b) {
    if (!a || !b)
        return a == b;
    const std::size_t size = IdListSize(a);
    return size == IdListSize(b) && std::memcmp(a, b, size) == 0;
}

bool IdListPrefixEqual(const IdList* a, const IdList* b, std::size_t count) {
    if (!a || !b)
        return false;
    for (std::size_t i = 0; i < count; ++i, a = NextItem(a), b = NextItem(b)) {
        const std::uint16_t size = ItemSize(a);
        if (size == 0 || size != ItemSize(b) || std::memcmp(a, b, size) != 0)
            return false;
    }
    return true;
}

Result<IdListPtr> ParseDisplayName(std::string_view utf8) {
    Builder b;
    if (utf8 == "::Computer") {
        b.Add(kComputer);
    } else if (utf8 == "::Home") {
        b.Add(kHome);
    } else if (utf8 == "::Network") {
        b.Add(kNetwork);
    } else if (utf8 == "::Trash") {
        b.Add(kTrash);
    } else {
        if (utf8.empty() || (utf8[0] != '/' && utf8[0] != '\\'))
            return MakeError(std::errc::no_such_file_or_directory);
        std::string text(utf8);
        for (char& c : text)
            if (c == '\\')
                c = '/';
        if (text.find('\0') != std::string::npos)
            return MakeError(std::errc::invalid_argument);
        const fs::path path = fs::path(text).lexically_normal();
        if (!Exists(path))
            return MakeError(std::errc::no_such_file_or_directory);
        b.Add(kComputer);
        for (const fs::path& part : path.relative_path()) {
            const std::string name = part.string();
            if (name.empty())
                continue;
            if (name.size() > 0xFFF0)
                return MakeError(std::errc::filename_too_long);
            b.Add(kEntry, name);
        }
    }
    return Finished(b);
}

Result<IdListPtr> SpecialFolderLocation(SpecialFolder folder) {
    Builder b;
    Folder userFolder;
    switch (folder) {
        case SpecialFolder::Desktop:
            return Finished(b);
        case SpecialFolder::Computer:
            b.Add(kComputer);
            return Finished(b);
        case SpecialFolder::Home:
            b.Add(kHome);
            return Finished(b);
        case SpecialFolder::Network:
            b.Add(kNetwork);
            return Finished(b);
        case SpecialFolder::Trash:
            b.Add(kTrash);
            return Finished(b);
        case SpecialFolder::Documents:
            userFolder = Folder::Documents;
            break;
        case SpecialFolder::Pictures:
            userFolder = Folder::Pictures;
            break;
        default:
            userFolder = Folder::Downloads;
            break;
    }
    LW_TRY_ASSIGN(const fs::path path, FolderPath(userFolder, CreateFolder::IfMissing));
    return ParseDisplayName(path.string());
}

Result<fs::path> PathFromIdList(const IdList* list) {
    if (!list)
        return MakeError(std::errc::invalid_argument);
    fs::path path;
    const IdList* item = list;
    switch (ItemSize(item) ? item[2] : 0) {
        case 0:
        case kEntry: {
            // The desktop and the items directly on it live in the Desktop folder.
            LW_TRY_ASSIGN(path, FolderPath(Folder::Desktop));
            break;
        }
        case kComputer:
            path = "/";
            item = NextItem(item);
            break;
        case kHome: {
            LW_TRY_ASSIGN(path, FolderPath(Folder::Home));
            item = NextItem(item);
            break;
        }
        default:
            return MakeError(std::errc::no_such_file_or_directory);
    }
    for (; ItemSize(item) != 0; item = NextItem(item)) {
        if (item[2] != kEntry)
            return MakeError(std::errc::no_such_file_or_directory);
        path /= ItemName(item);
    }
    return path;
}

Result<std::string> DisplayNameOf(const IdList* list) {
    if (!list)
        return MakeError(std::errc::invalid_argument);
    const IdList* last = LastItem(list);
    if (ItemSize(last) == 0)
        return std::string("Desktop");
    switch (last[2]) {
        case kComputer:
            return std::string("Computer");
        case kHome:
            return std::string("Home");
        case kNetwork:
            return std::string("Network");
        case kTrash:
            return std::string("Trash");
        default:
            return ItemName(last);
    }
}

Result<std::uint32_t> AttributesOf(const IdList* list, std::uint32_t mask) {
    if (!list)
        return MakeError(std::errc::invalid_argument);
    auto path = PathFromIdList(list);
    if (!path) {
        const IdList* last = LastItem(list);
        if (ItemSize(last) != 0 && (last[2] == kNetwork || last[2] == kTrash))
            return static_cast<std::uint32_t>((kAttrFolder | kAttrExists) & mask);
        return path.error();
    }
    struct stat st {};
    if (lstat(path->c_str(), &st) != 0)
        return LastSystemError();
    std::uint32_t bits = kAttrExists | kAttrFileSystem;
    if (S_ISLNK(st.st_mode)) {
        bits |= kAttrLink;
        struct stat target {};
        if (stat(path->c_str(), &target) == 0)
            st = target;
    }
    if (S_ISDIR(st.st_mode))
        bits |= kAttrFolder;
    if ((st.st_mode & 0222) == 0)
        bits |= kAttrReadOnly;
    const std::string name = path->filename().string();
    if (IdListItemCount(list) > 0 && !name.empty() && name[0] == '.')
        bits |= kAttrHidden;
    return bits & mask;
}

Result<std::vector<IdListPtr>> EnumerateChildren(const IdList* folder, Enumerate what) {
    std::vector<IdListPtr> children;
    const bool isDesktop = folder && ItemSize(folder) == 0;
    if (isDesktop) {
        for (ItemKind kind : {kComputer, kHome, kNetwork, kTrash}) {
            Builder b;
            b.Add(kind);
            children.push_back(b.Finish());
            if (!children.back())
                return MakeError(std::errc::not_enough_memory);
        }
    }
    auto path = PathFromIdList(folder);
    if (!path) {
        const IdList* last = LastItem(folder);
        if (last && ItemSize(last) != 0 && (last[2] == kNetwork || last[2] == kTrash))
            return children;
        return path.error();
    }
    std::error_code ec;
    fs::directory_iterator it(*path, ec);
    if (ec) {
        if (isDesktop)
            return children;  // no Desktop folder: only the fixed items
        return ec;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return ec;
        std::error_code statError;
        if (what == Enumerate::FoldersOnly && !it->is_directory(statError))
            continue;
        Builder b;
        b.Add(kEntry, it->path().filename().string());
        children.push_back(b.Finish());
        if (!children.back())
            return MakeError(std::errc::not_enough_memory);
    }
    return children;
}

}  // namespace platform::shell
