// Tests that start the real discovery modules would send broadcasts and mDNS
// queries onto the machine's own networks. Such a test program first moves
// itself into a network namespace of its own that holds only loopback.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform::testing {

// Must run before the program starts any thread: namespaces are per thread.
inline bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    close(fd);
    return up;
}

// Evaluated at start-up, before main and before any thread.
inline const bool kPrivateNetwork = EnterPrivateNetwork();

}  // namespace platform::testing

// For the start of each test that lets discovery run.
#define LW_REQUIRE_PRIVATE_NETWORK()                                                          \
    do {                                                                                      \
        if (!::platform::testing::kPrivateNetwork)                                            \
            GTEST_SKIP() << "needs a network namespace of its own (root or user namespaces)"; \
    } while (0)
