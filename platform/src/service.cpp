#include "platform/service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr Millis kSystemctlBound{30000};

std::string ServiceFile(const std::string& name) {
    return name + ".service";
}
std::string TimerFile(const std::string& name) {
    return name + ".timer";
}

fs::path Systemctl() {
    for (const char* p : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (access(p, X_OK) == 0)
            return p;
    return {};
}

// Runs `systemctl --user` with the words; success when it exits with 0.
std::error_code RunSystemctl(const std::vector<std::string>& words) {
    const fs::path program = Systemctl();
    if (program.empty())
        return MakeError(std::errc::no_such_file_or_directory);
    std::vector<std::string> args{"--user", "--no-ask-password", "--quiet"};
    args.insert(args.end(), words.begin(), words.end());
    StartOptions options;
    options.streams = StandardStreams::Null;
    auto process = Process::Start(program, args, options);
    if (!process)
        return process.error();
    if (process->Wait(kSystemctlBound) != WaitResult::Signalled) {
        (void)process->Kill();
        return MakeError(std::errc::timed_out);
    }
    return process->ExitCode() == 0 ? std::error_code() : MakeError(std::errc::io_error);
}

std::error_code WriteUnit(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        return ec;
    auto temp = CreateTempFileIn(file.parent_path(), "." + file.filename().string() + "-");
    if (!temp)
        return temp.error();
    {
        std::ofstream out(*temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            fs::remove(*temp, ec);
            return MakeError(std::errc::io_error);
        }
    }
    chmod(temp->c_str(), 0644);
    fs::rename(*temp, file, ec);
    if (ec)
        fs::remove(*temp);
    return ec;
}

// What `systemctl --user enable` does for WantedBy=<target>: a link in the
// target's wants folder.
std::error_code Enable(const fs::path& folder, const std::string& unit, const std::string& target) {
    std::error_code ec;
    const fs::path wants = folder / (target + ".wants");
    fs::create_directories(wants, ec);
    if (ec)
        return ec;
    fs::remove(wants / unit, ec);
    fs::create_symlink(fs::path("..") / unit, wants / unit, ec);
    return ec;
}

void Disable(const fs::path& folder, const std::string& unit, const std::string& target) {
    std::error_code ec;
    fs::remove(folder / (target + ".wants") / unit, ec);
}

}  // namespace

fs::path UserUnitFolder() {
    if (const char* dir = std::getenv("ZORVEL_SYSTEMD_USER_DIR"); dir && *dir)
        return dir;
    auto config = FolderPath(Folder::Config);
    return config ? *config / "systemd" / "user" : fs::path();
}

bool UserServiceManagerAvailable() {
    if (std::getenv("ZORVEL_SYSTEMD_USER_DIR"))
        return false;  // a unit folder of its own is never the manager's
    auto runtime = FolderPath(Folder::Runtime);
    struct stat st {};
    return runtime && stat((*runtime / "systemd" / "private").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode) && !Systemctl().empty();
}

std::string QuoteUnitArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        switch (c) {
            case '\\':
            case '"':
                quoted += '\\';
                quoted += c;
                break;
            case '%':
                quoted += "%%";
                break;
            case '$':
                quoted += "$$";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

std::string ServiceUnitText(const UserServiceDefinition& service) {
    std::ostringstream s;
    s << "[Unit]\nDescription=" << service.description << "\n\n[Service]\nType=simple\nExecStart=";
    for (std::size_t i = 0; i < service.command.size(); ++i)
        s << (i ? " " : "") << QuoteUnitArgument(service.command[i]);
    s << "\nTimeoutStopSec=" << service.stopTimeoutSeconds << "\n";
    if (service.timerOnCalendar.empty())
        s << "Restart=on-failure\n\n[Install]\nWantedBy=default.target\n";
    return s.str();
}

std::string TimerUnitText(const UserServiceDefinition& service) {
    return "[Unit]\nDescription=" + service.description +
           "\n\n[Timer]\nOnCalendar=" + service.timerOnCalendar +
           "\nPersistent=true\nUnit=" + ServiceFile(service.name) +
           "\n\n[Install]\nWantedBy=timers.target\n";
}

std::error_code InstallUserService(const UserServiceDefinition& service) {
    if (service.name.empty() || service.name.find('/') != std::string::npos ||
        service.command.empty())
        return MakeError(std::errc::invalid_argument);
    const fs::path folder = UserUnitFolder();
    if (folder.empty())
        return MakeError(std::errc::no_such_file_or_directory);
    const bool timed = !service.timerOnCalendar.empty();
    if (auto ec = WriteUnit(folder / ServiceFile(service.name), ServiceUnitText(service)))
        return ec;
    if (timed) {
        if (auto ec = WriteUnit(folder / TimerFile(service.name), TimerUnitText(service)))
            return ec;
    }
    const std::string unit = timed ? TimerFile(service.name) : ServiceFile(service.name);
    if (auto ec = Enable(folder, unit, timed ? "timers.target" : "default.target"))
        return ec;
    if (!UserServiceManagerAvailable())
        return {};
    if (auto ec = RunSystemctl({"daemon-reload"}))
        return ec;
    return RunSystemctl({"start", unit});
}

std::error_code RemoveUserService(const std::string& name) {
    const fs::path folder = UserUnitFolder();
    if (UserServiceManagerAvailable()) {
        (void)RunSystemctl({"stop", TimerFile(name)});
        (void)RunSystemctl({"stop", ServiceFile(name)});
    }
    Disable(folder, TimerFile(name), "timers.target");
    Disable(folder, ServiceFile(name), "default.target");
    std::error_code ec;
    fs::remove(folder / TimerFile(name), ec);
    if (ec)
        return ec;
    fs::remove(folder / ServiceFile(name), ec);
    if (ec)
        return ec;
    if (UserServiceManagerAvailable())
        (void)RunSystemctl({"daemon-reload"});
    return {};
}

std::error_code StopUserService(const std::string& name) {
    if (!UserServiceManagerAvailable())
        return {};  // nothing runs without a manager
    return RunSystemctl({"stop", ServiceFile(name)});
}

std::error_code StartUserService(const std::string& name) {
    if (!UserServiceManagerAvailable())
        return MakeError(std::errc::not_supported);
    return RunSystemctl({"start", ServiceFile(name)});
}

UserServiceState QueryUserService(const std::string& name) {
    std::error_code ec;
    if (!fs::exists(UserUnitFolder() / ServiceFile(name), ec))
        return UserServiceState::Unknown;
    if (!UserServiceManagerAvailable())
        return UserServiceState::Stopped;
    if (!RunSystemctl({"is-active", ServiceFile(name)}))
        return UserServiceState::Running;
    return UserServiceState::Stopped;
}

}  // namespace platform
