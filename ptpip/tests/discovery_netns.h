// Two network namespaces of a test's own joined by a veth pair: "a" with
// 10.77.0.1 on v0, where the test process itself moves, and "b" with
// 10.77.0.2 on v1. Destruction moves the process back and deletes both.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace ptpip::testing {

inline constexpr const char* kIpProgram = "/usr/sbin/ip";

class NetnsPair {
public:
    ~NetnsPair() {
        if (home_ >= 0) {
            (void)setns(home_, CLONE_NEWNET);
            close(home_);
        }
        for (const auto& ns : {a, b})
            if (!ns.empty())
                (void)Run({kIpProgram, "netns", "del", ns}, std::chrono::seconds(10));
    }

    // "" once both exist and the process is in "a"; else what failed.
    // `cannot` tells that namespaces cannot be made here at all.
    std::string Make(const std::string& prefix, bool defaultRoutes, bool& cannot) {
        cannot = false;
        std::string tag = prefix + std::to_string(getpid());
        a = tag + "a";
        b = tag + "b";
        std::vector<std::vector<std::string>> steps = {
            {kIpProgram, "netns", "add", a},
            {kIpProgram, "netns", "add", b},
            {kIpProgram, "-n", a, "link", "add", "v0", "type", "veth", "peer", "name", "v1",
             "netns", b},
            {kIpProgram, "-n", a, "addr", "add", "10.77.0.1/24", "dev", "v0"},
            {kIpProgram, "-n", b, "addr", "add", "10.77.0.2/24", "dev", "v1"},
            {kIpProgram, "-n", a, "link", "set", "lo", "up"},
            {kIpProgram, "-n", a, "link", "set", "v0", "up"},
            {kIpProgram, "-n", b, "link", "set", "lo", "up"},
            {kIpProgram, "-n", b, "link", "set", "v1", "up"}};
        if (defaultRoutes) {
            steps.push_back({kIpProgram, "-n", a, "route", "add", "default", "dev", "v0"});
            steps.push_back({kIpProgram, "-n", b, "route", "add", "default", "dev", "v1"});
        }
        for (const auto& args : steps) {
            auto r = Run(args, std::chrono::seconds(10));
            if (r.status != 0) {
                cannot = args[2] == "add";
                return args[1] + " " + args[2] + ": " + r.output;
            }
        }
        home_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        return Enter(a) ? "" : "cannot enter " + a;
    }

    // Sockets keep the namespace they were made in, so a test may make some in "b".
    bool Enter(const std::string& ns) {
        int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        return ok;
    }

    std::string a, b;

private:
    int home_ = -1;
};

}  // namespace ptpip::testing
