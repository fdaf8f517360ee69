// What the enumerator calls of the device-manager library's PTP-IP side,
// bound by name at the moment of use.
#pragma once

#include <cstdint>

#include "device/hightarn_api.h"
#include "ptpip/ptpi.h"

namespace ptpenum {

// A device report as the library hands it to the enumeration routine: the
// PTP-IP library's own layout, with bit 0 of `kind` saying "present"; a field is
// read only when `size` passes its offset.
using LhmDeviceReport = PTPI_DEVICE_REPORT;

using LhmEnumRoutine = LHMPtpiEnumRoutine;
using LhmModuleCreateTransport = PFN_LHMPtpiModuleCreateTransport;
using LhmTransportSetEnumRoutine = PFN_LHMPtpiTransportSetEnumRoutine;
using LhmTransportRefreshEnum = PFN_LHMPtpiTransportRefreshEnum;
using LhmTransportGetApiVersion = PFN_LHMPtpiTransportGetApiVersion;
using LhmTransportPingDev = PFN_LHMPtpiTransportPingDev;
using LhmTransportRelease = PFN_LHMPtpiTransportRelease;

// The parameter block of LHMAddRemoveDevice, as the library declares it.
using LhmAddRemoveDeviceBlock = LHMAddRemoveDeviceBlock;
using LhmAddRemoveDevice = PFN_LHMAddRemoveDevice;

inline constexpr std::int32_t kLhmBusy = LHM_E_BUSY;

}  // namespace ptpenum
