#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/testing/scratch.h"

extern char** environ;

namespace {

// A helper process; reads its output line by line.
struct Host {
    pid_t pid = -1;
    int out = -1;
    explicit Host(const std::string& device) {
        std::string program = (platform::ProgramFolder() / "ptpstorage_handover_helper").string();
        std::string arg = device;
        char* argv[] = {program.data(), arg.data(), nullptr};
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, fds[1], 1);
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &a, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&a);
        close(fds[1]);
        out = fds[0];
    }
    std::string Line() {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(HandOverTest, ASecondHostForTheSameDeviceTakesItOver) {
    platform::testing::ScratchDir scratch;
    Host first("{AAAA}");
    ASSERT_EQ(first.Line(), "acquired");
    Host second("{AAAA}");
    EXPECT_EQ(first.Line(), "handed over");
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Line(), "acquired");
    // Hosts of different devices do not wait for each other.
    Host other("{BBBB}");
    EXPECT_EQ(other.Line(), "acquired");
    kill(second.pid, SIGTERM);
    kill(other.pid, SIGTERM);
    second.Wait();
    other.Wait();
}

}  // namespace
