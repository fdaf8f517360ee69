// Starting programs of the build for a test, with their standard error read back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/testing/scratch.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kBin = platform::ProgramFolder();
// Built from kBin, so it has to stay below it: constants of one file are initialised in the order
// they are written.
const std::string kStandIn = (kBin / "libZvHightarn.so").string();

// A started program; one the test did not finish is killed when it goes.
struct Running {
    pid_t pid = -1;
    int err = -1;  // read end of its standard error
    Running() = default;
    // Leaves -1 in the source, so that its destructor neither kills nor closes what now belongs
    // here.
    Running(Running&& o) noexcept : pid(std::exchange(o.pid, -1)), err(std::exchange(o.err, -1)) {}
    // Swaps instead of overwriting: a process held before moves into the source object, whose
    // destructor then ends it.
    Running& operator=(Running&& o) noexcept {
        std::swap(pid, o.pid);
        std::swap(err, o.err);
        return *this;
    }
    ~Running() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise stay a zombie until the test program
            // ends.
            waitpid(pid, nullptr, 0);
        }
        if (err >= 0)
            close(err);
    }
    // Drains the pipe before waiting, as a child blocked on a full pipe could not exit. With no
    // process it returns an empty string and leaves `status` as it was, so callers that look at it
    // set it first.
    std::string Finish(int& status) {
        std::string said;
        if (pid <= 0)
            return said;
        char buffer[512];
        for (ssize_t n; (n = read(err, buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(n));
        close(err);
        err = -1;
        waitpid(pid, &status, 0);
        pid = -1;
        return said;
    }
    // Reads standard error until `text` has appeared; false when it ended first.
    bool ReadUntil(const std::string& text, std::string& said) {
        char buffer[256];
        while (said.find(text) == std::string::npos) {
            const ssize_t n = read(err, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            said.append(buffer, std::size_t(n));
        }
        return true;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    fs::path units = scratch / "units";

    std::vector<std::string> extraEnv;
    bool givenIdentity = true;  // false: the stand-in's transport is the real PTP-IP library
    Running Start(const std::vector<std::string>& args, fs::path program = kBin / "ZvPtpEnum") {
        // The test's own entries go in front of the inherited ones, since a lookup such as glibc's
        // getenv takes the first match.
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back("ZORVEL_SYSTEMD_USER_DIR=" + units.string());
        env.push_back("ZORVEL_DNSSD_WAIT_SECONDS=0");
        // The stand-in's transport then needs no PTP-IP library or network.
        if (givenIdentity)
            env.push_back("LW_HIGHTARN_PTPIP_ID={11111111-2222-3333-4444-555555555555}");
        std::vector<char*> envp, argv;
        // These pointers reach into the strings of `env`, so nothing may be added to it from here
        // on.
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program.string();
        argv.push_back(path.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        // Both ends close themselves at exec in this and in later children; the copy made on
        // descriptor 2 below does not inherit that flag and stays open.
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        Running r;
        EXPECT_EQ(posix_spawn(&r.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        // While the parent kept this write end, reading could not reach the end of the output and
        // Finish would hang.
        close(fds[1]);
        r.err = fds[0];
        return r;
    }
    // Gives the exit code, or -1 when a signal ended the program, with all it wrote to standard
    // error.
    std::pair<int, std::string> Run(const std::vector<std::string>& args) {
        int status = 0;
        std::string said = Start(args).Finish(status);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
    }
    // A file that cannot be opened reads as an empty string, so a search in the result fails.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace
