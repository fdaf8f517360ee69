/*
 * Answers UDP search datagrams with a description of the camera, sends announcements, goodbyes and
 * raw bytes when asked, and publishes similar details by DNS-SD. Start binds the search port and
 * then runs Serve on a thread, which filters what arrives and replies to the sender's address at
 * options.announcePort, not at the port the search came from. That thread and the callers share
 * the options under lock; where sendLock is needed too, it is taken first. The DNS-SD part is a
 * free function that touches none of this state.
 */
#include "ptpipcam/announce.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/net.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "wire.h"

namespace ptpipcam {
namespace {

// The discovery datagram: a 16-byte mark, then a 16-bit kind and its fields.
constexpr std::uint8_t kMagic[16] = {0x97, 0x52, 0xF5, 0x10, 0x25, 0x06, 0x65, 0x48,
                                     0x92, 0xFE, 0x64, 0x5D, 0x88, 0x6A, 0x6B, 0x38};
enum class Kind : std::uint16_t { Announce = 1, Search = 2, Goodbye = 3 };
constexpr std::size_t kMaxDatagram = 4096;

// The size test comes first because the mark and the kind are read from the first 18 bytes; bytes
// after those are accepted and ignored.
bool IsSearchRequest(std::span<const std::uint8_t> d) {
    return d.size() >= sizeof kMagic + 2 && std::equal(kMagic, kMagic + sizeof kMagic, d.begin()) &&
           wire::Get16(d, sizeof kMagic) == static_cast<std::uint16_t>(Kind::Search);
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" lower case without the braces; the
// first three groups are little-endian in memory.
std::string GuidText(const Guid& g) {
    // Memory index of each byte in text order: a GUID stored as 10 32 54 76 98 BA DC FE 01 23 45
    // 67 89 AB CD EF reads 76543210-ba98-fedc-0123-456789abcdef.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        std::uint8_t b = g[static_cast<std::size_t>(kOrder[i])];
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

}  // namespace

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

    // Fields are written in wire order under one hold of lock, so a concurrent setter cannot
    // change them halfway through.
    std::vector<std::uint8_t> Datagram(Kind kind) {
        std::lock_guard<std::mutex> guard(lock);
        wire::Writer w;
        w.Put(kMagic);
        w.U16(static_cast<std::uint16_t>(kind));
        // A goodbye carries lifetime 0, whatever lifetime is set.
        w.U16(kind == Kind::Goodbye ? 0 : options.lifetimeSeconds);
        w.U16(options.tcpPort);
        w.Put(options.guid);
        w.U32(options.vendorId);
        w.U32(options.productId);
        w.Name(options.name);
        w.Put(options.extra);
        return w.Take();
    }

    void Send(platform::Ipv4 to, const std::vector<std::uint8_t>& bytes) {
        (void)socket.SendTo(std::as_bytes(std::span(bytes)), {to, options.announcePort});
    }
    // Must be called without lock held, since Datagram takes it and std::mutex is not recursive.
    void SendDatagram(platform::Ipv4 to, Kind kind) {
        std::lock_guard<std::mutex> guard(sendLock);
        Send(to, Datagram(kind));
    }

    void Serve() {
        std::vector<std::byte> buffer(kMaxDatagram);
        while (!stop) {
            platform::Endpoint from;
            // The 200 ms limit brings the loop back to its stop test even when no datagram
            // arrives.
            auto got = socket.ReceiveFrom(buffer, from, platform::Millis(200));
            if (!got)
                continue;
            auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), *got);
            if (!IsSearchRequest(bytes))
                continue;
            // Counted before answerSearches is looked at, so searchesSeen includes searches left
            // unanswered.
            ++searches;
            bool answer;
            {
                std::lock_guard<std::mutex> guard(lock);
                answer = options.answerSearches;
            }
            if (answer)
                SendDatagram(from.address, Kind::Announce);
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
    // The thread keeps a plain pointer: moving the unique_ptr leaves the Impl where it is, and the
    // destructor joins the thread before the Impl goes. The socket must be in place by now, as
    // Serve uses it at once.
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
    // Set before the socket closes, so a receive ended by the close finds the loop condition
    // false.
    impl_->stop = true;
    impl_->socket.Close();
    impl_->thread.Join();
}

void UdpAnnouncer::Announce(const std::string& to) {
    if (auto a = platform::Ipv4::Parse(to))
        impl_->SendDatagram(*a, Kind::Announce);
}

void UdpAnnouncer::Goodbye(const std::string& to) {
    if (auto a = platform::Ipv4::Parse(to))
        impl_->SendDatagram(*a, Kind::Goodbye);
}

void UdpAnnouncer::SendRaw(const std::string& to, const std::vector<std::uint8_t>& bytes) {
    if (auto a = platform::Ipv4::Parse(to))
        impl_->Send(*a, bytes);
}

// Waits for a datagram being sent; those built after the return carry the new bytes. Taking the
// two locks in the opposite order to SendDatagram could deadlock.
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

// Leaves sendLock alone because no datagram content changes; a search whose flag was already read
// may still be answered.
void UdpAnnouncer::SetAnswerSearches(bool answer) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->options.answerSearches = answer;
}

int UdpAnnouncer::searchesSeen() const {
    return impl_->searches;
}

std::unique_ptr<platform::dnssd::Publisher> AnnounceByDnsSd(const DnsSdAnnouncement& a) {
    std::string guid = GuidText(a.guid);
    // No prefix and no leading zeros: 0x04B0 becomes "4b0".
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
