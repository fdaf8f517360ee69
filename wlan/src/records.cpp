// The records' members are exported by name, so they are defined here, once.
#include "wlan/kwiklet_wifi.h"

namespace KWIKLET {

// Generates the default, copy and move constructors, the destructor and both assignments for four
// record types from one macro, and turns Win32 error codes into the library's negative results.
#define KWIKLET_RECORD_MEMBERS(T)              \
    T::T() = default;                          \
    T::T(const T& other) = default;            \
    T::T(T&& other) noexcept = default;        \
    T::~T() = default;                         \
    T& T::operator=(const T& other) = default; \
    T& T::operator=(T&& other) noexcept = default;

KWIKLET_RECORD_MEMBERS(WiFiInterfaceInfo)
KWIKLET_RECORD_MEMBERS(WiFiProfile)
KWIKLET_RECORD_MEMBERS(WiFiInterfaceStatusInfo)
KWIKLET_RECORD_MEMBERS(WiFiInterfaceAddrInfo)

std::int32_t KwikletWifiResultFromWin32(std::int64_t code) {
    // A listed code comes back negated, so 87 gives -87; an unlisted one such as 2, or an already
    // negative -5, gives -1. The listed values are small, so the narrowing cast loses nothing.
    switch (code) {
        case 0:
        case 5:
        case 6:
        case 8:
        case 85:
        case 87:
        case 110:
        case 170:
        case 183:
        case 1168:
        case 1169:
        case 1206:
        case 5023:
            return static_cast<std::int32_t>(-code);
        default:
            return -1;
    }
}

}  // namespace KWIKLET
