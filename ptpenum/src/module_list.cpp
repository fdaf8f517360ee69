#include "module_list.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "enum_keys.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace ptpenum {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

namespace {

constexpr std::size_t kMaxModuleListBytes = 1 << 20;

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One child read from the front of `rest`: the first '<' must open `name` (a
// prefix test), its closing tag must follow; the span up to the closing tag is
// removed and the value between the first opening and closing tags returned.
bool TakeChild(std::string& rest, const std::string& name, std::string& value) {
    const auto lt = rest.find('<');
    if (lt == std::string::npos || rest.compare(lt, name.size() + 1, "<" + name) != 0)
        return false;
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const auto end = rest.find(close);
    if (end == std::string::npos)
        return false;
    const auto start = rest.find(open);
    value = start != std::string::npos && start + open.size() <= end
                ? rest.substr(start + open.size(), end - start - open.size())
                : std::string();
    rest.erase(lt, end + close.size() - lt);
    return true;
}

std::optional<ModuleMapping> ParseMapping(std::string element) {
    static const std::string kOpen = "<ModuleDeviceMapping>";
    if (element.compare(0, kOpen.size(), kOpen) != 0)
        return std::nullopt;
    element.erase(0, kOpen.size());
    if (element.find("</ModuleDeviceMapping>") == std::string::npos)
        return std::nullopt;
    ModuleMapping m;
    if (!TakeChild(element, "ProductID", m.productId) ||
        !TakeChild(element, "EnumeratorID", m.enumeratorId) ||
        !TakeChild(element, "VendorID", m.vendorId) ||
        !TakeChild(element, "AppProtocol", m.appProtocol) ||
        !TakeChild(element, "CmdLine", m.cmdLine))
        return std::nullopt;
    return m;
}

int Score(const ModuleMapping& m, const std::string& vendorId, const std::string& productId,
          const std::string& appProtocol) {
    if (m.appProtocol.empty() || !SameText(m.appProtocol, appProtocol))
        return 0;
    if (m.vendorId.empty())
        return 1;
    if (!SameText(m.vendorId, vendorId))
        return 0;
    if (m.productId.empty())
        return 2;
    return SameText(m.productId, productId) ? 3 : 0;
}

// A registry text as stored: REG_SZ, REG_EXPAND_SZ or the first text of REG_MULTI_SZ.
std::string ReadText(const RegKey& key, std::u16string_view name) {
    platform::RegValue v;
    if (key.QueryValue(name, v) != RegStatus::Success)
        return {};
    if (v.type != platform::RegType::Sz && v.type != platform::RegType::ExpandSz &&
        v.type != platform::RegType::MultiSz)
        return {};
    std::u16string text(v.data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    if (auto nul = text.find(u'\0'); nul != std::u16string::npos)
        text.resize(nul);
    return platform::Utf16ToUtf8(text);
}

bool TrustedOwner(const struct stat& st) {
    return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool ReadModuleListConfig(std::string_view text, ModuleListConfig& out) {
    out.mappings.clear();
    if (text.empty())
        return false;
    std::string rest(text);
    if (!TakeChild(rest, "ConfigVersion", out.configVersion) ||
        !TakeChild(rest, "LQXVersion", out.lqxVersion) ||
        !TakeChild(rest, "AppCompatibilityVersion", out.appCompatibilityVersion))
        return false;
    static const std::string kElement = "<ModuleDeviceMapping", kClose = "</ModuleDeviceMapping>";
    for (auto lt = rest.find('<'); lt != std::string::npos; lt = rest.find('<')) {
        const auto end = rest.find(kClose);
        if (rest.compare(lt, kElement.size(), kElement) != 0 || end == std::string::npos)
            return false;
        // The element runs to the first closing tag, wherever that lies.
        const auto stop = end + kClose.size();
        if (end >= lt) {
            if (auto m = ParseMapping(rest.substr(lt, stop - lt)))
                out.mappings.push_back(std::move(*m));
            rest.erase(lt, stop - lt);
        } else {
            rest.erase(end, kClose.size());  // a stray closing tag before the element
        }
    }
    return true;
}

std::optional<HandlerRecord> FindModule(const std::vector<ModuleMapping>& mappings, bool fromFile,
                                        const std::filesystem::path& programFolder,
                                        const std::string& serviceName, const std::string& vendorId,
                                        const std::string& productId,
                                        const std::string& appProtocol) {
    const ModuleMapping* best = nullptr;
    int bestScore = 0;
    for (const auto& m : mappings) {
        const int s = Score(m, vendorId, productId, appProtocol);
        if (s > bestScore) {
            best = &m;
            bestScore = s;
        }
    }
    HandlerRecord record;
    if (best) {
        record.enumeratorId = best->enumeratorId;
        record.cmdLine = fromFile ? (programFolder / "").string() + best->cmdLine : best->cmdLine;
    } else if (SameText(appProtocol, "$DSC")) {
        record.enumeratorId = serviceName;
        record.builtIn = true;
    } else {
        return std::nullopt;
    }
    if (!record.enumeratorId.empty() && !SameText(record.enumeratorId, serviceName))
        return std::nullopt;
    return record;
}

std::string RewriteHandlerCommandLine(std::string cmdLine, const std::string& appProtocol) {
    struct Rule {
        const char* protocol;
        std::string_view ending;
        const char* number;
    };
    static constexpr std::array<Rule, 2> kRules{{
        {"LQKS", "ZvLQUserCmd.exe \"Framepick\"", " 1"},
        {"$DPS", "ZvWirelessPrint.exe\"", " 2"},
    }};
    for (const auto& rule : kRules) {
        if (!SameText(appProtocol, rule.protocol) || !EndsWith(cmdLine, rule.ending))
            continue;
        cmdLine.replace(cmdLine.size() - rule.ending.size(), rule.ending.size(), "LQMessage.exe");
        if (!cmdLine.empty() && cmdLine.front() == '"')
            cmdLine += '"';
        cmdLine += rule.number;
    }
    return cmdLine;
}

std::u16string HardwareIdList(const std::u16string& vendorId, const std::u16string& productId) {
    const std::u16string base = u"VBUS\\PTPIP&";
    std::u16string list;
    auto add = [&](const std::u16string& id) {
        list += id;
        list += u'\0';
    };
    if (vendorId.empty()) {
        add(base + u"UNKNOWN");
    } else if (productId.empty()) {
        add(base + u"VID_" + vendorId);
    } else {
        add(base + u"VID_" + vendorId + u"&PID_" + productId);
        add(base + u"VID_" + vendorId);
    }
    list += u'\0';
    return list;
}

std::u16string MakeSafeDeviceId(std::u16string_view id) {
    std::u16string safe(id.substr(0, 172));
    for (auto& c : safe) {
        if (c >= 128)
            c &= 0x7F;
        if (c < 32)
            c += 64;
        if (c == u'\\' || c == u',')
            c = u'&';
    }
    return safe;
}

std::optional<std::filesystem::path> LocateModuleListConfig(
    const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> candidates;
    if (auto data = platform::FolderPath(platform::Folder::Data))
        candidates.push_back(*data / "Zorvel" / "Linkwright" / "ModuleList.config");
    candidates.push_back(programFolder / "ModuleList.config");
    for (const auto& c : candidates) {
        struct stat st {};
        if (lstat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return c;
    }
    return std::nullopt;
}

std::optional<ModuleListConfig> LoadModuleListConfig(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string text;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TrustedOwner(st) &&
              std::size_t(st.st_size) <= kMaxModuleListBytes;
    if (ok) {
        text.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        text.resize(got);
    }
    close(fd);
    ModuleListConfig config;
    if (!ok || !ReadModuleListConfig(text, config))
        return std::nullopt;
    return config;
}

std::vector<ModuleMapping> ReadRegistryModuleList() {
    std::vector<ModuleMapping> list;
    auto key = RegKey::Open(RegHive::LocalMachine, std::u16string(kParametersKey) + u"\\ModuleList",
                            RegAccess::Read);
    if (!key)
        return list;
    for (const auto& name : key.key.SubKeyNames()) {
        auto sub = key.key.OpenSubKey(name, RegAccess::Read);
        if (!sub)
            continue;
        list.push_back({ReadText(sub.key, u"enumeratorID"), ReadText(sub.key, u"cmdLine"),
                        ReadText(sub.key, u"appProtocol"), ReadText(sub.key, u"productID"),
                        ReadText(sub.key, u"vendorID")});
    }
    return list;
}

std::optional<HandlerRecord> ChooseHandler(const std::filesystem::path& programFolder,
                                           const std::string& serviceName,
                                           const std::string& vendorId,
                                           const std::string& productId,
                                           const std::string& appProtocol) {
    if (auto file = LocateModuleListConfig(programFolder))
        if (auto config = LoadModuleListConfig(*file))
            return FindModule(config->mappings, true, programFolder, serviceName, vendorId,
                              productId, appProtocol);
    return FindModule(ReadRegistryModuleList(), false, programFolder, serviceName, vendorId,
                      productId, appProtocol);
}

void ClearEnumeratorEntries(std::u16string_view listName, const std::string& serviceName) {
    auto key = RegKey::Open(RegHive::LocalMachine,
                            std::u16string(kParametersKey) + u"\\" + std::u16string(listName),
                            RegAccess::AllAccess);
    if (!key)
        return;
    std::vector<std::u16string> ours;
    for (const auto& name : key.key.SubKeyNames()) {
        auto sub = key.key.OpenSubKey(name, RegAccess::Read);
        if (!sub)
            continue;
        std::u16string id;
        if (sub.key.GetString(u"enumeratorID", id) != RegStatus::Success)
            continue;
        const std::string narrow = platform::Utf16ToUtf8(id);
        if (narrow.empty() || SameText(narrow, serviceName))
            ours.push_back(name);
    }
    for (const auto& name : ours)
        (void)key.key.DeleteTree(name);
}

void WriteSharedMemoryPath(const std::filesystem::path& programFolder) {
    auto key =
        RegKey::Create(RegHive::LocalMachine, std::u16string(kEnumeratorKey) + u"\\SharedMemory",
                       RegAccess::AllAccess);
    if (!key)
        return;
    (void)key.key.SetString(u"SMPATH",
                            platform::Utf8ToUtf16((programFolder / "ZvSharedMemory.dat").string()));
}

bool IsTrustedExecutableLocation(const std::filesystem::path& file) {
    struct stat st {
    }, folder{};
    const auto parent =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && TrustedOwner(st) &&
           stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && TrustedOwner(folder);
}

std::vector<std::pair<std::string, std::string>> HandlerEnvironment(
    const DeviceTexts& device, const std::filesystem::path& transportPath) {
    using platform::Utf16ToUtf8;
    return {
        {"peEventType", "ARRIVAL"},
        {"peDevicePath", Utf16ToUtf8(device.devicePath)},
        {"peFriendlyName", Utf16ToUtf8(device.friendlyName)},
        {"peDeviceID", Utf16ToUtf8(device.deviceId)},
        {"peVendorID", Utf16ToUtf8(device.vendorId)},
        {"peProductID", Utf16ToUtf8(device.productId)},
        {"peAppProtocol", Utf16ToUtf8(device.appProtocol)},
        {"peTransport", std::filesystem::absolute(transportPath).string()},
    };
}

}  // namespace ptpenum
