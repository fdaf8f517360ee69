// The adapter list's Wi-Fi side against python3-dbusmock's NetworkManager template.
#include <gtest/gtest.h>

#include <algorithm>

#include "netcfg/interface_list.h"
#include "nm_mock.h"
#include "platform/network_manager.h"

namespace netcfg {
namespace {

namespace nm = platform::nm;
constexpr const char* kDevice = "/org/freedesktop/NetworkManager/Devices/wifi0";

class WlanAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool cannot = false;
        std::string why = mock.Start(cannot);
        if (!why.empty()) {
            if (cannot && !std::getenv("CI"))
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        mock.Mock("AddWiFiDevice", "wifi0 wlan0 30");
        mock.Mock("AddEthernetDevice", "eth0 eth0 100");
        mock.Mock("AddAccessPoint",
                  std::string(kDevice) + " ap0 office 11:22:33:44:55:66 2 2412 5400 82 256");
        mock.Mock("AddWiFiConnection", std::string(kDevice) + " office office wpa-psk");
        previous = SetNetworkBackend(MakeNetworkManagerBackend());
        RefreshInterFaceList();
    }
    void TearDown() override {
        TerminateNetworkSetup();
        if (previous)
            SetNetworkBackend(std::move(previous));
    }
    InterFace* Wireless() {
        for (const auto& i : GetInterFaceList())
            if (i->IsWireless())
                return i.get();
        return nullptr;
    }
    std::vector<std::string> StoredIds() {
        nm::NmError e;
        auto client = nm::Client::Connect(e);
        std::vector<std::string> ids;
        for (const auto& path : client->ListConnections(e)) {
            nm::Settings s;
            if (client->GetSettings(path, s, e))
                ids.push_back(s["connection"]["id"].s);
        }
        return ids;
    }

    testing::NmMock mock;
    std::unique_ptr<NetworkBackend> previous;
};

TEST_F(WlanAdapterTest, WirelessAdapterWithItsStoredProfiles) {
    ASSERT_EQ(GetInterFaceList().size(), 2u);
    InterFace* w = Wireless();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetAdapterName(), nm::AdapterKey("11:22:33:44:55:66"));
    ASSERT_NE(w->GetWlanAdapter(), nullptr);
    const auto& entries = w->GetWlanAdapter()->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "office");
    EXPECT_EQ(entries[0].bssCode, 0);
    EXPECT_EQ(entries[0].authCode, 4);
    EXPECT_EQ(entries[0].cipherCode, 4);
    EXPECT_TRUE(w->GetWlanAdapter()->HasUnsetEntry());
    EXPECT_EQ(w->GetWlanAdapter()->GetBssType(), 0);  // the device runs in infrastructure mode
    EXPECT_TRUE(w->GetWlanAdapter()->SetBssTypeAny());
}

TEST_F(WlanAdapterTest, AdHocProfileIsWrittenOnceAndNeedsTheCapability) {
    InterFace* w = Wireless();
    ASSERT_TRUE(w && w->GetWlanAdapter());
    EXPECT_TRUE(w->GetWlanAdapter()->SetProfile("cam", "12345")) << LastNetworkErrorText();
    EXPECT_FALSE(w->GetWlanAdapter()->SetProfile("cam", "67890"));  // the first one stays
    EXPECT_FALSE(w->GetWlanAdapter()->SetProfile(std::string(33, 'c'), "12345"));
    auto ids = StoredIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "cam-adhoc"), 1);

    mock.Mock("SetProperty", std::string(kDevice) +
                                 " org.freedesktop.NetworkManager.Device.Wireless "
                                 "WirelessCapabilities '<uint32 0>'");
    EXPECT_FALSE(w->GetWlanAdapter()->SetProfile("other", "12345"));
    EXPECT_NE(LastNetworkErrorText().find("ad hoc"), std::string::npos);
}

// A page that kept a pointer across a refresh must look the adapter up again.
TEST_F(WlanAdapterTest, AdapterThatGoesAwayIsGoneAfterARefresh) {
    std::string kept = Wireless()->GetAdapterName();
    mock.Mock("RemoveObject", kDevice);
    EXPECT_FALSE(FindInterFaceByGuid(kept)->GetWlanAdapter()->SetProfile("cam", "12345"));
    RefreshInterFaceList();
    EXPECT_EQ(FindInterFaceByGuid(kept), nullptr);
    EXPECT_FALSE(HasAutoAddressedWirelessAdapter());
}

}  // namespace
}  // namespace netcfg
