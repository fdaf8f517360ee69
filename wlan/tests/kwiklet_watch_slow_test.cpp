// The watch's 30-second limit, against python3-dbusmock's NetworkManager.
#include <gtest/gtest.h>

#include "nm_mock.h"
#include "reports.h"
#include "wlan/kwiklet_wifi.h"

namespace KWIKLET {
namespace {

TEST(KwikletWatch, NoConnectionWithinTheLimitIsATimeout) {
    netcfg::testing::NmMock mock;
    bool cannot = false;
    std::string why = mock.Start(cannot);
    if (!why.empty()) {
        if (cannot && !std::getenv("CI"))
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    // The template starts a new auto-connecting profile on its first device:
    // the wired one. The Wi-Fi interface is asked to connect but never does.
    mock.Mock("AddEthernetDevice", "eth0 eth0 30");
    mock.Mock("AddWiFiDevice", "wifi0 wlan0 30");
    mock.Mock("AddMethod",
              "org.freedesktop.NetworkManager ActivateConnection ooo o "
              "\"ret = '/org/freedesktop/NetworkManager/ActiveConnection/never'\"");
    wlan::testing::Reports reports;  // outlives the object, whose watch reports into it
    KwikletWifiSetting wifi;
    wifi.RegisterNotification(&wlan::testing::Reports::Callback, &reports);
    std::vector<WiFiInterfaceInfo> list;
    ASSERT_EQ(wifi.GetWLANInterfaceList(&list), 0u);
    ASSERT_EQ(list.size(), 1u);
    WiFiProfile p;
    p.name = p.ssid = u"cam";
    p.connectionType = u"Infrastructure";
    p.authentication = u"open";
    ASSERT_EQ(wifi.RegistProfileAndConnect(&list[0], &p, 0), 0u);
    EXPECT_EQ(reports.Wait(1, std::chrono::seconds(120)), WiFiNotificationTimeout);
    // The watch has ended: the next call is taken.
    ASSERT_EQ(wifi.RegistProfileAndConnect(&list[0], &p, 0), 0u);
}

}  // namespace
}  // namespace KWIKLET
