// The registry against the same work done straight on SQLite with the same
// settings (WAL, synchronous=NORMAL, one transaction a write, statements
// prepared once), interleaved round by round so both meet the same machine.
//   registry_bench [--values N] [--rounds R] [--only TEXT]
// (--only: just the benchmarks whose name contains TEXT)
// Prints the figures of each round, then one "table:" line a benchmark for
// scripts/bench: name|ours|reference|ratio|spread|goal.
#include <sqlite3.h>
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
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/bench_table.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The settings are filled in by main before a case runs, and stay unchanged after that.
int g_values = 100000;
int g_rounds = 5;
std::string g_only;
// Also the least value main accepts for --values, so that every child has at least one value to
// write.
constexpr int kProcesses = 4;

// Both sides use the same names, for example "value7" for 7, so they store and look up equal keys.
std::u16string NameOf(int i) {
    return u"value" + platform::Utf8ToUtf16(std::to_string(i));
}

// Ends the program at once, since times measured around a failed call mean nothing. In a forked
// child the exit status 1 is what InProcesses notices in the parent.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "registry_bench: %s failed\n", what);
        std::exit(1);
    }
}

// SQLite itself: one table of values, upserts in a transaction each.
class Direct {
public:
    explicit Direct(const fs::path& file) {
        Check(sqlite3_open(file.c_str(), &db_) == SQLITE_OK, "sqlite3_open");
        // Set before the first statement: another process may hold the lock, and without a wait
        // SQLite would return SQLITE_BUSY, which Check turns into an exit.
        sqlite3_busy_timeout(db_, 30000);
        Exec(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
            " name BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));");
        // Preparing compiles against the schema, so the table has to exist by now. IMMEDIATE takes
        // the write lock at the start, so competing writers queue here under the busy timeout.
        Prepare(&begin_, "BEGIN IMMEDIATE");
        Prepare(&commit_, "COMMIT");
        // The update keeps the row's id, so writing a value again does not move it in the order
        // that the scan uses.
        Prepare(&put_,
                "INSERT INTO vals(key, name, type, data) VALUES(1, ?, 4, ?)"
                " ON CONFLICT(key, name) DO UPDATE SET data = excluded.data");
        Prepare(&get_, "SELECT type, data FROM vals WHERE key = 1 AND name = ?");
        Prepare(&scan_, "SELECT name, type, data FROM vals WHERE key = 1 ORDER BY id");
    }
    ~Direct() {
        // Statements go first, because sqlite3_close refuses to close a connection that still has
        // some; finalizing a null one does nothing.
        for (auto* st : {begin_, commit_, put_, get_, scan_})
            sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    void Put(const std::u16string& name, std::uint32_t v) {
        Run(begin_);
        // Lengths are in bytes, two for each UTF-16 unit: "value7" is 12. SQLITE_STATIC means
        // SQLite makes no copy, so name and v must live until the step in Run(put_) is over. The
        // stale pointers left afterwards are replaced before the next step.
        sqlite3_bind_blob(put_, 1, name.data(), int(name.size() * 2), SQLITE_STATIC);
        sqlite3_bind_blob(put_, 2, &v, 4, SQLITE_STATIC);
        Run(put_);
        Run(commit_);
    }
    // A missing name gives 0. The blob is copied out before the reset, because SQLite's pointer to
    // it is not valid beyond that.
    std::uint32_t Get(const std::u16string& name) {
        sqlite3_bind_blob(get_, 1, name.data(), int(name.size() * 2), SQLITE_STATIC);
        std::uint32_t v = 0;
        if (sqlite3_step(get_) == SQLITE_ROW)
            std::memcpy(&v, sqlite3_column_blob(get_, 1), 4);
        sqlite3_reset(get_);
        return v;
    }
    int Scan() {
        int n = 0;
        // Asking for the name's size makes the scan look at a column of each row. The names are
        // never empty, so the count equals the number of rows.
        while (sqlite3_step(scan_) == SQLITE_ROW)
            n += sqlite3_column_bytes(scan_, 0) > 0;
        sqlite3_reset(scan_);
        return n;
    }

private:
    void Exec(const char* sql) {
        Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
    }
    void Prepare(sqlite3_stmt** st, const char* sql) {
        Check(sqlite3_prepare_v2(db_, sql, -1, st, nullptr) == SQLITE_OK, sql);
    }
    // For statements that return no rows, so one step must finish them. The reset makes the
    // statement ready for its next use.
    void Run(sqlite3_stmt* st) {
        Check(sqlite3_step(st) == SQLITE_DONE, "step");
        sqlite3_reset(st);
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt *begin_ = nullptr, *commit_ = nullptr, *put_ = nullptr, *get_ = nullptr,
                 *scan_ = nullptr;
};

// Called again for a key that earlier calls have made, so Create must also open an existing one.
// The move is written out because a member of a local is not moved by itself on return.
RegKey OurKey() {
    auto key = RegKey::Create(RegHive::CurrentUser, u"Software\\Bench", RegAccess::AllAccess);
    Check(bool(key), "RegKey::Create");
    return std::move(key.key);
}

// Opens its own key, so a forked child does not use a handle from its parent, and the cost of
// opening falls within the measured time. DirectWrites does the same with its connection.
void OurWrites(int first, int count) {
    RegKey key = OurKey();
    for (int i = first; i < first + count; ++i)
        Check(key.SetDword(NameOf(i), std::uint32_t(i)) == platform::RegStatus::Success,
              "SetDword");
}

void DirectWrites(const fs::path& file, int first, int count) {
    Direct db(file);
    for (int i = first; i < first + count; ++i)
        db.Put(NameOf(i), std::uint32_t(i));
}

// Runs `work(i)` in kProcesses children at once and waits for all of them.
void InProcesses(const std::function<void(int)>& work) {
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child leaves through _exit, which skips the exit handlers and does not flush
            // stdio buffers copied from the parent; otherwise waiting output could appear twice.
            work(p);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Waiting starts only after the last fork; a wait inside the first loop would make the
    // children run one after another.
    for (pid_t pid : children) {
        int status = 0;
        // WIFEXITED is asked first, as a child ended by a signal has no exit status to read.
        Check(::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
              "child");
    }
}

// The steady clock is not moved by changes to the system time.
double Seconds(const std::function<void()>& f) {
    auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Case {
    const char* name;
    // This is only the wording for the table; the numbers below carry the same goal and must be
    // changed along with it, as in "ratio <= 1.3" and 1.3.
    const char* goal;
    double goalRatio;  // 0: the goal is on our time alone
    // Set to 0.5 in the enumeration case, whose goalRatio is 0; the other cases leave it at 0.
    double goalSeconds;
    // One round in a fresh folder: our time and the reference's.
    std::function<std::pair<double, double>(const fs::path&, bool oursFirst)> round;
};

}  // namespace

int main(int argc, char** argv) {
    // Options come in pairs. A last option without its value is ignored, and an unknown one is
    // skipped together with its value. Text that atoi cannot read counts as 0 and is raised to the
    // minimum.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--values") == 0)
            g_values = std::max(kProcesses, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            g_rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0)
            g_only = argv[i + 1];
    }
    // Taken after the options are read, since the cases capture this copy.
    const int n = g_values;
    const std::vector<Case> cases = {
        {"registry: value writes, one process", "ratio <= 1.3", 1.3, 0,
         [n](const fs::path& dir, bool oursFirst) {
             double ours = 0, ref = 0;
             auto runOurs = [&] { ours = Seconds([&] { OurWrites(0, n); }); };
             auto runRef = [&] { ref = Seconds([&] { DirectWrites(dir / "direct.db", 0, n); }); };
             oursFirst ? (runOurs(), runRef()) : (runRef(), runOurs());
             return std::pair(ours, ref);
         }},
        // What a write costs while someone waits for changes (a change-log row and
        // a wake each): for information, no goal.
        {"registry: value writes, one process, watched", "-", -1, 0,
         [n](const fs::path& dir, bool oursFirst) {
             double ours = 0, ref = 0;
             // Held until the round returns, so the watch is in place during our writes. It is set
             // up outside the timed part, and the reference has no counterpart to it.
             auto watch = OurKey().NotifyChange(platform::RegSubtree::WithSubtree,
                                                platform::RegNotifyFilter::All);
             Check(bool(watch), "NotifyChange");
             auto runOurs = [&] { ours = Seconds([&] { OurWrites(0, n); }); };
             auto runRef = [&] { ref = Seconds([&] { DirectWrites(dir / "direct.db", 0, n); }); };
             oursFirst ? (runOurs(), runRef()) : (runRef(), runOurs());
             return std::pair(ours, ref);
         }},
        {"registry: value reads", "ratio <= 1.2", 1.2, 0,
         [n](const fs::path& dir, bool oursFirst) {
             // Both stores are filled before the clocks start, so only reading is measured.
             OurWrites(0, n);
             DirectWrites(dir / "direct.db", 0, n);
             RegKey key = OurKey();
             Direct db(dir / "direct.db");
             std::vector<std::u16string> names;
             // Names are built in advance to keep the text conversion out of both times.
             for (int i = 0; i < n; ++i)
                 names.push_back(NameOf(i));
             double ours = 0, ref = 0;
             std::uint64_t sum = 0;
             auto runOurs = [&] {
                 ours = Seconds([&] {
                     for (const auto& name : names) {
                         std::uint32_t v = 0;
                         // The status is not looked at here: a read that fails leaves v at 0 and
                         // shows up in the sum, unless the value was 0 anyway.
                         key.GetDword(name, v);
                         sum += v;
                     }
                 });
             };
             auto runRef = [&] {
                 ref = Seconds([&] {
                     for (const auto& name : names)
                         sum += db.Get(name);
                 });
             };
             oursFirst ? (runOurs(), runRef()) : (runRef(), runOurs());
             // Each side adds up 0 to n - 1, which is n(n - 1)/2. With n = 4 that is 6 a side and
             // 12 together. Using the sum also keeps the reads from being optimized away.
             Check(sum == 2 * (std::uint64_t(n) * (n - 1) / 2), "reads");
             return std::pair(ours, ref);
         }},
        {"registry: 4 processes writing at once", "ratio <= 1.3", 1.3, 0,
         [n](const fs::path& dir, bool oursFirst) {
             // Children get separate ranges, so they compete for the lock but not for rows. The
             // remainder is dropped on both sides alike: n = 10 gives 2 each, and values 8 and 9
             // are not written.
             const int each = n / kProcesses;
             double ours = 0, ref = 0;
             auto runOurs = [&] {
                 ours = Seconds([&] { InProcesses([&](int p) { OurWrites(p * each, each); }); });
             };
             auto runRef = [&] {
                 Direct made(dir / "direct.db");  // the schema exists before they start
                 ref = Seconds([&] {
                     InProcesses([&](int p) { DirectWrites(dir / "direct.db", p * each, each); });
                 });
             };
             oursFirst ? (runOurs(), runRef()) : (runRef(), runOurs());
             return std::pair(ours, ref);
         }},
        {"registry: enumerating a key's values", "whole key < 0.5 s", 0, 0.5,
         [n](const fs::path& dir, bool oursFirst) {
             OurWrites(0, n);
             DirectWrites(dir / "direct.db", 0, n);
             RegKey key = OurKey();
             Direct db(dir / "direct.db");
             double ours = 0, ref = 0;
             auto runOurs = [&] {
                 ours = Seconds([&] {
                     std::u16string name;
                     std::uint32_t i = 0;
                     // Goes up by index until a call does not succeed. An error partway also ends
                     // the loop, and the count below then differs from n.
                     while (key.EnumValue(i, name) == platform::RegStatus::Success)
                         ++i;
                     Check(int(i) == n, "enumeration");
                 });
             };
             auto runRef = [&] { ref = Seconds([&] { Check(db.Scan() == n, "scan"); }); };
             oursFirst ? (runOurs(), runRef()) : (runRef(), runOurs());
             return std::pair(ours, ref);
         }},
    };
    for (const auto& c : cases) {
        // With no --only the text is empty, is found at position 0 in any name, and so lets every
        // case run.
        if (std::string_view(c.name).find(g_only) == std::string_view::npos)
            continue;
        platform::testing::Rounds rounds;
        for (int r = 0; r < g_rounds; ++r) {
            platform::testing::ScratchDir scratch;
            // Even r lets our side go first, odd r the reference, so neither always meets the
            // caches the other has warmed. With the default 5 rounds ours starts three times.
            auto [o, d] = c.round(scratch.path(), r % 2 == 0);
            std::printf("%s, round %d: ours %.3f s, SQLite %.3f s\n", c.name, r + 1, o, d);
            // Shows progress when the output goes to a pipe, and leaves nothing buffered for the
            // children of a later round to inherit.
            std::fflush(stdout);
            rounds.Add(o, d);
        }
        platform::testing::PrintTableRow(c.name, rounds, c.goal, c.goalRatio, c.goalSeconds);
    }
    return 0;
}
