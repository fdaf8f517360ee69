// The registry against real second processes writing the same hive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/scratch.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;
using namespace std::chrono_literals;

// Resolves the helper beside the test binary itself, so the tests work from whatever directory
// they are started in. read_symlink throws if the link cannot be read.
std::string HelperPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
            "platform_registry_helper")
        .string();
}

// One run of the helper program, its stdout on a pipe.
class Helper {
public:
    // Starts the helper at once. args is taken by value because argv points into its strings,
    // which must stay put until posix_spawn returns. If the pipe or the spawn fails, pid_ is -1
    // and Started() tells the test.
    explicit Helper(std::vector<std::string> args) {
        args.insert(args.begin(), HelperPath());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        // Close-on-exec keeps both ends out of other helpers started meanwhile. A stray copy of
        // the write end would hold the pipe open, and ReadLine would not see the end of output.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made as descriptor 1 does not inherit close-on-exec, so the helper keeps its
        // stdout. The parent closes its own write end below, otherwise a dead helper would leave
        // ReadLine blocked.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    // A failed ASSERT leaves the test early with the helper perhaps still running, and churn does
    // not end by itself, so the helper is killed and reaped here.
    ~Helper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0)
            ::close(out_);
    }
    bool Started() const { return pid_ > 0; }
    // Reads byte by byte so that nothing after the newline is swallowed before the next call.
    // Blocks without a limit. At the end of output it returns what it has, which is an empty
    // string if the helper printed nothing.
    std::string ReadLine() {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    // Gives the exit code, or 128 plus the signal number: a helper killed by SIGKILL (9) gives
    // 137. Returns -1 if nothing was started or it was already reaped.
    int Wait() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
            return -1;
        // Once reaped, the pid may be given to another process, so the destructor must not signal
        // it.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill() { ::kill(pid_, SIGKILL); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class RegistryProcesses : public testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

TEST_F(RegistryProcesses, WriteInAnotherProcessNotifiesWithinOneSecond) {
    auto key =
        RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Classes\\CLSID\\{b753a2ae}\\EnumList",
                       RegAccess::AllAccess);
    ASSERT_TRUE(key);
    // Armed before the helper starts, so its write cannot come too early to be seen.
    auto watch =
        key.key.NotifyChange(platform::RegSubtree::WithSubtree, platform::RegNotifyFilter::All);
    ASSERT_TRUE(watch);
    Helper writer({"set", "SOFTWARE\\Classes\\CLSID\\{b753a2ae}\\EnumList\\{DEV}", "STATE", "2"});
    ASSERT_TRUE(writer.Started());
    ASSERT_EQ(writer.Wait(), 0);
    // The clock starts after the writer has ended, which keeps process start-up out of the one
    // second. The 3 s wait tells a late notification from a missing one.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(watch.notification.Wait(3s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    auto dev =
        RegKey::Open(RegHive::LocalMachine,
                     u"SOFTWARE\\Classes\\CLSID\\{b753a2ae}\\EnumList\\{dev}", RegAccess::Read);
    ASSERT_TRUE(dev);
    std::uint32_t state = 0;
    EXPECT_EQ(dev.key.GetDword(u"STATE", state), RegStatus::Success);
    EXPECT_EQ(state, 2u);
    // The helper both created {DEV} and set STATE, yet the single wait above took the whole batch.
    EXPECT_FALSE(watch.notification.Wait(200ms));
}

// Writers skip the change log while nobody watches; a connection that was
// writing before a watcher in another process armed must see it at once.
TEST_F(RegistryProcesses, WatcherInAnotherProcessSeesWritesOfAConnectionOpenBefore) {
    auto key = RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Early\\Dev", RegAccess::AllAccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.key.SetDword(u"STATE", 1), RegStatus::Success);  // with nobody watching
    Helper watcher({"watch", "SOFTWARE\\Early"});
    ASSERT_TRUE(watcher.Started());
    // The helper prints this only after NotifyChange succeeded, so the second write surely falls
    // after arming.
    ASSERT_EQ(watcher.ReadLine(), "armed");
    ASSERT_EQ(key.key.SetDword(u"STATE", 2), RegStatus::Success);
    EXPECT_EQ(watcher.ReadLine(), "fired");
    EXPECT_EQ(watcher.Wait(), 0);
}

TEST_F(RegistryProcesses, EnumerationSeesAWriteOfAnotherProcessInBetween) {
    auto key = RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Listed", RegAccess::AllAccess);
    ASSERT_TRUE(key);
    for (auto name : {u"a", u"c"})
        ASSERT_EQ(key.key.CreateSubKey(name, RegAccess::AllAccess).status, RegStatus::Success);
    std::u16string name;
    // Leaves the enumeration standing on "a". The helper then adds "B", which sorts case-blind
    // between "a" and "c", so index 1 must give it and not the "c" that was next before.
    ASSERT_EQ(key.key.EnumKey(0, name), RegStatus::Success);
    Helper writer({"set", "SOFTWARE\\Listed\\B", "v", "1"});
    ASSERT_EQ(writer.Wait(), 0);
    ASSERT_EQ(key.key.EnumKey(1, name), RegStatus::Success);
    EXPECT_EQ(name, u"B");
    ASSERT_EQ(key.key.EnumKey(2, name), RegStatus::Success);
    EXPECT_EQ(name, u"c");
}

