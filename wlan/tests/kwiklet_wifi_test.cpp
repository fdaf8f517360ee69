// The library against python3-dbusmock's NetworkManager template.
#include "wlan/kwiklet_wifi.h"

#include <gtest/gtest.h>

#include "nm_mock.h"
#include "platform/network_manager.h"
#include "reports.h"

namespace KWIKLET {
namespace {

namespace nm = platform::nm;
// Exercises listing, connecting, reporting and argument checks of KwikletWifiSetting against a
// mocked NetworkManager. Each test adds its devices after SetUp, acts through the library object,
// and then compares what the library says with what a separate client reads from the mock. Reports
// come in on another thread, so tests wait for them through the shared Reports object. Result
// gives a signed code the unsigned form the calls return: -87 becomes 4294967209.
constexpr std::uint32_t Result(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}
constexpr const char* kDevice = "/org/freedesktop/NetworkManager/Devices/wifi0";

class KwikletWifiTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool cannot = false;
        std::string why = mock.Start(cannot);
        if (!why.empty()) {
            // Without CI in the environment, a mock that cannot start skips the test; with it, the
            // test fails.
            if (cannot && !std::getenv("CI"))
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        client = nm::Client::Connect(error);
        ASSERT_TRUE(client);
        w = std::make_unique<KwikletWifiSetting>();
    }
    // `wiredFirst`: the template starts a new auto-connecting profile on the first
    // device, so a wired one in front keeps the Wi-Fi interface from joining.
    void AddDevice(bool wiredFirst = false) {
        if (wiredFirst)
            mock.Mock("AddEthernetDevice", "eth0 eth0 30");
        mock.Mock("AddWiFiDevice", "wifi0 wlan0 30");
        // The template binds stored profiles to the access point's address; ours is the device's.
        mock.Mock("AddAccessPoint",
                  std::string(kDevice) + " ap0 cam 11:22:33:44:55:66 2 2412 5400 82 256");
    }
    // Expects exactly one Wi-Fi interface, so AddDevice must come first. EXPECT does not end the
    // test, which is why an empty list yields a blank record instead of reading list[0].
    WiFiInterfaceInfo Interface() {
        std::vector<WiFiInterfaceInfo> list;
        EXPECT_EQ(w->GetWLANInterfaceList(&list), 0u);
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? WiFiInterfaceInfo() : list[0];
    }
    // (id, ssid) of every stored Wi-Fi profile.
    std::vector<std::pair<std::string, std::string>> Stored() {
        // Reads through the test's own client, not through w, so the result is what NetworkManager
        // holds and not what the library claims. A connection whose settings cannot be read is
        // left out.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& path : client->ListConnections(error)) {
            nm::Settings s;
            if (client->GetSettings(path, s, error))
                out.emplace_back(s["connection"]["id"].s, s["802-11-wireless"]["ssid"].AsBytes());
        }
        return out;
    }
    static WiFiProfile Wpa2(std::u16string name, std::u16string ssid) {
        WiFiProfile p;
        p.name = std::move(name);
        p.ssid = std::move(ssid);
        p.connectionType = u"Infrastructure";
        p.security = 1;
        p.authentication = u"WPA2PSK";
        p.encryption = u"AES";
        p.key = u"secret123";
        return p;
    }

    // Declared first and so destroyed last: the client and the library object are both gone before
    // the mock is.
    netcfg::testing::NmMock mock;
    nm::NmError error;
    std::unique_ptr<nm::Client> client;
    wlan::testing::Reports reports;         // outlives the object, whose watch reports into it
    std::unique_ptr<KwikletWifiSetting> w;  // made once the bus runs: it opens its client then
};

