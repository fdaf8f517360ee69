// One network profile of a transmitter or camera: the versioned binary record
// exchanged with the device, and the object the pages and profile files edit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ptp/packing.h"

// Record versions; the extension fields exist from kProfileVersionExtended on.
inline constexpr std::uint16_t kProfileVersion100 = 100;
inline constexpr std::uint16_t kProfileVersion300 = 300;
inline constexpr std::uint16_t kProfileVersion400 = 400;
inline constexpr std::uint16_t kProfileVersionExtended = 500;

inline constexpr std::size_t kMaxSsidBytes = 32;

// TcpIpFlags bits.
inline constexpr std::uint8_t kTcpIpAuto = 0x03;
inline constexpr std::uint8_t kTcpIpGateway = 0x40;
inline constexpr std::uint8_t kTcpIpDns = 0x80;

// FtpFlags bits.
inline constexpr std::uint8_t kFtpPassive = 0x01;
inline constexpr std::uint8_t kFtpAnonymous = 0x02;
inline constexpr std::uint8_t kFtpHomeDir = 0x04;
inline constexpr std::uint8_t kFtpSftp = 0x08;
inline constexpr std::uint8_t kFtpFtps = 0x10;
inline constexpr std::uint8_t kFtpProxy = 0x80;

struct ProfileHostEntry {
    std::array<std::uint8_t, 16> guid{};
    ptp::PtpString hostName;

    bool operator==(const ProfileHostEntry&) const = default;
};

// Language keys of display texts are looked up through this.
using LanguageLookup = std::function<std::string(std::string_view key)>;

class ProfileDataset {
public:
    // A new profile of the given record version: empty texts, channel 1, key
    // index 1, both dates stamped now, no host entries.
    explicit ProfileDataset(std::uint16_t version = kProfileVersion100);

    // Writes the record for `version`, which is stored back into the object.
    void Build(std::vector<std::uint8_t>& out, std::uint16_t version);
    // Exactly the bytes Build would write for `version`.
    std::size_t Size(std::uint16_t version) const;
    // Reads a record; a version below 500 is replaced by `parseVersion`. The
    // extension fields are read when the record itself says 500 or more.
    // Nothing is changed unless the whole record parses.
    [[nodiscard]] ptp::CodecStatus Parse(std::span<const std::uint8_t> bytes,
                                         std::uint16_t parseVersion);

    bool operator==(const ProfileDataset&) const = default;

    // --- fields ---
    std::uint16_t GetVersion() const { return version_; }
    void SetVersion(std::uint16_t v) { version_ = v; }
    bool IsEmptySlot() const { return emptySlot_; }
    void SetEmptySlot(bool empty) { emptySlot_ = empty; }

    void SetProfileName(std::string_view utf8);
    std::string GetProfileName() const;
    const ptp::PtpString& GetProfileNameString() const { return profileName_; }

    const ptp::PtpString& GetCreationDate() const { return creationDate_; }
    const ptp::PtpString& GetModificationDate() const { return modificationDate_; }
    void StampCreationDate();
    void StampModificationDate();

    void SetProfileType(std::uint8_t v) { profileType_ = v; }
    std::uint8_t GetProfileType() const { return profileType_; }
    void SetConnectionMode(std::uint8_t v) { connectionMode_ = v; }
    std::uint8_t GetConnectionMode() const { return connectionMode_; }
    void SetInterface(std::uint8_t v) { interface_ = v; }
    std::uint8_t GetInterface() const { return interface_; }

