// The profile editor with the keyboard alone, and its pages' layouts with the
// longest texts they show; built twice, at 100 % and (QT_SCALE_FACTOR=2) 200 %.
#include <gtest/gtest.h>

#include "netcfg/interface_list.h"
#include "pages/profile_pages.h"
#include "wizard_fixture.h"

#ifndef LW_LAYOUT_SUITE
#define LW_LAYOUT_SUITE ProfileLayout
#endif

namespace {

class LW_LAYOUT_SUITE : public WizardFlow {
protected:
    LW_LAYOUT_SUITE() : WizardFlow("transmitter wizardmode=0") {}
    void TearDown() override {
        WizardFlow::TearDown();
        netcfg::SetNetworkBackend(nullptr);
        netcfg::RefreshInterFaceList();
    }
    // No layout faults on the current page; saves its picture.
    void ExpectFits(const std::string& shot) {
        drive::Pump(100);
        drive::SaveScreenshot(*window_, shot + Suffix());
        const auto faults = drive::LayoutFaults(Current());
        std::string all;
        for (const auto& f : faults)
            all += f + "\n";
        EXPECT_TRUE(faults.empty()) << "page " << Page() << ":\n" << all;
    }
    static std::string Suffix() {
        const char* scale = std::getenv("QT_SCALE_FACTOR");
        return scale ? std::string("_x") + scale : std::string();
    }
};

// Add a wired profile without the mouse: Space, arrows and Tab choose, Enter is Next,
// and Escape ends the wizard.
TEST_F(LW_LAYOUT_SUITE, KeyboardAlone) {
    ToActionPage("keys");
    drive::PressEnterOnFocus();  // the profiles choice is focused
    ASSERT_TRUE(WaitForPage(page::kProfileList, 20000)) << "on page " << Page();
    drive::Pump(300);
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kProfileList);
    drive::PressKey(Current(), ctl::kProfileList,
                    drive::Key::Space);  // takes the row under the cursor
    ASSERT_TRUE(WaitNextEnabled());
    drive::PressEnterOnFocus();

    Arrive(page::kProfileName, "keys_page0800");
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kProfileName);
    drive::TypeText(Current(), ctl::kProfileName, "Keys");
    EXPECT_EQ(drive::PressTab(Current()), ctl::kProfileType);
    EXPECT_EQ(drive::PressTab(Current()), ctl::kInterface);
    drive::PressKey(Current(), ctl::kInterface, drive::Key::Up);  // wired LAN only
    EXPECT_EQ(Current().GetText(ctl::kInterface), CBasePage::Text("IDS_ETHERNET_ONLY"));
    EXPECT_EQ(drive::PressTab(Current(), true), ctl::kProfileType);
    drive::PressEnterOnFocus();

    Arrive(page::kSetupMethod, "keys_page0900");
    drive::PressEnterOnFocus();
    Arrive(page::kTcpIp, "keys_page1200");
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kObtainIp);
    drive::PressKey(Current(), ctl::kObtainIp, drive::Key::Space);  // off: a fixed address
    EXPECT_FALSE(Current().IsChecked(ctl::kObtainIp));
    EXPECT_EQ(drive::PressTab(Current()), ctl::kIpAddress);
    drive::TypeText(Current(), ctl::kIpAddress, "10.0.0.9");
    EXPECT_EQ(drive::PressTab(Current()), ctl::kSubnetMask);
    EXPECT_EQ(Current().GetText(ctl::kSubnetMask), "255.0.0.0");
    ASSERT_TRUE(WaitNextEnabled());
    drive::PressEnterOnFocus();

    Arrive(page::kSummary, "keys_page1400");
    EXPECT_GT(Current().TableRowCount(ctl::kSummaryTable), 0);
    drive::PressEscapeOnFocus();
    EXPECT_FALSE(window_->IsWindowVisible());
}

