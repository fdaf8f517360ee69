// Adapters seen from inside a network namespace this test makes: a veth pair
// with a fixed address, a leased one, a default route and a chosen MAC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/folders.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"

namespace {
namespace fs = std::filesystem;
using platform::Millis;

// Returns the first path that exists, or an empty path when the tool is not installed.
fs::path IpTool() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (fs::exists(p))
            return p;
    return {};
}

// Returns the program's exit code, or -1 when it cannot be started or has not finished within 30
// seconds. Its output is discarded.
int RunTool(const fs::path& program, const std::vector<std::string>& args) {
    auto p = platform::Process::Start(program, args, {.streams = platform::StandardStreams::Null});
    if (!p || p->Wait(Millis(30000)) != platform::WaitResult::Signalled)
        return -1;
    return static_cast<int>(p->ExitCode());
}

class Namespace : public testing::Test {
protected:
    void SetUp() override {
        // Missing root rights or tools skip the test on a developer's machine but fail it on CI,
        // where a skip could go unnoticed.
        const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
        ip_ = IpTool();
        if (geteuid() != 0 || ip_.empty()) {
            if (ci)
                FAIL() << "CI runs as root with iproute2";
            GTEST_SKIP() << "needs root and iproute2 to make a network namespace";
        }
        // The process id in the name keeps test processes running at the same time from using the
        // same namespace.
        name_ = "lwsys" + std::to_string(getpid());
        if (RunTool(ip_, {"netns", "add", name_}) != 0) {
            if (ci)
                FAIL() << "cannot make a network namespace";
            GTEST_SKIP() << "cannot make a network namespace here";
        }
        made_ = true;
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a skip in SetUp, so only a namespace that was really
        // made is deleted. Deleting it also removes the interfaces inside it.
        if (made_)
            RunTool(ip_, {"netns", "del", name_});
    }
    void In(const std::vector<std::string>& args) {
        std::vector<std::string> full{"-n", name_};
        full.insert(full.end(), args.begin(), args.end());
        ASSERT_EQ(RunTool(ip_, full), 0) << "ip " << testing::PrintToString(args);
    }

    fs::path ip_;
    std::string name_;
    bool made_ = false;
};

TEST_F(Namespace, AdaptersShowKindMacAddressesOriginsAndGateway) {
    platform::testing::ScratchDir scratch;
    In({"link", "add", "lwa", "type", "veth", "peer", "name", "lwb"});
    In({"link", "set", "lwa", "address", "02:11:22:33:44:55"});
    In({"link", "set", "lo", "up"});
    In({"link", "set", "lwa", "up"});
    // Both ends are raised because one end of a veth pair has no carrier while its peer is down.
    In({"link", "set", "lwb", "up"});
    In({"addr", "add", "10.77.0.2/24", "dev", "lwa"});
    // The limited lifetime is what makes this address count as dynamic. The one on lwa has no
    // lifetime and is expected as static.
    In({"addr", "add", "10.77.1.5/16", "dev", "lwb", "valid_lft", "300", "preferred_lft", "300"});
    In({"route", "add", "default", "via", "10.77.0.1", "dev", "lwa"});

    const fs::path out = scratch / "adapters";
    // The helper runs as a separate process inside the namespace, since this process still sees
    // the host's adapters. It reports through a file because its standard streams are discarded.
    ASSERT_EQ(RunTool(ip_, {"netns", "exec", name_,
                            (platform::ProgramFolder() / "platform_netinfo_helper").string(),
                            out.string()}),
              0);
    std::map<std::string, std::string> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        lines[line.substr(0, line.find(' '))] = line;

    EXPECT_EQ(lines["lo"], "lo loopback virtual up - 127.0.0.1/255.0.0.0:static");
    EXPECT_EQ(lines["lwa"],
              "lwa ethernet virtual up 02:11:22:33:44:55 10.77.0.2/255.255.255.0:static "
              "gw=10.77.0.1");
    // No hardware address was chosen for lwb, so the comparison starts at its IP address and
    // leaves out the part that changes from run to run.
    EXPECT_EQ(lines["lwb"].substr(lines["lwb"].find(" 10.")), " 10.77.1.5/255.255.0.0:dynamic");
}

}  // namespace
