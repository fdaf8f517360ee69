// The conflict test on real adapters and routes, in a namespace of the test's own.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "netcfg/address_conflict.h"
#include "nm_netns.h"

namespace netcfg {
namespace {

class AddressConflictNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            if (std::getenv("CI"))
                FAIL() << "needs root";
            GTEST_SKIP() << "needs root (network namespaces)";
        }
        tag_ = "lwac" + std::to_string(getpid());
        for (const std::string& s :
             {"ip netns add " + tag_ + "a", "ip netns add " + tag_ + "b",
              "ip -n " + tag_ + "a link add v0 type veth peer name v1 netns " + tag_ + "b",
              "ip -n " + tag_ + "a link set v0 up", "ip -n " + tag_ + "b link set v1 up",
              "ip -n " + tag_ + "a addr add 192.168.7.10/24 dev v0",
              "ip -n " + tag_ + "b addr add 192.168.7.1/24 dev v1"})
            ASSERT_EQ(testing::Sh(s), 0) << s;
        home_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        int fd = open(("/run/netns/" + tag_ + "a").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
        close(fd);
    }
    void TearDown() override {
        if (home_ >= 0) {
            (void)setns(home_, CLONE_NEWNET);
            close(home_);
        }
        if (!tag_.empty()) {
            testing::Sh("ip netns del " + tag_ + "a");
            testing::Sh("ip netns del " + tag_ + "b");
        }
    }
    void Ip(const std::string& args) { ASSERT_EQ(testing::Sh("ip -n " + tag_ + "a " + args), 0); }
    std::string tag_;
    int home_ = -1;
};

TEST_F(AddressConflictNetTest, GatewayOnTheAdaptersOwnNetworkIsNoConflict) {
    Ip("route add default via 192.168.7.1");
    EXPECT_EQ(AdapterPairs(), (std::vector<AddressPair>{{"192.168.7.10", "192.168.7.1"}}));
    EXPECT_FALSE(HasAddressConflict());
}

TEST_F(AddressConflictNetTest, GatewayOnAnotherNetworkIsAConflict) {
    Ip("route add 192.168.8.1/32 dev v0");
    Ip("route add default via 192.168.8.1");
    EXPECT_TRUE(HasAdapterConflict());
    EXPECT_TRUE(HasAddressConflict());
}

// A route through the peer's address, and that address reached through another hop.
TEST_F(AddressConflictNetTest, RoutesThatCrossAreAConflict) {
    Ip("route add 192.168.7.64/26 via 192.168.7.5");
    EXPECT_FALSE(HasRouteConflict());
    Ip("route add 192.168.7.5/32 via 192.168.7.7");
    EXPECT_TRUE(FirstSecondCrossMatch(RoutePairs()));
    EXPECT_TRUE(HasAddressConflict());
}

// Two adapters of the computer on one network behind one gateway.
TEST_F(AddressConflictNetTest, TwoAdaptersBehindOneGatewayAreAConflict) {
    Ip("link add v2 type veth peer name v3 netns " + tag_ + "b");
    Ip("link set v2 up");
    Ip("addr add 192.168.7.11/24 dev v2");
    Ip("route add default via 192.168.7.1 dev v0 metric 10");
    Ip("route add default via 192.168.7.1 dev v2 metric 20");
    EXPECT_TRUE(SecondSharedByOtherFirst(AdapterPairs()));
    EXPECT_TRUE(HasAdapterConflict());
}

}  // namespace
}  // namespace netcfg
