// A real NetworkManager of the test's own: a private system bus, a network
// namespace "A" holding v0 for the daemon to manage, and "B" holding its peer
// v1 (10.89.0.1/24) with dnsmasq serving DHCP and DNS. The daemon authorises
// only root, so a test that drops to another user meets a real refusal.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/network_manager.h"

namespace netcfg::testing {

inline int Sh(const std::string& command) {
    int status = std::system(command.c_str());
    return WEXITSTATUS(status);
}

inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

class NmNetns {
public:
    // "" when running; else why not. `cannot`: this machine cannot run it at all.
    std::string Start(bool& cannot) {
        cannot = true;
        if (geteuid() != 0)
            return "needs root (network namespaces)";
        for (const char* tool : {"/usr/sbin/NetworkManager", "/usr/sbin/dnsmasq", "/usr/sbin/ip",
                                 "/usr/bin/dbus-daemon", "/usr/bin/unshare"})
            if (access(tool, X_OK) != 0)
                return std::string("missing ") + tool;
        cannot = false;
        tag = "lwnm" + std::to_string(getpid());
        const char* scratch = std::getenv("LW_TEST_SCRATCH");
        dir = std::string(scratch ? scratch : "/tmp") + "/" + tag;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/conns");
        Write(dir + "/bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\"><busconfig>"
              "<type>system</type><listen>unix:path=" +
                  dir +
                  "/bus</listen><auth>EXTERNAL</auth>"
                  "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                  "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
                  "<allow send_type=\"method_return\"/><allow send_type=\"error\"/>"
                  "<allow receive_type=\"method_call\"/><allow receive_type=\"signal\"/>"
                  "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>"
                  "</policy></busconfig>");
        Write(dir + "/nm.conf",
              "[main]\nplugins=keyfile\ndns=none\nrc-manager=unmanaged\n"
              "auth-polkit=root-only\nno-auto-default=*\n[keyfile]\npath=" +
                  dir + "/conns\n[logging]\nlevel=INFO\n");
        std::string a = tag + "a", b = tag + "b";
        std::string steps[] = {"ip netns add " + a,
                               "ip netns add " + b,
                               "ip -n " + a + " link add v0 type veth peer name v1 netns " + b,
                               "ip -n " + a + " link set lo up",
                               "ip -n " + b + " link set lo up",
                               "ip -n " + b + " addr add 10.89.0.1/24 dev v1",
                               "ip -n " + b + " link set v1 up",
                               "ip -n " + a + " link set v0 up",
                               "dbus-daemon --config-file=" + dir +
                                   "/bus.conf --fork --print-pid=1 > " + dir + "/bus.pid"};
        for (const auto& s : steps)
            if (Sh(s + " 2>>" + dir + "/setup.log") != 0)
                return "set-up failed: " + s;
        busAddress = "unix:path=" + dir + "/bus";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
        Sh("ip netns exec " + b +
           " dnsmasq --conf-file=/dev/null --interface=v1 "
           "--bind-interfaces --except-interface=lo "
           "--dhcp-range=10.89.0.50,10.89.0.90,255.255.255.0,1h "
           "--dhcp-option=3,10.89.0.1 --dhcp-option=6,10.89.0.1 --dhcp-leasefile=" +
           dir + "/leases --pid-file=" + dir + "/dnsmasq.pid --port=0 2>>" + dir + "/setup.log");
        // /sys read-only in the daemon's own mount namespace: it then takes devices
        // from the kernel alone, with no udev to wait for.
        Sh("ip netns exec " + a +
           " unshare -m sh -c 'mkdir -p /run/NetworkManager "
           "/var/lib/NetworkManager && mount -t tmpfs none /run/NetworkManager && mount -t "
           "tmpfs none /var/lib/NetworkManager && mount -o remount,ro /sys && echo $$ > " +
           dir + "/nm.pid && exec /usr/sbin/NetworkManager --no-daemon --debug --config=" + dir +
           "/nm.conf' > " + dir + "/nm.log 2>&1 &");
        home_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        int fd = open(("/run/netns/" + a).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
            return "cannot enter " + a;
        close(fd);
        // Bounded wait for the daemon and its device.
        for (int i = 0; i < 150; ++i) {
            platform::nm::NmError e;
            auto client = platform::nm::Client::Connect(e);
            if (client && client->Running()) {
                for (const auto& d : platform::nm::ListDevices(*client, e))
                    if (d.interfaceName == "v0" && d.state >= platform::nm::kStateDisconnected)
                        return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "NetworkManager did not take v0 within 60 s (see " + dir + "/nm.log)";
    }

    ~NmNetns() {
        for (const char* pidFile : {"/nm.pid", "/dnsmasq.pid", "/bus.pid"}) {
            std::ifstream in(dir + pidFile);
            pid_t pid = 0;
            if (in >> pid && pid > 1)
                kill(pid, SIGTERM);
        }
        if (home_ >= 0) {
            (void)setns(home_, CLONE_NEWNET);
            close(home_);
        }
        if (!tag.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Sh("ip netns del " + tag + "a 2>/dev/null");
            Sh("ip netns del " + tag + "b 2>/dev/null");
        }
    }

    // Runs a command inside namespace A or B.
    std::string In(char ns, const std::string& command) const {
        return Output("ip netns exec " + tag + ns + " " + command + " 2>&1");
    }

    std::string tag, dir, busAddress;

private:
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
    }
    int home_ = -1;
};

}  // namespace netcfg::testing
