#include "device/profile_dataset.h"

#include <algorithm>

#include "device/profile_fields.h"

using ptp::ByteReader;
using ptp::ByteWriter;
using ptp::CodecStatus;

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Decimal(unsigned value) {
    return std::to_string(value);
}

std::string Lookup(const LanguageLookup& lookup, const std::string& key) {
    return key.empty() || !lookup ? std::string() : lookup(key);
}

}  // namespace

ProfileDataset::ProfileDataset(std::uint16_t version)
    : version_(version),
      creationDate_(ptp::MakeDateTimeStamp()),
      modificationDate_(creationDate_) {}

void ProfileDataset::Build(std::vector<std::uint8_t>& out, std::uint16_t version) {
    version_ = version;
    out.reserve(out.size() + Size(version));
    ByteWriter w(out);
    w.WriteU16(version_);
    profileName_.Build(w);
    creationDate_.Build(w);
    modificationDate_.Build(w);
    w.WriteU8(profileType_);
    w.WriteU8(connectionMode_);
    w.WriteU8(interface_);
    w.WriteU32(ipAddress_);
    w.WriteU8(subnetPrefixLength_);
    w.WriteU32(gateway_);
    w.WriteU32(dnsServer_);
    w.WriteU8(tcpIpFlags_);
    w.WriteU8(wlanMode_);
    w.WriteU8(wlanChannel_);
    w.WriteU8(wlanReserved_);
    ptp::WriteByteString(w, std::span(ssid_).first(std::min(ssid_.size(), kMaxSsidBytes)));
    w.WriteU8(authType_);
    w.WriteU8(encryptionMode_);
    ptp::WriteByteString(w, encryptionKey_);
    w.WriteU8(keyIndex_);
    ftpServer_.Build(w);
    ftpPath_.Build(w);
    w.WriteU16(ftpPort_);
    ptp::WriteByteString(w, ftpUser_);
    ptp::WriteByteString(w, ftpPassword_);
    w.WriteU8(ftpFlags_);
    ftpProxyServer_.Build(w);
    w.WriteU16(ftpProxyPort_);
    w.WriteU32(static_cast<std::uint32_t>(hosts_.size()));
    for (const auto& host : hosts_) {
        w.WriteBytes(host.guid);
        host.hostName.Build(w);
    }
    if (version_ >= kProfileVersionExtended) {
        w.WriteU8(extensionByte1_);
        ptp::WriteByteString(w, extensionData1_);
        w.WriteU8(extensionByte2_);
        ptp::WriteByteString(w, extensionData2_);
        ptp::WriteByteString(w, extensionData3_);
        w.WriteU8(extensionByte3_);
    }
}

std::size_t ProfileDataset::Size(std::uint16_t version) const {
    std::size_t size = 2 + profileName_.Size() + creationDate_.Size() + modificationDate_.Size();
    size += 3 + 4 + 1 + 4 + 4 + 1 + 3;  // type, mode, interface .. WlanReserved
    size += 4 + std::min(ssid_.size(), kMaxSsidBytes);
    size += 2 + 4 + encryptionKey_.size() + 1;
    size += ftpServer_.Size() + ftpPath_.Size() + 2;
    size += 4 + ftpUser_.size() + 4 + ftpPassword_.size() + 1;
    size += ftpProxyServer_.Size() + 2 + 4;
    for (const auto& host : hosts_)
        size += host.guid.size() + host.hostName.Size();
    if (version >= kProfileVersionExtended) {
        size += 1 + 4 + extensionData1_.size() + 1 + 4 + extensionData2_.size() + 4 +
                extensionData3_.size() + 1;
    }
    return size;
}

namespace {

// Every read checks the bytes left; the first short field fails the record.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes) : in_(bytes) {}
    CodecStatus status() const { return status_; }
    std::size_t remaining() const { return in_.remaining(); }

    void U8(std::uint8_t& v) { Check(in_.ReadU8(v)); }
    void U16(std::uint16_t& v) { Check(in_.ReadU16(v)); }
    void U32(std::uint32_t& v) { Check(in_.ReadU32(v)); }
    void Guid(std::array<std::uint8_t, 16>& v) { Check(in_.ReadBytes(v)); }
    void String(ptp::PtpString& v) {
        if (status_ == CodecStatus::kOk)
            status_ = v.Parse(in_);
    }
    void Date(ptp::PtpString& v) {
        if (status_ == CodecStatus::kOk)
            status_ = ptp::ReadDateTime(in_, v);
    }
    void Bytes(std::vector<std::uint8_t>& v) {
        if (status_ == CodecStatus::kOk)
            status_ = ptp::ReadByteString(in_, v);
    }

private:
    void Check(bool ok) {
        if (status_ == CodecStatus::kOk && !ok)
            status_ = CodecStatus::kTruncated;
    }
    ByteReader in_;
    CodecStatus status_ = CodecStatus::kOk;
};

}  // namespace