    void SetIpAddressText(std::string_view dotted);
    std::string GetIpAddressText() const;
    void SetSubnetMaskText(std::string_view dotted);
    std::string GetSubnetMaskText() const;
    void SetGatewayText(std::string_view dotted);
    std::string GetGatewayText() const;
    void SetDnsText(std::string_view dotted);
    std::string GetDnsText() const;
    std::uint32_t GetIpAddress() const { return ipAddress_; }
    void SetIpAddress(std::uint32_t v) { ipAddress_ = v; }
    std::uint8_t GetSubnetPrefixLength() const { return subnetPrefixLength_; }
    void SetSubnetPrefixLength(std::uint8_t v) { subnetPrefixLength_ = v; }
    std::uint32_t GetGateway() const { return gateway_; }
    void SetGateway(std::uint32_t v) { gateway_ = v; }
    std::uint32_t GetDnsServer() const { return dnsServer_; }
    void SetDnsServer(std::uint32_t v) { dnsServer_ = v; }
    void SetTcpIpFlags(std::uint8_t v) { tcpIpFlags_ = v; }
    std::uint8_t GetTcpIpFlags() const { return tcpIpFlags_; }

    void SetWlanMode(std::uint8_t v) { wlanMode_ = v; }
    std::uint8_t GetWlanMode() const { return wlanMode_; }
    void SetWlanChannel(std::uint8_t v) { wlanChannel_ = v; }
    std::uint8_t GetWlanChannel() const { return wlanChannel_; }
    std::string GetWlanChannelText() const;
    std::uint8_t GetWlanReserved() const { return wlanReserved_; }
    void SetWlanReserved(std::uint8_t v) { wlanReserved_ = v; }

    // Byte strings take the bytes of the text as given.
    void SetSsid(std::string_view bytes);
    std::string GetSsidText() const;
    const std::vector<std::uint8_t>& GetSsid() const { return ssid_; }
    void SetAuthType(std::uint8_t v) { authType_ = v; }
    std::uint8_t GetAuthType() const { return authType_; }
    void SetEncryptionMode(std::uint8_t v) { encryptionMode_ = v; }
    std::uint8_t GetEncryptionMode() const { return encryptionMode_; }
    void SetEncryptionKey(std::string_view bytes);
    std::string GetEncryptionKeyText() const;
    const std::vector<std::uint8_t>& GetEncryptionKey() const { return encryptionKey_; }
    void SetKeyIndex(std::uint8_t v) { keyIndex_ = v; }
    std::uint8_t GetKeyIndex() const { return keyIndex_; }
    std::string GetKeyIndexText() const;

    void SetFtpServer(std::string_view utf8);
    std::string GetFtpServer() const;
    void SetFtpPath(std::string_view utf8);
    std::string GetFtpPath() const;
    void SetFtpPort(std::uint16_t v) { ftpPort_ = v; }
    std::uint16_t GetFtpPort() const { return ftpPort_; }
    void SetFtpPortText(std::string_view decimal);
    std::string GetFtpPortText() const;
    void SetFtpUser(std::string_view bytes);
    std::string GetFtpUser() const;
    void SetFtpPassword(std::string_view bytes);
    std::string GetFtpPassword() const;
    // The whole FtpFlags byte.
    void SetFtpServerType(std::uint8_t flags) { ftpFlags_ = flags; }
    std::uint8_t GetFtpServerType() const { return ftpFlags_; }
    void SetFtpProxyServer(std::string_view utf8);
    std::string GetFtpProxyServer() const;
    void SetFtpProxyPort(std::uint16_t v) { ftpProxyPort_ = v; }
    std::uint16_t GetFtpProxyPort() const { return ftpProxyPort_; }
    void SetFtpProxyPortText(std::string_view decimal);
    std::string GetFtpProxyPortText() const;

    const std::vector<ProfileHostEntry>& GetHostList() const { return hosts_; }
    void SetHostList(std::vector<ProfileHostEntry> hosts) { hosts_ = std::move(hosts); }
    // Replaces the host list by one entry for this computer (see profile_fields.h).
    void SetHostIdentity();