TEST_F(KwikletWifiTest, InterfacesAndStoredProfiles) {
    // Starts with a leftover element, so the empty list below shows that the call clears its
    // output even when there is no interface, whereas GetProfileList appends.
    std::vector<WiFiInterfaceInfo> list(1);
    EXPECT_EQ(w->GetWLANInterfaceList(nullptr), Result(-87));
    EXPECT_EQ(w->GetWLANInterfaceList(&list), 0u);
    EXPECT_TRUE(list.empty());

    AddDevice();
    mock.Mock("AddWiFiConnection", std::string(kDevice) + " home cam wpa-psk");
    WiFiInterfaceInfo info = Interface();
    EXPECT_EQ(info.guid, *nm::KeyToGuid(nm::AdapterKey("11:22:33:44:55:66")));
    EXPECT_EQ(info.description, u"wlan0");

    std::vector<WiFiProfile> profiles(1);
    EXPECT_EQ(w->GetProfileList(&info, &profiles), 0u);
    ASSERT_EQ(profiles.size(), 2u);  // appended to what was there
    EXPECT_EQ(profiles[1].ssid, u"cam");
    EXPECT_EQ(profiles[1].connectionType, u"Infrastructure");
    EXPECT_EQ(profiles[1].authentication, u"WPA2PSK");
    // The listed profile comes without its key, although the connection is a WPA-PSK one.
    EXPECT_TRUE(profiles[1].key.empty());
    EXPECT_EQ(w->GetProfileList(nullptr, &profiles), Result(-87));
}

TEST_F(KwikletWifiTest, ConnectStoresUnderTheSsidAndReportsConnected) {
    AddDevice();
    WiFiInterfaceInfo info = Interface();
    w->RegisterNotification(&wlan::testing::Reports::Callback, &reports);
    WiFiProfile p = Wpa2(u"My camera", u"cam");
    ASSERT_EQ(w->RegistProfileAndConnect(&info, &p, 0), 0u);
    // The call writes to the caller's profile: the name "My camera" has been replaced by the SSID.
    EXPECT_EQ(p.name, u"cam");
    // The call returns before the connection is up, so the status is read only after this report.
    EXPECT_EQ(reports.Wait(), WiFiNotificationConnected);

    WiFiInterfaceStatusInfo status;
    ASSERT_EQ(w->GetInterfaceStatus(&info, &status), 0u);
    EXPECT_EQ(status.state, 1);
    EXPECT_EQ(status.profileName, u"cam");
    EXPECT_EQ(status.ssid, u"cam");
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, std::string>>{{"cam", "cam"}}));
}

// A profile for the same network under another name goes, but only once the
// new one is stored: a refused call leaves it.
TEST_F(KwikletWifiTest, SameSsidProfileIsReplacedOnlyOnSuccess) {
    AddDevice();
    std::string old = mock.Mock("AddWiFiConnection", std::string(kDevice) + " old cam wpa-psk");
    nm::Settings s;
    std::string path = "/org/freedesktop/NetworkManager/Settings/old";
    ASSERT_TRUE(client->GetSettings(path, s, error)) << old << error.message;
    // Gives the stored profile an id that differs from its SSID, so a later replacement has to
    // find it by the SSID "cam".
    s["connection"]["id"] = nm::Value::Str("Office camera");
    ASSERT_TRUE(client->Update(path, s, error));
    WiFiInterfaceInfo info = Interface();

    // Fails on the encryption text alone. This call answers -1, while
    // KwikletWifiParseProfileValues answers -87 for texts it does not accept.
    WiFiProfile bad = Wpa2(u"cam", u"cam");
    bad.encryption = u"ROT13";
    EXPECT_EQ(w->RegistProfileAndConnect(&info, &bad, 0), Result(-1));
    WiFiProfile adhoc = Wpa2(u"cam", u"cam");
    adhoc.connectionType = u"Independent";
    // Clears the adapter's capability bits, so the ad hoc profile is refused with -1206 although
    // its texts are valid.
    mock.Mock("SetProperty",
              std::string(kDevice) +
                  " org.freedesktop.NetworkManager.Device.Wireless "
                  "WirelessCapabilities '<uint32 0>'",
              "/org/freedesktop/NetworkManager");
    EXPECT_EQ(w->RegistProfileAndConnect(&info, &adhoc, 0), Result(-1206));
    EXPECT_EQ(Stored(),
              (std::vector<std::pair<std::string, std::string>>{{"Office camera", "cam"}}));

    // The name "x" appears nowhere afterwards: the profile is stored as "cam", and "Office camera"
    // with the same SSID is gone.
    WiFiProfile good = Wpa2(u"x", u"cam");
    ASSERT_EQ(w->RegistProfileAndConnect(&info, &good, 0), 0u);
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, std::string>>{{"cam", "cam"}}));
}