CodecStatus ProfileDataset::Parse(std::span<const std::uint8_t> bytes, std::uint16_t parseVersion) {
    FieldReader r(bytes);
    ProfileDataset p;
    r.U16(p.version_);
    r.String(p.profileName_);
    r.Date(p.creationDate_);
    r.Date(p.modificationDate_);
    r.U8(p.profileType_);
    r.U8(p.connectionMode_);
    r.U8(p.interface_);
    r.U32(p.ipAddress_);
    r.U8(p.subnetPrefixLength_);
    r.U32(p.gateway_);
    r.U32(p.dnsServer_);
    r.U8(p.tcpIpFlags_);
    r.U8(p.wlanMode_);
    r.U8(p.wlanChannel_);
    r.U8(p.wlanReserved_);
    r.Bytes(p.ssid_);
    r.U8(p.authType_);
    r.U8(p.encryptionMode_);
    r.Bytes(p.encryptionKey_);
    r.U8(p.keyIndex_);
    r.String(p.ftpServer_);
    r.String(p.ftpPath_);
    r.U16(p.ftpPort_);
    r.Bytes(p.ftpUser_);
    r.Bytes(p.ftpPassword_);
    r.U8(p.ftpFlags_);
    r.String(p.ftpProxyServer_);
    r.U16(p.ftpProxyPort_);
    std::uint32_t hostCount = 0;
    r.U32(hostCount);
    // The list stops early, keeping what it read, when no GUID and count byte remain.
    for (std::uint32_t i = 0;
         r.status() == CodecStatus::kOk && i < hostCount && r.remaining() >= 17; ++i) {
        ProfileHostEntry host;
        r.Guid(host.guid);
        r.String(host.hostName);
        if (r.status() == CodecStatus::kOk)
            p.hosts_.push_back(std::move(host));
    }
    // The record's own version says whether the extension is there.
    if (p.version_ >= kProfileVersionExtended) {
        r.U8(p.extensionByte1_);
        r.Bytes(p.extensionData1_);
        r.U8(p.extensionByte2_);
        r.Bytes(p.extensionData2_);
        r.Bytes(p.extensionData3_);
        r.U8(p.extensionByte3_);
    }
    if (r.status() != CodecStatus::kOk)
        return r.status();
    if (p.version_ < kProfileVersionExtended)
        p.version_ = parseVersion;
    *this = std::move(p);
    return CodecStatus::kOk;
}

// --- field accessors ---

void ProfileDataset::SetProfileName(std::string_view utf8) {
    profileName_ = ptp::PtpString::FromUtf8(utf8);
}
std::string ProfileDataset::GetProfileName() const {
    return profileName_.ToUtf8();
}

void ProfileDataset::StampCreationDate() {
    creationDate_ = ptp::MakeDateTimeStamp();
}
void ProfileDataset::StampModificationDate() {
    modificationDate_ = ptp::MakeDateTimeStamp();
}

void ProfileDataset::SetIpAddressText(std::string_view t) {
    ipAddress_ = ParseIpv4Text(t);
}
std::string ProfileDataset::GetIpAddressText() const {
    return FormatIpv4Text(ipAddress_);
}
void ProfileDataset::SetSubnetMaskText(std::string_view t) {
    subnetPrefixLength_ = MaskTextToPrefixLength(t);
}
std::string ProfileDataset::GetSubnetMaskText() const {
    return PrefixLengthToMaskText(subnetPrefixLength_);
}
void ProfileDataset::SetGatewayText(std::string_view t) {
    gateway_ = ParseIpv4Text(t);
}
std::string ProfileDataset::GetGatewayText() const {
    return FormatIpv4Text(gateway_);
}
void ProfileDataset::SetDnsText(std::string_view t) {
    dnsServer_ = ParseIpv4Text(t);
}
std::string ProfileDataset::GetDnsText() const {
    return FormatIpv4Text(dnsServer_);
}

std::string ProfileDataset::GetWlanChannelText() const {
    return Decimal(wlanChannel_);
}
std::string ProfileDataset::GetKeyIndexText() const {
    return Decimal(keyIndex_);
}

void ProfileDataset::SetSsid(std::string_view bytes) {
    ssid_ = Bytes(bytes);
}
std::string ProfileDataset::GetSsidText() const {
    return BytesToText(ssid_);
}
void ProfileDataset::SetEncryptionKey(std::string_view bytes) {
    encryptionKey_ = Bytes(bytes);
}
std::string ProfileDataset::GetEncryptionKeyText() const {
    return BytesToText(encryptionKey_);
}

