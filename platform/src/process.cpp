#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int PidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& v : variables)
            replaced = replaced || v.first == name;
        if (!replaced)
            env.emplace_back(entry);
    }
    for (const auto& v : variables)
        env.push_back(v.first + "=" + v.second);
    return env;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    auto blank = [&](std::size_t k) { return line[k] == ' ' || line[k] == '\t'; };
    while (i < line.size() && blank(i))
        ++i;
    if (i == line.size())
        return words;
    // The program: quotes only, no escapes.
    std::string program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !blank(i)); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            program += line[i];
    }
    words.push_back(std::move(program));
    for (;;) {
        while (i < line.size() && blank(i))
            ++i;
        if (i == line.size())
            return words;
        std::string word;
        quoted = false;
        while (i < line.size() && (quoted || !blank(i))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                word.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    word += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    word += '"';  // "" inside quotes: a literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                word.append(slashes, '\\');
                if (i < line.size() && (quoted || !blank(i)))
                    word += line[i++];
            }
        }
        words.push_back(std::move(word));
    }
}

std::filesystem::path ProgramFileName(const std::filesystem::path& systemName) {
    const std::string name = systemName.filename().string();
    if (name.size() <= 4)
        return systemName;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".exe")
        return systemName;
    return systemName.parent_path() / name.substr(0, name.size() - 4);
}

Result<Process> Process::StartCommandLine(std::string_view commandLine,
                                          const StartOptions& options) {
    auto words = SplitCommandLine(commandLine);
    if (words.empty())
        return MakeError(std::errc::invalid_argument);
    const std::filesystem::path program = words.front();
    words.erase(words.begin());
    return Start(program, words, options);
}

Result<Process> Process::Start(const std::filesystem::path& given,
                               const std::vector<std::string>& arguments,
                               const StartOptions& options) {
    if (given.empty())
        return MakeError(std::errc::invalid_argument);
    std::error_code existsEc;
    const std::filesystem::path program =
        std::filesystem::exists(given, existsEc) ? given : ProgramFileName(given);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argp = Pointers(argv);
    std::vector<std::string> env = options.environment ? *options.environment : EnvironmentWith({});
    auto envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.streams == StandardStreams::Null) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    // Descriptors without close-on-exec (ours or a library's) must not leak.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and no blocked signals.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.ownProcessGroup) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return LastSystemError(rc);
    // The child stays a zombie until we reap it, so its pid cannot be reused here.
    const int pidfd = PidfdOpen(pid);
    if (pidfd < 0) {
        const int err = errno;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return LastSystemError(err);
    }
    fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    Process started(pid, pidfd);
    started.groupLeader_ = options.ownProcessGroup;
    return started;
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_),
      pidfd_(other.pidfd_),
      reaped_(other.reaped_),
      groupLeader_(other.groupLeader_),
      exitCode_(other.exitCode_),
      signal_(other.signal_) {
    other.pid_ = -1;
    other.pidfd_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        this->~Process();
        new (this) Process(std::move(other));
    }
    return *this;
}

Process::~Process() {
    if (pid_ > 0 && !Reap(false)) {
        // Still running: someone must collect its status, or it stays a zombie.
        const pid_t pid = pid_;
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
    if (pidfd_ >= 0)
        close(pidfd_);
}

bool Process::Reap(bool block) {
    if (reaped_)
        return true;
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_)
        return false;
    reaped_ = true;
    if (WIFEXITED(status)) {
        exitCode_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        signal_ = WTERMSIG(status);
        exitCode_ = 128u + static_cast<std::uint32_t>(signal_);
    }
    return true;
}

bool Process::TryAcquire() {
    if (reaped_)
        return true;
    pollfd p{pidfd_, POLLIN, 0};
    return pidfd_ >= 0 && poll(&p, 1, 0) == 1 && Reap(true);
}

WaitResult Process::Wait(Millis timeout) {
    if (pid_ <= 0)
        return WaitResult::Failed;
    return platform::Wait(*this, timeout);
}

std::uint32_t Process::ExitCode() {
    TryAcquire();
    return exitCode_;
}

int Process::TerminatingSignal() {
    TryAcquire();
    return signal_;
}

std::error_code Process::Kill() {
    if (pid_ <= 0)
        return MakeError(std::errc::no_such_process);
    if (reaped_)
        return {};
    // Through the pidfd, so a reused pid can never be hit.
    if (syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH)
        return LastSystemError();
    return {};
}

std::error_code Process::KillGroup() {
    // Only while the child is not reaped: until then its pid, which names the
    // group, cannot belong to anyone else.
    if (groupLeader_ && pid_ > 0 && !reaped_ && kill(-pid_, SIGKILL) != 0 && errno != ESRCH)
        return LastSystemError();
    return Kill();
}

}  // namespace platform
