// Copies a large file with ZvqCopyFileEx and with cp on the same disk and prints
// the speed ratio (cp time / our time; the goal is at least 0.95) and the
// longest gap between progress calls (the goal is at most 100 ms).
//   runtime_copy_bench [--size=BYTES] [--dir=FOLDER] [--rounds=N]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/file_utility.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Gaps {
    Clock::time_point last;
    double longest = 0;
    long calls = 0;
    static bool Continue(void* self) {
        auto* g = static_cast<Gaps*>(self);
        const auto now = Clock::now();
        g->longest = std::max(g->longest, std::chrono::duration<double>(now - g->last).count());
        g->last = now;
        ++g->calls;
        return true;
    }
};

bool MakeSource(const fs::path& path, std::uint64_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<unsigned char> block(8 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t done = 0; done < size;) {
        for (auto& b : block) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            b = static_cast<unsigned char>(state);
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
        if (std::fwrite(block.data(), 1, n, f) != n)
            return false;
        done += n;
    }
    return std::fclose(f) == 0;
}

double RunCp(const fs::path& from, const fs::path& to) {
    std::string a = "cp", b = "--", c = from.string(), d = to.string();
    char* argv[] = {a.data(), b.data(), c.data(), d.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double RunOurs(const fs::path& from, const fs::path& to, Gaps& gaps) {
    const CZvqStringData s(ZvqCharUtf8(from.c_str())), t(ZvqCharUtf8(to.c_str()));
    const auto start = Clock::now();
    gaps.last = start;
    const ZvqResult r = ZvqCopyFileEx(s, t, &Gaps::Continue, &gaps);
    const auto end = Clock::now();
    gaps.longest = std::max(gaps.longest, std::chrono::duration<double>(end - gaps.last).count());
    return r == 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t size = 1ull << 30;
    fs::path dir = fs::current_path();
    int rounds = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--size=", 0) == 0)
            size = std::strtoull(arg.c_str() + 7, nullptr, 10);
        else if (arg.rfind("--dir=", 0) == 0)
            dir = arg.substr(6);
        else if (arg.rfind("--rounds=", 0) == 0)
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        else {
            std::fprintf(stderr, "usage: %s [--size=BYTES] [--dir=FOLDER] [--rounds=N]\n", argv[0]);
            return 2;
        }
    }
    std::string pattern = (dir / "copy-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path source = work / "source.bin";
    int rc = 0;
    if (!MakeSource(source, size)) {
        std::perror("writing the source");
        rc = 1;
    }
    double bestCp = 1e30, bestOurs = 1e30, longestGap = 0;
    long calls = 0;
    for (int round = 0; rc == 0 && round < rounds; ++round) {
        // Each copy starts with no dirty pages of the one before; the order alternates.
        Gaps gaps;
        double cp, ours;
        if (round % 2 == 0) {
            ::sync();
            cp = RunCp(source, work / "by-cp.bin");
            ::sync();
            ours = RunOurs(source, work / "by-us.bin", gaps);
        } else {
            ::sync();
            ours = RunOurs(source, work / "by-us.bin", gaps);
            ::sync();
            cp = RunCp(source, work / "by-cp.bin");
        }
        if (cp < 0 || ours < 0) {
            std::fprintf(stderr, "a copy failed (cp %.3f, ours %.3f)\n", cp, ours);
            rc = 1;
            break;
        }
        bestCp = std::min(bestCp, cp);
        bestOurs = std::min(bestOurs, ours);
        longestGap = std::max(longestGap, gaps.longest);
        calls = gaps.calls;
        std::error_code ec;
        fs::remove(work / "by-cp.bin", ec);
        fs::remove(work / "by-us.bin", ec);
    }
    if (rc == 0) {
        const double mib = static_cast<double>(size) / (1 << 20);
        std::printf("size %.0f MiB, best of %d: cp %.3f s (%.0f MiB/s), ours %.3f s (%.0f MiB/s)\n",
                    mib, rounds, bestCp, mib / bestCp, bestOurs, mib / bestOurs);
        std::printf("ratio %.3f (goal >= 0.95)\n", bestCp / bestOurs);
        std::printf("progress calls %ld, longest gap %.1f ms (goal <= 100 ms)\n", calls,
                    longestGap * 1000);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return rc;
}
