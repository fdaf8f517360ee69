// Shared by the packet fuzzers: the input as one received packet, the way the
// transport hands it to a parser (header, then exactly length - 8 body bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "packets.h"

namespace ptpip::fuzz {

inline bool AsPacket(const std::uint8_t* data, std::size_t size, PacketView& out) {
    return SplitPacket(std::span<const std::uint8_t>(data, size), out) == Parse::Ok;
}

}  // namespace ptpip::fuzz
