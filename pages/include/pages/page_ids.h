// The wizard's page ids, and the named tests of the camera-category and state
// flags that decide what a page offers. Pages and tests use these, never the
// bare numbers.
#pragma once

#include <cstdint>

namespace page {

inline constexpr int kNone = 0;
inline constexpr int kConfirmStatus = 50;
inline constexpr int kWelcome = 100;
inline constexpr int kHardware = 150;
inline constexpr int kConnect = 200;
inline constexpr int kPtpMode = 210;
inline constexpr int kPassword = 300;
inline constexpr int kAction = 400;
inline constexpr int kLoadingProfiles = 410;
inline constexpr int kPrinter = 500;
inline constexpr int kFolder = 550;
inline constexpr int kChangePassword = 600;
inline constexpr int kProfileList = 700;
inline constexpr int kFtpHttpProfileList = 750;
inline constexpr int kProfileName = 800;
inline constexpr int kSetupMethod = 900;
inline constexpr int kWirelessAuto = 1000;
inline constexpr int kWireless = 1100;
inline constexpr int kTcpIp = 1200;
inline constexpr int kFtp = 1300;
inline constexpr int kSummary = 1400;
inline constexpr int kSaving = 1410;
inline constexpr int kCompleted = 1500;
inline constexpr int kPairingComplete = 2100;
inline constexpr int kEasyWifiComplete = 2500;
inline constexpr int kNetworkPairingComplete = 2640;
inline constexpr int kEnding = 4000;

}  // namespace page

namespace flags {

// Camera category: the camera family that offers WPA3 and no transmitter,
// shared key, PSK or WEP (hardware kinds 6 to 9).
inline bool IsWpa3Family(int cameraCategory) {
    return (cameraCategory & 0x4) != 0;
}
// Supported profile types: both FTP upload and HTTP server.
inline bool HasFtpAndHttpTypes(std::uint32_t supportedProfileTypes) {
    return (supportedProfileTypes & 0x3) == 0x3;
}
// Camera category: the fallbacks when the device cannot report its hardware type.
inline bool HasFallbackBits(int cameraCategory) {
    return (cameraCategory & 0x3) != 0;
}
// State flags, the device's hardware-type bits (255 while unknown, which has them all).
inline bool HasLqkBit(std::uint32_t stateFlags) {
    return (stateFlags & 0x04) != 0;
}
inline bool HasWirelessBits(std::uint32_t stateFlags) {
    return (stateFlags & 0x7A) != 0;
}
inline bool HasWiredBits(std::uint32_t stateFlags) {
    return (stateFlags & 0x59) != 0;
}

}  // namespace flags
