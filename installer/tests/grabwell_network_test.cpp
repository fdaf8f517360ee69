// Grabwell_CanUseNetwork against the kernel's own view of the adapters: each
// case runs in a child process with a network namespace of its own, where the
// adapters are made with ip(8).
#include "installer/grabwell.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kCannotSetUp = 77;

// The child's exit status: 0 or 1 for the export's 0 or -1, kCannotSetUp when
// the namespace or the adapters could not be made.
int RunInOwnNetwork(const std::string& setUp, const char* proxy, int flag) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            _exit(kCannotSetUp);
        const std::string script = "ip link set lo up" + (setUp.empty() ? "" : " && " + setUp);
        if (std::system((script + " >/dev/null 2>&1").c_str()) != 0)
            _exit(kCannotSetUp);
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        if (proxy)
            setenv("http_proxy", proxy, 1);
        _exit(Grabwell_CanUseNetwork(flag) == 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(GrabwellNetwork, CanUseNetworkFollowsTheAdaptersAndTheProxy) {
    const std::string pair = "ip link add lw0 type veth peer name lw1";
    const std::string address = "ip addr add 10.77.0.1/24 dev lw0";
    struct Case {
        const char* name;
        std::string setUp;
        const char* proxy;
        int flag;
        int want;  // the export's result
    };
    const Case cases[] = {
        {"loopback only", "", nullptr, 1, -1},
        {"loopback only, through a proxy", "", "http://10.1.2.3:3128", 1, 0},
        {"a connected adapter with an address",
         pair + " && " + address + " && ip link set lw1 up && ip link set lw0 up", nullptr, 1, 0},
        {"the adapter switched off", pair + " && " + address, nullptr, 1, -1},
        {"no carrier (the other end is down)", pair + " && " + address + " && ip link set lw0 up",
         nullptr, 1, -1},
        {"flag 0 asks nothing",
         pair + " && " + address + " && ip link set lw1 up && ip link set lw0 up",
         "http://10.1.2.3:3128", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = RunInOwnNetwork(c.setUp, c.proxy, c.flag);
        if (status == kCannotSetUp)
            GTEST_SKIP() << "needs a network namespace of its own and veth adapters";
        ASSERT_TRUE(status == 0 || status == 1) << "the child ended with " << status;
        EXPECT_EQ(status == 0 ? 0 : -1, c.want);
    }
}

}  // namespace
