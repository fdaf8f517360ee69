// Field helpers of the network profile: address and mask texts, key tests,
// generated defaults for new profiles, this computer's host entry, the
// printer list and the folders of exported files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ProfileDataset;

// What the profile code reads of the device session. Without a registered one
// (tests register their own), it is the program's DeviceSession.
class ProfileSessionContext {
public:
    virtual ~ProfileSessionContext() = default;

    virtual int GetHardwareKind() const = 0;
    virtual void SetHardwareKind(int kind) = 0;
    virtual int GetCameraCategory() const = 0;
    virtual bool HasStateFlags60() const = 0;
    virtual std::uint32_t GetSupportedProfileTypes() const = 0;
    virtual int GetPossessionFaculty() const = 0;
    // A new edited profile as the session would make it (a copy of the selected
    // slot's profile when replacing), without touching the session.
    virtual ProfileDataset PrepareEditedProfile() const = 0;
    // Replaces the session's edited profile by this one.
    virtual void CommitEditedProfile(const ProfileDataset& profile) = 0;

    // The open device's Model, as UTF-8; empty without a device.
    virtual std::string GetDeviceModel() const = 0;
    // The GUID of the responder configuration's host entry; false when none was read.
    virtual bool GetResponderGuid(std::array<std::uint8_t, 16>& guid) const = 0;
    // This computer's PTP-IP identity through the device-manager library.
    virtual bool GetComputerGuid(std::array<std::uint8_t, 16>& guid) const = 0;

    // Texts of the XML file header: the language string IDS_APP_TITLE and the
    // program's product version as major.minor.
    virtual std::string GetAppTitle() const = 0;
    virtual std::string GetProductVersionMajorMinor() const = 0;
};

// Not owned; null goes back to the DeviceSession.
void SetProfileSessionContext(ProfileSessionContext* context);
ProfileSessionContext& GetProfileSessionContext();
ProfileSessionContext& DeviceSessionProfileContext();

// "%d.%d.%d.%d" into a value with the first number in the top byte, each cut
// to 8 bits; 0 when four numbers cannot be read.
std::uint32_t ParseIpv4Text(std::string_view text);
std::string FormatIpv4Text(std::uint32_t value);
// Total of 1 bits in the four octets (the mask need not be contiguous).
std::uint8_t MaskTextToPrefixLength(std::string_view text);
std::string PrefixLengthToMaskText(unsigned prefixLength);

// A leading decimal integer as the C library reads one (blanks, sign, digits);
// anything else gives 0.
int ParseDecimalInt(std::string_view text);
std::uint16_t ParseDecimalU16(std::string_view text);

// The profile mode a device of the given hardware kind works in: what the
// device is set to after authentication, and what the XML export records.
int ProfileModeForKind(int hardwareKind);

// The characters up to the first zero byte or the end.
std::string BytesToText(std::span<const std::uint8_t> bytes);

// 10 for WEP 64-bit (mode 1), 26 for WEP 128-bit (2), 64 for TKIP and AES (3, 4).
bool IsKeyLengthValid(std::span<const std::uint8_t> key, int encryptionMode);
bool IsKeyLengthValid(std::string_view key, int encryptionMode);
// Every one of the first `length` bytes is a hexadecimal digit; true for 0.
bool IsHexText(std::string_view text, std::size_t length);

// "ZV" + the model without white space, a blank, and eight hexadecimal digits
// derived from the GUID; at most 32 bytes.
std::string MakeDefaultSsid(std::string_view modelUtf8, const std::array<std::uint8_t, 16>& guid);
// `length` characters of lower- and upper-case letters and the digits 1-9,
// from the secure random source.
std::string MakeRandomKey(std::size_t length);

// Pairs of (printer name as UTF-8, empty text); the program-wide list is
// cleared and filled anew on each call.
const std::vector<std::pair<std::string, std::string>>& EnumeratePrinters();

enum class CutLastComponent { kNo, kYes };
// Makes every missing folder along the path ('\' counts as '/'); failures are ignored.
void CreateFolderPath(std::string_view path, CutLastComponent cut);

namespace ProfileDefaults {

// A stored WLAN profile of the computer, as the profile pages hand it over.
struct WirelessSettings {
    std::string ssid;
    std::vector<std::uint8_t> key;
    bool keyIsText = true;
    std::uint8_t keyIndex = 1;
    std::uint8_t wlanMode = 0;
    std::uint8_t authType = 0;
    std::uint8_t encryptionMode = 0;
    std::uint8_t channel = 0;
};

enum class IncludeKey { kNo, kYes };
void Apply(const WirelessSettings& settings, ProfileDataset& dataset, IncludeKey includeKey);

}  // namespace ProfileDefaults
