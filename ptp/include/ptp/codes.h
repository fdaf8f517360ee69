// PTP operation, response, event and property codes and the transmitter's
// vendor operations, spelled as the protocol documents spell them. The one
// place these numbers live (the simulated devices keep their own literals on
// purpose, so that they check these).
#pragma once

#include <cstdint>

namespace ptp {

enum class OperationCode : std::uint16_t {
    GetDeviceInfo = 0x1001,
    OpenSession = 0x1002,
    CloseSession = 0x1003,
    GetObjectInfo = 0x1008,
    GetObject = 0x1009,
    GetDevicePropDesc = 0x1014,
    GetPartialObject = 0x101B,
    // The storage host's vendor operation: hand over the result for the last
    // object and get the next one the camera wants to send.
    GetNextObject = 0x9010,
    // Vendor operations of the transmitter.
    TransmitterMarker = 0x90C2,  // its presence in DeviceInfo marks the maker's device
    Authenticate = 0x90E8,
    ChangePassword = 0x90E9,
    ResetPassword = 0x90EA,
    GetResponderCfg = 0x90EB,
    SetResponderCfg = 0x90EC,
    GetProfile = 0x90ED,
    SetProfile = 0x90EE,  // add (second parameter 1) or replace (0)
    DeleteProfile = 0x90EF,
    GetWizardMode = 0x9356,
    GetProfileMode = 0x9358,
    SetProfileMode = 0x9359,
    CompleteParing = 0x935A,
    GetHardwareType = 0x935D,
    GetPossessionFaculty = 0x935E,
    GetSupportedProfileType = 0x936D,
    GetCommandFeature = 0x944C,
    GetPairingDigits = 0x952B,
};

enum class ResponseCode : std::uint16_t {
    Undefined = 0x2000,
    OK = 0x2001,
    GeneralError = 0x2002,
    SessionNotOpen = 0x2003,
    InvalidTransactionID = 0x2004,
    OperationNotSupported = 0x2005,
    ParameterNotSupported = 0x2006,
    IncompleteTransfer = 0x2007,
    StoreFull = 0x200C,
    AccessDenied = 0x200F,
    DeviceBusy = 0x2019,
    InvalidParameter = 0x201D,
    SessionAlreadyOpen = 0x201E,
    TransactionCancelled = 0x201F,
};

enum class EventCode : std::uint16_t {
    Undefined = 0x4000,
    CancelTransaction = 0x4001,
    PairingEnded = 0xC701,  // the camera's side of the pairing is over
};

enum class PropertyCode : std::uint16_t {
    WifiAllowed = 0xD12E,  // UINT8 enumeration: may the camera use its Wi-Fi
};

// The one parameter of CompleteParing: does the user accept the pairing.
enum class PairingAnswer : std::uint32_t {
    Accept = 0x2001,
    Refuse = 0x2002,
};

enum class DataType : std::uint16_t {
    UINT8 = 0x0002,
};

enum class FormFlag : std::uint8_t {
    None = 0x00,
    Range = 0x01,
    Enumeration = 0x02,
};

constexpr std::uint16_t ToU16(OperationCode c) {
    return static_cast<std::uint16_t>(c);
}
constexpr std::uint16_t ToU16(ResponseCode c) {
    return static_cast<std::uint16_t>(c);
}
constexpr std::uint16_t ToU16(PropertyCode c) {
    return static_cast<std::uint16_t>(c);
}
constexpr std::uint16_t ToU16(EventCode c) {
    return static_cast<std::uint16_t>(c);
}

// The maker's USB vendor id, as it appears in device paths ("vid_0c2d").
inline constexpr std::uint16_t kMakerVendorId = 0x0C2D;

}  // namespace ptp
