// What the transport needs of its discovery modules: the module table, the
// four creators (called in this order) and the report function they call.
// Each module lives in its own file (dnssd_module.cpp, broadcast_module.cpp,
// polling_module.cpp, pairing_module.cpp).
#pragma once

#include <cstdint>
#include <mutex>

#include "ptpip/ptpi.h"

struct PTPI_ENUM_MODULE;

struct PTPI_ENUM_MODULE_VTBL {
    std::uint32_t (*AddRef)(PTPI_ENUM_MODULE* self);
    std::uint32_t (*Release)(PTPI_ENUM_MODULE* self);
    // flags as given to SetEnumRoutine; without bit 0 it returns after the first pass.
    PTPI_HRESULT (*Start)(PTPI_ENUM_MODULE* self, std::uint32_t flags);
    PTPI_HRESULT (*Stop)(PTPI_ENUM_MODULE* self);
    // Reports every listed device as arrived, with the transport lock held.
    PTPI_HRESULT (*EnumerateOnce)(PTPI_ENUM_MODULE* self);
    PTPI_HRESULT (*Refresh)(PTPI_ENUM_MODULE* self);
};

struct PTPI_ENUM_MODULE {
    const PTPI_ENUM_MODULE_VTBL* vtbl;
};

namespace ptpip {

// The transport lock: one per transport, re-entrant, guarding every module's
// device list and the stored enum routine.
using TransportLock = std::recursive_mutex;

// Called by a module for each change; takes the lock and calls the routine.
using ReportFunction = void (*)(void* context, const char16_t* url,
                                const PTPI_DEVICE_REPORT* report);

// lock (not owned), report function and context (the transport), out module.
// Null lock, function or out pointer: E_INVALIDARG; no memory: E_OUTOFMEMORY.
using ModuleCreator = PTPI_HRESULT (*)(TransportLock* lock, ReportFunction report, void* context,
                                       PTPI_ENUM_MODULE** module);

PTPI_HRESULT CreateDnsSdModule(TransportLock*, ReportFunction, void*, PTPI_ENUM_MODULE**);
PTPI_HRESULT CreateBroadcastModule(TransportLock*, ReportFunction, void*, PTPI_ENUM_MODULE**);
PTPI_HRESULT CreatePollingModule(TransportLock*, ReportFunction, void*, PTPI_ENUM_MODULE**);
PTPI_HRESULT CreatePairingModule(TransportLock*, ReportFunction, void*, PTPI_ENUM_MODULE**);

// Discovery ports of the broadcast module and the simulated camera: 15740 for
// search requests, 15741 for announcements. Tests move both so that parallel
// runs on one host never hear each other.
struct BroadcastPorts {
    std::uint16_t search = 15740;
    std::uint16_t announce = 15741;
};
void SetBroadcastPorts(BroadcastPorts ports);
BroadcastPorts GetBroadcastPorts();

// A module with an empty device list: Start records the flags and returns,
// EnumerateOnce and Refresh report nothing. Useful as a base for tests.
PTPI_HRESULT CreateEmptyModule(TransportLock* lock, ReportFunction report, void* context,
                               PTPI_ENUM_MODULE** module);

}  // namespace ptpip
