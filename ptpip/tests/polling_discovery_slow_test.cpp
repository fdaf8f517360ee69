// Polling over several passes: two listed URLs of one responder.
#include <gtest/gtest.h>

#include "discovery_reports.h"
#include "enum_registry.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "ptpipcam/camera.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;

TEST(PollingSlowTest, TwoUrlsOfOneResponderFlipTheKnownDeviceEveryPass) {
    platform::testing::ScratchDir scratch;
    auto camera = ptpipcam::Camera::Start({});
    ASSERT_TRUE(camera);
    std::string port = std::to_string(camera->port());
    std::u16string a = platform::Utf8ToUtf16("ptp://127.0.0.1:" + port + "/");
    std::u16string b = platform::Utf8ToUtf16("ptp://127.000.000.001:" + port + "/");
    for (const auto& url : {a, b})
        ASSERT_TRUE(platform::RegKey::Create(platform::RegHive::LocalMachine,
                                             std::u16string(kPollingListKey) + u"\\" + url,
                                             platform::RegAccess::AllAccess));
    testing::ModuleUnderTest m(CreatePollingModule);
    ASSERT_EQ(m.Start(0), ptpi::kOk);
    // First pass: arrived under one URL, then gone and arrived under the other.
    ASSERT_EQ(m.log.Count(), 3u);
    // Every later pass flips twice.
    ASSERT_TRUE(m.log.WaitFor(7, 8s));
    auto seen = m.log.All();
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(seen[i].kind, i % 2 == 0 ? ptpi::kReportArrived : ptpi::kReportGone) << i;
        EXPECT_EQ(seen[i].deviceId, seen[0].deviceId);
        if (i > 0 && i % 2 == 0) {
            EXPECT_NE(seen[i].url, seen[i - 1].url) << i;
        }
    }
}

}  // namespace
}  // namespace ptpip
