#include "app/helpers.h"

#include <filesystem>

#include "app/language.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

#ifndef LW_PRODUCT_VERSION
#define LW_PRODUCT_VERSION "0.1.0.0"
#endif

std::string WideToMultiByte(std::u16string_view wide) {
    std::u16string_view t = wide.substr(0, wide.find(u'\0'));
    return platform::Utf16ToUtf8(t);
}

std::u16string MultiByteToWide(std::string_view narrow) {
    std::string_view t = narrow.substr(0, narrow.find('\0'));
    return platform::Utf8ToUtf16(t);
}

std::string BytesToHexText(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::string GetLanguageStringUtf8(const char* key) {
    CZvqStringResource s;
    return s.LoadByKey(key) ? s.Utf8() : std::string{};
}

std::u16string GuidToText(std::string_view c) {
    if (c.size() < 32)
        return {};
    std::string t = "{" + std::string(c.substr(0, 8)) + "-" + std::string(c.substr(8, 4)) + "-" +
                    std::string(c.substr(12, 4)) + "-" + std::string(c.substr(16, 4)) + "-" +
                    std::string(c.substr(20, 12)) + "}";
    return std::u16string(t.begin(), t.end());
}

void TextToGuid(std::u16string_view text, std::array<std::uint8_t, 16>& record) {
    std::array<std::uint8_t, 16> b{};
    std::size_t n = 0;
    for (char16_t unit : text) {
        const unsigned c = unit & 0xFF;
        if (c == '{' || c == '-' || c == '}')
            continue;
        int v;
        if (c >= '0' && c <= '9') {
            v = int(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v = int(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v = int(c - 'A' + 10);
        } else {
            continue;  // anything else is skipped
        }
        if (n >= 32)
            break;  // more digits than a GUID holds are ignored
        b[n / 2] = std::uint8_t(n % 2 == 0 ? v << 4 : b[n / 2] | v);
        ++n;
    }
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        record[i] = b[kOrder[i]];
}

void FindYenBackslash(std::string_view text, bool& backslash, bool& yen) {
    for (char16_t c : MultiByteToWide(text)) {
        if (c == u'\\')
            backslash = true;
        if (c == u'\u00A5')
            yen = true;
    }
}

std::string MakeYenBackslashVariant(std::string_view text, bool& backslash, bool& yen) {
    FindYenBackslash(text, backslash, yen);
    std::u16string w = MultiByteToWide(text);
    std::string result;
    if (backslash) {
        for (char16_t& c : w) {
            if (c == u'\\')
                c = u'\u00A5';
        }
        result = WideToMultiByte(w);
    }
    if (yen) {
        for (char16_t& c : w) {
            if (c == u'\u00A5')
                c = u'\\';
        }
        result = WideToMultiByte(w);
    }
    return result;
}

bool IsMakerProductInstalled(std::string_view name) {
    auto key =
        platform::RegKey::Open(platform::RegHive::LocalMachine,
                               "SOFTWARE\\Zorvel\\" + std::string(name), platform::RegAccess::Read);
    return bool(key);
}

std::string GetMessageCentrePath(bool appendFileName) {
    auto key = platform::RegKey::Open(platform::RegHive::LocalMachine,
                                      std::string_view("Software\\Zorvel\\Zorvel Noticeboard 2"),
                                      platform::RegAccess::Read);
    if (!key)
        return {};
    std::u16string dir;
    if (key.key.GetString(u"InstallDir", dir) != platform::RegStatus::Success || dir.empty())
        return {};
    std::string path = WideToMultiByte(dir);
    if (appendFileName)
        path = (std::filesystem::path(path) / "ZvNB2").string();
    return path;
}

void StartMessageCentre() {
    const std::string path = GetMessageCentrePath(true);
    if (path.empty() || !std::filesystem::exists(path))
        return;  // not installed here
    (void)platform::Process::Start(path, {"-a"});
}

std::string GetProductVersionMajorMinor() {
    const std::string v = LW_PRODUCT_VERSION;
    const auto a = v.find('.');
    if (a == std::string::npos)
        return {};
    const auto b = v.find('.', a + 1);
    return v.substr(0, b);
}

std::u16string GetProductVersionText() {
    return MultiByteToWide(LW_PRODUCT_VERSION);
}

std::string GetModuleDirectory() {
    std::string d = platform::ProgramFolder().string();
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    return d;
}

std::string GetSpecialFolderPath(int csidl) {
    platform::Folder f;
    switch (csidl) {
        case 26:
            f = platform::Folder::Config;
            break;
        case 28:
            f = platform::Folder::Data;
            break;
        case 35:
            f = platform::Folder::MachineData;
            break;
        case 39:
            f = platform::Folder::Pictures;
            break;
        default:
            return {};
    }
    auto r = platform::FolderPath(f, platform::CreateFolder::IfMissing);
    return r ? r->string() : std::string{};
}

std::string GetCommonAppDataFolder() {
    return GetSpecialFolderPath(35);
}
std::string GetAppDataFolder() {
    return GetSpecialFolderPath(26);
}
std::string GetMyPicturesFolder() {
    return GetSpecialFolderPath(39);
}

std::string FormatLanguageText(std::string_view f, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        std::size_t len = 0;
        if (f[i + 1] == 's' || f[i + 1] == 'S') {
            len = 1;
        } else if (f[i + 1] == 'l' && i + 2 < f.size() && f[i + 2] == 's') {
            len = 2;
        } else if (f[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (len == 0) {
            out += f[i];
            continue;
        }
        if (next != args.end())
            out += *next++;
        i += len;
    }
    return out;
}
