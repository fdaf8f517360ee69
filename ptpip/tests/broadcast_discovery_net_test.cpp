// UDP broadcast discovery on its real ports and the default target
// 255.255.255.255, between two network namespaces of the test's own: the
// module in "a", the simulated camera's announcer in "b". Needs root.
#include <gtest/gtest.h>

#include "discovery_netns.h"
#include "discovery_reports.h"
#include "platform/testing/scratch.h"
#include "ptpipcam/announce.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;

TEST(BroadcastNetTest, DefaultBroadcastReachesTheCameraAndItsAnswerNamesItsAddress) {
    if (geteuid() != 0) {
        if (testing::InCi())
            FAIL() << "network namespaces need root";
        GTEST_SKIP() << "needs root to make network namespaces";
    }
    if (!testing::HaveProgram(testing::kIpProgram))
        GTEST_SKIP() << testing::kIpProgram << " is not installed";
    platform::testing::ScratchDir scratch;
    testing::NetnsPair ns;
    bool cannot = false;
    if (auto why = ns.Make("lwbcast", true, cannot); !why.empty()) {
        if (cannot && !testing::InCi())
            GTEST_SKIP() << "cannot make a network namespace here: " << why;
        FAIL() << why;
    }
    SetBroadcastPorts({});  // 15740 and 15741

    // The camera's socket is made in "b" and stays there.
    ASSERT_TRUE(ns.Enter(ns.b));
    ptpipcam::AnnounceOptions options;
    options.address = "0.0.0.0";
    options.tcpPort = 15740;
    options.name = u"Camera Next Door";
    options.guid[0] = 0x42;
    auto camera = ptpipcam::UdpAnnouncer::Start(options);
    ASSERT_TRUE(ns.Enter(ns.a));
    ASSERT_TRUE(camera);

    testing::ModuleUnderTest m(CreateBroadcastModule);  // no BroadcastAddress: 255.255.255.255
    ASSERT_TRUE(m.module);
    ASSERT_EQ(m.Start(0), ptpi::kOk);
    EXPECT_GE(camera->searchesSeen(), 1);
    auto seen = m.log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].url, u"ptp://10.77.0.2:15740/");  // the sender's address, not a field
    EXPECT_EQ(seen[0].name, u"Camera Next Door");
    EXPECT_EQ(seen[0].deviceId, u"{00000042-0000-0000-0000-000000000000}");

    // A goodbye from the camera's side ends it.
    camera->Goodbye("10.77.0.1");
    ASSERT_TRUE(m.log.WaitFor(2, 3s));
    EXPECT_EQ(m.log.All()[1].kind, ptpi::kReportGone);
}

}  // namespace
}  // namespace ptpip
