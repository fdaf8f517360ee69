#include "netcfg/interface_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/testing/env_override.h"

namespace netcfg {
namespace {

// Stands for the computer's network service where the test decides its answers.
class ScriptedBackend final : public NetworkBackend {
public:
    std::vector<AdapterRecord> adapters;
    std::vector<int> answers;  // EnableStatic results, in order; then 0
    std::vector<std::string> tried;

    bool Available() const override { return true; }
    std::vector<AdapterRecord> ListAdapters() override { return adapters; }
    int EnableStatic(const std::string&, const std::string& address,
                     const std::string& mask) override {
        EXPECT_EQ(mask, "255.255.0.0");
        tried.push_back(address);
        return tried.size() <= answers.size() ? answers[tried.size() - 1] : 0;
    }
    int GetBssType(const std::string&) override { return 3; }
    bool SetBssTypeAny(const std::string&) override { return false; }
    bool IsAutoConfigEnabled(const std::string&) override { return false; }
    bool SetProfile(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

AdapterRecord Wired(std::string name, bool dhcp, std::vector<std::string> addresses) {
    AdapterRecord r;
    r.adapterName = std::move(name);
    r.dhcpEnabled = dhcp;
    r.configuredAddresses = std::move(addresses);
    return r;
}

class InterFaceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = std::make_unique<ScriptedBackend>();
        backend = b.get();
        previous = SetNetworkBackend(std::move(b));
    }
    void TearDown() override {
        TerminateNetworkSetup();
        SetNetworkBackend(std::move(previous));
    }
    ScriptedBackend* backend = nullptr;
    std::unique_ptr<NetworkBackend> previous;
};

TEST_F(InterFaceListTest, AddressFlagsFollowTheConfiguredAddresses) {
    backend->adapters = {Wired("{A}", false, {"0.0.0.0"}),
                         Wired("{B}", false, {"169.254.3.4", "10.0.0.2"}),
                         Wired("{C}", true, {"10.0.0.3"})};
    AdapterRecord loopback = Wired("{L}", false, {});
    loopback.ifType = 24;
    backend->adapters.push_back(loopback);
    RefreshInterFaceList();
    ASSERT_EQ(GetInterFaceList().size(), 3u);
    const InterFace* a = FindInterFaceByGuid("{A}");
    const InterFace* b = FindInterFaceByGuid("{B}");
    const InterFace* c = FindInterFaceByGuid("{C}");
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(a->HasLinkLocalAddress() || a->HasStaticAddress() || a->IsAutoAddressing());
    EXPECT_TRUE(b->HasLinkLocalAddress() && b->HasStaticAddress() && b->IsAutoAddressing());
    EXPECT_TRUE(!c->HasStaticAddress() && c->IsAutoAddressing());
    EXPECT_EQ(FindInterFaceByGuid("{L}"), nullptr);
    EXPECT_TRUE(HasAutoAddressedWiredAdapter());
    EXPECT_FALSE(HasAutoAddressedWirelessAdapter());
}

// A page that kept an adapter finds it again by its name after a refresh.
TEST_F(InterFaceListTest, RefreshKeepsNamesNotObjects) {
    backend->adapters = {Wired("{A}", true, {})};
    RefreshInterFaceList();
    std::string kept = GetInterFaceList().front()->GetAdapterName();
    backend->adapters.insert(backend->adapters.begin(), Wired("{N}", false, {}));
    RefreshInterFaceList();
    InterFace* again = FindInterFaceByGuid(kept);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetAdapterName(), "{A}");
    EXPECT_EQ(GetInterFaceList()[1].get(), again);
}

TEST_F(InterFaceListTest, LinkLocalAttemptsDrawFreshAddressesInRange) {
    backend->adapters = {Wired("{A}", true, {})};
    RefreshInterFaceList();
    backend->answers.assign(10, 93);
    EXPECT_FALSE(GetInterFaceList().front()->SetLinkLocalAddress());
    ASSERT_EQ(backend->tried.size(), 10u);
    std::set<std::string> distinct(backend->tried.begin(), backend->tried.end());
    EXPECT_GT(distinct.size(), 5u);  // one seed for all attempts, not one per attempt
    for (const auto& address : backend->tried) {
        unsigned x = 0, y = 0;
        ASSERT_EQ(std::sscanf(address.c_str(), "169.254.%u.%u", &x, &y), 2) << address;
        EXPECT_TRUE(x >= 2 && x <= 249 && y >= 2 && y <= 249) << address;
    }
}

TEST_F(InterFaceListTest, LinkLocalStopsAtTheFirstOtherAnswer) {
    backend->adapters = {Wired("{A}", true, {})};
    RefreshInterFaceList();
    for (auto [answers, tries, ok] :
         std::initializer_list<std::tuple<std::vector<int>, size_t, bool>>{
             {{0}, 1, true}, {{93, 0}, 2, true}, {{1}, 1, false}, {{93, -1}, 2, false}}) {
        backend->tried.clear();
        backend->answers = answers;
        EXPECT_EQ(GetInterFaceList().front()->SetLinkLocalAddress(), ok);
        EXPECT_EQ(backend->tried.size(), tries);
    }
}

TEST(NetworkManagerBackend, MissingServiceIsReportedNotFatal) {
    platform::testing::EnvOverride bus("DBUS_SYSTEM_BUS_ADDRESS",
                                       "unix:path=/nonexistent/linkwright-test-bus");
    auto backend = MakeNetworkManagerBackend();
    EXPECT_FALSE(backend->Available());
    EXPECT_TRUE(backend->ListAdapters().empty());
    EXPECT_EQ(backend->EnableStatic("{4C574E4D-0000-0000-0000-000000000001}", "169.254.2.2",
                                    "255.255.0.0"),
              -1);
    EXPECT_NE(backend->LastErrorText().find("not running"), std::string::npos);
}

}  // namespace
}  // namespace netcfg
