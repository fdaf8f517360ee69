#include "ptpipcam/announce.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "discovery_datagram.h"
#include "guid_text.h"
#include "platform/net.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace ptpipcam {

struct UdpAnnouncer::Impl {
    AnnounceOptions options;
    mutable std::mutex lock;
    // Held from building a datagram to sending it, so a change of the options
    // never lets an older datagram leave after a newer one.
    std::mutex sendLock;
    platform::Socket socket;  // bound to the search port
    platform::Thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> searches{0};

    std::vector<std::uint8_t> Datagram(ptpip::DatagramKind kind) {
        std::lock_guard<std::mutex> guard(lock);
        ptpip::Announcement a;
        a.kind = kind;
        a.lifetimeSeconds = kind == ptpip::DatagramKind::Goodbye ? 0 : options.lifetimeSeconds;
        a.port = options.tcpPort;
        a.guid = options.guid;
        a.vendorId = options.vendorId;
        a.productId = options.productId;
        a.name = options.name;
        a.extra = options.extra;
        return ptpip::BuildAnnouncement(a);
    }

    void Send(platform::Ipv4 to, const std::vector<std::uint8_t>& bytes) {
        (void)socket.SendTo(std::as_bytes(std::span(bytes)), {to, options.announcePort});
    }
    void SendDatagram(platform::Ipv4 to, ptpip::DatagramKind kind) {
        std::lock_guard<std::mutex> guard(sendLock);
        Send(to, Datagram(kind));
    }

    void Serve() {
        std::vector<std::byte> buffer(ptpip::kMaxDatagram);
        while (!stop) {
            platform::Endpoint from;
            auto got = socket.ReceiveFrom(buffer, from, platform::Millis(200));
            if (!got)
                continue;
            auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), *got);
            if (ptpip::ParseSearchRequest(bytes) != ptpip::DatagramParse::Ok)
                continue;
            ++searches;
            bool answer;
            {
                std::lock_guard<std::mutex> guard(lock);
                answer = options.answerSearches;
            }
            if (answer)
                SendDatagram(from.address, ptpip::DatagramKind::Announce);
        }
    }
};

std::unique_ptr<UdpAnnouncer> UdpAnnouncer::Start(AnnounceOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    auto address = platform::Ipv4::Parse(impl->options.address);
    auto socket = platform::Socket::Create(platform::SocketKind::Udp);
    if (!address || !socket || socket->EnableAddressReuse() ||
        socket->Bind({*address, impl->options.searchPort}))
        return nullptr;
    impl->socket = std::move(*socket);
    Impl* raw = impl.get();
    auto thread = platform::Thread::Create([raw] {
        raw->Serve();
        return 0u;
    });
    if (!thread)
        return nullptr;
    impl->thread = std::move(*thread);
    return std::unique_ptr<UdpAnnouncer>(new UdpAnnouncer(std::move(impl)));
}

UdpAnnouncer::UdpAnnouncer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

UdpAnnouncer::~UdpAnnouncer() {
    impl_->stop = true;
    impl_->socket.Close();
    impl_->thread.Join();
}

void UdpAnnouncer::Announce(const std::string& to) {
    if (auto a = platform::Ipv4::Parse(to))
        impl_->SendDatagram(*a, ptpip::DatagramKind::Announce);
}

void UdpAnnouncer::Goodbye(const std::string& to) {
    if (auto a = platform::Ipv4::Parse(to))
        impl_->SendDatagram(*a, ptpip::DatagramKind::Goodbye);
}

void UdpAnnouncer::SendRaw(const std::string& to, const std::vector<std::uint8_t>& bytes) {
    if (auto a = platform::Ipv4::Parse(to))
        impl_->Send(*a, bytes);
}

void UdpAnnouncer::SetExtra(std::vector<std::uint8_t> extra) {
    std::lock_guard<std::mutex> sending(impl_->sendLock);
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->options.extra = std::move(extra);
}

void UdpAnnouncer::SetLifetime(std::uint16_t seconds) {
    std::lock_guard<std::mutex> sending(impl_->sendLock);
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->options.lifetimeSeconds = seconds;
}

void UdpAnnouncer::SetAnswerSearches(bool answer) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->options.answerSearches = answer;
}

int UdpAnnouncer::searchesSeen() const {
    return impl_->searches;
}

std::unique_ptr<platform::dnssd::Publisher> AnnounceByDnsSd(const DnsSdAnnouncement& a) {
    std::string guid = platform::Utf16ToUtf8(ptpip::FormatGuidText(a.guid));
    guid = guid.substr(1, guid.size() - 2);
    for (char& c : guid)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    auto hex = [](std::uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", v);
        return std::string(text);
    };
    std::vector<std::string> txt = {"guid=" + guid, "vid=" + hex(a.vendorId),
                                    "pid=" + hex(a.productId), "seq=" + hex(a.sequence),
                                    "ver=" + hex(a.version)};
    if (!a.applications.empty())
        txt.push_back("apps=" + a.applications);
    auto p = platform::dnssd::Publisher::Start(a.instance, "_ptp._tcp", a.tcpPort, std::move(txt));
    return p ? std::move(*p) : nullptr;
}

}  // namespace ptpipcam
