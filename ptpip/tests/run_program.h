// Runs a peer program (gphoto2, tshark, dumpcap) for a test, with its output
// captured; never through a shell.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// Starts a program with posix_spawn and reads its output through a pipe. A Program owns the child
// and the read end: WaitFor collects output until a text turns up, Finish reads the rest and reaps
// the child, and the destructor kills a child that was never finished. Both readers drain the same
// pipe, so output that WaitFor has taken is in seen() and not in the result of Finish. Run covers
// the case of a single call.
extern char** environ;

namespace ptpip::testing {

struct ProgramResult {
    int status = -1;     // exit status, or -1 when it could not run or was killed
    std::string output;  // standard output and error together
};

inline bool HaveProgram(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// Environment: this process's, with extra "NAME=value" entries placed first.
inline std::vector<char*> Environment(std::vector<std::string>& extra) {
    // The pointers lead into extra and environ and own nothing, so extra must outlive the spawn.
    // Coming first lets an extra entry win over an inherited one wherever the first match is
    // taken.
    std::vector<char*> env;
    for (auto& e : extra)
        env.push_back(e.data());
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

class Program {
public:
    // keepErrors false sends standard error to /dev/null instead of the capture.
    Program(std::vector<std::string> args, std::vector<std::string> extraEnv = {},
            bool keepErrors = true)
        : args_(std::move(args)), env_(std::move(extraEnv)) {
        int fds[2];
        // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2
        // as 1 and 2 stay open. If the pipe fails, pid_ and out_ stay -1 and Finish returns status
        // -1 with no output.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (keepErrors)
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (auto& a : args_)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        auto envp = Environment(env_);
        // posix_spawn does not search PATH, so the first argument must be the program's path.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end, or the reads would never see the end of the
        // output and Finish would always run to its limit.
        close(fds[1]);
        out_ = fds[0];
    }
    ~Program() {
        if (pid_ > 0) {
            // Killing alone would leave a zombie, so the child is waited for as well.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    void Signal(int sig) {
        if (pid_ > 0)
            kill(pid_, sig);
    }
    // Reads output until the program ends or the time is up (then kills it).
    ProgramResult Finish(std::chrono::milliseconds limit) {
        ProgramResult r;
        // One fixed end for the whole loop; each poll gets only the time left, so steady output
        // cannot stretch the limit.
        auto end = std::chrono::steady_clock::now() + limit;
        char buf[4096];
        while (out_ >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0)
                break;
            r.output.append(buf, static_cast<std::size_t>(n));
        }
        if (pid_ > 0) {
            int status = 0;
            bool timedOut = std::chrono::steady_clock::now() >= end;
            if (timedOut)
                kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            // An exit with code 3 gives 3; a child ended by a signal or by the time limit gives
            // -1.
            r.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // The id may be reused once the child is reaped, so it is forgotten here and neither
            // Signal nor the destructor can hit another process.
            pid_ = -1;
        }
        return r;
    }
    // Waits for a line of output that holds `text`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        char buf[512];
        // Searches everything read so far, so a text split between two reads is found, and one
        // that came earlier matches at once.
        while (seen_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0)
                return false;
            seen_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The output WaitFor has read so far.
    const std::string& seen() const { return seen_; }

private:
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string seen_;
};

inline ProgramResult Run(std::vector<std::string> args, std::chrono::milliseconds limit,
                         std::vector<std::string> extraEnv = {}, bool keepErrors = true) {
    Program p(std::move(args), std::move(extraEnv), keepErrors);
    return p.Finish(limit);
}

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace ptpip::testing
