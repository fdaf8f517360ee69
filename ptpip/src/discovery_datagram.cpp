#include "discovery_datagram.h"

#include <algorithm>

#include "ptp/packing.h"

namespace ptpip {
namespace {

constexpr std::size_t kMaxNameChars = 63;

bool HasMagic(std::span<const std::uint8_t> d) {
    return d.size() >= kDiscoveryMagic.size() &&
           std::equal(kDiscoveryMagic.begin(), kDiscoveryMagic.end(), d.begin());
}

}  // namespace

std::vector<std::uint8_t> BuildSearchRequest() {
    ptp::ByteWriter w;
    w.WriteBytes(kDiscoveryMagic);
    w.WriteU16(static_cast<std::uint16_t>(DatagramKind::Search));
    return w.Take();
}

DatagramParse ParseSearchRequest(std::span<const std::uint8_t> datagram) {
    if (!HasMagic(datagram))
        return DatagramParse::NoMagic;
    ptp::ByteReader r(datagram.subspan(kDiscoveryMagic.size()));
    std::uint16_t kind = 0;
    if (!r.ReadU16(kind))
        return DatagramParse::Short;
    return kind == static_cast<std::uint16_t>(DatagramKind::Search) ? DatagramParse::Ok
                                                                    : DatagramParse::OtherKind;
}

std::vector<std::uint8_t> BuildAnnouncement(const Announcement& a) {
    ptp::ByteWriter w;
    w.WriteBytes(kDiscoveryMagic);
    w.WriteU16(static_cast<std::uint16_t>(a.kind));
    w.WriteU16(a.lifetimeSeconds);
    w.WriteU16(a.port);
    w.WriteBytes(a.guid);
    w.WriteU32(a.vendorId);
    w.WriteU32(a.productId);
    for (char16_t c : a.name)
        w.WriteU16(c);
    w.WriteU16(0);
    w.WriteBytes(a.extra);
    return w.Take();
}

DatagramParse ParseAnnouncement(std::span<const std::uint8_t> datagram, Announcement& out) {
    if (!HasMagic(datagram))
        return DatagramParse::NoMagic;
    ptp::ByteReader r(datagram.subspan(kDiscoveryMagic.size()));
    Announcement a;
    std::uint16_t kind = 0;
    if (!r.ReadU16(kind))
        return DatagramParse::Short;
    if (kind != static_cast<std::uint16_t>(DatagramKind::Announce) &&
        kind != static_cast<std::uint16_t>(DatagramKind::Goodbye))
        return DatagramParse::OtherKind;
    a.kind = static_cast<DatagramKind>(kind);
    if (!r.ReadU16(a.lifetimeSeconds) || !r.ReadU16(a.port) || !r.ReadBytes(a.guid))
        return DatagramParse::Short;
    if (a.IsGoodbye()) {
        out = std::move(a);
        return DatagramParse::Ok;
    }
    if (!r.ReadU32(a.vendorId) || !r.ReadU32(a.productId))
        return DatagramParse::Short;
    for (;;) {
        std::uint16_t c = 0;
        if (!r.ReadU16(c))
            return DatagramParse::Unterminated;
        if (c == 0)
            break;
        if (a.name.size() < kMaxNameChars)
            a.name.push_back(static_cast<char16_t>(c));
    }
    auto rest = r.rest();
    a.extra.assign(rest.begin(), rest.end());
    out = std::move(a);
    return DatagramParse::Ok;
}

}  // namespace ptpip
