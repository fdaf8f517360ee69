// The enumerator key shared with the main program and the enumerator daemon:
// the device list written for DNS-SD devices, the pairing request and answer,
// and the paired-device list. Every registry failure here is silent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery.h"
#include "packets.h"

namespace ptpip {

inline constexpr std::u16string_view kEnumeratorKey =
    u"SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}";
inline constexpr std::u16string_view kEnumListKey =
    u"SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}\\EnumList";
inline constexpr std::u16string_view kPairedListKey =
    u"SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}\\Parameters\\PairedList";
inline constexpr std::u16string_view kPtpParametersKey = u"Software\\Vintrel\\PtpITcp\\Parameters";
inline constexpr std::u16string_view kPollingListKey = u"Software\\Vintrel\\PtpITcp\\PollingList";

// Characters of NAME and URL kept, and the bytes both are padded to.
inline constexpr std::size_t kListedNameChars = 39;
inline constexpr std::uint32_t kListedTextBytes = 80;

// STATE values of the pairing handshake.
enum class PairingState : std::uint32_t {
    Idle = 0,
    Pair = 1,
    DigitsReady = 2,
    Accept = 3,
    EndedByCamera = 8,
    Refuse = 9,
    Failed = 11,
};

// A device subkey's name (and a pairing GUID) must be exactly the braced
// upper-case GUID text; anything else from the network or another process
// never becomes a key path.
bool IsDeviceKeyName(std::u16string_view name);

// One DNS-SD device as the device list stores it.
struct ListedDevice {
    std::uint8_t address[4] = {};  // a, b, c, d
    std::uint16_t port = 0;        // host order
    std::string instanceName;      // UTF-8, as the responder announced it
    std::u16string deviceId;       // "{...}" from TXT guid
    std::uint32_t vendorId = 0, productId = 0, sequence = 0, version = 0;
    std::vector<std::u16string> applications;
};

std::u16string ListedDeviceUrl(const ListedDevice& d);

// Writes (arrived) or deletes (gone) the device's subkey, then reports it
// through report/context whether or not the registry could be written.
void WriteEnumListEntry(const ListedDevice& device, std::u16string_view decodedName, bool arrived,
                        ReportFunction report, void* context);

// Empties EnumList (values and subkeys) and writes STATE = 0.
void ResetEnumList();
void WriteState(PairingState state);
// The digits as narrow REG_SZ without the zero.
void WriteAuthenticate(std::string_view digits);

struct PairingRequest {
    std::uint32_t state = 0;
    std::optional<std::u16string> guidText;  // a valid device key name only
    std::optional<Guid> guid;
    bool haveDevice = false;  // vendorID .. VER read
    std::uint32_t vendorId = 0, productId = 0, sequence = 0, version = 0;
    std::u16string name;  // the wide NAME, when there is one
    std::u16string url;   // the wide URL, when there is one
};
// Nothing when EnumList or STATE cannot be read.
std::optional<PairingRequest> ReadPairingRequest();

// Records the requested device under PairedList.
void WritePairedListEntry();

}  // namespace ptpip
