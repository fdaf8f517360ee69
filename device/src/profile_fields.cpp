#include "device/profile_fields.h"

#include <sys/stat.h>

#include <bit>
#include <cctype>
#include <cstdio>

#include "device/profile_dataset.h"
#include "platform/crypto.h"
#include "platform/net.h"
#include "platform/printers.h"

namespace {

ProfileSessionContext* g_context = nullptr;

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// One "%d": blanks, an optional sign, at least one digit. Wraps like the
// machine would; only the low bits are ever used.
bool ScanInt(std::string_view text, std::size_t& pos, std::uint32_t& out) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    std::size_t start = pos;
    std::uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10u + static_cast<std::uint32_t>(text[pos++] - '0');
    if (pos == start)
        return false;
    out = negative ? 0u - value : value;
    return true;
}

bool ScanDotted(std::string_view text, std::uint8_t (&octets)[4]) {
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        std::uint32_t v = 0;
        if (!ScanInt(text, pos, v))
            return false;
        octets[i] = static_cast<std::uint8_t>(v);
    }
    return true;
}

}  // namespace

void SetProfileSessionContext(ProfileSessionContext* context) {
    g_context = context;
}

ProfileSessionContext& GetProfileSessionContext() {
    return g_context ? *g_context : DeviceSessionProfileContext();
}

std::uint32_t ParseIpv4Text(std::string_view text) {
    std::uint8_t o[4];
    if (!ScanDotted(text, o))
        return 0;
    return (std::uint32_t{o[0]} << 24) | (std::uint32_t{o[1]} << 16) | (std::uint32_t{o[2]} << 8) |
           o[3];
}

