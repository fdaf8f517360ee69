/*
 * Checks IPv4 parsing and masks, TCP and UDP sockets, the adapter list and host name lookup
 * against the real kernel. The socket tests use only loopback and bind to port 0, so the kernel
 * picks a free port that is then read back with LocalEndpoint. Calls that can block take a
 * time-out, and the tests tell apart data, an orderly close, a time-out, and a cancellation caused
 * by closing the socket from another thread. The cancellation tests first wait until the other
 * thread is really asleep in the kernel.
 */
#include "platform/net.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace {
using platform::Endpoint;
using platform::Ipv4;
using platform::Millis;
using platform::Socket;
using platform::SocketKind;

std::span<const std::byte> Bytes(const char* s) {
    return {reinterpret_cast<const std::byte*>(s), std::strlen(s)};
}

// Whether the thread is asleep in poll(), read from /proc, so a test can act
// only once a call is really blocked.
bool WaitUntilBlockedInPoll(const std::atomic<pid_t>& tid) {
    for (int i = 0; i < 2000; ++i) {
        if (tid.load() != 0) {
            std::ifstream in("/proc/self/task/" + std::to_string(tid.load()) + "/syscall");
            long number = -1;
            // For a thread that is not blocked, the kernel writes the word "running" in place of a
            // number, so the read fails and the loop tries again.
            if (in >> number && (number == SYS_poll || number == SYS_ppoll))
                return true;
        }
        platform::Sleep(Millis(5));
    }
    return false;
}

struct ParseCase {
    const char* text;
    bool ok;
    std::uint32_t value;
};
// GoogleTest finds this by its name and argument type and prints the text in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}
class Ipv4Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Ipv4Parse, AcceptsOnlyDottedQuads) {
    const auto& c = GetParam();
    auto ip = Ipv4::Parse(c.text);
    ASSERT_EQ(ip.has_value(), c.ok);
    if (c.ok) {
        EXPECT_EQ(ip->value, c.value);
        EXPECT_EQ(ip->ToString(), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Ipv4Parse,
    testing::Values(ParseCase{"192.168.1.10", true, 0xC0A8010A}, ParseCase{"0.0.0.0", true, 0},
                    ParseCase{"255.255.255.255", true, 0xFFFFFFFF},
                    ParseCase{"256.1.1.1", false, 0}, ParseCase{"1.2.3", false, 0},
                    ParseCase{"1.2.3.4.5", false, 0}, ParseCase{"1.2.3.4 ", false, 0},
                    ParseCase{"a.b.c.d", false, 0}, ParseCase{"1..2.3", false, 0},
                    ParseCase{"010.0.0.1", false, 0}, ParseCase{"", false, 0}));

// Lengths 0 and 32 are the edge cases, because shifting a 32-bit value by 32 is undefined in C++
// and a plain shift cannot cover both ends.
TEST(PrefixMask, CoversTheEnds) {
    EXPECT_EQ(platform::PrefixMask(0).value, 0u);
    EXPECT_EQ(platform::PrefixMask(16).ToString(), "255.255.0.0");
    EXPECT_EQ(platform::PrefixMask(32).value, 0xFFFFFFFFu);
}

// A listening socket on a free loopback port and a client connected to it.
struct TcpPair {
    Socket listener, client, server;
    Endpoint where;

    // Opens all three sockets in one thread: the kernel completes the connection from the listen
    // queue, so Connect returns before Accept is called. The ASSERTs return only from this method,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Open() {
        listener = *Socket::Create(SocketKind::Tcp);
        ASSERT_FALSE(listener.Bind({Ipv4::Loopback(), 0}));
        ASSERT_FALSE(listener.Listen());
        where = *listener.LocalEndpoint();
        client = *Socket::Create(SocketKind::Tcp);
        ASSERT_FALSE(client.Connect(where, Millis(5000)));
        auto s = listener.Accept(Millis(5000));
        ASSERT_TRUE(s) << s.error().message();
        server = std::move(*s);
    }
};

TEST(TcpSocket, CarriesBytesBothWaysAndSeesThePeerClose) {
    TcpPair p;
    ASSERT_NO_FATAL_FAILURE(p.Open());
    ASSERT_FALSE(p.client.SendAll(Bytes("hello, camera")));
    std::vector<std::byte> got(13);
    ASSERT_FALSE(p.server.ReceiveExactly(got, Millis(5000)));
    EXPECT_EQ(std::memcmp(got.data(), "hello, camera", 13), 0);
    EXPECT_EQ(p.server.PeerEndpoint()->port, p.client.LocalEndpoint()->port);

    p.server.Close();
    std::byte b[1];
    auto n = p.client.Receive(b, Millis(5000));
    ASSERT_TRUE(n);
    // An orderly close by the peer is a successful read of zero bytes. ReceiveExactly was promised
    // a byte that can no longer come, so for it the same close is an error.
    EXPECT_EQ(*n, 0u);
    EXPECT_EQ(p.client.ReceiveExactly(b, Millis(5000)), std::errc::connection_aborted);
}

TEST(TcpSocket, SendingToALostPeerFailsWithoutASignal) {
    TcpPair p;
    ASSERT_NO_FATAL_FAILURE(p.Open());
    ASSERT_FALSE(p.server.ResetOnClose());
    p.server.Close();  // a reset: the next sends fail
    std::vector<std::byte> chunk(4096);
    std::error_code ec;
    // The first send may still succeed, since it can be accepted into the local buffer before the
    // reset has been noticed. The loop therefore sends until an error shows up, at most 100 times.
    for (int i = 0; i < 100 && !ec; ++i)
        ec = p.client.SendAll(chunk, Millis(5000));
    // Reaching this line at all shows SIGPIPE was not raised.
    EXPECT_TRUE(ec == std::errc::broken_pipe || ec == std::errc::connection_reset) << ec.message();
}

TEST(TcpSocket, ConnectToAClosedPortIsRefused) {
    // Binding and closing yields a port number that was free a moment ago and has no listener.
    auto probe = Socket::Create(SocketKind::Tcp);
    ASSERT_FALSE(probe->Bind({Ipv4::Loopback(), 0}));
    const Endpoint closed = *probe->LocalEndpoint();
    probe->Close();
    auto s = Socket::Create(SocketKind::Tcp);
    EXPECT_EQ(s->Connect(closed, Millis(5000)), std::errc::connection_refused);
}

TEST(TcpSocket, ConnectGivesUpAfterItsTimeOut) {
    // A listener whose accept queue is full drops further connection requests.
    auto listener = Socket::Create(SocketKind::Tcp);
    ASSERT_FALSE(listener->Bind({Ipv4::Loopback(), 0}));
    ASSERT_FALSE(listener->Listen(0));
    const Endpoint where = *listener->LocalEndpoint();
    // Keeps the earlier clients open, so their connections go on filling the accept queue. Nothing
    // ever accepts them, and after a few tries a connect gets no answer and times out.
    std::vector<Socket> queued;
    std::error_code ec;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8 && ec != std::errc::timed_out; ++i) {
        queued.push_back(*Socket::Create(SocketKind::Tcp));
        ec = queued.back().Connect(where, Millis(300));
    }
    EXPECT_EQ(ec, std::errc::timed_out);
    // Eight tries of 300 ms come to 2.4 seconds, well under this limit, so exceeding it means that
    // a time-out was not kept.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(TcpSocket, ReceiveTimesOutUsingItsSetTimeOut) {
    TcpPair p;
    ASSERT_NO_FATAL_FAILURE(p.Open());
    p.client.SetReceiveTimeout(Millis(80));
    std::byte b[1];
    const auto start = std::chrono::steady_clock::now();
    // Receive is called without a time-out here, so the 80 ms set on the socket has to apply. The
    // start time is taken first, which makes 80 ms a true lower bound.
    EXPECT_EQ(p.client.Receive(b).error(), std::errc::timed_out);
    EXPECT_GE(std::chrono::steady_clock::now() - start, Millis(80));
    EXPECT_FALSE(p.client.WaitReadable(Millis(20)));
}

