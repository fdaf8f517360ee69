// python3-dbusmock's NetworkManager template on a private bus of the test's own.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "nm_netns.h"  // Sh, Output
#include "platform/network_manager.h"

namespace netcfg::testing {

class NmMock {
public:
    // "" when running; else why not (`cannot`: not possible on this machine).
    std::string Start(bool& cannot) {
        cannot = true;
        if (Sh("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
            return "python3-dbusmock is not installed";
        if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/bin/gdbus", X_OK) != 0)
            return "dbus-daemon or gdbus is missing";
        cannot = false;
        const char* scratch = std::getenv("LW_TEST_SCRATCH");
        dir = std::string(scratch ? scratch : "/tmp") + "/nmmock" + std::to_string(getpid());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig>"
               "<type>session</type><listen>unix:path="
            << dir
            << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>";
        if (Sh("dbus-daemon --config-file=" + dir + "/bus.conf --fork --print-pid=1 > " + dir +
               "/bus.pid") != 0)
            return "dbus-daemon did not start";
        address = "unix:path=" + dir + "/bus";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        Sh("DBUS_SYSTEM_BUS_ADDRESS=" + address +
           " /usr/bin/python3 -m dbusmock --system --template networkmanager > " + dir +
           "/mock.log 2>&1 & echo $! > " + dir + "/mock.pid");
        for (int i = 0; i < 300; ++i) {
            platform::nm::NmError e;
            auto c = platform::nm::Client::Connect(e);
            if (c && c->Running())
                return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "the mock did not come up (see " + dir + "/mock.log)";
    }

    ~NmMock() {
        for (const char* f : {"/mock.pid", "/bus.pid"}) {
            std::ifstream in(dir + f);
            pid_t pid = 0;
            if (in >> pid && pid > 1)
                kill(pid, SIGTERM);
        }
    }

    // A call to the mock's control interface; its printed answer.
    std::string Mock(const std::string& method, const std::string& args,
                     const std::string& path = "/org/freedesktop/NetworkManager") const {
        return Output("gdbus call --address " + address +
                      " --dest org.freedesktop.NetworkManager --object-path " + path +
                      " --method org.freedesktop.DBus.Mock." + method + " " + args + " 2>&1");
    }

    std::string dir, address;
};

}  // namespace netcfg::testing
