// Waking from suspend refreshes the device list: logind's signal on a system
// bus of the test's own, from python3-dbusmock's logind template.
#include <signal.h>

#include <chrono>
#include <thread>

#include "program_runner.h"

namespace {

class SleepResumeTest : public ProgramTest {
protected:
    // Members are destroyed in reverse order, so the mock goes before the bus it is connected to,
    // the same order that TearDown uses.
    Running bus, logind;
    std::string address;

    // The bus gets its address as an argument; extraEnv is set only afterwards, so that the mock,
    // gdbus and the enumerator find this bus in place of the machine's. When this fails or skips,
    // GoogleTest leaves out the test body but still calls TearDown.
    void SetUp() override {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/bin/gdbus", X_OK) != 0 ||
            system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0) {
            if (std::getenv("CI"))
                FAIL() << "CI has dbus-daemon, gdbus and python3-dbusmock";
            GTEST_SKIP() << "needs dbus-daemon, gdbus and python3-dbusmock";
        }
        address = "unix:path=" + (scratch / "system_bus").string();
        bus = Start({"--session", "--nofork", "--address=" + address}, "/usr/bin/dbus-daemon");
        extraEnv = {"DBUS_SYSTEM_BUS_ADDRESS=" + address, "DBUS_SESSION_BUS_ADDRESS=" + address};
        logind = Start({"-m", "dbusmock", "--system", "--template", "logind"}, "/usr/bin/python3");
        // Ready once the mock answers on the bus.
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (Call({"introspect", "--system", "--dest", "org.freedesktop.login1", "--object-path",
                      "/org/freedesktop/login1"}) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "the logind mock never answered";
    }
    void TearDown() override {
        for (Running* r : {&logind, &bus}) {
            // After a skip the pid is still -1, and kill(-1, ...) would signal every process the
            // user may reach.
            if (r->pid > 0)
                kill(r->pid, SIGTERM);
            int status;
            r->Finish(status);
        }
    }
    // Runs gdbus to its end and gives its exit code, or -1 if a signal ended it; its error text is
    // dropped.
    int Call(const std::vector<std::string>& args) {
        int status = 0;
        Start(args, "/usr/bin/gdbus").Finish(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SleepResumeTest, WakingUpRefreshesTheDeviceList) {
    Running enumerator = Start({"run", "-d=" + kStandIn});
    std::string said;
    ASSERT_TRUE(enumerator.ReadUntil("running", said)) << said;
    // logind sends PrepareForSleep with true before the suspend and with false after it, so false
    // stands for waking up.
    ASSERT_EQ(Call({"call", "--system", "--dest", "org.freedesktop.login1", "--object-path",
                    "/org/freedesktop/login1", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
                    "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<false>]"}),
              0);
    // ReadUntil searches the text already in `said` first, so a line that came early still counts.
    EXPECT_TRUE(enumerator.ReadUntil("refreshing the device list", said)) << said;
    kill(enumerator.pid, SIGTERM);
    int status = 0;
    said += enumerator.Finish(status);
    EXPECT_NE(said.find("resumed from suspend"), std::string::npos) << said;
}

}  // namespace
