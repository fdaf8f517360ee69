#include "tools/msg_sender.h"

#include <optional>

#include "platform/dynlib.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

using platform::shell::IdList;
using platform::shell::IdListPtr;

// The component library of the registered class, per user first, then per machine.
std::optional<std::string> RegisteredLibrary() {
    const std::u16string path = u"Software\\Classes\\CLSID\\" +
                                platform::Utf8ToUtf16(kZvMsgComponentClsid) + u"\\InprocServer32";
    for (auto hive : {platform::RegHive::CurrentUser, platform::RegHive::LocalMachine}) {
        auto key = platform::RegKey::Open(hive, path, platform::RegAccess::Read);
        std::u16string file;
        if (!key || key.key.GetString(u"", file) != platform::RegStatus::Success)
            continue;
        // Only an absolute path: a bare name would be searched for, the
        // working folder included.
        std::string utf8 = platform::Utf16ToUtf8(file);
        if (!utf8.empty() && utf8[0] == '/')
            return utf8;
    }
    return std::nullopt;
}

// An instance of the component with the library it lives in; released first.
class Component {
public:
    static std::optional<Component> Create() {
        auto file = RegisteredLibrary();
        if (!file)
            return std::nullopt;
        auto lib = platform::DynamicLibrary::Load(*file);
        if (!lib)
            return std::nullopt;
        auto* create = lib->Bind<ZvComCreateInstanceFn>("ZvComCreateInstance");
        ZvMsgComponent* object = nullptr;
        if (!create || create(kZvMsgComponentClsid, kZvMsgComponentIid, &object) != kZvSOk ||
            !object || !object->vtbl)
            return std::nullopt;
        return Component(std::move(*lib), object);
    }
    Component(Component&& o) noexcept : lib_(std::move(o.lib_)), object_(o.object_) {
        o.object_ = nullptr;
    }
    ~Component() {
        if (object_ && object_->vtbl->Release)
            object_->vtbl->Release(object_);
    }
    ZvMsgComponent* Get() const { return object_; }

private:
    Component(platform::DynamicLibrary lib, ZvMsgComponent* object)
        : lib_(std::move(lib)), object_(object) {}
    platform::DynamicLibrary lib_;
    ZvMsgComponent* object_;
};

}  // namespace

std::string ZvMsgSenderCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments) {
        if (&a != &arguments.front())
            line += ' ';
        line += a;
    }
    return line;
}

std::string ZvMsgSenderExtractPath(std::string_view commandLine) {
    const std::size_t first = commandLine.find('"');
    const std::size_t second =
        first == std::string_view::npos ? first : commandLine.find('"', first + 1);
    if (second == std::string_view::npos)
        return std::string(commandLine);
    return std::string(commandLine.substr(first + 1, second - first - 1));
}

std::string ZvMsgSenderFolderOf(std::string_view path) {
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

IdListPtr ZvMsgSenderPathToItemIDList(std::string_view path) {
    if (path.empty())
        return nullptr;
    // Cut short it would name another item, so a longer path is refused.
    if (platform::Utf16LengthOfUtf8(path) > kZvMsgSenderMaxPath)
        return nullptr;
    auto list = platform::shell::ParseDisplayName(path);
    return list ? std::move(*list) : nullptr;
}

bool ZvMsgSenderPackItemIDList(const std::vector<const IdList*>& lists, ZvMsgPackedLists& out) {
    out = ZvMsgPackedLists{};
    ZvMsgPackedLists packed;
    packed.bytes.reserve(lists.size());
    for (const IdList* list : lists) {
        if (!list)
            return false;
        const std::size_t size = platform::shell::IdListSize(list);
        packed.bytes.emplace_back(list, list + size);
    }
    for (const auto& b : packed.bytes)
        packed.elements.push_back(
            {std::uint16_t(kZvVtArray | kZvVtUi1), std::uint32_t(b.size()), b.data()});
    out = std::move(packed);
    out.argument = {std::uint16_t(kZvVtArray | kZvVtVariant), std::uint32_t(out.elements.size()),
                    out.elements.data()};
    return true;
}

std::int32_t ZvMsgSenderNotify(const std::string& folder, const std::string& path) {
    auto component = Component::Create();
    if (!component)
        return 1;  // not registered: only the desktop was told
    IdListPtr folderList = ZvMsgSenderPathToItemIDList(folder);
    ZvMsgPackedLists packed;
    if (!folder.empty() && ZvMsgSenderPackItemIDList({folderList.get()}, packed)) {
        std::int32_t unused = 0;
        (void)component->Get()->vtbl->NotifyFolder(component->Get(), packed.argument, &unused);
    }
    std::int32_t result = 1;
    IdListPtr fileList = ZvMsgSenderPathToItemIDList(path);
    if (!path.empty() && ZvMsgSenderPackItemIDList({fileList.get()}, packed)) {
        std::int32_t unused = 0;
        result = component->Get()->vtbl->NotifyFile(component->Get(), packed.argument, &unused);
    }
    return result;
}

// File managers here watch their folders themselves, and the desktop offers no
// "folder changed" call (its file-manager interface only opens windows), so
// there is nothing to send.
void ZvMsgSenderShellNotify(const std::string& /*folder*/) {}

int ZvMsgSenderMain(const std::vector<std::string>& arguments) {
    const std::string path = ZvMsgSenderExtractPath(ZvMsgSenderCommandLine(arguments));
    const std::string folder = ZvMsgSenderFolderOf(path);
    ZvMsgSenderShellNotify(folder);
    (void)ZvMsgSenderNotify(folder, path);
    return 1;
}
