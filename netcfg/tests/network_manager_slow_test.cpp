// A network service that takes its time: the wizard's calls come back, bounded.
#include <gtest/gtest.h>

#include "netcfg/interface_list.h"
#include "nm_mock.h"

namespace netcfg {
namespace {

TEST(SlowNetworkService, CallsAreBoundedAndFailCleanly) {
    testing::NmMock mock;
    bool cannot = false;
    std::string why = mock.Start(cannot);
    if (!why.empty()) {
        if (cannot && !std::getenv("CI"))
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    mock.Mock("AddWiFiDevice", "wifi0 wlan0 30");
    mock.Mock("AddMethod",
              "org.freedesktop.NetworkManager GetDevices '' ao \"import time; time.sleep(60)\"");
    auto backend = MakeNetworkManagerBackend();
    EXPECT_TRUE(backend->ListAdapters().empty());
    EXPECT_EQ(backend->EnableStatic("{4C574E4D-0000-0000-0000-112233445566}", "169.254.2.2",
                                    "255.255.0.0"),
              -1);
    EXPECT_FALSE(backend->LastErrorText().empty());
}

}  // namespace
}  // namespace netcfg
