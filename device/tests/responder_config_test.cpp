// The responder configuration record: every field length-checked, the block
// plus 14 bytes, plus 18 from version 200 on.
#include "device/responder_config.h"

#include <gtest/gtest.h>

namespace {

ResponderConfig Sample(std::uint16_t version) {
    ResponderConfig c;
    c.version = version;
    c.maxProfiles = 8;
    c.profileCount = 3;
    c.workingSlot = 1;
    for (std::size_t i = 0; i < c.guid.size(); ++i)
        c.guid[i] = static_cast<std::uint8_t>(i + 1);
    c.name = ptp::PtpString::FromUtf8("LQ-K");
    c.profileVersion = version >= 200 ? 400 : 0;
    return c;
}

TEST(ResponderConfigTest, BuildParseRoundTripAndSizes) {
    struct Row {
        std::uint16_t version;
        std::size_t size;  // 14 + 16 GUID + 11 name (+ 4)
    } rows[] = {{100, 41}, {199, 41}, {200, 45}, {300, 45}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        ResponderConfig c = Sample(row.version);
        auto bytes = c.Build();
        EXPECT_EQ(bytes.size(), row.size);
        EXPECT_EQ(c.Size(), row.size);
        ResponderConfig back;
        ASSERT_EQ(back.Parse(bytes), ptp::CodecStatus::kOk);
        EXPECT_EQ(back.Build(), bytes);
        EXPECT_EQ(back.profileCount, 3u);
        EXPECT_EQ(back.maxProfiles, 8u);
        EXPECT_EQ(back.workingSlot, 1u);

        // Every cut short fails and leaves the old value alone.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            ResponderConfig kept = Sample(77);
            EXPECT_NE(kept.Parse(std::span(bytes).first(n)), ptp::CodecStatus::kOk) << n;
            EXPECT_EQ(kept.version, 77);
        }
        bytes.push_back(0xEE);
        EXPECT_EQ(back.Parse(bytes), ptp::CodecStatus::kOk) << "trailing bytes are ignored";
    }
}

TEST(ResponderConfigTest, NameCountRunningPastTheDataFails) {
    auto bytes = Sample(100).Build();
    bytes[30] = 200;  // name count claims 200 units
    ResponderConfig c;
    EXPECT_NE(c.Parse(bytes), ptp::CodecStatus::kOk);
}

TEST(ResponderConfigTest, GuidText) {
    ResponderConfig c = Sample(200);
    EXPECT_EQ(c.GuidText(), u"{04030201-0605-0807-090A-0B0C0D0E0F10}");
}

}  // namespace
