// setInterfaceIPAddress and renewIPAddress against a real NetworkManager in a
// namespace of the test's own (a veth adapter, dnsmasq on the peer).
#include <gtest/gtest.h>

#include "nm_netns.h"
#include "platform/net.h"
#include "wlan/kwiklet_wifi.h"

namespace KWIKLET {
namespace {

namespace nm = platform::nm;

// Drives KwikletWifiSetting's address calls on adapter v0 and checks the effect from outside the
// object, through platform::ListAdapters and the ip and nmcli commands. SetUp starts the
// environment, stores an automatic IPv4 profile named Office, activates it on v0 and waits until
// it has been applied, so the test starts from a working connection. The info record filled in
// there names the adapter in the later calls.
class KwikletAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool cannot = false;
        std::string why = env.Start(cannot);
        if (!why.empty()) {
            // An environment that cannot start skips the test on a local machine but fails it
            // where CI is set.
            if (cannot && !std::getenv("CI"))
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        auto client = nm::Client::Connect(error);
        nm::Settings office;
        office["connection"]["id"] = nm::Value::Str("Office");
        office["connection"]["type"] = nm::Value::Str("802-3-ethernet");
        office["connection"]["uuid"] = nm::Value::Str("0b7c7f3e-93a4-4e8e-8b4e-3c8f1f7a2d11");
        office["connection"]["interface-name"] = nm::Value::Str("v0");
        office["ipv4"]["method"] = nm::Value::Str("auto");
        office["ipv6"]["method"] = nm::Value::Str("ignore");
        std::string path = client->AddConnection(office, error);
        for (auto& d : nm::ListDevices(*client, error))
            if (d.interfaceName == "v0") {
                device = d.path;
                info.guid = *nm::KeyToGuid(d.key);
                info.description = u"v0";
            }
        // The loop above leaves device empty when v0 is not listed, and info would then be blank
        // too, so setup stops here.
        ASSERT_FALSE(device.empty());
        client->WatchDevice(device);
        ASSERT_FALSE(client->Activate(path, device, error).empty()) << error.message;
        ASSERT_EQ(
            nm::WaitForActivation(*client, device, path, std::chrono::seconds(60), false, error),
            nm::AddressResult::kApplied);
        // Made last, once NetworkManager is running and v0 has its connection.
        wifi = std::make_unique<KwikletWifiSetting>();
    }
    std::vector<std::string> Addresses() {
        std::vector<std::string> out;
        if (auto adapters = platform::ListAdapters())
            for (const auto& a : *adapters)
                if (a.name == "v0")
                    for (const auto& x : a.addresses)
                        out.push_back(x.address.ToString());
        return out;
    }

    netcfg::testing::NmNetns env;
    nm::NmError error;
    std::string device;
    WiFiInterfaceInfo info;
    std::unique_ptr<KwikletWifiSetting> wifi;
};

TEST_F(KwikletAddressTest, FixedAddressGatewayDnsAndBack) {
    WiFiInterfaceAddrInfo fixed;
    fixed.ipAddress = u"10.89.0.30";
    fixed.subnetMask = u"255.255.255.0";
    fixed.gateway = u"10.89.0.1";
    fixed.dnsServers[0] = u"10.89.0.1";
    fixed.dnsServers[1] = u"0.0.0.0";  // none
    ASSERT_EQ(wifi->setInterfaceIPAddress(&info, &fixed), 0u);
    EXPECT_EQ(Addresses(), std::vector<std::string>{"10.89.0.30"});
    EXPECT_NE(env.In('a', "ip -4 route show default").find("via 10.89.0.1"), std::string::npos);
    // Only the first line is compared. Without a newline, find gives npos and substr keeps the
    // whole text.
    std::string dns = env.In('a', "nmcli -g IP4.DNS device show v0");
    EXPECT_EQ(dns.substr(0, dns.find('\n')), "10.89.0.1");

    // A failure is reported, and the address stays as it was.
    fixed.subnetMask = u"255.0.255.0";
    EXPECT_EQ(wifi->setInterfaceIPAddress(&info, &fixed), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(Addresses(), std::vector<std::string>{"10.89.0.30"});

    WiFiInterfaceAddrInfo automatic;
    automatic.dhcp = 1;
    automatic.dnsAutomatic = 1;
    ASSERT_EQ(wifi->setInterfaceIPAddress(&info, &automatic), 0u);
    // Office is the active connection again after the switch back to automatic settings.
    EXPECT_NE(env.In('a', "nmcli -g GENERAL.CONNECTION device show v0").find("Office"),
              std::string::npos);
    EXPECT_EQ(wifi->renewIPAddress(&info), 0u);

    // The copy keeps v0's GUID and changes only the description, so the refusal shows that a
    // matching GUID alone does not select the adapter.
    WiFiInterfaceInfo unknown = info;
    unknown.description = u"no such adapter";
    EXPECT_EQ(wifi->setInterfaceIPAddress(&unknown, &automatic), static_cast<std::uint32_t>(-1));
}

}  // namespace
}  // namespace KWIKLET
