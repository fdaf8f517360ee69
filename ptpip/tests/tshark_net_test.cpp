// Our packets as an independent dissector sees them: a session against the
// simulated camera is captured on loopback and decoded by tshark's PTP/IP
// dissector. What tshark decodes must carry no malformed-packet or expert
// error; since it may leave out PTP/IP packets that share a segment or span
// several, each TCP stream tshark extracts is also split by its length fields
// and checked packet by packet against the types the session must have sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "packets.h"
#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/camera.h"
#include "run_program.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDumpcap = "/usr/bin/dumpcap";
constexpr const char* kTshark = "/usr/bin/tshark";

struct Direction {
    std::uint16_t fromPort = 0;
    Bytes bytes;
};

// tshark's raw follow output: lines of hex, indented when from the second node.
std::vector<Direction> FollowRaw(const std::string& out) {
    std::vector<Direction> dirs(2);
    std::istringstream in(out);
    std::string line;
    bool data = false;
    while (std::getline(in, line)) {
        if (line.rfind("Node 0: ", 0) == 0 || line.rfind("Node 1: ", 0) == 0) {
            int node = line[5] - '0';
            dirs[node].fromPort =
                static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
            data = node == 1;
            continue;
        }
        if (!data || line.empty() || line[0] == '=')
            continue;
        int node = line[0] == '\t' ? 1 : 0;
        std::string hex = node ? line.substr(1) : line;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            dirs[node].bytes.push_back(
                static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return dirs;
}

// Splits a stream by the packets' own length fields; false when it does not split cleanly.
bool SplitStream(const Bytes& b, std::vector<std::uint32_t>& types) {
    std::size_t off = 0;
    while (off < b.size()) {
        Header h;
        if (ParseHeader(std::span(b).subspan(off), h) != Parse::Ok || h.type < 1 || h.type > 14 ||
            off + h.length > b.size())
            return false;
        types.push_back(h.type);
        off += h.length;
    }
    return true;
}

bool IsSubsequence(const std::vector<std::uint32_t>& small, const std::vector<std::uint32_t>& big) {
    std::size_t i = 0;
    for (std::uint32_t t : big)
        if (i < small.size() && small[i] == t)
            ++i;
    return i == small.size();
}

struct Frame {
    int stream = 0;
    std::uint16_t srcPort = 0;
    std::vector<std::uint32_t> types;
    bool flagged = false;
    bool reset = false;
    bool fin = false;
};

// The streams whose connection has ended: by a reset, or by a FIN each way.
std::set<int> EndedStreams(const std::vector<Frame>& frames, std::uint16_t cameraPort) {
    std::set<int> reset;
    std::map<int, std::set<bool>> finFrom;
    for (const auto& f : frames) {
        if (f.reset)
            reset.insert(f.stream);
        if (f.fin)
            finFrom[f.stream].insert(f.srcPort == cameraPort);
    }
    for (const auto& [stream, sides] : finFrom)
        if (sides.size() == 2)
            reset.insert(stream);
    return reset;
}

std::vector<std::uint32_t> Numbers(const std::string& list) {
    std::vector<std::uint32_t> v;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            v.push_back(static_cast<std::uint32_t>(std::stoul(item, nullptr, 0)));
    return v;
}

class TsharkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0 || !testing::HaveProgram(kDumpcap) || !testing::HaveProgram(kTshark)) {
            if (testing::InCi())
                FAIL() << "capturing needs root, dumpcap and tshark";
            GTEST_SKIP() << "capturing on lo needs root, dumpcap and tshark";
        }
    }

    // Captures whatever `session` does against a camera made with `options`.
    void Capture(ptpipcam::CameraOptions options,
                 const std::function<void(ptpipcam::Camera&)>& session) {
        cam = ptpipcam::Camera::Start(options);
        ASSERT_TRUE(cam);
        port = cam->port();
        file = (scratch / "capture.pcapng").string();
        testing::Program dumpcap(
            {kDumpcap, "-i", "lo", "-f", "tcp port " + std::to_string(port), "-w", file});
        ASSERT_TRUE(dumpcap.WaitFor("Capturing on", 10s));
        std::this_thread::sleep_for(300ms);
        session(*cam);
        // dumpcap drops what it has not read from the kernel when told to stop:
        // stop it once every connection's end is in the file.
        const auto until = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            frames.clear();
            streams.clear();
            Decode(false);
            if ((!streams.empty() && EndedStreams(frames, port) == streams) ||
                std::chrono::steady_clock::now() > until)
                break;
            std::this_thread::sleep_for(200ms);
        }
        dumpcap.Signal(SIGINT);
        dumpcap.Finish(10s);
        frames.clear();
        streams.clear();
        Decode();
    }

    std::vector<std::string> Tshark(std::vector<std::string> extra) {
        std::vector<std::string> args = {
            kTshark, "-n", "-r", file, "-d", "tcp.port==" + std::to_string(port) + ",ptpip"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // `complete`: the capture has ended, so tshark must read it without fault.
    void Decode(bool complete = true) {
        auto fields = testing::Run(
            Tshark({"-T", "fields",        "-E", "occurrence=a",        "-E", "separator=;",
                    "-e", "tcp.stream",    "-e", "tcp.srcport",         "-e", "ptpip.pktType",
                    "-e", "_ws.malformed", "-e", "_ws.expert.severity", "-e", "tcp.flags.reset",
                    "-e", "tcp.flags.fin"}),
            60s, {}, false);
        if (!complete && fields.status != 0)
            return;
        ASSERT_EQ(fields.status, 0) << fields.output;
        std::istringstream in(fields.output);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> cols;
            std::istringstream l(line);
            std::string c;
            while (std::getline(l, c, ';'))
                cols.push_back(c);
            cols.resize(7);
            if (cols[0].empty() || !std::isdigit(static_cast<unsigned char>(cols[0][0])))
                continue;
            Frame f;
            f.stream = std::stoi(cols[0]);
            f.srcPort = static_cast<std::uint16_t>(std::stoi(cols[1]));
            // tshark reads a segment that continues a longer packet as a packet of
            // its own; its "type" is then payload, never one of the 14 types.
            for (std::uint32_t t : Numbers(cols[2]))
                if (t >= 1 && t <= 14)
                    f.types.push_back(t);
            // Severity 8388608 is "error", 6291456 "warning" (tshark's expert levels).
            for (auto s : Numbers(cols[4]))
                f.flagged |= s >= 6291456;
            f.flagged |= !cols[3].empty();
            f.reset = cols[5] == "1" || cols[5] == "True";
            f.fin = cols[6] == "1" || cols[6] == "True";
            frames.push_back(f);
            streams.insert(f.stream);
        }
    }

    // The PTP/IP types of one direction of one stream, from the raw payload.
    std::map<std::pair<int, bool>, std::vector<std::uint32_t>> RawTypes() {
        std::map<std::pair<int, bool>, std::vector<std::uint32_t>> out;
        for (int s : streams) {
            auto follow = testing::Run(Tshark({"-q", "-z", "follow,tcp,raw," + std::to_string(s)}),
                                       60s, {}, false);
            for (auto& d : FollowRaw(follow.output)) {
                std::vector<std::uint32_t> types;
                EXPECT_TRUE(SplitStream(d.bytes, types))
                    << "stream " << s << " from " << d.fromPort;
                out[{s, d.fromPort == port}] = types;
            }
        }
        return out;
    }

    platform::testing::ScratchDir scratch;
    std::unique_ptr<ptpipcam::Camera> cam;
    std::uint16_t port = 0;
    std::string file;
    std::vector<Frame> frames;
    std::set<int> streams;
};

