// Our copies (durable: flushed before they get their name) against cp on the
// same disk, interleaved round by round: a large file with the page cache warm
// and, when run as root, dropped before each copy; and a folder of many small
// files against cp -r. Each is also set against cp followed by sync, which is
// what the same durability costs the reference. Prints each round, the longest
// gap between progress calls, and one "table:" line a comparison for
// scripts/bench.
//   runtime_copy_bench [--size=BYTES] [--files=N] [--dir=FOLDER] [--rounds=N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/bench_table.h"
#include "runtime/file_utility.h"

// Handed to posix_spawnp so that cp runs with this process's environment, PATH included.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::testing::PrintTableRow;
using platform::testing::Rounds;

// Progress state for one copy. last must be set just before the copy starts, so that the wait for
// the first call counts as a gap too; the time after the final call is not measured.
struct Gaps {
    Clock::time_point last;
    double longest = 0;
    // Has the shape of a progress callback: self is the Gaps passed beside it, and the return
    // value is always true.
    static bool Continue(void* self) {
        auto* g = static_cast<Gaps*>(self);
        const auto now = Clock::now();
        g->longest = std::max(g->longest, std::chrono::duration<double>(now - g->last).count());
        g->last = now;
        return true;
    }
};

// Writes size bytes of pseudo-random data that repeat for the same seed. Size 0 leaves an empty
// file.
bool Fill(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // At most 8 MiB is held in memory, so a large file is written block by block, each block
    // freshly generated.
    std::vector<unsigned char> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, 8 << 20)));
    // This generator would stay at zero if it started there; mixing the seed into a nonzero
    // constant avoids that for the small seeds used here.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (std::uint64_t done = 0; done < size;) {
        for (auto& b : block) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            b = static_cast<unsigned char>(state);
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        done += n;
    }
    // Buffered data may reach the file only at fclose, so a full disk can first show up here.
    return std::fclose(f) == 0;
}

// A folder of `files` files of 4 KiB, a hundred to a subfolder.
bool MakeSmallFiles(const fs::path& root, int files) {
    std::error_code ec;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i / 100));
        // create_directories returns false for a folder that already exists, so root must be
        // fresh. File 250 goes to d2/f250.jpg, and d2 is made when i reaches 200.
        if (i % 100 == 0 && !fs::create_directories(folder, ec))
            return false;
        if (!Fill(folder / ("f" + std::to_string(i) + ".jpg"), 4096, std::uint64_t(i)))
            return false;
    }
    return true;
}

