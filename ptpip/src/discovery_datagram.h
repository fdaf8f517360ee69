// The UDP discovery datagrams: the search request (to port 15740) and the
// responder's announcement or goodbye (to port 15741).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "packets.h"

namespace ptpip {

inline constexpr std::uint16_t kSearchPort = 15740;
inline constexpr std::uint16_t kAnnouncePort = 15741;
inline constexpr std::size_t kMaxDatagram = 4096;
inline constexpr std::array<std::uint8_t, 16> kDiscoveryMagic = {
    0x97, 0x52, 0xF5, 0x10, 0x25, 0x06, 0x65, 0x48, 0x92, 0xFE, 0x64, 0x5D, 0x88, 0x6A, 0x6B, 0x38};

enum class DatagramKind : std::uint16_t { Announce = 1, Search = 2, Goodbye = 3 };

enum class DatagramParse {
    Ok,
    NoMagic,       // not ours: ignored
    OtherKind,     // ours, of a kind this side ignores
    Short,         // too few bytes for the fields
    Unterminated,  // the name has no zero inside the datagram
};

std::vector<std::uint8_t> BuildSearchRequest();
DatagramParse ParseSearchRequest(std::span<const std::uint8_t> datagram);

struct Announcement {
    DatagramKind kind = DatagramKind::Announce;
    std::uint16_t lifetimeSeconds = 0;
    std::uint16_t port = 0;
    Guid guid{};
    std::uint32_t vendorId = 0, productId = 0;
    std::u16string name;  // at most 63 characters kept
    std::vector<std::uint8_t> extra;

    // An announce with lifetime 0 counts as a goodbye.
    bool IsGoodbye() const { return kind == DatagramKind::Goodbye || lifetimeSeconds == 0; }
};
std::vector<std::uint8_t> BuildAnnouncement(const Announcement& a);
// Kind 1 and 3 only. A goodbye needs the GUID (38 bytes); an announce needs
// all 46 bytes of fields and a name whose zero lies inside the datagram.
DatagramParse ParseAnnouncement(std::span<const std::uint8_t> datagram, Announcement& out);

}  // namespace ptpip
