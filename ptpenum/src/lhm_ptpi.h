// What the enumerator calls of the device-manager library's PTP-IP side,
// bound by name at the moment of use.
#pragma once

#include <cstdint>

namespace ptpenum {

// A device report as the library hands it to the enumeration routine; a field
// is read only when `size` passes its offset.
struct LhmDeviceReport {
    std::uint64_t size;
    std::uint32_t flags;  // bit 0: present
    std::uint32_t reserved0;
    const char16_t* friendlyName;         // offset 16
    const char16_t* deviceId;             // offset 24
    const char16_t* reserved1;            // offset 32
    const char16_t* vendorId;             // offset 40
    const char16_t* productId;            // offset 48
    const void* reserved2[3];             // offsets 56..79
    const char16_t* const* appProtocols;  // offset 80, null-terminated
};

using LhmEnumRoutine = void (*)(void* context, const char16_t* devicePath,
                                const LhmDeviceReport* report);

using LhmModuleCreateTransport = std::int32_t (*)(void** transport);
using LhmTransportSetEnumRoutine = std::int32_t (*)(void* transport, std::uint32_t mode,
                                                    LhmEnumRoutine routine, void* context);
using LhmTransportRefreshEnum = std::int32_t (*)(void* transport);
using LhmTransportGetApiVersion = std::int32_t (*)(void* transport, std::uint32_t* version);
using LhmTransportPingDev = std::int32_t (*)(void* transport, const char16_t* devicePath,
                                             std::uint32_t reserved);
using LhmTransportRelease = std::int32_t (*)(void* transport);

// The parameter block of LHMAddRemoveDevice.
struct LhmAddRemoveDeviceBlock {
    std::uint32_t add;  // 1 arrival, 0 removal
    std::uint32_t reserved;
    const void* setupClassGuid;
    const char16_t* deviceId;
    const char16_t* hardwareIds;  // NUL-separated, ended by an empty text
    const char16_t* enumeratorName;
    const char16_t* friendlyName;
    const char16_t* devicePath;
    const char16_t* devicePathAgain;
    const char16_t* vendorId;
    const char16_t* productId;
};
using LhmAddRemoveDevice = std::int32_t (*)(const LhmAddRemoveDeviceBlock* block);

inline constexpr std::int32_t kLhmBusy = static_cast<std::int32_t>(0x800700AA);

}  // namespace ptpenum
