// An ordinary local user made for one test (useradd, as root) and removed
// afterwards, and programs run as that user, so that what a desktop user
// meets is tested and not only what root meets.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

// Why a test that needs root cannot run here; empty when it can. Under CI
// (CI=true) it must run, so the caller fails instead of skipping.
inline std::string WhyNotRoot() {
    if (::geteuid() == 0)
        return {};
    return "needs root to make a test user (runs under CI)";
}

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Runs argv to its end; its exit status (128 + signal when killed), -1 when it
// could not start.
inline int RunQuietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class TestUser {
public:
    TestUser() {
        static std::atomic<int> serial{0};
        name_ = "lwt" + std::to_string(::getpid()) + "x" + std::to_string(serial++);
        // Parallel tests contend for the lock on the user database: try again.
        for (int attempt = 0; attempt < 60 && !Lookup(); ++attempt) {
            if (RunQuietly({"useradd", "--system", "--no-create-home", "--shell",
                            "/usr/sbin/nologin", "--user-group", name_}) == 0 &&
                Lookup())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    ~TestUser() {
        if (!made_)
            return;
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (RunQuietly({"userdel", name_}) == 0 || !Exists())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    bool Made() const { return made_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::string& name() const { return name_; }

    // A folder of the user's own below `parent` with the folders a desktop
    // session gives: config, data, cache, runtime (0700 each).
    std::filesystem::path MakeHome(const std::filesystem::path& parent) const {
        auto home = parent / name_;
        for (const char* sub : {"", "config", "data", "cache", "runtime", "tmp"}) {
            auto dir = home / sub;
            std::filesystem::create_directories(dir);
            [[maybe_unused]] int rc = ::chown(dir.c_str(), uid_, gid_);
            ::chmod(dir.c_str(), 0700);
        }
        return home;
    }
    // The environment of a session of this user living in `home` (see MakeHome).
    std::vector<std::string> SessionEnv(const std::filesystem::path& home) const {
        return {"HOME=" + home.string(),
                "USER=" + name_,
                "LOGNAME=" + name_,
                "XDG_CONFIG_HOME=" + (home / "config").string(),
                "XDG_DATA_HOME=" + (home / "data").string(),
                "XDG_CACHE_HOME=" + (home / "cache").string(),
                "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                "TMPDIR=" + (home / "tmp").string()};
    }

private:
    bool Exists() const { return ::getpwnam(name_.c_str()) != nullptr; }
    bool Lookup() {
        const passwd* pw = ::getpwnam(name_.c_str());
        if (!pw)
            return false;
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        made_ = true;
        return true;
    }

    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

// A program run as a user with the given environment (added to ours, later
// entries winning; an entry without '=' removes that variable), its stdout on a
// pipe; killed if still running at the end.
class UserProcess {
public:
    UserProcess(const TestUser& user, std::vector<std::string> args,
                const std::vector<std::string>& env)
        : UserProcess(user.uid(), user.gid(), std::move(args), env) {}
    UserProcess(uid_t uid, gid_t gid, std::vector<std::string> args,
                const std::vector<std::string>& env) {
        std::vector<std::string> merged;
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        auto overridden = [&](const std::string& entry) {
            for (const auto& e : env)
                if (nameOf(e) == nameOf(entry))
                    return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!overridden(*e))
                merged.emplace_back(*e);
        for (const auto& e : env)
            if (e.find('=') != std::string::npos)
                merged.push_back(e);
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : merged)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::dup2(fds[1], 1);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~UserProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0)
            ::close(out_);
    }
    UserProcess(const UserProcess&) = delete;
    UserProcess& operator=(const UserProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // One line of its output, or what came before the end or the limit.
    std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return line;
            char c;
            if (::read(out_, &c, 1) != 1 || c == '\n')
                return line;
            line.push_back(c);
        }
    }
    // Everything it writes until it ends.
    std::string ReadAll() {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0)
            all.append(buf, std::size_t(n));
        return all;
    }
    int Wait() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill() {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Root and two users made for the test on one machine: the machine folder
// (hives, machine-wide files) is shared, and each user has a home of their own
// with their user hive and overlay, as on a desktop. This process and the
// programs it starts as root use the machine folder directly.
class MachineWithUsers {
public:
    // `scratch`: the case folder; `helper`: the program Run and Start call.
    MachineWithUsers(const std::filesystem::path& scratch, std::string helper)
        : helper_(std::move(helper)), machine_(scratch / "machine") {
        if (!WhyNotRoot().empty() || !a.Made() || !b.Made())
            return;
        ::chmod(scratch.c_str(), 0755);
        std::filesystem::create_directories(scratch / "homes");
        for (auto* user : {&a, &b})
            homes_.push_back(user->MakeHome(scratch / "homes"));
        ::unsetenv("ZORVEL_HIVE_DIR");
        ::setenv("ZORVEL_MACHINE_DIR", machine_.c_str(), 1);
        ready_ = true;
    }
    // Why the test cannot run (empty when it can).
    std::string Why() const {
        if (std::string why = WhyNotRoot(); !why.empty())
            return why;
        return ready_ ? std::string() : "useradd failed";
    }
    const std::filesystem::path& machineFolder() const { return machine_; }
    const std::filesystem::path& home(const TestUser& user) const {
        return homes_[&user == &a ? 0 : 1];
    }
    // The environment for `user`'s programs; root's (nullptr) is ours.
    std::vector<std::string> EnvOf(const TestUser* user) const {
        if (!user)
            return {};
        auto env = user->SessionEnv(home(*user));
        env.push_back("ZORVEL_HIVE_DIR");
        env.push_back("ZORVEL_MACHINE_DIR=" + machine_.string());
        return env;
    }
    std::unique_ptr<UserProcess> Start(const TestUser* user, std::vector<std::string> args) const {
        args.insert(args.begin(), helper_);
        return std::make_unique<UserProcess>(user ? user->uid() : 0, user ? user->gid() : 0,
                                             std::move(args), EnvOf(user));
    }
    // The helper's first line of output; "exit N" when it printed none.
    std::string Run(const TestUser* user, std::vector<std::string> args) const {
        auto p = Start(user, std::move(args));
        std::string line = p->ReadLine();
        int rc = p->Wait();
        return line.empty() ? "exit " + std::to_string(rc) : line;
    }

    TestUser a, b;
    static constexpr TestUser* root = nullptr;

private:
    std::string helper_;
    std::filesystem::path machine_;
    std::vector<std::filesystem::path> homes_;
    bool ready_ = false;
};

// A test program's own folder (where the helpers are built).
inline std::string BesideThisProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

}  // namespace platform::testing