PTPI_COMMAND Command(std::uint16_t code, std::vector<std::uint32_t> params = {},
                     std::uint32_t dataOut = 0) {
    PTPI_COMMAND c{};
    c.operationCode = code;
    c.dataOutSize = dataOut;
    c.paramCount = static_cast<std::uint32_t>(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        c.params[i] = params[i];
    return c;
}

void Transaction(PTPI_DEV* d, PTPI_COMMAND c, const Bytes* out = nullptr) {
    ASSERT_EQ(d->vtbl->SendCmd(d, &c), ptpi::kOk);
    if (out) {
        std::uint64_t n = out->size();
        ASSERT_EQ(d->vtbl->WriteData(d, out->data(), &n), ptpi::kOk);
    }
    std::uint32_t length = 0;
    ASSERT_EQ(d->vtbl->WaitAck(d, &length), ptpi::kOk);
    Bytes buf(length);
    std::uint64_t n = length;
    if (length) {
        ASSERT_EQ(d->vtbl->ReadData(d, buf.data(), &n), ptpi::kOk);
    }
    PTPI_RESPONSE r{};
    ASSERT_EQ(d->vtbl->GetRsp(d, &r), ptpi::kOk);
}

// Everything the initiator sends in a session: both handshakes, requests with
// and without data, Data and End Data, Cancel on both connections, probes.
void FullSession(ptpipcam::Camera& cam) {
    PTPI_TRANSPORT* t = nullptr;
    ASSERT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
    PTPI_DEV* d = nullptr;
    ASSERT_EQ(t->vtbl->OpenDevice(t, cam.Url().c_str(), 0, &d), ptpi::kOk);
    Bytes payload(10000, 0x5A);
    Transaction(d, Command(0x1001));
    Transaction(d, Command(0x1002, {1}));
    Transaction(d, Command(ptpipcam::kOpTestDataOut, {}, 10000), &payload);  // Data only
    Transaction(d, Command(ptpipcam::kOpTestDataIn, {20000}));
    Transaction(d, Command(ptpipcam::kOpTestDataOut, {}, 10000), &payload);  // ends with End Data
    cam.SendEvent(0x4002, 0, {7});
    PTPI_EVENT e{};
    ASSERT_EQ(d->vtbl->GetEvt(d, &e), ptpi::kOk);
    cam.SendProbeRequest();
    // The answer comes from the event thread: let it go out before the device closes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cam.Log().probeResponses == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PTPI_COMMAND hang = Command(ptpipcam::kOpTestHang);
    ASSERT_EQ(d->vtbl->SendCmd(d, &hang), ptpi::kOk);
    ASSERT_EQ(d->vtbl->CancelTransaction(d, ptpi::kCurrentTransaction), ptpi::kOk);
    Transaction(d, Command(0x1003));
    d->vtbl->Release(d);
    EXPECT_EQ(t->vtbl->PingDev(t, cam.Url().c_str()), ptpi::kOk);
    t->vtbl->Release(t);
}

TEST_F(TsharkTest, SessionDecodesWithoutErrors) {
    Capture({}, FullSession);
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
        // A zero linger makes a close a reset, which TCP's dissector warns of;
        // a connection whose peer closed first may end with FINs instead.
        if (f.reset && f.types.empty())
            continue;
        EXPECT_FALSE(f.flagged) << "a frame of stream " << f.stream;
    }
    EXPECT_EQ(EndedStreams(frames, port), streams);

    auto raw = RawTypes();
    std::set<std::uint32_t> sentByUs, decoded;
    for (const auto& [key, types] : raw) {
        if (!key.second)
            sentByUs.insert(types.begin(), types.end());
    }
    for (int s : streams) {
        for (bool fromCamera : {false, true}) {
            std::vector<std::uint32_t> seen;
            for (const auto& f : frames) {
                if (f.stream == s && (f.srcPort == port) == fromCamera)
                    seen.insert(seen.end(), f.types.begin(), f.types.end());
            }
            decoded.insert(seen.begin(), seen.end());
            EXPECT_TRUE(IsSubsequence(seen, raw[{s, fromCamera}])) << "stream " << s;
        }
    }
    // Every type the initiator sends went out; the handshakes and the
    // transaction packets, each in a segment of its own, were decoded.
    EXPECT_EQ(sentByUs, (std::set<std::uint32_t>{1, 3, 6, 9, 10, 11, 12, 14}));
    for (std::uint32_t t : {1u, 2u, 3u, 4u, 6u, 7u, 9u, 10u, 12u})
        EXPECT_TRUE(decoded.count(t)) << "type " << t << " never decoded";
}

