// The transmitter's responder configuration: version, three counts, the
// device's identity (GUID and name) and, from version 200 on, the profile
// version of its records.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ptp/packing.h"

std::u16string GuidBytesToText(std::span<const std::uint8_t, 16> guid);

class ResponderConfig {
public:
    static constexpr std::size_t kFixedSize = 14;  // version and three uint32
    static constexpr std::uint16_t kVersionWithProfileVersion = 200;

    // Fails on short data without touching *this; trailing bytes are ignored.
    [[nodiscard]] ptp::CodecStatus Parse(std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> Build() const;
    std::size_t Size() const;

    std::uint16_t version = 0;
    std::uint32_t maxProfiles = 0;   // first uint32
    std::uint32_t profileCount = 0;  // second: lowered when a profile is deleted
    std::uint32_t workingSlot = 0;   // third: the slot the network set-up uses
    std::array<std::uint8_t, 16> guid{};
    ptp::PtpString name;
    std::uint32_t profileVersion = 0;  // version 200 on

    std::u16string GuidText() const { return GuidBytesToText(guid); }
    // Enters the device into the device-manager library's paired devices.
    bool RegisterPairing() const;
};