TEST_F(KwikletWifiTest, AdHocIsStoredByItsNameAndReportedAtOnce) {
    AddDevice();
    WiFiInterfaceInfo info = Interface();
    w->RegisterNotification(&wlan::testing::Reports::Callback, &reports);
    WiFiProfile p;
    p.name = p.ssid = u"cam";
    p.connectionType = u"Independent";
    p.security = 1;
    p.authentication = u"open";
    p.encryption = u"WEP";
    // Five characters, the length of a 40-bit WEP key given as text.
    p.key = u"12345";
    ASSERT_EQ(w->RegistProfileAndConnect(&info, &p, 0), 0u);
    // Only the caller's record gets the suffix, "cam" becoming "cam-adhoc"; the stored id checked
    // below remains "cam".
    EXPECT_EQ(p.name, u"cam-adhoc");
    EXPECT_EQ(reports.Wait(), WiFiNotificationConnected);
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, std::string>>{{"cam", "cam"}}));
    // No connect request: the interface is not running it.
    WiFiInterfaceStatusInfo status;
    // Connected was reported above, yet the status call finds no connection, so for ad hoc
    // profiles that report does not mean the interface has joined.
    EXPECT_EQ(w->GetInterfaceStatus(&info, &status), Result(-5023));
}

TEST_F(KwikletWifiTest, ArgumentsAndNoInterface) {
    WiFiProfile p = Wpa2(u"cam", u"cam");
    // A blank record that matches no interface. The -87 results below show that arguments are
    // checked before the interface is looked up; only the call with valid arguments gets as far as
    // -1168.
    WiFiInterfaceInfo nowhere;
    EXPECT_EQ(w->RegistProfileAndConnect(nullptr, &p, 0), Result(-87));
    EXPECT_EQ(w->RegistProfileAndConnect(&nowhere, nullptr, 0), Result(-87));
    EXPECT_EQ(w->RegistProfileAndConnect(&nowhere, &p, -1), Result(-87));
    EXPECT_EQ(w->RegistProfileAndConnect(&nowhere, &p, 0), Result(-1168));
    EXPECT_EQ(w->setInterfaceIPAddress(&nowhere, nullptr), Result(-87));
    WiFiInterfaceAddrInfo dhcp;
    dhcp.dhcp = 1;
    // The address calls answer a missing interface with a plain -1, not with -1168 as the connect
    // call does.
    EXPECT_EQ(w->setInterfaceIPAddress(&nowhere, &dhcp), Result(-1));
    EXPECT_EQ(w->renewIPAddress(&nowhere), Result(-1));
    // A null callback is accepted, not treated as a bad argument.
    EXPECT_EQ(w->RegisterNotification(nullptr, nullptr), 0u);
}

// The interface never joins: a second call meets the running watch, and
// destroying the object stops it with a report.
TEST_F(KwikletWifiTest, RunningWatchRefusesASecondCallAndStopsWithTheObject) {
    AddDevice(true);
    // Activation now answers with the path of a connection that never comes up, so the connect
    // call succeeds and its watch keeps running.
    mock.Mock("AddMethod",
              "org.freedesktop.NetworkManager ActivateConnection ooo o "
              "\"ret = '/org/freedesktop/NetworkManager/ActiveConnection/never'\"");
    // A separate object, so the test can destroy it while the watch runs; w lives until the
    // fixture goes.
    auto own = std::make_unique<KwikletWifiSetting>();
    std::vector<WiFiInterfaceInfo> list;
    ASSERT_EQ(own->GetWLANInterfaceList(&list), 0u);
    ASSERT_EQ(list.size(), 1u);
    own->RegisterNotification(&wlan::testing::Reports::Callback, &reports);
    WiFiProfile p = Wpa2(u"cam", u"cam");
    ASSERT_EQ(own->RegistProfileAndConnect(&list[0], &p, 0), 0u);
    // -170 depends on the first watch still running, so nothing that waits may come between the
    // two calls.
    EXPECT_EQ(own->RegistProfileAndConnect(&list[0], &p, 0), Result(-170));
    own.reset();
    EXPECT_EQ(reports.Wait(), WiFiNotificationStopped);
    // One report in total: the refused second call produced none of its own.
    EXPECT_EQ(reports.Count(), 1u);
}

}  // namespace
}  // namespace KWIKLET
