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
};

// This process's environment with the given variables set (replaced or added).
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& variables);

class Process final : public Waitable {
public:
    // program is a path (no search of PATH); arguments follow argv[0], which is
    // the program's path. Only standard input, output and error are passed on:
    // every other descriptor of ours stays closed in the child.
    static Result<Process> Start(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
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

    int PollDescriptor() const override { return pidfd_; }
    bool TryAcquire() override;

private:
    Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    bool Reap(bool block);
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    std::uint32_t exitCode_ = kStillActive;
    int signal_ = 0;
};

}  // namespace platform
