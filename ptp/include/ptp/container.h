// The USB-style bulk container: a 12-byte header (length, kind, code,
// transaction id, all little-endian) and the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ptp {

// USB bulk container kinds.
enum class ContainerType : std::uint16_t {
    Command = 1,
    Data = 2,
    Response = 3,
    Event = 4,
};

inline constexpr std::size_t kContainerHeaderSize = 12;

struct ContainerHeader {
    std::uint32_t length = 0;  // whole container, header included
    ContainerType type = ContainerType::Command;
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
};

std::vector<std::uint8_t> BuildContainer(ContainerType type, std::uint16_t code,
                                         std::uint32_t transactionId,
                                         std::span<const std::uint8_t> payload);
// Checks the header against the bytes actually received.
bool ParseContainer(std::span<const std::uint8_t> bytes, ContainerHeader& header,
                    std::span<const std::uint8_t>& payload);

}  // namespace ptp