TEST_F(RegistryProcesses, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4, kEach = 150;
    std::vector<std::unique_ptr<Helper>> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.push_back(std::make_unique<Helper>(std::vector<std::string>{
            "write", "SOFTWARE\\Shared", "w" + std::to_string(w) + "_", std::to_string(kEach)}));
    // This process writes into the same key meanwhile.
    auto key = RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Shared", RegAccess::AllAccess);
    ASSERT_TRUE(key) << platform::ToWin32(key.status);
    // Two letters make each name unique even when case is ignored: i = 27 gives self_Bb and i =
    // 149 gives self_Tf.
    for (int i = 0; i < kEach; ++i)
        ASSERT_EQ(key.key.SetDword(u"self_" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                       std::u16string(1, char16_t(u'a' + i / 26)),
                                   std::uint32_t(i)),
                  RegStatus::Success);
    for (auto& w : writers)
        EXPECT_EQ(w->Wait(), 0);
    platform::RegKeyInfo info;
    ASSERT_EQ(key.key.QueryInfo(info), RegStatus::Success);
    // Four helpers with 150 values each and 150 from this process make 750. A lost write or two
    // names taken for one would lower the count.
    EXPECT_EQ(info.values, std::uint32_t(kWriters * kEach + kEach));
    std::uint32_t v = 0;
    // Written as w3_149 by the last helper, whose values equal their index.
    EXPECT_EQ(key.key.GetDword(u"W3_149", v), RegStatus::Success);
    EXPECT_EQ(v, 149u);
}

TEST_F(RegistryProcesses, WriterKilledMidWriteLeavesHiveConsistent) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Helper churn({"churn", "SOFTWARE\\Churn"});
        ASSERT_TRUE(churn.Started());
        // Printed after the first full round, so the key exists and the kill lands in a later one.
        // The delays of 50, 120 and 190 ms vary where it hits.
        ASSERT_EQ(churn.ReadLine(), "go");
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 70 * attempt));
        churn.Kill();
        churn.Wait();

        ASSERT_EQ(platform::RegVerifyHive(RegHive::LocalMachine), RegStatus::Success);
        auto key = RegKey::Open(RegHive::LocalMachine, u"SOFTWARE\\Churn", RegAccess::AllAccess);
        ASSERT_TRUE(key);
        // Every record is whole: a blob is written in one piece, never torn.
        for (const auto& name : key.key.SubKeyNames()) {
            auto rec = key.key.OpenSubKey(name, RegAccess::Read);
            ASSERT_TRUE(rec);
            std::vector<std::uint8_t> blob;
            // churn creates the record before it sets the blob, so a kill between the two leaves a
            // record without one. That is allowed.
            if (rec.key.GetBinary(u"blob", blob) != RegStatus::Success)
                continue;
            ASSERT_EQ(blob.size(), 64u * 1024u);
            // A round fills the blob with one byte value, so two different bytes would mean a mix
            // of two rounds.
            for (auto b : blob)
                ASSERT_EQ(b, blob[0]);
        }
        // And the hive still takes writes.
        EXPECT_EQ(key.key.SetDword(u"after", 1), RegStatus::Success);
    }
}

// What an ordinary user's process gets: read, value, write, create (Win32 numbers).
std::string AsNobody(const char* path) {
    // The helper takes this uid for its user and group before it touches the registry, and exits
    // with 2 if it cannot, which comes back as "helper failed".
    Helper user({"as-user", "65534", path});
    std::string line = user.ReadLine();
    return user.Wait() == 0 ? line : "helper failed";
}

TEST_F(RegistryProcesses, WriteWithoutFileRightsIsAccessDenied) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a helper as another user";
    // Written by another process that has ended, so no connection of ours keeps
    // the hive's side files open; an ordinary user may read it, not write it.
    Helper root({"set", "SOFTWARE\\Zorvel", "v", "7"});
    ASSERT_EQ(root.Wait(), 0);
    // mkdtemp made the case folder private; the hive folder itself is 0755.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    // The read succeeds with 7. Setting a value and creating a subkey both give 5, access denied.
    EXPECT_EQ(AsNobody("SOFTWARE\\Zorvel"), "0 7 5 5");
    auto key = RegKey::Open(RegHive::LocalMachine, u"SOFTWARE\\Zorvel", RegAccess::Read);
    ASSERT_TRUE(key);
    std::uint32_t v = 0;
    // The helper tried to set v to 99, so 7 shows that the refused write left no trace.
    EXPECT_EQ(key.key.GetDword(u"v", v), RegStatus::Success);
    EXPECT_EQ(v, 7u);

    // No hive at all in a folder the user may not write: it reads as empty.
    const auto empty = scratch / "root-only";
    std::filesystem::create_directory(empty);
    ASSERT_EQ(::chmod(empty.c_str(), 0755), 0);
    // Helpers are spawned with this process's environment, so the next one looks for its hive
    // here.
    setenv("ZORVEL_HIVE_DIR", empty.c_str(), 1);
    // Both opens give 2, file not found, and the value stays at its initial 0. Only the create
    // gets as far as being denied, with 5.
    EXPECT_EQ(AsNobody("SOFTWARE\\Zorvel"), "2 0 2 5");
    EXPECT_FALSE(std::filesystem::exists(empty / "machine.db"));
}

}  // namespace
