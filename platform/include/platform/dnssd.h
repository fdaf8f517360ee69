// DNS-SD browsing over IPv4 through the Avahi daemon, and one-off multicast
// DNS queries sent from a socket of our own on every active interface.
//
// One DNS-SD thread per process serves every browser; all handlers run on it,
// one at a time, and never after their browser was destroyed. A daemon (or a
// system bus) that is not there yet, or that restarts, is waited for: the
// browse starts again once it is back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/result.h"

namespace platform::dnssd {

struct Resolved {
    std::string instance;  // UTF-8, as announced
    unsigned interfaceIndex = 0;
    Ipv4 address;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> txt;  // the TXT record in its wire form
};

struct BrowseHandlers {
    // A resolve result; again whenever the instance's records change.
    std::function<void(const Resolved&)> resolved;
    // The instance left every interface.
    std::function<void(const std::string& instance)> removed;
    // The daemon went away: every instance seen so far is gone.
    std::function<void()> lost;
};

class Browser {
public:
    // Browses `type` (e.g. "_ptp._tcp") in `domain` on all interfaces and
    // resolves each instance to an IPv4 address, a port and its TXT record.
    static Result<std::unique_ptr<Browser>> Start(std::string type, std::string domain,
                                                  BrowseHandlers handlers);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    struct State;

private:
    explicit Browser(State* state) : state_(state) {}
    State* state_;
};

// Publishes one service instance over IPv4 on all interfaces while it lives,
// and again after the daemon comes back.
class Publisher {
public:
    static Result<std::unique_ptr<Publisher>> Start(std::string instance, std::string type,
                                                    std::uint16_t port,
                                                    std::vector<std::string> txt);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;
    // True once the daemon has announced it (the name was free).
    bool Established() const;

    struct State;

private:
    explicit Publisher(State* state) : state_(state) {}
    State* state_;
};

// Sends the message to 224.0.0.251:5353 once on every interface that is up,
// can multicast and has an IPv4 address (loopback excluded), from port 5353
// when it can be shared, else from any port. Gives the number of interfaces sent on.
std::size_t SendMulticastQuery(std::span<const std::uint8_t> message);

}  // namespace platform::dnssd