// Seconds the program took, -1 when it failed.
double Run(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which live until the child has been waited for;
    // the list must end in a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A non-zero exit and death by a signal both count as failure. The time includes starting the
    // process.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Returns elapsed seconds, or -1 if work reports failure, so callers test for a negative value.
double Seconds(const std::function<bool()>& work) {
    const auto start = Clock::now();
    if (!work())
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool CanDropCaches() {
    // Being root is not enough: in a container this file may be read-only.
    return ::geteuid() == 0 && ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

// No dirty pages of the copy before, and for a cold case no cached pages at all.
void Settle(bool cold) {
    ::sync();
    if (!cold)
        return;
    // The kernel drops only clean pages, which is why the sync above comes first.
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, "3", 1);
        ::close(fd);
    }
}

// One comparison. folder selects the recursive copy on both sides, and cold is passed to Settle
// before each copy.
struct Case {
    std::string name, goal;
    double maxRatio;
    fs::path source;
    bool folder, cold;
};

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t size = 1ull << 30;
    // With a hundred files to a subfolder, the default makes 100 subfolders.
    int files = 10000;
    fs::path dir = fs::current_path();
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--size=", 0) == 0)
            size = std::strtoull(arg.c_str() + 7, nullptr, 10);
        else if (arg.rfind("--files=", 0) == 0)
            files = std::max(1, std::atoi(arg.c_str() + 8));
        else if (arg.rfind("--dir=", 0) == 0)
            dir = arg.substr(6);
        else if (arg.rfind("--rounds=", 0) == 0)
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        else {
            std::fprintf(stderr,
                         "usage: %s [--size=BYTES] [--files=N] [--dir=FOLDER] [--rounds=N]\n",
                         argv[0]);
            return 2;
        }
    }
    // mkdtemp overwrites the X characters in place, so pattern holds the real folder name only
    // after the call. The folder sits under dir so that sources and copies share one disk.
    std::string pattern = (dir / "copy-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    int rc = 0;
    if (!Fill(work / "source.bin", size, 0) || !MakeSmallFiles(work / "small", files)) {
        std::perror("writing the sources");
        // No early return: the non-zero rc skips every round and ends the case loop at once,
        // leaving the cleanup at the end to run.
        rc = 1;
    }
    const double mib = static_cast<double>(size) / (1 << 20);
    std::vector<Case> cases = {
        {"copy: " + std::to_string(int(mib)) + " MiB file, warm cache, against cp", "ratio <= 1.05",
         1.05, work / "source.bin", false, false},
        {"copy: " + std::to_string(files) + " files of 4 KiB, against cp -r", "ratio <= 1.1", 1.1,
         work / "small", true, false},
    };
    // Inserted at position 1, so the order becomes warm file, cold file, small files.
    if (CanDropCaches())
        cases.insert(cases.begin() + 1,
                     {"copy: " + std::to_string(int(mib)) + " MiB file, cache dropped, against cp",
                      "ratio <= 1.05", 1.05, work / "source.bin", false, true});
    else
        std::printf("the cold-cache case needs root (to drop the page cache): left out\n");

    for (const auto& c : cases) {
        Rounds againstCp, againstCpSync;
        double longestGap = 0;
        for (int round = 0; rc == 0 && round < rounds; ++round) {
            // Neither target may exist when a copy starts: cp -r into an existing folder would
            // nest the source inside it. Both helpers therefore delete their target after each
            // run, outside the timed part.
            const fs::path ours = work / "by-us", theirs = work / "by-cp";
            auto runOurs = [&] {
                Settle(c.cold);
                Gaps gaps;
                const CZvqStringData s(ZvqCharUtf8(c.source.c_str())), t(ZvqCharUtf8(ours.c_str()));
                CZvqFilePath from;
                // The folder copy takes its source as a CZvqFilePath, so that is prepared before
                // the clock starts; failure is reported like a failed copy.
                if (c.folder && from.Initialize(s) != 0)
                    return -1.0;
                const double took = Seconds([&] {
                    gaps.last = Clock::now();
                    return (c.folder ? ZvqCopyFolderEx(from, t, &Gaps::Continue, &gaps)
                                     : ZvqCopyFileEx(s, t, &Gaps::Continue, &gaps)) == 0;
                });
                // Gaps are kept only for single files, as the worst over all rounds of the case.
                if (!c.folder)
                    longestGap = std::max(longestGap, gaps.longest);
                std::error_code ec;
                fs::remove_all(ours, ec);
                return took;
            };
            auto runCp = [&](bool thenSync) {
                Settle(c.cold);
                const double took = Seconds([&] {
                    // The "--" ends option parsing, so a source path can't be taken for an option.
                    if (Run({"cp", c.folder ? "-r" : "--", c.source.string(), theirs.string()}) < 0)
                        return false;
                    // Inside the timed work, so the cost of flushing is charged to cp.
                    if (thenSync)
                        ::sync();
                    return true;
                });
                std::error_code ec;
                fs::remove_all(theirs, ec);
                return took;
            };
            // The order turns each round, so neither side always meets what the other left.
            double o, cp, cpSync;
            // Even rounds run cp, ours, cp with sync; odd rounds run the reverse. Ours is in the
            // middle both times.
            if (round % 2 == 0) {
                cp = runCp(false);
                o = runOurs();
                cpSync = runCp(true);
            } else {
                cpSync = runCp(true);
                o = runOurs();
                cp = runCp(false);
            }
            // One failed copy ends the whole benchmark with exit code 1, and no table row is
            // printed for the case it happened in.
            if (o < 0 || cp < 0 || cpSync < 0) {
                std::fprintf(stderr, "%s: a copy failed (ours %.3f, cp %.3f, cp+sync %.3f)\n",
                             c.name.c_str(), o, cp, cpSync);
                rc = 1;
                break;
            }
            std::printf("%s, round %d: ours %.3f s, cp %.3f s, cp then sync %.3f s\n",
                        c.name.c_str(), round + 1, o, cp, cpSync);
            std::fflush(stdout);
            // The same run of ours is paired with both cp timings, so each round costs three
            // copies rather than four.
            againstCp.Add(o, cp);
            againstCpSync.Add(o, cpSync);
        }
        if (rc != 0)
            break;
        if (!c.folder)
            std::printf("%s: longest gap between progress calls %.1f ms (goal <= 100 ms)\n",
                        c.name.c_str(), longestGap * 1000);
        PrintTableRow(c.name, againstCp, c.goal, c.maxRatio);
        PrintTableRow(c.name + " then sync", againstCpSync, "what the same durability costs cp",
                      -1);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return rc;
}
