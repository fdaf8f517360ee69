// The "ptp://a.b.c.d:port/" device URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ptpip {

struct Endpoint {
    std::uint32_t address = 0;  // IPv4, network byte order
    std::uint16_t port = 0;     // host byte order
};

inline constexpr std::size_t kUrlHostBytes = 20;
inline constexpr std::size_t kPollingUrlHostBytes = 64;

// Only a dotted IPv4 host is accepted (never resolved); the port is read as
// decimal, "0x" hexadecimal or leading-zero octal, cut to 16 bits, never 0.
std::optional<Endpoint> ParsePtpUrl(std::u16string_view url, std::size_t hostBytes = kUrlHostBytes);

std::u16string FormatPtpUrl(const Endpoint& e);

}  // namespace ptpip
