#include "pages/profile_rules.h"

#include <algorithm>
#include <charconv>

#include "device/profile_dataset.h"
#include "pages/page_ids.h"

namespace profile_rules {

int ListPageFor(int category, std::uint32_t supported) {
    return flags::IsWpa3Family(category) && flags::HasFtpAndHttpTypes(supported)
               ? page::kFtpHttpProfileList
               : page::kProfileList;
}

bool IsDeviceFull(std::uint32_t storedCount, std::uint32_t maximum) {
    return storedCount >= maximum;
}

ListButtons DecideListButtons(const std::vector<SlotFacts>& slots, std::uint32_t maximum,
                              int selectedRow, bool adHocRefused) {
    const auto protectedCount = static_cast<std::uint32_t>(std::count_if(
        slots.begin(), slots.end(), [](const SlotFacts& s) { return s.isProtected; }));
    if (protectedCount > 0 && protectedCount >= maximum)
        return {false, false, "IDS_ALL_PROTECTED_PROFILES", false};
    if (selectedRow < 0 || static_cast<std::size_t>(selectedRow) > slots.size())
        return {};
    if (IsAddRow(slots, selectedRow)) {
        const bool full = IsDeviceFull(static_cast<std::uint32_t>(slots.size()), maximum);
        return {false, !full, full ? "IDS_ERR_PROFILE_FULL" : nullptr, full};
    }
    const SlotFacts& s = slots[static_cast<std::size_t>(selectedRow)];
    if (s.isProtected)
        return {false, false, "IDS_SELECT_PROTECTED_PROFILE", false};
    if (s.unreadable)
        return {true, false, "IDS_ERR_UNREADABLE_PROFILE", false};
    if (s.adHoc && adHocRefused)
        return {true, false, "IDS_ERR_ADHOC_NOTSUPPORT", false};
    if (s.profileType == 3)
        return {true, false, nullptr, false};
    return {true, true, nullptr, false};
}

std::vector<const char*> TypeRowKeys(int category, int kind, int possession) {
    if (flags::IsWpa3Family(category)) {
        if (kind == 6 || kind == 8)
            return {"IDS_FTP_UPLOAD"};
        if (kind == 7 || kind == 9)
            return {"IDS_HTTP_SERVER"};
        return {};
    }
    if (kind == 1)
        return {"IDS_COMPUTER_LAN", "IDS_TRANSFER_WAN"};
    std::vector<const char*> rows = {"IDS_IMAGE_TRANSFER", "IDS_FTP_UPLOAD", "IDS_PC_MODE"};
    if (possession != 2)
        rows.push_back("IDS_HTTP_SERVER");
    return rows;
}

TypeChoice TypeForRow(int row, int category, int kind) {
    if (flags::IsWpa3Family(category)) {
        if (kind == 6 || kind == 8)
            row = 1;
        else if (kind == 7 || kind == 9)
            row = 3;
    }
    switch (row) {
        case 0:
            return {1, 2};
        case 1:
            return {2, 3};
        case 2:
            return {1, 1};
        case 3:
            return {4, 7};
        default:
            return {0, 0};
    }
}

int RowForProfile(std::uint8_t type, std::uint8_t mode, int kind) {
    switch (type) {
        case 1:
            return kind == 1 || mode != 1 ? 0 : 2;
        case 2:
            return 1;
        case 4:
            return 3;
        default:
            return -1;
    }
}

int SetupMethodSuccessor(bool manual, bool wireless, bool goesToAutoConfig,
                         std::uint8_t profileType) {
    if (manual)
        return wireless ? page::kWireless : page::kTcpIp;
    if (wireless && goesToAutoConfig)
        return page::kWirelessAuto;
    return profileType == 2 ? page::kFtp : page::kSummary;
}

KeyRule KeyRuleFor(int encryption) {
    switch (encryption) {
        case 1:
            return {5, 5, 10, "IDS_ERR_WEB64_KEY"};
        case 2:
            return {13, 13, 26, "IDS_ERR_WEB128_KEY"};
        case 3:
        case 4:
            return {8, 63, 64, "IDS_ERR_TKIP_KEY"};
        default:
            return {};
    }
}

static bool IsHex(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

bool CheckKey(std::string_view key, const KeyRule& rule, KeyCheck mode) {
    if (!rule.messageKey)
        return true;
    const std::size_t n = key.size();
    const bool hex = IsHex(key);
    if (mode == KeyCheck::kLive && (n <= rule.maxAscii || (hex && n <= rule.hexLength)))
        return true;
    return (n >= rule.minAscii && n <= rule.maxAscii) || (n == rule.hexLength && hex);
}

bool IsWepKeyEitherLength(std::string_view key) {
    return CheckKey(key, KeyRuleFor(1), KeyCheck::kReport) ||
           CheckKey(key, KeyRuleFor(2), KeyCheck::kReport);
}

std::uint8_t WepEncryptionForKey(std::string_view key) {
    return key.size() == 13 || key.size() == 26 ? 2 : 1;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

const std::vector<int>& AllChannels() {
    static const std::vector<int> kChannels = {1,  2,  3,  4,   5,   6,   7,   8,  9,
                                               10, 11, 12, 13,  36,  40,  44,  48, 52,
                                               56, 60, 64, 149, 153, 157, 161, 165};
    return kChannels;
}

int ChannelAfterModeChange(int remembered, int newCount) {
    if (newCount <= 0)
        return -1;
    return remembered >= 0 && remembered < newCount ? remembered : 0;
}

namespace {

// The four fields of a dotted text; a field is -1 when empty.
std::vector<int> IpFields(std::string_view t) {
    std::vector<int> fields;
    std::size_t start = 0;
    while (fields.size() < 4) {
        const std::size_t dot = t.find('.', start);
        const std::string_view f =
            t.substr(start, dot == std::string_view::npos ? t.npos : dot - start);
        int v = -1;
        if (!f.empty()) {
            auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
            if (ec != std::errc() || end != f.data() + f.size() || v > 255)
                v = -1;
        }
        fields.push_back(v);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    fields.resize(4, -1);
    return fields;
}

}  // namespace

int FilledIpFields(std::string_view dotted) {
    const auto f = IpFields(dotted);
    return static_cast<int>(std::count_if(f.begin(), f.end(), [](int v) { return v >= 0; }));
}

bool IsCompleteIp(std::string_view dotted) {
    return FilledIpFields(dotted) == 4;
}

bool IsContiguousMask(std::string_view dotted) {
    bool zeroSeen = false;
    for (int octet : IpFields(dotted)) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = octet >= 0 && ((octet >> bit) & 1);
            if (one && zeroSeen)
                return false;
            zeroSeen = zeroSeen || !one;
        }
    }
    return true;
}

const char* DefaultMaskFor(std::string_view dotted) {
    const int first = IpFields(dotted)[0];
    if (first >= 1 && first <= 126)
        return "255.0.0.0";
    if (first >= 128 && first <= 191)
        return "255.255.0.0";
    return "255.255.255.0";
}

const char* CheckAddresses(std::string_view ip, std::string_view mask, bool gateway,
                           std::string_view gatewayText, bool dns, std::string_view dnsText) {
    if (!IsCompleteIp(ip))
        return "IDS_ERR_INVALID_IP";
    if (!IsCompleteIp(mask) || !IsContiguousMask(mask))
        return "IDS_ERR_MASK";
    if (gateway && !IsCompleteIp(gatewayText))
        return "IDS_ERR_INVALID_GATEWAY";
    if (dns && !IsCompleteIp(dnsText))
        return "IDS_ERR_INVALID_DNS";
    return nullptr;
}

std::string FilterPortText(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9' && digits.size() < 5)
            digits.push_back(c);
    }
    while (!digits.empty()) {
        unsigned v = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (v <= 65535)
            break;
        digits.pop_back();
    }
    return digits;
}

std::string TrimBlanks(std::string_view t) {
    constexpr std::string_view kBlanks = "\t\n\v\f\r ";
    const auto first = t.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(t.substr(first, t.find_last_not_of(kBlanks) - first + 1));
}

std::string Masked(std::string_view secret) {
    // One asterisk a character, not a byte.
    std::size_t n = 0;
    for (unsigned char c : secret)
        n += (c & 0xC0) != 0x80;
    return std::string(n, '*');
}

std::vector<SummaryRow> BuildSummary(const ProfileDataset& p, int kind, int category,
                                     const TextOf& text) {
    using K = SummaryRow::Kind;
    std::vector<SummaryRow> rows;
    const auto field = [&](const char* key, std::string value) {
        rows.push_back({K::kField, text(key), std::move(value)});
    };
    const auto section = [&](const char* key) {
        rows.push_back({K::kSpacer, {}, {}});
        rows.push_back({K::kHeading, text(key), {}});
    };
    const auto on = [&](bool b) { return text(b ? "IDS_ON" : "IDS_OFF"); };
    const LanguageLookup lookup = [&](std::string_view key) { return text(key); };
    const int iface = p.GetInterface();
    if (iface != 1 && iface != 3)
        return rows;
    field("IDS_PROFILE_NAME", p.GetProfileName());
    field("IDS_PROFILE_TYPE", p.GetModeText(kind, lookup));
    field("IDS_INTERFACE_TYPE", p.GetInterfaceText(kind, lookup));
    if (iface == 3) {
        section("IDS_PAGE1100_CAPTION");
        field("IDS_NETWORK_NAME", p.GetSsidText());
        field("IDS_NETWORK_TYPE", p.GetWlanModeText(lookup));
        field("IDS_CHANNEL", p.GetWlanChannelText());
        field("IDS_AUTHENTICATION", p.GetAuthTypeText(category, lookup));
        field("IDS_ENCRIPTION", p.GetEncryptionModeText(lookup));
        if (p.GetEncryptionMode() >= 1 && p.GetEncryptionMode() <= 254) {
            field("IDS_ENCRIPTION_KEY", Masked(p.GetEncryptionKeyText()));
            field("IDS_ENCRIPTION_KEY_INDEX", p.GetKeyIndexText());
        }
    }
    if (p.GetWlanMode() != 2) {
        section("IDS_PAGE1200_CAPTION");
        const std::uint8_t f = p.GetTcpIpFlags();
        if ((f & kTcpIpAuto) == kTcpIpAuto) {
            field("IDS_OBTAIN_IP", text("IDS_ON"));
        } else {
            field("IDS_IP_ADDRESS", p.GetIpAddressText());
            field("IDS_SUBNET_MASK", p.GetSubnetMaskText());
            if (f & kTcpIpGateway)
                field("IDS_DEFAULT_GATEWAY", p.GetGatewayText());
            if (f & kTcpIpDns)
                field("IDS_DNS_SERVER", p.GetDnsText());
        }
    }
    if (p.GetProfileType() == 2) {
        section("IDS_PAGE1300_CAPTION");
        const std::uint8_t o = p.GetFtpServerType();
        field("IDS_FTP_SERVER", p.GetFtpServer());
        field("IDS_FTP_SERVER_PORT", p.GetFtpPortText());
        field("IDS_FTP_SERVER_PATH", p.GetFtpPath());
        if (kind == 2 || kind == 3 || (kind >= 6 && kind <= 9)) {
            const bool sftp = o & kFtpSftp, ftps = o & kFtpFtps;
            field("IDS_SERVER_TYPE", text(sftp && !ftps   ? "IDS_SFTP"
                                          : ftps && !sftp ? "IDS_FTPS"
                                                          : "IDS_FTP"));
        }
        if (o & kFtpAnonymous) {
            field("IDS_USE_ANONYMOUS_LOGIN", text("IDS_ON"));
        } else {
            field("IDS_USERNAME", p.GetFtpUser());
            field("IDS_PASSWORD", Masked(p.GetFtpPassword()));
        }
        if (o & kFtpProxy) {
            field("IDS_PROXY_SERVER", p.GetFtpProxyServer());
            field("IDS_PROXY_SERVER_PORT", p.GetFtpProxyPortText());
        }
        field("IDS_PASSIVE_MODE", on(o & kFtpPassive));
    }
    return rows;
}

std::string FormatNumber(std::string_view f, long long n) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    const std::string number(digits, end);
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size()) {
            if (f[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (!filled && (f[i + 1] == 'd' || f[i + 1] == 'u')) {
                out += number;
                filled = true;
                ++i;
                continue;
            }
        }
        out.push_back(f[i]);
    }
    return out;
}

}  // namespace profile_rules
