// Download speed against curl -o: the same 1 GiB file from nginx on loopback,
// each tool three times in turn, best times compared (goal: ratio >= 0.95).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "installer/grabwell.h"
#include "nginx_server.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generates a large file in the server's html folder, then has curl and the download module fetch
// it in turn and keeps the lowest time of each. The module reports by window messages, so
// GrabwellSeconds must pump them until the completion message stores a result. Both timing
// functions return seconds, or -1 on failure, and one failure ends the run with status 1. A server
// that can't start counts as a skip with status 0.
constexpr std::uint32_t kProgress = platform::WM_APP + 10;
constexpr std::uint32_t kDone = platform::WM_APP + 11;

// Writes whole blocks of 131072 * 8 bytes = 1 MiB, so the size is rounded up to a full MiB; 1 <<
// 30 takes exactly 1024 blocks.
void MakeSource(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 17);
    // The start value must not be zero, since the shifts and xors below would then yield zeros for
    // ever. Being fixed, it gives the same file on every run.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t done = 0; done < bytes; done += block.size() * 8) {
        for (auto& v : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = x;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
}

double CurlSeconds(const std::string& url, const fs::path& target, const fs::path& log) {
    fs::remove(target);
    sync();  // each run starts without the previous run's dirty pages
    const auto start = Clock::now();
    // The time includes starting the curl process and waiting for it to exit.
    const int rc = lwtest::RunCommand({"curl", "-s", "-o", target.string(), url}, log);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return rc == 0 ? s : -1;
}

// A readSize of 0 leaves the module's own piece size in force. The file removed first has the name
// the module takes from the end of the URL.
double GrabwellSeconds(const std::string& url, const fs::path& folder, int readSize) {
    fs::remove(folder / "large.bin");
    // Stays empty until the completion message arrives, so "not finished" can't be mistaken for
    // the success result 0.
    std::optional<platform::LParam> result;
    platform::MessageTarget window([&](const platform::Message& m) {
        if (m.message == kDone)
            result = m.lParam;
    });
    GrabwellInfo p;
    p.window = window.handle();
    p.url = platform::Utf8ToUtf16(url);
    p.folder = platform::Utf8ToUtf16(folder.string());
    p.progressMessage = kProgress;
    p.completionMessage = kDone;
    sync();
    // The clock starts before the instance is made, so that setup and connecting count here as
    // they do for curl.
    const auto start = Clock::now();
    Grabwell* g = Grabwell_MakeInstance(&p);
    if (readSize > 0)
        Grabwell_SetDownloadDataSize(g, readSize);
    GrabwellInfo out;
    if (!g || Grabwell_ConnectToServer(g, &out) != 0 || Grabwell_StartDownload(g) != 0) {
        Grabwell_ReleaseInstance(g);
        return -1;
    }
    // Waits at most 600000 ms, which is ten minutes. After a timeout the result is still empty,
    // which is not equal to 0, and the function returns -1.
    platform::PumpMessages(platform::Millis(600000), [&] { return result.has_value(); });
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    Grabwell_ReleaseInstance(g);
    return result == 0 ? s : -1;
}

}  // namespace

int main() {
    // Keeps a proxy set in the environment from being used for the loopback address.
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    // The folder sits beside the one holding the program: bin/x gives
    // test-scratch/grabwell_bench-<pid>. The process id keeps simultaneous runs apart.
    const fs::path dir = exe.parent_path().parent_path() / "test-scratch" /
                         ("grabwell_bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "downloads");
    std::string why;
    auto server = lwtest::NginxServer::Start(dir / "nginx", "", why);
    if (!server) {
        std::printf("skipped: %s\n", why.c_str());
        fs::remove_all(dir);
        return 0;
    }
    MakeSource(server->htmlDir() / "large.bin", std::size_t{1} << 30);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server->plainPort()) + "/large.bin";
    // Far above any real time, so the first round always replaces these.
    double curl = 1e9, small = 1e9, large = 1e9;
    for (int round = 0; round < 3; ++round) {
        // The three variants alternate within a round, so a slow spell of the machine tends to
        // touch them all.
        const double c = CurlSeconds(url, dir / "downloads/curl.bin", dir / "curl.log");
        const double s = GrabwellSeconds(url, dir / "downloads", 0);
        const double l = GrabwellSeconds(url, dir / "downloads", 64 << 10);
        if (c < 0 || s < 0 || l < 0) {
            std::printf("a download failed (curl %.2f, 4 KiB pieces %.2f, 64 KiB pieces %.2f)\n", c,
                        s, l);
            fs::remove_all(dir);
            return 1;
        }
        curl = std::min(curl, c);
        small = std::min(small, s);
        large = std::min(large, l);
    }
    std::printf("1 GiB from nginx on loopback, best of 3:\n");
    std::printf("  curl -o                           %6.2f s\n", curl);
    // The ratio is curl's time over the module's: 2.0 s against 2.5 s gives 0.80, and above 1 the
    // module was faster.
    std::printf("  Grabwell, 4 KiB pieces (default) %6.2f s   ratio %.2f\n", small, curl / small);
    std::printf("  Grabwell, 64 KiB pieces          %6.2f s   ratio %.2f   (goal >= 0.95)\n", large,
                curl / large);
    server.reset();
    fs::remove_all(dir);
    return 0;
}
