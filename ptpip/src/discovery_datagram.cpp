#include "discovery_datagram.h"

#include <algorithm>

#include "byte_order.h"

namespace ptpip {
namespace {

constexpr std::size_t kMaxNameChars = 63;

bool HasMagic(std::span<const std::uint8_t> d) {
    return d.size() >= kDiscoveryMagic.size() &&
           std::equal(kDiscoveryMagic.begin(), kDiscoveryMagic.end(), d.begin());
}

}  // namespace

std::vector<std::uint8_t> BuildSearchRequest() {
    ByteWriter w;
    w.Bytes(kDiscoveryMagic);
    w.U16(static_cast<std::uint16_t>(DatagramKind::Search));
    return w.Take();
}

DatagramParse ParseSearchRequest(std::span<const std::uint8_t> datagram) {
    if (!HasMagic(datagram))
        return DatagramParse::NoMagic;
    ByteReader r(datagram.subspan(kDiscoveryMagic.size()));
    std::uint16_t kind = 0;
    if (!r.U16(kind))
        return DatagramParse::Short;
    return kind == static_cast<std::uint16_t>(DatagramKind::Search) ? DatagramParse::Ok
                                                                    : DatagramParse::OtherKind;
}

std::vector<std::uint8_t> BuildAnnouncement(const Announcement& a) {
    ByteWriter w;
    w.Bytes(kDiscoveryMagic);
    w.U16(static_cast<std::uint16_t>(a.kind));
    w.U16(a.lifetimeSeconds);
    w.U16(a.port);
    w.Bytes(a.guid);
    w.U32(a.vendorId);
    w.U32(a.productId);
    for (char16_t c : a.name)
        w.U16(c);
    w.U16(0);
    w.Bytes(a.extra);
    return w.Take();
}

DatagramParse ParseAnnouncement(std::span<const std::uint8_t> datagram, Announcement& out) {
    if (!HasMagic(datagram))
        return DatagramParse::NoMagic;
    ByteReader r(datagram.subspan(kDiscoveryMagic.size()));
    Announcement a;
    std::uint16_t kind = 0;
    if (!r.U16(kind))
        return DatagramParse::Short;
    if (kind != static_cast<std::uint16_t>(DatagramKind::Announce) &&
        kind != static_cast<std::uint16_t>(DatagramKind::Goodbye))
        return DatagramParse::OtherKind;
    a.kind = static_cast<DatagramKind>(kind);
    if (!r.U16(a.lifetimeSeconds) || !r.U16(a.port) || !r.Bytes(a.guid))
        return DatagramParse::Short;
    if (a.IsGoodbye()) {
        out = std::move(a);
        return DatagramParse::Ok;
    }
    if (!r.U32(a.vendorId) || !r.U32(a.productId))
        return DatagramParse::Short;
    for (;;) {
        std::uint16_t c = 0;
        if (!r.U16(c))
            return DatagramParse::Unterminated;
        if (c == 0)
            break;
        if (a.name.size() < kMaxNameChars)
            a.name.push_back(static_cast<char16_t>(c));
    }
    auto rest = r.Rest();
    a.extra.assign(rest.begin(), rest.end());
    out = std::move(a);
    return DatagramParse::Ok;
}

}  // namespace ptpip