TEST(TcpSocket, ZeroTimeOutWaitStillSeesPendingData) {
    TcpPair p;
    ASSERT_NO_FATAL_FAILURE(p.Open());
    EXPECT_FALSE(p.client.WaitReadable(Millis(0)));
    ASSERT_FALSE(p.server.SendAll(Bytes("x")));
    // This waits for the byte to arrive, so that the zero time-out check after it tests pending
    // data and does not race with delivery.
    ASSERT_TRUE(p.client.WaitReadable(Millis(1000)));
    EXPECT_TRUE(p.client.WaitReadable(Millis(0)));
}

// A call blocked without a time-out must return when another thread closes the socket.
struct WakeCase {
    // Names the test instance. The function block makes the blocking call and stores its error,
    // and closed picks the socket that the main thread must close to end that call.
    const char* name;
    std::function<void(TcpPair&, Socket& udp, std::error_code& out)> block;
    std::function<Socket&(TcpPair&, Socket& udp)> closed;
};
void PrintTo(const WakeCase& c, std::ostream* os) {
    *os << c.name;
}
class BlockedCall : public testing::TestWithParam<WakeCase> {};

TEST_P(BlockedCall, WakesWhenAnotherThreadClosesTheSocket) {
    TcpPair p;
    ASSERT_NO_FATAL_FAILURE(p.Open());
    Socket udp = *Socket::Create(SocketKind::Udp);
    ASSERT_FALSE(udp.Bind({Ipv4::Loopback(), 0}));
    std::error_code result;
    std::atomic<pid_t> tid{0};
    // The result is written by this thread and read after the join, so it needs no lock. The
    // thread id is published just before the call, because /proc is looked up by the kernel's
    // thread id.
    std::thread blocked([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        GetParam().block(p, udp, result);
    });
    // Closing before the call is blocked would test a call on a closed socket, not the wake-up of
    // a sleeping one.
    EXPECT_TRUE(WaitUntilBlockedInPoll(tid));
    GetParam().closed(p, udp).Close();
    blocked.join();
    EXPECT_EQ(result, std::errc::operation_canceled);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BlockedCall,
    testing::Values(WakeCase{"TcpReceive",
                             [](TcpPair& p, Socket&, std::error_code& out) {
                                 std::byte b[16];
                                 out = p.client.Receive(b, platform::kInfinite).error();
                             },
                             [](TcpPair& p, Socket&) -> Socket& { return p.client; }},
                    WakeCase{"TcpAccept",
                             [](TcpPair& p, Socket&, std::error_code& out) {
                                 out = p.listener.Accept(platform::kInfinite).error();
                             },
                             [](TcpPair& p, Socket&) -> Socket& { return p.listener; }},
                    WakeCase{"UdpReceiveFrom",
                             [](TcpPair&, Socket& udp, std::error_code& out) {
                                 std::byte b[16];
                                 Endpoint from;
                                 out = udp.ReceiveFrom(b, from, platform::kInfinite).error();
                             },
                             [](TcpPair&, Socket& udp) -> Socket& { return udp; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UdpSocket, DestroyingItWhileAnotherThreadIsBlockedInItIsSafe) {
    auto socket = std::make_unique<Socket>(*Socket::Create(SocketKind::Udp));
    ASSERT_FALSE(socket->Bind({Ipv4::Loopback(), 0}));
    // The thread uses a plain pointer because the unique_ptr itself is reset by the main thread
    // while the call is running.
    Socket* raw = socket.get();
    std::error_code result;
    std::atomic<pid_t> tid{0};
    std::thread blocked([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        std::byte b[16];
        Endpoint from;
        result = raw->ReceiveFrom(b, from, platform::kInfinite).error();
    });
    EXPECT_TRUE(WaitUntilBlockedInPoll(tid));
    socket.reset();  // returns only once the blocked call has left
    blocked.join();
    EXPECT_EQ(result, std::errc::operation_canceled);
}

TEST(UdpSocket, DatagramsCarryTheirSenderAndLongOnesAreCut) {
    auto a = Socket::Create(SocketKind::Udp);
    auto b = Socket::Create(SocketKind::Udp);
    ASSERT_TRUE(a && b);
    ASSERT_FALSE(a->EnableAddressReuse());
    ASSERT_FALSE(a->EnableBroadcast());
    ASSERT_FALSE(a->Bind({Ipv4::Loopback(), 0}));
    ASSERT_FALSE(b->Bind({Ipv4::Loopback(), 0}));
    ASSERT_TRUE(a->SendTo(Bytes("announcement"), *b->LocalEndpoint()));

    // The socket joins waits beside events: readable means a datagram is there.
    auto never = platform::Event::Create(platform::ResetMode::Manual);
    // The event is never set, so only the socket can end the wait, and the index must be 1, its
    // place in the array.
    platform::Waitable* objects[] = {&*never, &*b};
    auto r = platform::WaitAny(objects, Millis(5000));
    EXPECT_EQ(r.result, platform::WaitResult::Signalled);
    EXPECT_EQ(r.index, 1u);

    std::byte small[5];
    Endpoint from;
    auto n = b->ReceiveFrom(small, from, Millis(5000));
    ASSERT_TRUE(n);
    // The datagram has 12 bytes and the buffer 5. The other 7 are thrown away, not kept for the
    // next call, which is why the second receive times out.
    EXPECT_EQ(*n, 5u);
    EXPECT_EQ(from, *a->LocalEndpoint());
    EXPECT_EQ(b->ReceiveFrom(small, from, Millis(30)).error(), std::errc::timed_out);
}

TEST(Adapters, IncludeLoopbackWithItsAddress) {
    auto adapters = platform::ListAdapters();
    ASSERT_TRUE(adapters) << adapters.error().message();
    const platform::Adapter* lo = nullptr;
    for (const auto& a : *adapters)
        if (a.kind == platform::AdapterKind::Loopback)
            lo = &a;
    ASSERT_NE(lo, nullptr);
    EXPECT_TRUE(lo->isUp);
    ASSERT_FALSE(lo->addresses.empty());
    EXPECT_EQ(lo->addresses[0].address, Ipv4::Loopback());
    EXPECT_EQ(lo->addresses[0].mask.ToString(), "255.0.0.0");
    EXPECT_EQ(lo->addresses[0].origin, platform::AddressOrigin::Static);
    EXPECT_TRUE(lo->gateways.empty());
    EXPECT_FALSE(platform::HostName().empty());
}

TEST(ResolveHostIpv4, TakesDottedAddressesAndNamesFromTheHostsFile) {
    EXPECT_EQ(platform::ResolveHostIpv4("192.168.1.255")->ToString(), "192.168.1.255");
    auto local = platform::ResolveHostIpv4("localhost");
    ASSERT_TRUE(local) << local.error().message();
    EXPECT_EQ(local->value >> 24, 127u);
}

}  // namespace
