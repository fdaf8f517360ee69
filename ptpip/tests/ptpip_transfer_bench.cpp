// A 256 MiB GetObject through the transport from the simulated camera,
// against a plain TCP copy of the same size over loopback, in interleaved
// rounds: the median time ratio with its spread (the goal is at most 1.1).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/testing/bench_table.h"
#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/camera.h"

namespace {

// Times the same number of bytes over loopback in two ways, as a bare socket stream and as an
// object fetched through the transport, and prints both medians and their ratio. RawCopy and
// Transport each return the seconds for one copy or -1, and main stops with status 1 at the first
// -1. One camera and one transport serve all rounds, while each round opens its own connections
// before its clock starts.
constexpr std::uint32_t kTotal = 256u << 20;
// Shared by the raw sender, both receiving buffers and the camera's data packets, so that both
// copies work in pieces of the same size.
constexpr std::size_t kBuffer = 1u << 20;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Sends from a second thread and receives on this one; the clock runs from the finished connect to
// the last byte received.
double RawCopy() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t len = sizeof a;
    // The bind asked for port 0, so the kernel chose one; reading it back into the same address
    // gives connect its target.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread sender([listener] {
        int fd = accept(listener, nullptr, nullptr);
        std::vector<std::uint8_t> buf(kBuffer, 0x5A);
        for (std::uint64_t sent = 0; sent < kTotal;) {
            // Without MSG_NOSIGNAL, a receiver that stopped early would end the whole program with
            // SIGPIPE instead of a failed send.
            ssize_t n = send(fd, buf.data(), buf.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::uint64_t>(n);
        }
        close(fd);
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<std::uint8_t> buf(kBuffer);
    auto start = Clock::now();
    std::uint64_t got = 0;
    while (got < kTotal) {
        ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    double s = Seconds(Clock::now() - start);
    sender.join();
    close(fd);
    close(listener);
    return got == kTotal ? s : -1;
}

// Opens a device, completes one short transaction, then times the GetObject from SendCmd to its
// response.
double Transport(PTPI_TRANSPORT* t, ptpipcam::Camera& cam) {
    PTPI_DEV* d = nullptr;
    if (t->vtbl->OpenDevice(t, cam.Url().c_str(), 0, &d) != ptpi::kOk)
        return -1;
    PTPI_COMMAND c{};
    c.operationCode = 0x1002;
    c.paramCount = 1;
    c.params[0] = 1;
    std::uint32_t length = 0;
    PTPI_RESPONSE r{};
    // This transaction is finished before the clock starts, so neither it nor the opening counts
    // towards the transfer.
    d->vtbl->SendCmd(d, &c);
    d->vtbl->WaitAck(d, &length);
    d->vtbl->GetRsp(d, &r);
    std::vector<std::uint8_t> buf(kBuffer);
    c = PTPI_COMMAND{};
    c.operationCode = 0x1009;  // GetObject of the one object
    c.paramCount = 1;
    c.params[0] = 1;
    auto start = Clock::now();
    std::uint64_t got = 0;
    if (d->vtbl->SendCmd(d, &c) == ptpi::kOk && d->vtbl->WaitAck(d, &length) == ptpi::kOk) {
        while (got < length) {
            // n goes in as the room on offer and comes back as the bytes delivered, so it is set
            // anew each time and never asks past the announced length.
            std::uint64_t n = std::min<std::uint64_t>(buf.size(), length - got);
            if (d->vtbl->ReadData(d, buf.data(), &n) != ptpi::kOk || n == 0)
                break;
            got += n;
        }
        d->vtbl->GetRsp(d, &r);
    }
    double s = Seconds(Clock::now() - start);
    d->vtbl->Release(d);
    // Compared with kTotal and not with length, so an object announced too short counts as a
    // failure too.
    return got == kTotal ? s : -1;
}

}  // namespace

int main() {
    platform::testing::ScratchDir scratch;
    ptpipcam::CameraOptions o;
    o.dataPacketSize = kBuffer;
    o.files = {{"BIG.MOV", {}, kTotal}};
    auto cam = ptpipcam::Camera::Start(o);
    PTPI_TRANSPORT* t = nullptr;
    if (!cam || PtpiCreateTransport(&t) != ptpi::kOk) {
        std::fprintf(stderr, "ptpip_transfer_bench: set-up failed\n");
        return 1;
    }
    const char* rounds = std::getenv("LW_BENCH_ROUNDS");
    // Unset gives 9 rounds; text that atoi reads as 0 or less still gives 1, so there is always a
    // median.
    const int n = rounds ? std::max(1, std::atoi(rounds)) : 9;
    platform::testing::Rounds times;
    for (int i = 0; i < n; ++i) {
        // Alternate which goes first, so neither always meets a warm or a busy machine.
        double r = 0, p = 0;
        if (i % 2) {
            p = Transport(t, *cam);
            r = RawCopy();
        } else {
            r = RawCopy();
            p = Transport(t, *cam);
        }
        if (r < 0 || p < 0) {
            std::fprintf(stderr, "ptpip_transfer_bench: a transfer failed\n");
            return 1;
        }
        times.Add(p, r);
    }
    t->vtbl->Release(t);
    // 256 MiB in all, so a median of 0.125 seconds prints as 2048.0 MiB/s.
    const double mib = kTotal / double(1 << 20);
    std::printf("raw TCP copy:      %8.1f MiB/s (median of %d)\n",
                mib / platform::testing::Median(times.reference), n);
    std::printf("PTP-IP GetObject:  %8.1f MiB/s (median of %d)\n",
                mib / platform::testing::Median(times.ours), n);
    platform::testing::PrintTableRow("PTP-IP: 256 MiB GetObject vs raw loopback TCP", times,
                                     "ratio <= 1.1", 1.1);
    return 0;
}
