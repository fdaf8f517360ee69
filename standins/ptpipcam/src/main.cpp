// ptpipcam: the simulated PTP-IP camera, run by hand.
//   ptpipcam [--port N] [--address A] [--name TEXT] [--refuse REASON] [--no-end-data]
//            [--announce] [--object NAME=SIZE]... [--drop-after-bytes N]
// --announce answers UDP discovery searches on the address and publishes the
// camera by DNS-SD (when an avahi-daemon runs). --object gives the camera, in
// place of its two sample files, objects of SIZE bytes of the pattern i % 251
// to offer a storage host; --drop-after-bytes drops the connection once, in
// the middle of the object read that would pass that many object bytes.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "ptpipcam/announce.h"
#include "ptpipcam/camera.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

bool ParseNumber(const char* text, unsigned long max, unsigned long& out) {
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno || !end || *end || v > max)
        return false;
    out = v;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    ptpipcam::CameraOptions options;
    unsigned long port = 15740, reason = 0;
    std::string address = "127.0.0.1";
    bool announce = false;
    bool ownObjects = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--port" && more && ParseNumber(argv[++i], 65535, port))
            continue;
        if (a == "--address" && more) {
            address = argv[++i];
            continue;
        }
        if (a == "--name" && more) {
            options.name = std::string(argv[++i]).substr(0, 100);
            continue;
        }
        if (a == "--refuse" && more && ParseNumber(argv[++i], 0xFFFFFFFF, reason)) {
            options.refuseCommandInit = -1;
            options.refuseReason = static_cast<std::uint32_t>(reason);
            continue;
        }
        if (a == "--no-end-data") {
            options.useEndData = false;
            continue;
        }
        if (a == "--object" && more) {
            std::string spec = argv[++i];
            auto eq = spec.rfind('=');
            unsigned long long size = 0;
            char* end = nullptr;
            if (eq != std::string::npos && eq > 0) {
                errno = 0;
                size = std::strtoull(spec.c_str() + eq + 1, &end, 10);
            }
            if (eq == std::string::npos || eq == 0 || errno || !end || *end ||
                end == spec.c_str() + eq + 1)
                return std::fprintf(stderr, "ptpipcam: --object wants NAME=SIZE\n"), 2;
            if (!ownObjects)
                options.files.clear();
            ownObjects = true;
            options.files.push_back({spec.substr(0, eq), {}, size});
            continue;
        }
        if (a == "--drop-after-bytes" && more) {
            unsigned long n = 0;
            if (!ParseNumber(argv[++i], ~0ul, n))
                return std::fprintf(stderr, "ptpipcam: --drop-after-bytes wants a number\n"), 2;
            options.dropAfterObjectBytes = n;
            continue;
        }
        if (a == "--announce") {
            announce = true;
            continue;
        }
        std::fprintf(stderr,
                     "usage: ptpipcam [--port N] [--address A] [--name TEXT] [--refuse REASON] "
                     "[--no-end-data] [--announce] [--object NAME=SIZE]... "
                     "[--drop-after-bytes N]\n");
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto cam = ptpipcam::Camera::Start(options, static_cast<std::uint16_t>(port), address);
    if (!cam) {
        std::fprintf(stderr, "ptpipcam: cannot listen on %s:%lu\n", address.c_str(), port);
        return 1;
    }
    std::printf("ptpipcam listening on %s:%u\n", address.c_str(), cam->port());

    std::unique_ptr<ptpipcam::UdpAnnouncer> udp;
    std::unique_ptr<platform::dnssd::Publisher> dnssd;
    if (announce) {
        ptpipcam::AnnounceOptions a;
        a.guid = options.guid;
        a.name = platform::Utf8ToUtf16(options.name);
        a.tcpPort = cam->port();
        a.address = address;
        udp = ptpipcam::UdpAnnouncer::Start(a);
        ptpipcam::DnsSdAnnouncement d;
        d.instance = options.name;
        d.tcpPort = cam->port();
        d.guid = options.guid;
        dnssd = ptpipcam::AnnounceByDnsSd(d);
        // DNS-SD shows once an avahi-daemon runs; the publisher waits for one.
        std::printf("announcing: UDP %s, DNS-SD %s\n", udp ? "on" : "unavailable",
                    dnssd ? "through avahi-daemon" : "unavailable");
    }
    std::fflush(stdout);
    while (!g_stop)
        pause();
    return 0;
}
