// Services of the desktop user: a program kept running (or started on a
// schedule) by the user's own systemd manager, described by unit files in the
// user's unit folder. Nothing here needs root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

struct UserServiceDefinition {
    std::string name;  // unit "<name>.service"
    std::string description;
    std::vector<std::string> command;  // program path and its arguments
    std::string timerOnCalendar;       // non-empty: also a "<name>.timer" that starts it
    std::uint32_t stopTimeoutSeconds = 10;
};

// The service's state in the system's numbers: 0 not installed or unknown,
// 1 stopped, 2 start pending, 3 stop pending, 4 running.
enum class UserServiceState : std::uint32_t {
    Unknown = 0,
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
};

// $ZORVEL_SYSTEMD_USER_DIR, else $XDG_CONFIG_HOME/systemd/user.
std::filesystem::path UserUnitFolder();
// Whether this session has a running user manager to talk to.
bool UserServiceManagerAvailable();

// One argument written as a unit file's command line reads it back: quoted,
// with backslash, quote, '%' and '$' escaped.
std::string QuoteUnitArgument(const std::string& argument);
// The unit file texts.
std::string ServiceUnitText(const UserServiceDefinition& service);
std::string TimerUnitText(const UserServiceDefinition& service);

// Writes the unit files (0644, atomically) and enables them for the user's
// sessions; starts the service (or its timer) when a manager runs. Without a
// manager the service starts at the user's next login.
std::error_code InstallUserService(const UserServiceDefinition& service);
// Stops, disables and removes the units; success when they were not there.
std::error_code RemoveUserService(const std::string& name);
// Stops the service and keeps its units (it still starts at the next login).
std::error_code StopUserService(const std::string& name);
std::error_code StartUserService(const std::string& name);
UserServiceState QueryUserService(const std::string& name);

}  // namespace platform
