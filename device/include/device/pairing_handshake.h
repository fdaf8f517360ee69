// The network pairing handshake as the wizard sees it: the enumerator key's
// device rows, the pair request, the code the enumerator publishes, and the
// paired list. Every read treats a failure as absence.
//
// Only the wizard's user and the enumerator daemon (a user service of the same
// user) can write these keys: the machine hive a user's programs see is that
// user's own overlay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace EnumList {

// Handshake values of "STATE".
enum PairingState : std::uint32_t {
    kIdle = 0,
    kPairRequest = 1,
    kCodeReady = 2,
    kAccept = 3,
    kCameraGone = 8,
    kRefuse = 9,
    kUnreachable = 11,
};

// Longest device key name ("GUID") and longest code the wizard takes.
inline constexpr std::size_t kMaxGuidChars = 40;
inline constexpr std::size_t kMaxCodeChars = 16;

struct PairingDeviceRow {
    std::u16string subKey;  // the device's key name, exactly as listed
    std::u16string name;    // "NAME"
};

// The devices that offer pairing, in the registry's order.
std::vector<PairingDeviceRow> ListPairingDevices();

// "GUID" and "STATE"; nullopt when the key cannot be opened.
struct Request {
    std::u16string guid;
    std::uint32_t state = 0;
};
std::optional<Request> ReadRequest();

// Drops an earlier code, then writes "GUID" and STATE 1. False when the key
// cannot be opened (nothing written).
bool WritePairRequest(std::u16string_view guid);

// "Authenticate" when it holds 1 to kMaxCodeChars characters; empty otherwise.
std::string ReadCode();

// The device named by "GUID" is listed and offers pairing.
bool IsPairingDevicePresent();

// Deletes the device key named by "GUID" and writes STATE.
void RemovePairingDeviceEntry(std::uint32_t state);

// The paired list's entry of a device: its last change (0 when absent).
std::int64_t PairedEntryStamp(std::u16string_view guid);
bool HasPairedEntry(std::u16string_view guid);

}  // namespace EnumList
