// 1 GiB of images from the simulated camera through the storage host (the real
// program, with the real storage plug-in) into the destination folder, against
// a plain loopback TCP copy of 1 GiB into one file on the same disk, flushed
// to it as the storage host flushes each image. Rounds alternate; prints each
// round and one "table:" line for scripts/bench (the goal: at least 0.8 of the
// plain copy's throughput, so at most 1.25 times its time).
//   ptpstorage_transfer_bench [--images=N] [--dir=FOLDER] [--rounds=N]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/bench_table.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "ptpipcam/camera.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kTotal = 1ull << 30;
constexpr std::size_t kBuffer = 1u << 20;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds to receive kTotal bytes from a loopback sender into `file` and
// flush it to the disk; -1 when it failed.
double RawCopy(const fs::path& file) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(listener);
        return -1;
    }
    std::thread sender([listener] {
        int fd = accept(listener, nullptr, nullptr);
        std::vector<std::uint8_t> buf(kBuffer);
        for (std::size_t i = 0; i < buf.size(); ++i)
            buf[i] = std::uint8_t(i % 251);
        for (std::uint64_t sent = 0; fd >= 0 && sent < kTotal;) {
            const ssize_t n = send(
                fd, buf.data(), std::min<std::uint64_t>(buf.size(), kTotal - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += std::uint64_t(n);
        }
        close(fd);
    });
    const auto start = Clock::now();
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::uint64_t got = 0;
    if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && out >= 0) {
        std::vector<std::uint8_t> buf(kBuffer);
        for (;;) {
            const ssize_t n = recv(sock, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(out, buf.data() + done, std::size_t(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
            got += std::uint64_t(n);
        }
    }
    const bool flushed = out >= 0 && fdatasync(out) == 0;
    const double seconds = Since(start);
    sender.join();
    close(sock);
    if (out >= 0)
        close(out);
    close(listener);
    fs::remove(file);
    return got == kTotal && flushed ? seconds : -1;
}

// Seconds from starting the storage host for a fresh camera holding `images`
// images of 1 GiB together until it has ended with all of them in the
// destination folder; -1 when it failed.
double StorageHost(int images, const fs::path& destination, const fs::path& temp) {
    ptpipcam::CameraOptions o;
    o.files.clear();
    for (int i = 0; i < images; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.JPG", i + 1);
        o.files.push_back({name, {}, kTotal / std::uint64_t(images)});
    }
    auto camera = ptpipcam::Camera::Start(o);
    if (!camera)
        return -1;
    const fs::path bin = platform::ProgramFolder();
    std::vector<std::string> env = {
        "peEventType=ARRIVAL",         "peDevicePath=" + platform::Utf16ToUtf8(camera->Url()),
        "peFriendlyName=Bench Camera", "peDeviceID={B0B0B0B0-0000-0000-0000-000000000001}",
        "peVendorID=000004B0",         "peProductID=00000001",
        "peAppProtocol=$DSC",          "peTransport=" + (bin / "libZvHightarn.so").string(),
        "TMPDIR=" + temp.string(),
    };
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "pe", 2) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
            env.emplace_back(*e);
    std::vector<std::string> args = {(bin / "ZvPtpipStorage").string(), "-plugin",
                                     (bin / "libLQKStoragePlugin.so").string()};
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Its one line per image goes to a log, shown when the round failed.
    const fs::path log = temp.parent_path() / "storage-host.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = Clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Since(start);
    std::uint64_t arrived = 0;
    int count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(destination, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) {
            arrived += it->file_size();
            ++count;
        }
    fs::remove_all(destination, ec);
    const bool whole =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 && arrived == kTotal && count == images;
    if (!whole) {
        std::fprintf(stderr, "storage host: %d images, %llu bytes arrived; it said:\n", count,
                     static_cast<unsigned long long>(arrived));
        std::ifstream said(log);
        std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(said), {}).c_str());
    }
    return whole ? seconds : -1;
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name.c_str(), name.size()) == 0)
            return argv[i] + name.size();
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    platform::testing::ScratchDir scratch;
    const int images = std::max(1, std::atoi(Option(argc, argv, "--images=", "32").c_str()));
    const int rounds = std::max(1, std::atoi(Option(argc, argv, "--rounds=", "5").c_str()));
    const fs::path dir = Option(argc, argv, "--dir=", scratch.path().string());
    const fs::path work = dir / ("ptpstorage-bench-" + std::to_string(getpid()));
    const fs::path destination = work / "Pictures", temp = work / "tmp";
    std::error_code ec;
    fs::create_directories(temp, ec);
    {
        auto key = platform::RegKey::Create(platform::RegHive::CurrentUser,
                                            u"Software\\Zorvel\\Linkwright",
                                            platform::RegAccess::AllAccess);
        if (!key || key.key.SetString(u"DestinationFolderPath",
                                      platform::Utf8ToUtf16(destination.string())) !=
                        platform::RegStatus::Success) {
            std::fprintf(stderr, "ptpstorage_transfer_bench: cannot set the destination\n");
            return 1;
        }
    }
    std::printf("1 GiB as %d images into %s, %d rounds\n", images, work.c_str(), rounds);
    std::fflush(stdout);
    platform::testing::Rounds times;
    for (int r = 0; r < rounds; ++r) {
        sync();
        const double raw = RawCopy(work / "raw.bin");
        sync();
        const double ours = StorageHost(images, destination, temp);
        if (raw < 0 || ours < 0) {
            std::fprintf(stderr, "ptpstorage_transfer_bench: a transfer failed\n");
            fs::remove_all(work, ec);
            return 1;
        }
        times.Add(ours, raw);
        std::printf(
            "round %d: storage host %.3f s (%.0f MiB/s), raw copy %.3f s (%.0f MiB/s), "
            "throughput ratio %.2f\n",
            r + 1, ours, 1024 / ours, raw, 1024 / raw, raw / ours);
    }
    fs::remove_all(work, ec);
    const double ratio = platform::testing::Median(times.Ratios());
    std::printf("median throughput ratio %.2f (goal >= 0.8)\n", ratio > 0 ? 1 / ratio : 0);
    platform::testing::PrintTableRow("storage host, 1 GiB of images to the folder", times,
                                     "time <= 1.25x raw TCP copy to a file", 1.25);
    return 0;
}
