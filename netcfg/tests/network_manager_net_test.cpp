// The adapter list and the wizard's address changes against a real
// NetworkManager in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <grp.h>

#include <cstdlib>

#include "netcfg/interface_list.h"
#include "nm_netns.h"
#include "platform/net.h"
#include "platform/network_manager.h"

namespace netcfg {
namespace {

namespace nm = platform::nm;

class NetworkManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = new testing::NmNetns;
        bool cannot = false;
        why = env->Start(cannot);
        if (!why.empty() && cannot && !std::getenv("CI"))
            return;  // each case skips with the reason
        if (!why.empty())
            return;
        // The user's own set-up: a DHCP connection "Office" on v0.
        nm::NmError e;
        auto client = nm::Client::Connect(e);
        nm::Settings office;
        office["connection"]["id"] = nm::Value::Str("Office");
        office["connection"]["uuid"] = nm::Value::Str("5d6f3d1e-4c1a-4d3e-9b5a-0c1d2e3f4a5b");
        office["connection"]["type"] = nm::Value::Str("802-3-ethernet");
        office["connection"]["interface-name"] = nm::Value::Str("v0");
        office["ipv4"]["method"] = nm::Value::Str("auto");
        office["ipv6"]["method"] = nm::Value::Str("ignore");
        std::string path = client->AddConnection(office, e);
        auto device = FindV0(*client);
        if (path.empty() || !device || client->Activate(path, device->path, e).empty() ||
            nm::WaitForActivation(*client, device->path, path, std::chrono::seconds(60), false,
                                  e) != nm::AddressResult::kApplied)
            why = "the DHCP connection did not come up: " + e.message;
    }
    static void TearDownTestSuite() {
        delete env;
        env = nullptr;
    }
    void SetUp() override {
        if (!why.empty()) {
            if (std::getenv("CI"))
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        previous = SetNetworkBackend(MakeNetworkManagerBackend());
        RefreshInterFaceList();
    }
    void TearDown() override {
        if (previous)
            SetNetworkBackend(std::move(previous));
    }

    static std::optional<nm::Device> FindV0(nm::Client& client) {
        nm::NmError e;
        for (auto& d : nm::ListDevices(client, e))
            if (d.interfaceName == "v0")
                return d;
        return std::nullopt;
    }
    static std::vector<std::string> KernelAddresses() {
        std::vector<std::string> out;
        auto adapters = platform::ListAdapters();
        if (adapters)
            for (const auto& a : *adapters)
                if (a.name == "v0")
                    for (const auto& addr : a.addresses)
                        out.push_back(addr.address.ToString() + "/" +
                                      std::to_string(addr.prefixLength));
        return out;
    }
    static std::string ConnectionIds() { return env->In('a', "nmcli -g NAME connection show"); }
    static InterFace* V0() {
        for (const auto& i : GetInterFaceList())
            if (i->Record().interfaceName == "v0")
                return i.get();
        return nullptr;
    }

    static testing::NmNetns* env;
    static std::string why;
    std::unique_ptr<NetworkBackend> previous;
};

testing::NmNetns* NetworkManagerTest::env = nullptr;
std::string NetworkManagerTest::why;

TEST_F(NetworkManagerTest, ListsTheAdapterUnderItsHardwareAddress) {
    InterFace* v0 = V0();
    ASSERT_NE(v0, nullptr);
    std::string mac = env->In('a', "cat /sys/class/net/v0/address");
    EXPECT_EQ(v0->GetAdapterName(), nm::AdapterKey(mac.substr(0, 17)));
    EXPECT_FALSE(v0->IsWireless());
    EXPECT_TRUE(v0->IsAutoAddressing());
    EXPECT_FALSE(v0->HasStaticAddress());
    ASSERT_EQ(v0->Record().configuredAddresses.size(), 1u);
    EXPECT_EQ(v0->Record().configuredAddresses[0].rfind("10.89.0.", 0), 0u);
    EXPECT_TRUE(HasAutoAddressedWiredAdapter());
}

// Link-local and back: the wizard's connection is named, and leaving it brings
// the user's own DHCP set-up back.
TEST_F(NetworkManagerTest, LinkLocalAddressAndReturnToAutomatic) {
    InterFace* v0 = V0();
    ASSERT_NE(v0, nullptr);
    std::string name = v0->GetAdapterName();
    ASSERT_TRUE(v0->SetLinkLocalAddress()) << LastNetworkErrorText();
    auto addresses = KernelAddresses();
    ASSERT_EQ(addresses.size(), 1u);
    unsigned x = 0, y = 0;
    ASSERT_EQ(std::sscanf(addresses[0].c_str(), "169.254.%u.%u/16", &x, &y), 2) << addresses[0];
    EXPECT_TRUE(x >= 2 && x <= 249 && y >= 2 && y <= 249);
    EXPECT_NE(ConnectionIds().find("Linkwright address (v0)"), std::string::npos);

    RefreshInterFaceList();
    v0 = FindInterFaceByGuid(name);
    ASSERT_NE(v0, nullptr);
    EXPECT_TRUE(v0->HasLinkLocalAddress());
    EXPECT_FALSE(v0->Record().dhcpEnabled);

    ASSERT_TRUE(v0->RestoreAutomaticAddressing()) << LastNetworkErrorText();
    EXPECT_EQ(ConnectionIds().find("Linkwright"), std::string::npos);
    EXPECT_NE(env->In('a', "nmcli -g GENERAL.CONNECTION device show v0").find("Office"),
              std::string::npos);
    // The lease comes back from the peer's DHCP server.
    bool leased = false;
    for (int i = 0; i < 300 && !leased; ++i) {
        for (const auto& a : KernelAddresses())
            leased |= a.rfind("10.89.0.", 0) == 0;
        if (!leased)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(leased);
}

TEST_F(NetworkManagerTest, FixedAddressWithGatewayAndDns) {
    nm::NmError e;
    auto client = nm::Client::Connect(e);
    auto device = FindV0(*client);
    ASSERT_TRUE(device);
    nm::Ipv4Config config;
    config.dhcp = false;
    config.address = "10.89.0.20";
    config.mask = "255.255.255.0";
    config.gateway = "10.89.0.1";
    config.dnsAuto = false;
    config.dns = {"10.89.0.1", "10.89.0.2"};
    ASSERT_EQ(nm::SetDeviceAddressing(*client, *device, config, e), nm::AddressResult::kApplied)
        << e.message;
    EXPECT_EQ(KernelAddresses(), std::vector<std::string>{"10.89.0.20/24"});
    std::string routes = env->In('a', "ip -4 route show default");
    EXPECT_NE(routes.find("via 10.89.0.1 dev v0"), std::string::npos) << routes;
    std::string dns = env->In('a', "nmcli -g IP4.DNS device show v0");
    EXPECT_NE(dns.find("10.89.0.1 | 10.89.0.2"), std::string::npos) << dns;

    // A bad address changes nothing.
    config.address = "10.89.0.300";
    device = FindV0(*client);
    EXPECT_EQ(nm::SetDeviceAddressing(*client, *device, config, e), nm::AddressResult::kFailed);
    EXPECT_EQ(KernelAddresses(), std::vector<std::string>{"10.89.0.20/24"});

    device = FindV0(*client);
    ASSERT_EQ(nm::SetDeviceAddressing(*client, *device, nm::Ipv4Config{}, e),
              nm::AddressResult::kApplied)
        << e.message;
    EXPECT_EQ(ConnectionIds().find("Linkwright"), std::string::npos);
}

// The peer holds the address: the attempt is "in use" and the adapter is back
// on its own connection afterwards.
TEST_F(NetworkManagerTest, AddressHeldByThePeerIsInUse) {
    env->In('b', "ip addr add 169.254.77.77/16 dev v1");
    InterFace* v0 = V0();
    ASSERT_NE(v0, nullptr);
    EXPECT_EQ(
        GetNetworkBackend().EnableStatic(v0->GetAdapterName(), "169.254.77.77", "255.255.0.0"), 93);
    env->In('b', "ip addr del 169.254.77.77/16 dev v1");
    EXPECT_EQ(ConnectionIds().find("Linkwright"), std::string::npos);
    EXPECT_NE(env->In('a', "nmcli -g GENERAL.CONNECTION device show v0").find("Office"),
              std::string::npos);
}

// An ordinary user whom the service does not authorise gets the failure and
// words saying what to do; the computer is unchanged.
TEST_F(NetworkManagerTest, RefusalIsAFailureWithAMessage) {
    InterFace* v0 = V0();
    ASSERT_NE(v0, nullptr);
    std::string name = v0->GetAdapterName();
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipefd[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(3);
        auto backend = MakeNetworkManagerBackend();
        int r = backend->EnableStatic(name, "169.254.9.9", "255.255.0.0");
        std::string text = backend->LastErrorText();
        (void)!write(pipefd[1], text.data(), text.size());
        _exit(r == -1 ? 0 : 1);
    }
    close(pipefd[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(text.find("did not allow"), std::string::npos) << text;
    EXPECT_EQ(ConnectionIds().find("Linkwright"), std::string::npos);
}

}  // namespace
}  // namespace netcfg