    // Version-500 extension, carried unchanged. The first byte is the profile's
    // faculty mode: a profile whose byte is not 0 is protected on the device.
    std::uint8_t GetFacultyMode() const { return extensionByte1_; }
    std::uint8_t GetExtensionByte1() const { return extensionByte1_; }
    void SetExtensionByte1(std::uint8_t v) { extensionByte1_ = v; }
    const std::vector<std::uint8_t>& GetExtensionData1() const { return extensionData1_; }
    void SetExtensionData1(std::vector<std::uint8_t> v) { extensionData1_ = std::move(v); }
    std::uint8_t GetExtensionByte2() const { return extensionByte2_; }
    void SetExtensionByte2(std::uint8_t v) { extensionByte2_ = v; }
    const std::vector<std::uint8_t>& GetExtensionData2() const { return extensionData2_; }
    void SetExtensionData2(std::vector<std::uint8_t> v) { extensionData2_ = std::move(v); }
    const std::vector<std::uint8_t>& GetExtensionData3() const { return extensionData3_; }
    void SetExtensionData3(std::vector<std::uint8_t> v) { extensionData3_ = std::move(v); }
    std::uint8_t GetExtensionByte3() const { return extensionByte3_; }
    void SetExtensionByte3(std::uint8_t v) { extensionByte3_ = v; }

    // WlanMode 0, channel 1, reserved 0, open, no encryption, key index 1, no SSID or key.
    void ResetWireless();
    // Generated wireless settings for a new profile (see profile_fields.h).
    void SetWirelessDefaults();
    void SetWirelessDefaults2();

    // --- display texts: language keys, empty for values without one ---
    std::string GetModeTextKey(int hardwareKind) const;
    std::string GetInterfaceTextKey(int hardwareKind) const;
    std::string GetWlanModeTextKey() const;
    std::string GetAuthTypeTextKey(int cameraCategory) const;
    std::string GetEncryptionModeTextKey() const;
    // The same, looked up; an empty key gives an empty text.
    std::string GetModeText(int hardwareKind, const LanguageLookup& lookup) const;
    std::string GetInterfaceText(int hardwareKind, const LanguageLookup& lookup) const;
    std::string GetWlanModeText(const LanguageLookup& lookup) const;
    std::string GetAuthTypeText(int cameraCategory, const LanguageLookup& lookup) const;
    std::string GetEncryptionModeText(const LanguageLookup& lookup) const;

private:
    std::uint16_t version_;
    ptp::PtpString profileName_;
    ptp::PtpString creationDate_;
    ptp::PtpString modificationDate_;
    std::uint8_t profileType_ = 0;
    std::uint8_t connectionMode_ = 0;
    std::uint8_t interface_ = 0;
    std::uint32_t ipAddress_ = 0;
    std::uint8_t subnetPrefixLength_ = 0;
    std::uint32_t gateway_ = 0;
    std::uint32_t dnsServer_ = 0;
    std::uint8_t tcpIpFlags_ = 0;
    std::uint8_t wlanMode_ = 0;
    std::uint8_t wlanChannel_ = 1;
    std::uint8_t wlanReserved_ = 0;
    std::vector<std::uint8_t> ssid_;
    std::uint8_t authType_ = 0;
    std::uint8_t encryptionMode_ = 0;
    std::vector<std::uint8_t> encryptionKey_;
    std::uint8_t keyIndex_ = 1;
    ptp::PtpString ftpServer_;
    ptp::PtpString ftpPath_;
    std::uint16_t ftpPort_ = 0;
    std::vector<std::uint8_t> ftpUser_;
    std::vector<std::uint8_t> ftpPassword_;
    std::uint8_t ftpFlags_ = 0;
    ptp::PtpString ftpProxyServer_;
    std::uint16_t ftpProxyPort_ = 0;
    std::vector<ProfileHostEntry> hosts_;
    std::uint8_t extensionByte1_ = 0;
    std::vector<std::uint8_t> extensionData1_;
    std::uint8_t extensionByte2_ = 0;
    std::vector<std::uint8_t> extensionData2_;
    std::vector<std::uint8_t> extensionData3_;
    std::uint8_t extensionByte3_ = 0;
    bool emptySlot_ = false;
};
