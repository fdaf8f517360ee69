#include <cstdint>

#include "app/language.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "runtime/string_data.h"
#include "tools/message_dialog.h"

const char* ZvLQXMessageKey(std::int32_t number) {
    switch (number) {
        case 1:
            return "IDS_FRAMEPICK";
        case 2:
            return "IDS_PRINTER";
        case 3:
            return "IDS_ACCESSDENIED";
        case 4:
            return "IDS_SPACESHORTAGE";
        case 5:
            return "IDS_FILETOOLONGPATH";
        default:
            return "IDS_UNEXPECTED";
    }
}

void MyCommandLineInfo::ParseParam(const std::string& param, bool /*flag*/, bool /*last*/) {
    number = platform::DecimalValueOf(param);
}

void ParseCommandLine(const std::vector<std::string>& arguments, MyCommandLineInfo& info) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool flag = !a.empty() && (a[0] == '-' || a[0] == '/');
        info.ParseParam(flag ? a.substr(1) : a, flag, i + 1 == arguments.size());
    }
}

std::uint32_t ZvLQXReadRegistryString(const char16_t* path, const char16_t* name,
                                      CZvqStringData& out) {
    constexpr std::uint32_t kFailed = 0x1101;
    using platform::RegAccess;
    auto key = platform::RegKey::Open(platform::RegHive::LocalMachine, path,
                                      RegAccess::Read | RegAccess::Wow64_64Key);
    if (!key)
        key = platform::RegKey::Open(platform::RegHive::LocalMachine, path,
                                     RegAccess::Read | RegAccess::Wow64_32Key);
    if (!key)
        return kFailed;
    platform::RegValue v;
    if (key.key.QueryValue(name, v) != platform::RegStatus::Success ||
        v.type != platform::RegType::Sz || v.data.empty())
        return kFailed;
    std::u16string text(v.data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    text.resize(std::min(text.size(), text.find(u'\0')));
    return out.InitWithChar(ZvqCharPlatform(text.c_str())) == 0 ? 0 : kFailed;
}

std::size_t ZvLQXLoadLangFile(const std::filesystem::path& folder, const char* code) {
    if (folder.empty() || !code)
        return 0;
    return LoadLanguageFileAt(folder / kZvLQXLanguageFile, code);
}
