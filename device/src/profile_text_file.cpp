#include "device/profile_text_file.h"

#include <functional>
#include <optional>
#include <vector>

#include "device/profile_dataset.h"
#include "device/profile_fields.h"
#include "platform/text.h"

namespace {

bool Has(std::uint8_t flags, std::uint8_t bit) {
    return (flags & bit) != 0;
}
const char* OnOff(bool on) {
    return on ? "On" : "Off";
}

class Lines {
public:
    void Add(int number, const char* section, const char* key, std::string_view value) {
        text_ += std::to_string(number);
        text_ += ',';
        text_ += section;
        text_ += ',';
        text_ += key;
        text_ += ',';
        text_ += value;
        text_ += "\r\n";
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// One table per field, read both ways: the writer takes the word of a value,
// the reader the value of a word.
struct Word {
    std::uint8_t value;
    const char* word;
};
constexpr Word kProfileTypes[] = {{1, "PtpIp"}, {2, "Ftp"}, {4, "Http"}};
constexpr Word kConnectionModes[] = {
    {1, "CameraControl"}, {2, "PcTransfer"}, {3, "FtpTransfer"}, {7, "HttpServer"}};
constexpr Word kWlanModes[] = {{0, "Infrastructure"}, {1, "Adhoc"}, {2, "AccessPoint"}};
// 5 and 6 only for the camera family that knows WPA3.
constexpr Word kAuthTypes[] = {{0, "Open"},    {1, "SharedKey"}, {2, "WpaPsk"},
                               {4, "Wpa2Psk"}, {5, "Wpa3Sae"},   {6, "Wpa2Psk_Wpa3Sae"}};
constexpr Word kEncryptionModes[] = {
    {0, "NoEncryption"}, {1, "Wep64"}, {2, "Wep128"}, {3, "Tkip"}, {4, "Aes"}};

template <std::size_t N>
const char* WordOf(const Word (&table)[N], std::uint8_t value) {
    for (const Word& w : table)
        if (w.value == value)
            return w.word;
    return "";
}

template <std::size_t N>
std::optional<std::uint8_t> ValueOf(const Word (&table)[N], std::string_view word) {
    for (const Word& w : table)
        if (word == w.word)
            return w.value;
    return std::nullopt;
}

// The mode word follows the profile type; PTP-IP is camera control or PC transfer.
const char* CurrentModeWord(const ProfileDataset& d) {
    switch (d.GetProfileType()) {
        case 1:
            return WordOf(kConnectionModes, d.GetConnectionMode() == 1 ? 1 : 2);
        case 2:
            return WordOf(kConnectionModes, 3);
        case 4:
            return WordOf(kConnectionModes, 7);
        default:
            return "";
    }
}

const char* AuthWord(std::uint8_t auth, bool wpa3) {
    return auth >= 5 && !wpa3 ? "" : WordOf(kAuthTypes, auth);
}

const char* ServerTypeWord(std::uint8_t flags) {
    bool sftp = Has(flags, kFtpSftp), ftps = Has(flags, kFtpFtps);
    if (sftp && !ftps)
        return "SFtp";
    if (ftps && !sftp)
        return "Ftps";
    return "Ftp";
}

void FormatTcpLines(Lines& out, const ProfileDataset& d) {
    std::uint8_t flags = d.GetTcpIpFlags();
    bool automatic = (flags & kTcpIpAuto) == kTcpIpAuto;
    bool gateway = !automatic && Has(flags, kTcpIpGateway);
    bool dns = !automatic && Has(flags, kTcpIpDns);
    out.Add(11, "TCP", "<IpAuto>", OnOff(automatic));
    out.Add(12, "TCP", "<IpAddress>", automatic ? "" : d.GetIpAddressText());
    out.Add(13, "TCP", "<IpSubnetMask>", automatic ? "" : d.GetSubnetMaskText());
    out.Add(14, "TCP", "<Gateway>", automatic ? "" : OnOff(gateway));
    out.Add(15, "TCP", "<GatewayIpAddress>", gateway ? d.GetGatewayText() : "");
    out.Add(16, "TCP", "<Dns>", automatic ? "" : OnOff(dns));
    out.Add(17, "TCP", "<DnsIpAddress>", dns ? d.GetDnsText() : "");
}

void FormatWlanLines(Lines& out, const ProfileDataset& d, bool wpa3) {
    bool blank = d.GetInterface() == 1;
    auto v = [blank](std::string value) { return blank ? std::string() : value; };
    out.Add(100, "WLAN", "<WLanSsid>", v(QuoteCsvValue(d.GetSsidText())));
    out.Add(101, "WLAN", "<WLanMode>", v(WordOf(kWlanModes, d.GetWlanMode())));
    out.Add(102, "WLAN", "<WLanChannel>", v(d.GetWlanChannelText()));
    out.Add(103, "WLAN", "<WLanAuthType>", v(AuthWord(d.GetAuthType(), wpa3)));
    out.Add(104, "WLAN", "<WLanEncryptionMode>",
            v(WordOf(kEncryptionModes, d.GetEncryptionMode())));
    out.Add(105, "WLAN", "<WLanEncryptionKey>", "");
    out.Add(106, "WLAN", "<WLanKeyIndex>", v(d.GetKeyIndexText()));
}

void FormatFtpLines(Lines& out, const ProfileDataset& d, bool invertHomeDir) {
    bool blank = d.GetProfileType() != 2;
    auto v = [blank](std::string value) { return blank ? std::string() : value; };
    std::uint8_t flags = d.GetFtpServerType();
    bool proxy = Has(flags, kFtpProxy);
    out.Add(200, "FTP", "<FtpServerType>", v(ServerTypeWord(flags)));
    out.Add(201, "FTP", "<FtpServerName>", v(QuoteCsvValue(d.GetFtpServer())));
    out.Add(202, "FTP", "<FtpServerDir>", v(QuoteCsvValue(d.GetFtpPath())));
    out.Add(203, "FTP", "<FtpPort>", v(d.GetFtpPortText()));
    out.Add(204, "FTP", "<FtpUser>",
            v(Has(flags, kFtpAnonymous) ? "" : QuoteCsvValue(d.GetFtpUser())));
    out.Add(205, "FTP", "<FtpPassword>", "");
    out.Add(206, "FTP", "<FtpPasv>", v(OnOff(Has(flags, kFtpPassive))));
    out.Add(207, "FTP", "<FtpAnonymous>", v(OnOff(Has(flags, kFtpAnonymous))));
    out.Add(208, "FTP", "<FtpHomeDir>", v(OnOff(Has(flags, kFtpHomeDir) != invertHomeDir)));
    out.Add(209, "FTP", "<FtpProxy>", v(OnOff(proxy)));
    // Quoted like the other texts, so that a comma cannot split the line.
    out.Add(210, "FTP", "<FtpProxyAddress>", v(proxy ? QuoteCsvValue(d.GetFtpProxyServer()) : ""));
    out.Add(211, "FTP", "<FtpProxyPort>", v(proxy ? d.GetFtpProxyPortText() : ""));
}

}  // namespace

std::string QuoteCsvValue(std::string_view value) {
    std::string doubled;
    bool quote = false;
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (c == '"')
            doubled += '"';
        doubled += c;
        if ((b >= 1 && b <= 31) || c == ',' || c == '"' || b == 127)
            quote = true;
    }
    return quote ? "\"" + doubled + "\"" : doubled;
}

int ForEachCsvLine(std::string_view text,
                   const std::function<int(const std::vector<std::string>&)>& line) {
    std::vector<std::string> fields;
    std::string field;
    bool lineHasText = false;  // anything but CR seen on this line
    std::size_t i = 0;
    auto endLine = [&]() -> int {
        // A comma at the end of the line adds no empty field.
        if (!field.empty() || fields.empty())
            fields.push_back(std::move(field));
        field.clear();
        bool skip = !lineHasText || (!fields.empty() && !fields[0].empty() && fields[0][0] == '#');
        int result = skip ? 0 : line(fields);
        fields.clear();
        lineHasText = false;
        return result;
    };
    while (i < text.size() && text[i] != '\0') {
        char c = text[i];
        if (c == '\n') {
            if (int result = endLine())
                return result;
            ++i;
        } else if (c == '\r') {
            ++i;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            lineHasText = true;
            ++i;
        } else if (c == '"' && field.empty()) {
            // Quoted part: "" is one quote; a lone quote ends it.
            lineHasText = true;
            ++i;
            while (i < text.size() && text[i] != '\0') {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            field += c;
            lineHasText = true;
            ++i;
        }
    }
    return lineHasText ? endLine() : 0;
}

std::vector<std::vector<std::string>> SplitCsvLines(std::string_view text) {
    std::vector<std::vector<std::string>> lines;
    ForEachCsvLine(text, [&](const std::vector<std::string>& fields) {
        lines.push_back(fields);
        return 0;
    });
    return lines;
}

std::string PrintProfileTXT::Format(const ProfileDataset& d, int cameraCategory) {
    bool categoryBit = (cameraCategory & 0x04) != 0;
    Lines out;
    out.Add(0, "Profile", "<ProfileName>", QuoteCsvValue(d.GetProfileName()));
    out.Add(1, "Profile", "<DatasetVersion>", "03.00");
    out.Add(2, "Profile", "<ProfileType>", WordOf(kProfileTypes, d.GetProfileType()));
    out.Add(3, "Profile", "<CurrentMode>", CurrentModeWord(d));
    out.Add(10, "Network", "<Interface>", d.GetInterface() == 1 ? "Lan" : "WLan");
    FormatTcpLines(out, d);
    FormatWlanLines(out, d, categoryBit);
    FormatFtpLines(out, d, categoryBit);
    return out.Take();
}

bool PrintProfileTXT::Write(const ProfileDataset& dataset) {
    CreateFolderPath(GetPath(), CutLastComponent::kYes);
    return WriteFileBytesPrivate(GetPath(),
                                 Format(dataset, GetProfileSessionContext().GetCameraCategory()));
}

// Texts of files written elsewhere may be in the old single-byte form; such a
// value (not valid UTF-8) is read byte for byte as Latin-1.
std::string FileTextToUtf8(std::string_view value) {
    std::u16string wide = platform::Utf8ToUtf16(value);
    if (wide.find(platform::kReplacementChar) == std::u16string::npos ||
        value.find("\xEF\xBF\xBD") != std::string_view::npos)
        return std::string(value);
    std::u16string latin1;
    for (char c : value)
        latin1.push_back(static_cast<unsigned char>(c));
    return platform::Utf16ToUtf8(latin1);
}

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string CutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

namespace {

// Reads into a profile and a hardware kind of its own; the session sees them
// only when the whole import succeeds.
struct TxtImport {
    ProfileSessionContext& session;
    ProfileDataset& p;
    int kind;
    bool kindSet = false;
    std::uint32_t hardwareFlags;
    bool categoryBit;
    std::uint8_t tcpBits = 0;
    std::uint8_t ftpBits = 0;
    bool nameSeen = false, versionSeen = false, ipAutoSeen = false;

    void SetKind(int k) {
        kind = k;
        kindSet = true;
    }

    // 0 to go on, else the import's result.
    int Interface(const std::string& v) {
        std::uint32_t types = session.GetSupportedProfileTypes();
        bool http = (types & 3) == 3 && p.GetConnectionMode() == 7;
        if (v == "Lan") {
            p.SetInterface(1);
            if ((hardwareFlags & 0x59) == 0)
                return kProfileWiredNotTaken;
            SetKind(categoryBit ? (http ? 7 : 6) : 3);
        } else if (v == "WLan" || v == "BuiltInWifi") {
            p.SetInterface(3);
            if ((hardwareFlags & 0x7a) == 0)
                return kProfileWirelessNotTaken;
            SetKind(categoryBit ? (http ? 9 : 8) : 2);
            if (kind == 9)
                return kProfileWirelessNotTaken;
        } else {
            return 0;
        }
        if (kind == 6 || kind == 8) {
            p.SetConnectionMode(3);
            p.SetProfileType(2);
        }
        return 0;
    }

    int Line(int number, const std::string& v) {
        auto on = [&v] { return v == "On"; };
        switch (number) {
            case 0:
                p.SetProfileName(CutUtf8(FileTextToUtf8(v), 16));
                nameSeen = true;
                break;
            case 1: {
                auto dot = v.find('.');
                p.SetVersion(
                    dot == std::string::npos
                        ? 0
                        : static_cast<std::uint16_t>(ParseDecimalInt(v.substr(0, dot)) * 100 +
                                                     ParseDecimalInt(v.substr(dot + 1))));
                versionSeen = true;
                break;
            }
            case 2:
                if (auto type = ValueOf(kProfileTypes, v))
                    p.SetProfileType(*type);
                break;
            case 3:
                if (auto mode = ValueOf(kConnectionModes, v))
                    p.SetConnectionMode(*mode);
                break;
            case 10:
                return Interface(v);
            case 11:
                if (on())
                    tcpBits |= kTcpIpAuto;
                ipAutoSeen = true;
                break;
            case 12:
                if (!v.empty())
                    p.SetIpAddressText(v);
                break;
            case 13:
                if (!v.empty())
                    p.SetSubnetMaskText(v);
                break;
            case 15:
                if (!v.empty())
                    p.SetGatewayText(v);
                break;
            case 17:
                if (!v.empty())
                    p.SetDnsText(v);
                break;
            case 14:
            case 16:
                if (on() && !(tcpBits & 0x01))
                    tcpBits |= number == 14 ? kTcpIpGateway : kTcpIpDns;
                break;
            case 100:
                p.SetSsid(std::string_view(v).substr(0, kMaxSsidBytes));
                break;
            case 101:
                if (auto mode = ValueOf(kWlanModes, v)) {
                    p.SetWlanMode(*mode);
                    if (*mode == 1 && session.HasStateFlags60())
                        return kProfileWlanModeNotTaken;
                    if (*mode == 2 && !session.HasStateFlags60() &&
                        hardwareFlags != kHardwareFlagsUnknown)
                        return kProfileWlanModeNotTaken;
                }
                break;
            case 102:
                p.SetWlanChannel(static_cast<std::uint8_t>(ParseDecimalInt(v)));
                break;
            case 106:
                p.SetKeyIndex(static_cast<std::uint8_t>(ParseDecimalInt(v)));
                break;
            case 103: {
                // An older spelling of the mixed mode; without WPA3 it reads as WPA2.
                auto auth = ValueOf(kAuthTypes, v == "Wpa2Psk/Wpa3Sae" ? "Wpa2Psk_Wpa3Sae" : v);
                if (auth && *auth == 5 && !categoryBit)
                    auth.reset();
                if (auth && *auth == 6 && !categoryBit)
                    auth = 4;
                if (auth)
                    p.SetAuthType(*auth);
                break;
            }
            case 104:
                if (auto mode = ValueOf(kEncryptionModes, v))
                    p.SetEncryptionMode(*mode);
                break;
            case 105:
                p.SetEncryptionKey(v);
                break;
            case 201:
                p.SetFtpServer(FileTextToUtf8(v));
                break;
            case 202:
                p.SetFtpPath(FileTextToUtf8(v));
                break;
            case 203:
                p.SetFtpPortText(v);
                break;
            case 204:
                p.SetFtpUser(v);
                break;
            case 205:
                p.SetFtpPassword(v);
                break;
            case 210:
                p.SetFtpProxyServer(FileTextToUtf8(v));
                break;
            case 211:
                p.SetFtpProxyPortText(v);
                break;
            case 200:
                if (v == "SFtp")
                    ftpBits |= kFtpSftp;
                if (v == "Ftps")
                    ftpBits |= kFtpFtps;
                break;
            case 206:
                if (on())
                    ftpBits |= kFtpPassive;
                break;
            case 207:
                if (on())
                    ftpBits |= kFtpAnonymous;
                break;
            case 208:
                // The writer inverts the sense for this camera family; so does the reader.
                if (on() != categoryBit)
                    ftpBits |= kFtpHomeDir;
                break;
            case 209:
                if (on())
                    ftpBits |= kFtpProxy;
                break;
            default:
                break;
        }
        return 0;
    }
};

}  // namespace

int PrintProfileTXT::Read(std::uint32_t hardwareFlags) {
    std::string bytes;
    if (!ReadFileBytes(GetPath(), bytes, kMaxSettingsFileBytes)) {
        SetLoaded(false);
        return kProfileUnreadable;
    }
    SetLoaded(true);
    return Import(std::move(bytes), hardwareFlags);
}

int PrintProfileTXT::Import(std::string bytes, std::uint32_t hardwareFlags) {
    SetContent(std::move(bytes));
    ProfileSessionContext& session = GetProfileSessionContext();
    ProfileDataset p = session.PrepareEditedProfile();
    p.SetKeyIndex(1);
    TxtImport in{session,
                 p,
                 session.GetHardwareKind(),
                 false,
                 hardwareFlags,
                 (session.GetCameraCategory() & 0x04) != 0};
    // Line by line: a large file of short lines costs no more than the file.
    static const std::string kEmpty;
    const int stopped = ForEachCsvLine(GetContent(), [&](const std::vector<std::string>& fields) {
        return in.Line(ParseDecimalInt(fields[0]), fields.size() >= 4 ? fields[3] : kEmpty);
    });
    if (stopped != 0)
        return stopped;
    if (p.GetFtpPath().empty())
        in.ftpBits |= kFtpHomeDir;
    if (!in.nameSeen || !in.versionSeen || !in.ipAutoSeen || p.GetProfileType() == 0 ||
        p.GetConnectionMode() == 0 || p.GetInterface() == 0)
        return kProfileInvalid;
    p.SetTcpIpFlags(in.tcpBits);
    p.SetFtpServerType(in.ftpBits);
    p.SetHostIdentity();
    if (in.kindSet)
        session.SetHardwareKind(in.kind);
    session.CommitEditedProfile(p);
    return kProfileImported;
}
