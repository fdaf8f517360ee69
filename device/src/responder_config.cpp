#include "device/responder_config.h"

#include <cstdio>

std::u16string GuidBytesToText(std::span<const std::uint8_t, 16> g) {
    // The first three groups are little-endian numbers; sixteen bytes always suffice.
    ptp::ByteReader in(g);
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    (void)in.ReadU32(data1);
    (void)in.ReadU16(data2);
    (void)in.ReadU16(data3);
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                  static_cast<unsigned>(data3), g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                  g[15]);
    std::string narrow(text);
    return std::u16string(narrow.begin(), narrow.end());
}

ptp::CodecStatus ResponderConfig::Parse(std::span<const std::uint8_t> data) {
    ptp::ByteReader in(data);
    ResponderConfig next;
    if (!in.ReadU16(next.version) || !in.ReadU32(next.maxProfiles) ||
        !in.ReadU32(next.profileCount) || !in.ReadU32(next.workingSlot) ||
        !in.ReadBytes(std::span<std::uint8_t>(next.guid))) {
        return ptp::CodecStatus::kTruncated;
    }
    if (auto s = next.name.Parse(in); s != ptp::CodecStatus::kOk)
        return s;
    if (next.version >= kVersionWithProfileVersion && !in.ReadU32(next.profileVersion))
        return ptp::CodecStatus::kTruncated;
    *this = std::move(next);
    return ptp::CodecStatus::kOk;
}

std::size_t ResponderConfig::Size() const {
    return kFixedSize + guid.size() + name.Size() + (version >= kVersionWithProfileVersion ? 4 : 0);
}

std::vector<std::uint8_t> ResponderConfig::Build() const {
    std::vector<std::uint8_t> bytes;
    ptp::ByteWriter out(bytes);
    out.WriteU16(version);
    out.WriteU32(maxProfiles);
    out.WriteU32(profileCount);
    out.WriteU32(workingSlot);
    out.WriteBytes(guid);
    name.Build(out);
    if (version >= kVersionWithProfileVersion)
        out.WriteU32(profileVersion);
    return bytes;
}
