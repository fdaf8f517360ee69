#include "ptp/container.h"

#include "ptp/packing.h"

namespace ptp {

std::vector<std::uint8_t> BuildContainer(ContainerType type, std::uint16_t code,
                                         std::uint32_t transactionId,
                                         std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(kContainerHeaderSize + payload.size());
    ByteWriter w(out);
    w.WriteU32(static_cast<std::uint32_t>(kContainerHeaderSize + payload.size()));
    w.WriteU16(static_cast<std::uint16_t>(type));
    w.WriteU16(code);
    w.WriteU32(transactionId);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool ParseContainer(std::span<const std::uint8_t> bytes, ContainerHeader& header,
                    std::span<const std::uint8_t>& payload) {
    if (bytes.size() < kContainerHeaderSize)
        return false;
    ContainerHeader h;
    ByteReader in(bytes);
    std::uint16_t type = 0;
    if (!in.ReadU32(h.length) || !in.ReadU16(type))
        return false;
    if (type < 1 || type > 4)
        return false;
    h.type = static_cast<ContainerType>(type);
    if (!in.ReadU16(h.code) || !in.ReadU32(h.transactionId))
        return false;
    // The length field must say exactly what arrived: short and over-long both fail.
    if (h.length < kContainerHeaderSize || h.length != bytes.size())
        return false;
    header = h;
    payload = bytes.subspan(kContainerHeaderSize);
    return true;
}

}  // namespace ptp
