#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "platform/folders.h"
#include "platform/testing/scratch.h"

extern char** environ;

namespace {

using foundation::CLock;

// The helper program beside this test, holding a lock until its stdin closes.
class Holder {
public:
    explicit Holder(const std::string& name) {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = (platform::ProgramFolder() / "foundation_lock_helper").string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()),
                        nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        char line[16] = {};
        const ssize_t n = read(out[0], line, sizeof line - 1);
        close(out[0]);
        said_ = n > 0 ? std::string(line, static_cast<std::size_t>(n)) : "";
    }
    ~Holder() { Stop(); }
    const std::string& said() const { return said_; }
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void Stop() {
        if (stdin_ >= 0)
            close(stdin_);
        stdin_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string said_;
};

int Acquire(CLock& lock, const char* name) {
    int result = -1;
    lock.Acquire(&result, name);
    return result;
}

TEST(CLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    platform::testing::ScratchDir scratch;
    CLock a, b;
    EXPECT_EQ(Acquire(a, "Local\\lw-lock"), 0);
    EXPECT_EQ(Acquire(a, "Local\\lw-lock"), 101);  // this lock holds one already
    EXPECT_EQ(Acquire(b, "Local\\lw-lock"), 101);
    int result = -1;
    a.Release(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Acquire(b, "Local\\lw-lock"), 0);
    EXPECT_EQ(Acquire(a, nullptr), 372);
    a.Pause(&result, 1);
    EXPECT_EQ(result, 0);
}

TEST(CLock, AnotherProcessHoldsItAndAKilledHolderFreesIt) {
    platform::testing::ScratchDir scratch;
    CLock lock;
    {
        Holder holder("Local\\lw-shared");
        ASSERT_EQ(holder.said(), "held\n");
        EXPECT_EQ(Acquire(lock, "Local\\lw-shared"), 101);
        holder.Stop();  // released normally
    }
    EXPECT_EQ(Acquire(lock, "Local\\lw-shared"), 0);
    int result = -1;
    lock.Release(&result);
    Holder killed("Local\\lw-shared");
    ASSERT_EQ(killed.said(), "held\n");
    EXPECT_EQ(Acquire(lock, "Local\\lw-shared"), 101);
    killed.Kill();
    EXPECT_EQ(Acquire(lock, "Local\\lw-shared"), 0);
}

TEST(NamedLock, KeyAndKindNameOneLockAcrossProcesses) {
    platform::testing::ScratchDir scratch;
    int result = -1;
    foundation::NamedLock(&result, 42, 12);
    ASSERT_EQ(result, 0);
    foundation::NamedLock(&result, 42, 12);
    EXPECT_EQ(result, 101);
    foundation::NamedLock(&result, 42, 6);  // another kind is another lock
    EXPECT_EQ(result, 0);
    // The same name from another process is refused while held here.
    std::string name(64, '\0');
    std::int32_t size = 64;
    foundation::NamingService()->GetName(&result, "ZorvelFoundation", 42, 12, &size, name.data());
    Holder other(name.c_str());
    EXPECT_EQ(other.said(), "refused\n");
    other.Stop();
    foundation::NamedUnlock(&result, 42, 12);
    EXPECT_EQ(result, 0);
    Holder now(name.c_str());
    EXPECT_EQ(now.said(), "held\n");
    now.Stop();
    foundation::NamedUnlock(&result, 42, 6);
    foundation::NamedUnlock(&result, 1, 1);  // not held: nothing to do
    EXPECT_EQ(result, 0);
}

}  // namespace
