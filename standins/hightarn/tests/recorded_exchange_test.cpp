// The simulated transmitter answers the recorded exchanges byte for byte: the
// host side of the same files is checked against the PTP core's engine.
#include <gtest/gtest.h>

#include "exchange_file.h"
#include "hightarn/sim_device.h"
#include "platform/testing/scratch.h"

namespace {

TEST(RecordedExchangeTest, SimulatedTransmitterAnswersWhatWasRecorded) {
    auto files = ptp::testing::ExchangeFiles(LW_PTP_EXCHANGE_DIR);
    ASSERT_GE(files.size(), 2u);
    for (const auto& path : files) {
        platform::testing::ScratchDir scratch;
        setenv("LW_HIGHTARN_STATE_DIR", (scratch / "state").c_str(), 1);
        auto file = ptp::testing::ReadExchangeFile(path);
        auto settings = hightarn::ParseDeviceLine(file.device, nullptr);
        ASSERT_TRUE(settings) << path;
        hightarn::SimulatedDevice device(*settings);
        std::size_t n = 0;
        for (const auto& c : file.containers) {
            if (c.fromHost) {
                EXPECT_EQ(device.Write(c.bytes), hightarn::Link::Ok) << path << " #" << n;
            } else {
                std::vector<std::uint8_t> answer;
                ASSERT_EQ(device.Read(answer, 1 << 16, std::chrono::milliseconds(1)),
                          hightarn::Link::Ok)
                    << path << " #" << n;
                EXPECT_EQ(answer, c.bytes) << path << " #" << n;
            }
            ++n;
        }
    }
}

}  // namespace
