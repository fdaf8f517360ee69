// The one multicast DNS question the DNS-SD refresh sends: PTR _ptp._tcp.local.
#pragma once

#include <cstdint>
#include <vector>

namespace ptpip {

std::vector<std::uint8_t> BuildPtpBrowseQuery();

}  // namespace ptpip