std::string FormatIpv4Text(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (v >> 24) & 0xFF, (v >> 16) & 0xFF,
                  (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

std::uint8_t MaskTextToPrefixLength(std::string_view text) {
    std::uint8_t o[4];
    if (!ScanDotted(text, o))
        return 0;
    int bits = 0;
    for (auto octet : o)
        bits += std::popcount(octet);
    return static_cast<std::uint8_t>(bits);
}

std::string PrefixLengthToMaskText(unsigned n) {
    std::uint32_t ones = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    return FormatIpv4Text(ones << ((32u - n) % 32u));
}

int ParseDecimalInt(std::string_view text) {
    std::size_t pos = 0;
    std::uint32_t v = 0;
    return ScanInt(text, pos, v) ? static_cast<int>(v) : 0;
}

int ProfileModeForKind(int hardwareKind) {
    switch (hardwareKind) {
        case 2:
            return 1;
        case 3:
            return 0;
        case 6:
        case 8:
            return 3;
        case 7:
        case 9:
            return 4;
        default:
            return 2;
    }
}

std::uint16_t ParseDecimalU16(std::string_view text) {
    return static_cast<std::uint16_t>(ParseDecimalInt(text));
}

std::string BytesToText(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (auto b : bytes) {
        if (b == 0)
            break;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

bool IsKeyLengthValid(std::span<const std::uint8_t> key, int mode) {
    switch (mode) {
        case 1:
            return key.size() == 10;
        case 2:
            return key.size() == 26;
        case 3:
        case 4:
            return key.size() == 64;
        default:
            return false;
    }
}

bool IsKeyLengthValid(std::string_view key, int mode) {
    return IsKeyLengthValid(
        std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), mode);
}

bool IsHexText(std::string_view text, std::size_t length) {
    if (length > text.size())
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

std::string MakeDefaultSsid(std::string_view model, const std::array<std::uint8_t, 16>& g) {
    std::string ssid = "ZV";
    for (char c : model)
        if (!IsBlank(c))
            ssid.push_back(c);
    ssid.push_back(' ');
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
        int mixed = g[i] ^ (g[15 - i] - g[i + 1]);
        ssid.push_back(kHex[mixed & 0x0F]);
    }
    if (ssid.size() > kMaxSsidBytes)
        ssid.resize(kMaxSsidBytes);
    return ssid;
}

std::string MakeRandomKey(std::size_t length) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr unsigned kSize = sizeof kAlphabet - 1;  // 61
    constexpr unsigned kLimit = 256 - 256 % kSize;    // rejection keeps it uniform
    std::string key;
    while (key.size() < length) {
        std::uint8_t buf[64];
        if (!platform::crypto::RandomBytes(buf))
            return {};
        for (auto b : buf)
            if (b < kLimit && key.size() < length)
                key.push_back(kAlphabet[b % kSize]);
    }
    return key;
}

const std::vector<std::pair<std::string, std::string>>& EnumeratePrinters() {
    static std::vector<std::pair<std::string, std::string>> list;
    list.clear();
    for (auto& printer : platform::ListPrinters())
        list.emplace_back(printer.name, std::string());
    return list;
}

void CreateFolderPath(std::string_view path, CutLastComponent cut) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (cut == CutLastComponent::kYes) {
        auto slash = p.rfind('/');
        p = slash == std::string::npos ? std::string() : p.substr(0, slash);
    }
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    if (p.empty())
        return;
    for (std::size_t i = 1; i < p.size(); ++i)
        if (p[i] == '/')
            mkdir(p.substr(0, i).c_str(), 0777);
    mkdir(p.c_str(), 0777);
}

// --- data-set operations that need the session ---

void ProfileDataset::SetHostIdentity() {
    ProfileHostEntry host;
    GetProfileSessionContext().GetComputerGuid(host.guid);
    std::string name = platform::HostName();
    host.hostName = ptp::PtpString::FromMultiByte(std::string_view(name).substr(0, 39));
    hosts_.assign(1, std::move(host));
}

namespace {

std::string DefaultSsid() {
    auto& session = GetProfileSessionContext();
    std::array<std::uint8_t, 16> guid{};
    // Without a responder configuration the digits come from fresh random bytes.
    if (!session.GetResponderGuid(guid))
        (void)platform::crypto::RandomBytes(guid);
    return MakeDefaultSsid(session.GetDeviceModel(), guid);
}

}  // namespace

void ProfileDataset::SetWirelessDefaults() {
    SetSsid(DefaultSsid());
    SetEncryptionKey(MakeRandomKey(5));
    wlanMode_ = 1;
    wlanChannel_ = 7;
    authType_ = 0;
    encryptionMode_ = 1;
    keyIndex_ = 1;
    tcpIpFlags_ = kTcpIpAuto;
}

void ProfileDataset::SetWirelessDefaults2() {
    SetSsid(DefaultSsid());
    wlanMode_ = 2;
    wlanChannel_ = 7;
    authType_ = 4;
    encryptionMode_ = 4;
    SetEncryptionKey(MakeRandomKey(8));
    keyIndex_ = 1;
    tcpIpFlags_ = kTcpIpAuto;
}

namespace ProfileDefaults {

void Apply(const WirelessSettings& s, ProfileDataset& d, IncludeKey includeKey) {
    d.SetSsid(s.ssid);
    if (includeKey == IncludeKey::kYes) {
        if (s.keyIsText) {
            d.SetEncryptionKey(
                std::string_view(reinterpret_cast<const char*>(s.key.data()), s.key.size()));
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            std::string hex;
            for (auto b : s.key) {
                hex.push_back(kHex[b >> 4]);
                hex.push_back(kHex[b & 0x0F]);
            }
            d.SetEncryptionKey(hex);
        }
        d.SetKeyIndex(s.keyIndex);
    }
    d.SetWlanMode(s.wlanMode);
    d.SetWlanChannel(s.channel == 0 ? 1 : s.channel);
    bool wpa3 = (GetProfileSessionContext().GetCameraCategory() & 0x04) != 0;
    d.SetAuthType(s.authType == 6 && !wpa3 ? 4 : s.authType);
    d.SetEncryptionMode(s.encryptionMode);
    d.SetTcpIpFlags(kTcpIpAuto);
}

}  // namespace ProfileDefaults
