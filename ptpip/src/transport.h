// The transport object behind PTPI_TRANSPORT.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <type_traits>

#include "discovery.h"
#include "host_identity.h"
#include "ptpip/ptpi.h"

namespace ptpip {

inline constexpr std::size_t kModuleCount = 4;

struct Transport {
    PTPI_TRANSPORT iface;  // first: callers hold its address
    std::atomic<std::uint32_t> refs{1};
    TransportLock lock;
    std::shared_ptr<const HostIdentity> host;
    PTPI_ENUM_ROUTINE routine = nullptr;
    void* context = nullptr;
    std::array<PTPI_ENUM_MODULE*, kModuleCount + 1> modules{};  // null-terminated

    static Transport* From(PTPI_TRANSPORT* t) { return reinterpret_cast<Transport*>(t); }
};
static_assert(std::is_standard_layout_v<Transport>);

PTPI_HRESULT CreateTransportObject(PTPI_TRANSPORT** out);

// The report function every module is given.
void ReportDevice(void* transport, const char16_t* url, const PTPI_DEVICE_REPORT* report);

// Operations kept apart by concern.
PTPI_HRESULT OpenDevice(PTPI_TRANSPORT* t, const char16_t* url, std::uint32_t reserved,
                        PTPI_DEV** device);
PTPI_HRESULT PingDev(PTPI_TRANSPORT* t, const char16_t* url);

}  // namespace ptpip
