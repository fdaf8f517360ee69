// The simulated camera's UDP discovery side: it answers search requests on
// the search port with an announcement sent to the asker's announce port, and
// can announce, change or say goodbye on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dnssd.h"
#include "ptpipcam/camera.h"

namespace ptpipcam {

struct AnnounceOptions {
    Guid guid{};
    std::u16string name = u"Simulated Camera";
    std::uint16_t tcpPort = 15740;
    std::uint32_t vendorId = 0x04B0, productId = 0x0001;
    std::uint16_t lifetimeSeconds = 30;
    std::vector<std::uint8_t> extra;
    std::string address = "127.0.0.1";  // bound for the search port
    std::uint16_t searchPort = 15740;
    std::uint16_t announcePort = 15741;
    bool answerSearches = true;
};

class UdpAnnouncer {
public:
    static std::unique_ptr<UdpAnnouncer> Start(AnnounceOptions options);
    ~UdpAnnouncer();
    UdpAnnouncer(const UdpAnnouncer&) = delete;
    UdpAnnouncer& operator=(const UdpAnnouncer&) = delete;

    // Unasked, to the given IPv4 address's announce port.
    void Announce(const std::string& to);
    void Goodbye(const std::string& to);
    // Any datagram, for stray and truncated input.
    void SendRaw(const std::string& to, const std::vector<std::uint8_t>& bytes);
    void SetExtra(std::vector<std::uint8_t> extra);
    void SetLifetime(std::uint16_t seconds);
    void SetAnswerSearches(bool answer);
    int searchesSeen() const;

    struct Impl;

private:
    explicit UdpAnnouncer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The camera's DNS-SD announcement of "_ptp._tcp" with the TXT keys guid
// (the GUID text without braces, lower case), vid, pid, seq, ver (hexadecimal) and apps.
struct DnsSdAnnouncement {
    std::string instance = "Simulated Camera";
    std::uint16_t tcpPort = 15740;
    Guid guid{};
    std::uint32_t vendorId = 0x04B0, productId = 0x0001, sequence = 1, version = 1;
    std::string applications = "PAIR";
};
std::unique_ptr<platform::dnssd::Publisher> AnnounceByDnsSd(const DnsSdAnnouncement& a);

}  // namespace ptpipcam
