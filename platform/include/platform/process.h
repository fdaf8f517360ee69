// Starting other programs: an argument list and an environment, never a shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace platform {

enum class StandardStreams { Inherit, Null };

struct StartOptions {
    // The whole environment, "NAME=value" each; none: this process's own.
    std::optional<std::vector<std::string>> environment;
    // Empty: this process's working folder.
    std::filesystem::path workingFolder;
    // Standard input, output and error.
    StandardStreams streams = StandardStreams::Inherit;
    // The child leads a process group of its own, so KillGroup also ends what
    // it started in turn.
    bool ownProcessGroup = false;
};

// This process's environment with the given variables set (replaced or added).
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& variables);

// A command line in the system's own form split into its words: blanks and tabs
// separate words, double quotes group them; 2n backslashes before a quote give n
// and the quote groups, 2n+1 give n and a literal quote; other backslashes are
// literal. The first word (the program) only honours quotes, as the system does.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// "ZvPtpipStorage.exe" -> "ZvPtpipStorage" (the extension matched without regard
// to case); other names are kept.
std::filesystem::path ProgramFileName(const std::filesystem::path& systemName);

class Process final : public Waitable {
public:
    // program is a path (no search of PATH); arguments follow argv[0], which is
    // the program's path. Only standard input, output and error are passed on:
    // every other descriptor of ours stays closed in the child.
    // A program named "X.exe" that does not exist as given runs as "X".
    static Result<Process> Start(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const StartOptions& options = {});
    // The same for a whole command line, split by SplitCommandLine; never a shell.
    static Result<Process> StartCommandLine(std::string_view commandLine,
                                            const StartOptions& options = {});

    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    // Does not end the process; it is reaped in the background when it ends.
    ~Process() override;

    pid_t pid() const { return pid_; }
    WaitResult Wait(Millis timeout);
    // kStillActive while it runs; the exit status, or 128 + the signal that ended it.
    std::uint32_t ExitCode();
    // The signal that ended it, 0 when it exited or still runs.
    int TerminatingSignal();
    // Ends it at once (SIGKILL).
    std::error_code Kill();
    // Ends it and, when it was started with ownProcessGroup, every process
    // still in its group (SIGKILL).
    std::error_code KillGroup();

    int PollDescriptor() const override { return pidfd_; }
    bool TryAcquire() override;

private:
    Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    bool Reap(bool block);
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    bool groupLeader_ = false;
    std::uint32_t exitCode_ = kStillActive;
    int signal_ = 0;
};

}  // namespace platform
