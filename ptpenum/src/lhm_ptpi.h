// What the enumerator calls of the device-manager library's PTP-IP side,
// bound by name at the moment of use.
#pragma once

#include <cstdint>

#include "ptpip/ptpi.h"

namespace ptpenum {

// A device report as the library hands it to the enumeration routine: the
// PTP-IP library's own layout, with bit 0 of `kind` saying "present"; a field is
// read only when `size` passes its offset.
using LhmDeviceReport = PTPI_DEVICE_REPORT;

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