void ProfileDataset::SetFtpServer(std::string_view t) {
    ftpServer_ = ptp::PtpString::FromUtf8(t);
}
std::string ProfileDataset::GetFtpServer() const {
    return ftpServer_.ToUtf8();
}
void ProfileDataset::SetFtpPath(std::string_view t) {
    ftpPath_ = ptp::PtpString::FromUtf8(t);
}
std::string ProfileDataset::GetFtpPath() const {
    return ftpPath_.ToUtf8();
}
void ProfileDataset::SetFtpPortText(std::string_view t) {
    ftpPort_ = ParseDecimalU16(t);
}
std::string ProfileDataset::GetFtpPortText() const {
    return Decimal(ftpPort_);
}
void ProfileDataset::SetFtpUser(std::string_view bytes) {
    ftpUser_ = Bytes(bytes);
}
std::string ProfileDataset::GetFtpUser() const {
    return BytesToText(ftpUser_);
}
void ProfileDataset::SetFtpPassword(std::string_view bytes) {
    ftpPassword_ = Bytes(bytes);
}
std::string ProfileDataset::GetFtpPassword() const {
    return BytesToText(ftpPassword_);
}
void ProfileDataset::SetFtpProxyServer(std::string_view t) {
    ftpProxyServer_ = ptp::PtpString::FromUtf8(t);
}
std::string ProfileDataset::GetFtpProxyServer() const {
    return ftpProxyServer_.ToUtf8();
}
void ProfileDataset::SetFtpProxyPortText(std::string_view t) {
    ftpProxyPort_ = ParseDecimalU16(t);
}
std::string ProfileDataset::GetFtpProxyPortText() const {
    return Decimal(ftpProxyPort_);
}

void ProfileDataset::ResetWireless() {
    wlanMode_ = 0;
    wlanChannel_ = 1;
    wlanReserved_ = 0;
    authType_ = 0;
    encryptionMode_ = 0;
    keyIndex_ = 1;
    ssid_.clear();
    encryptionKey_.clear();
}

// --- display texts ---

std::string ProfileDataset::GetModeTextKey(int hardwareKind) const {
    switch (profileType_) {
        case 1:
            if (hardwareKind == 1)
                return "IDS_COMPUTER_LAN";
            return connectionMode_ == 1 ? "IDS_PC_MODE" : "IDS_IMAGE_TRANSFER";
        case 2:
            return hardwareKind == 1 ? "IDS_TRANSFER_WAN" : "IDS_FTP_UPLOAD";
        case 4:
            return "IDS_HTTP_SERVER";
        default:
            return {};
    }
}

std::string ProfileDataset::GetInterfaceTextKey(int hardwareKind) const {
    if (interface_ == 1)
        return "IDS_ETHERNET_ONLY";
    if (interface_ != 3)
        return {};
    bool wirelessOnly = hardwareKind == 2 || hardwareKind == 8 || hardwareKind == 9;
    return wirelessOnly ? "IDS_WIRELESS_ONLY" : "IDS_BOTH";
}

std::string ProfileDataset::GetWlanModeTextKey() const {
    static const char* const kKeys[] = {"IDS_INFRASTRUCTURE", "IDS_ADHOC", "IDS_ACCESSPOINT"};
    return wlanMode_ < 3 ? kKeys[wlanMode_] : "";
}

std::string ProfileDataset::GetAuthTypeTextKey(int cameraCategory) const {
    bool wpa3 = (cameraCategory & 0x04) != 0;
    switch (authType_) {
        case 0:
            return "IDS_OPEN_SYSTEM";
        case 1:
            return "IDS_SHARED_KEY";
        case 2:
            return "IDS_PSK";
        case 4:
            return "IDS_WPA2_PSK";
        case 5:
            return wpa3 ? "IDS_WPA3_SAE" : "";
        case 6:
            return wpa3 ? "IDS_WPA2_PSK_WPA3_SAE" : "";
        default:
            return {};
    }
}

std::string ProfileDataset::GetEncryptionModeTextKey() const {
    static const char* const kKeys[] = {"IDS_NO_ENCRIPTION", "IDS_WEP64", "IDS_WEP128", "IDS_TKIP",
                                        "IDS_AES"};
    return encryptionMode_ < 5 ? kKeys[encryptionMode_] : "";
}

std::string ProfileDataset::GetModeText(int hardwareKind, const LanguageLookup& lookup) const {
    return Lookup(lookup, GetModeTextKey(hardwareKind));
}
std::string ProfileDataset::GetInterfaceText(int hardwareKind, const LanguageLookup& lookup) const {
    return Lookup(lookup, GetInterfaceTextKey(hardwareKind));
}
std::string ProfileDataset::GetWlanModeText(const LanguageLookup& lookup) const {
    return Lookup(lookup, GetWlanModeTextKey());
}
std::string ProfileDataset::GetAuthTypeText(int cameraCategory,
                                            const LanguageLookup& lookup) const {
    return Lookup(lookup, GetAuthTypeTextKey(cameraCategory));
}
std::string ProfileDataset::GetEncryptionModeText(const LanguageLookup& lookup) const {
    return Lookup(lookup, GetEncryptionModeTextKey());
}