// Every profile page with the longest texts it shows (messages included) fits.
TEST_F(LW_LAYOUT_SUITE, PagesFitTheirTexts) {
    netcfg::AdapterRecord wifi;
    wifi.adapterName = "wlan-a";
    wifi.description = u"A Wi-Fi adapter with a long vendor description (802.11ac)";
    wifi.ifType = 71;
    wifi.hasWlanPart = true;
    wifi.configuredAddresses = {"192.168.3.3"};
    netcfg::WlanProfileEntry known;
    known.name = "A known network";
    known.bssCode = 0;
    known.authCode = 5;  // WPA3: not for this device
    known.cipherCode = 4;
    wifi.storedProfiles = {known};
    auto dhcp = wifi;
    dhcp.adapterName = "wlan-b";
    dhcp.dhcpEnabled = true;
    dhcp.configuredAddresses.clear();
    struct Network : netcfg::NetworkBackend {
        std::vector<netcfg::AdapterRecord> adapters;
        bool Available() const override { return true; }
        std::vector<netcfg::AdapterRecord> ListAdapters() override { return adapters; }
        int EnableStatic(const std::string&, const std::string&, const std::string&) override {
            return 0;
        }
        int GetBssType(const std::string&) override { return 3; }
        bool SetBssTypeAny(const std::string&) override { return true; }
        bool IsAutoConfigEnabled(const std::string&) override { return true; }
        bool SetProfile(const std::string&, const std::string&, const std::string&) override {
            return true;
        }
    };
    auto network = std::make_unique<Network>();
    network->adapters = {wifi, dhcp};
    netcfg::SetNetworkBackend(std::move(network));
    netcfg::RefreshInterFaceList();

    ToActionPage("fit");
    Next();
    ASSERT_TRUE(WaitForPage(page::kProfileList, 20000)) << "on page " << Page();
    ExpectFits("fit_page0700");
    drive::ChooseEntry(Current(), ctl::kProfileList, 0);
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    Arrive(page::kProfileName, "fit_page0800");
    drive::TypeText(Current(), ctl::kProfileName, "WWWWWWWWWWWWWWWW");  // the widest 16 characters
    drive::ChooseEntry(Current(), ctl::kProfileType, 1);
    ExpectFits("fit_page0800");
    Next();

    Arrive(page::kSetupMethod, "fit_page0900");
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kAdapterMessage); }));
    ExpectFits("fit_page0900_message");  // the first adapter has a fixed address
    drive::ChooseEntry(Current(), ctl::kAdapter, 1);
    ASSERT_TRUE(WaitNextEnabled());
    Next();

    Arrive(page::kWirelessAuto, "fit_page1000");
    ASSERT_TRUE(
        drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kAutoConfigMessage); }));
    ExpectFits("fit_page1000_unsupported");
    Back();
    Arrive(page::kSetupMethod, "fit_page0900_back");
    drive::Click(Current(), ctl::kManualSetUp);
    ASSERT_TRUE(WaitNextEnabled());
    Next();

    Arrive(page::kWireless, "fit_page1100");
    drive::TypeText(Current(), ctl::kSsid, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    drive::ChooseEntry(Current(), ctl::kAuthentication, 1);  // shared key: WEP
    drive::TypeText(Current(), ctl::kKey, "abcdefg");
    ASSERT_TRUE(
        drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kWirelessMessage); }));
    ExpectFits("fit_page1100_message");
    drive::ClearText(Current(), ctl::kKey);
    drive::TypeText(Current(), ctl::kKey, "abcde");
    Next();

    Arrive(page::kTcpIp, "fit_page1200");
    drive::Click(Current(), ctl::kObtainIp);
    drive::TypeText(Current(), ctl::kIpAddress, "10.1.1");
    drive::Click(Current(), ctl::kUseGateway);
    Next();
    ExpectFits("fit_page1200");
    drive::TypeText(Current(), ctl::kIpAddress, ".1");
    drive::PressTab(Current());
    drive::TypeText(Current(), ctl::kGateway, "10.1.1.254");
    ASSERT_TRUE(WaitNextEnabled());
    Next();

    Arrive(page::kFtp, "fit_page1300");
    ExpectFits("fit_page1300");
    drive::TypeText(Current(), ctl::kFtpServer, "ftp.example.test");
    drive::TypeText(Current(), ctl::kFtpPort, "21");
    drive::TypeText(Current(), ctl::kFtpUser, "someone");
    drive::Click(Current(), ctl::kUseProxy);
    drive::TypeText(Current(), ctl::kProxyServer, "proxy.example.test");
    drive::TypeText(Current(), ctl::kProxyPort, "8080");
    ASSERT_TRUE(WaitNextEnabled());
    Next();

    Arrive(page::kSummary, "fit_page1400");
    ExpectFits("fit_page1400");
}

}  // namespace
