// The simulated camera as a long-running peer: it closes and forgets finished
// connections, keeps serving after running out of descriptors, drops a
// malformed request instead of hanging, and serves objects of any size.
// The bytes the tests send are written out here, apart from both sides' code.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/folders.h"
#include "platform/net.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/camera.h"
#include "run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr platform::Millis kBound{20000};

// Init Command Request: guid, the name "t" and protocol version 1.0.
const Bytes kInitCommandRequest = {0x20, 0,  0,  0,  0x01, 0,  0,  0,  1,   2, 3, 4, 5, 6, 7, 8,
                                   9,    10, 11, 12, 13,   14, 15, 16, 't', 0, 0, 0, 0, 0, 1, 0};

std::optional<platform::Socket> Connect(std::uint16_t port, platform::Millis bound = kBound) {
    auto s = platform::Socket::Create(platform::SocketKind::Tcp);
    if (!s || s->Connect({*platform::Ipv4::Parse("127.0.0.1"), port}, bound))
        return std::nullopt;
    return std::move(*s);
}

// One packet's type, or 0 when the connection closed or nothing came in time.
std::uint32_t ReadPacketType(platform::Socket& s) {
    std::uint8_t head[8];
    if (s.ReceiveExactly(std::as_writable_bytes(std::span(head)), kBound))
        return 0;
    std::uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24;
    Bytes body(length - 8);
    if (length < 8 ||
        (!body.empty() && s.ReceiveExactly(std::as_writable_bytes(std::span(body)), kBound)))
        return 0;
    return head[4] | head[5] << 8;
}

bool Send(platform::Socket& s, const Bytes& bytes) {
    return !s.SendAll(std::as_bytes(std::span(bytes)));
}

std::size_t OpenDescriptors(pid_t pid) {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

TEST(CameraConnectionsTest, ManyShortConnectionsUnderALowDescriptorLimit) {
    if (!ptpip::testing::HaveProgram("/usr/bin/prlimit"))
        GTEST_SKIP() << "prlimit is not installed";
    std::string cam = (platform::ProgramFolder() / "ptpipcam").string();
    ptpip::testing::Program p({"/usr/bin/prlimit", "--nofile=64:64", cam, "--port", "0"});
    ASSERT_TRUE(p.WaitFor("\n", kBound)) << p.seen();
    auto colon = p.seen().rfind(':');
    ASSERT_NE(colon, std::string::npos) << p.seen();
    auto port = static_cast<std::uint16_t>(std::stoi(p.seen().substr(colon + 1)));
    std::size_t before = OpenDescriptors(p.pid());

    for (int i = 0; i < 300; ++i) {
        auto s = Connect(port);
        ASSERT_TRUE(s) << "connection " << i;
        ASSERT_TRUE(Send(*s, kInitCommandRequest)) << "connection " << i;
        ASSERT_EQ(ReadPacketType(*s), 2u) << "connection " << i << " got no Init Command Ack";
    }

    // More connections at once than the limit allows: accepts fail for a while,
    // and the camera serves again once they are gone.
    // (Once the listen queue is full too, a connect waits: stop there.)
    std::vector<platform::Socket> crowd;
    for (int i = 0; i < 80; ++i) {
        auto s = Connect(port, platform::Millis(5000));
        if (!s)
            break;
        crowd.push_back(std::move(*s));
    }
    EXPECT_GE(OpenDescriptors(p.pid()), 60u) << "the limit was never reached";
    crowd.clear();
    auto s = Connect(port);
    ASSERT_TRUE(s);
    ASSERT_TRUE(Send(*s, kInitCommandRequest));
    EXPECT_EQ(ReadPacketType(*s), 2u) << "no answer after the descriptors ran out";
    s.reset();

    // Finished connections leave nothing open behind (the last one may still be closing).
    for (int i = 0; i < 200 && OpenDescriptors(p.pid()) > before + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(OpenDescriptors(p.pid()), before + 2);
}

TEST(CameraConnectionsTest, RequestWithSixParametersClosesTheConnection) {
    auto cam = ptpipcam::Camera::Start({});
    ASSERT_TRUE(cam);
    auto s = Connect(cam->port());
    ASSERT_TRUE(s);
    ASSERT_TRUE(Send(*s, kInitCommandRequest));
    ASSERT_EQ(ReadPacketType(*s), 2u);
    // Length 42: phase, OpenSession, transaction 0, six parameters.
    Bytes request = {42, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0x02, 0x10, 0, 0, 0, 0};
    for (std::uint8_t i = 1; i <= 6; ++i)
        request.insert(request.end(), {i, 0, 0, 0});
    ASSERT_TRUE(Send(*s, request));
    EXPECT_EQ(ReadPacketType(*s), 0u) << "answered or kept open";
    EXPECT_TRUE(cam->Log().operations.empty());

    // A well-formed request on a new connection is still answered.
    auto again = Connect(cam->port());
    ASSERT_TRUE(again);
    ASSERT_TRUE(Send(*again, kInitCommandRequest));
    ASSERT_EQ(ReadPacketType(*again), 2u);
    Bytes open = {22, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0x02, 0x10, 0, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_TRUE(Send(*again, open));
    EXPECT_EQ(ReadPacketType(*again), 7u) << "no Operation Response";
}

TEST(CameraConnectionsTest, GetObjectOfAQuarterGibibyteThroughTheTransport) {
    constexpr std::uint64_t kSize = 256ull << 20;
    ptpipcam::CameraOptions o;
    o.files = {{"BIG.MOV", {}, kSize}};
    auto cam = ptpipcam::Camera::Start(o);
    ASSERT_TRUE(cam);
    PTPI_TRANSPORT* t = nullptr;
    ASSERT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
    PTPI_DEV* d = nullptr;
    ASSERT_EQ(t->vtbl->OpenDevice(t, cam->Url().c_str(), 0, &d), ptpi::kOk);
    auto run = [&](std::uint16_t code, std::vector<std::uint32_t> params, std::uint32_t& length) {
        PTPI_COMMAND c{};
        c.operationCode = code;
        c.paramCount = static_cast<std::uint32_t>(params.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            c.params[i] = params[i];
        return d->vtbl->SendCmd(d, &c) == ptpi::kOk && d->vtbl->WaitAck(d, &length) == ptpi::kOk;
    };
    std::uint32_t length = 0;
    PTPI_RESPONSE r{};
    ASSERT_TRUE(run(0x1002, {1}, length));
    ASSERT_EQ(d->vtbl->GetRsp(d, &r), ptpi::kOk);

    ASSERT_TRUE(run(0x1009, {1}, length));
    EXPECT_EQ(length, kSize);
    Bytes buf(1 << 20);
    std::uint64_t got = 0;
    bool pattern = true;
    while (got < kSize) {
        std::uint64_t n = buf.size();
        if (d->vtbl->ReadData(d, buf.data(), &n) != ptpi::kOk || n == 0)
            break;
        for (std::uint64_t i = 0; i < n; i += 4093)
            pattern = pattern && buf[i] == (got + i) % 251;
        got += n;
    }
    EXPECT_EQ(got, kSize);
    EXPECT_TRUE(pattern);
    ASSERT_EQ(d->vtbl->GetRsp(d, &r), ptpi::kOk);
    EXPECT_EQ(r.responseCode, 0x2001);
    d->vtbl->Release(d);
    t->vtbl->Release(t);
}

}  // namespace