// The forms the transport must accept or send though tshark flags them: an
// Init Command Ack without version, and the 16-byte Start Data it brings.
TEST_F(TsharkTest, ShortFormsAreTheOnlyFlaggedPackets) {
    ptpipcam::CameraOptions o;
    o.sendVersion = false;
    Capture(o, [](ptpipcam::Camera& cam) {
        PTPI_TRANSPORT* t = nullptr;
        ASSERT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
        PTPI_DEV* d = nullptr;
        ASSERT_EQ(t->vtbl->OpenDevice(t, cam.Url().c_str(), 0, &d), ptpi::kOk);
        Bytes payload(100, 1);
        Transaction(d, Command(0x1002, {1}));
        Transaction(d, Command(ptpipcam::kOpTestDataOut, {}, 100), &payload);
        Transaction(d, Command(0x1001));
        d->vtbl->Release(d);
        t->vtbl->Release(t);
    });
    // tshark 4.0 reads a version after the name and a 64-bit length in every
    // Start Data, so it calls both short forms malformed; nothing else is flagged.
    std::set<std::uint32_t> flaggedTypes, unflaggedTypes;
    for (const auto& f : frames) {
        if (f.reset && f.types.empty())
            continue;
        (f.flagged ? flaggedTypes : unflaggedTypes).insert(f.types.begin(), f.types.end());
    }
    EXPECT_EQ(flaggedTypes, (std::set<std::uint32_t>{2, 9}));
    EXPECT_FALSE(unflaggedTypes.count(2) || unflaggedTypes.count(9));
    auto raw = RawTypes();
    bool sawShortStart = false;
    for (const auto& [key, types] : raw)
        sawShortStart |= !key.second && std::count(types.begin(), types.end(), 9u) > 0;
    EXPECT_TRUE(sawShortStart);
}

}  // namespace
}  // namespace ptpip
