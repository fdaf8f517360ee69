// A system bus of a test's own and an avahi-daemon on it, the daemon inside a
// network namespace made by NetnsPair (see discovery_netns.h). The bus address
// goes into this process's environment, so our own DNS-SD clients use it;
// programs the test starts get it from Env().
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"

namespace ptpip::testing {

inline constexpr const char* kAvahiDaemonProgram = "/usr/sbin/avahi-daemon";
inline constexpr const char* kDbusDaemonProgram = "/usr/bin/dbus-daemon";

class AvahiOnPrivateBus {
public:
    ~AvahiOnPrivateBus() {
        if (!bus_)
            return;
        bus_.reset();
        std::filesystem::remove(BusPath());
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Starts the bus, with its and the daemon's configuration in `dir`; the
    // daemon will serve `interface` only. "" when the bus runs, else what failed.
    std::string StartBus(const std::filesystem::path& dir, const std::string& interface) {
        std::ofstream(dir / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << BusPath()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/></policy></busconfig>\n";
        daemonConf_ = (dir / "avahi.conf").string();
        std::ofstream(daemonConf_) << "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces="
                                   << interface
                                   << "\nenable-dbus=yes\nratelimit-burst=1000\n"
                                      "[wide-area]\nenable-wide-area=no\n"
                                      "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
        // libdbus reads the system bus address once per process: every case
        // of this process puts its bus at the same path.
        address_ = "unix:path=" + BusPath();
        std::filesystem::remove(BusPath());
        bus_ = std::make_unique<Program>(std::vector<std::string>{
            kDbusDaemonProgram, "--config-file=" + (dir / "bus.conf").string(), "--nofork",
            "--print-address"});
        if (!bus_->WaitFor("unix:", std::chrono::seconds(10)))
            return "dbus-daemon did not start: " + bus_->seen();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        return "";
    }

    // The daemon inside namespace `ns`; `started` once it says so.
    std::unique_ptr<Program> StartDaemon(const std::string& ns, bool& started) const {
        auto p = std::make_unique<Program>(
            std::vector<std::string>{HelperPath(), ns, "/run/avahi-daemon", kAvahiDaemonProgram,
                                     "-f", daemonConf_, "--no-drop-root", "--no-chroot",
                                     "--no-rlimits", "--no-proc-title"},
            Env());
        started = p->WaitFor("Server startup complete", std::chrono::seconds(15));
        return p;
    }

    std::vector<std::string> Env() const { return {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}; }

private:
    static std::string HelperPath() {
        char self[4096] = {};
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir(self, n > 0 ? static_cast<std::size_t>(n) : 0);
        return dir.substr(0, dir.rfind('/')) + "/ptpip_discovery_netns_helper";
    }

    static std::string BusPath() {
        const char* base = std::getenv("LW_TEST_SCRATCH");
        return std::string(base && *base ? base : "/tmp") + "/dnssd-bus-" +
               std::to_string(getpid());
    }

    std::unique_ptr<Program> bus_;
    std::string address_, daemonConf_;
};

}  // namespace ptpip::testing
