#include "device/responder_config.h"

#include <cstdio>

std::u16string GuidBytesToText(std::span<const std::uint8_t, 16> g) {
    auto u32 = [&](int at) {
        return static_cast<unsigned>(g[at] | g[at + 1] << 8 | g[at + 2] << 16 |
                                     static_cast<unsigned>(g[at + 3]) << 24);
    };
    auto u16 = [&](int at) { return static_cast<unsigned>(g[at] | g[at + 1] << 8); };
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", u32(0),
                  u16(4), u16(6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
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
