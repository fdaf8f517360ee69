// The user units that schedule the uploader, checked by systemd's own verifier.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "nginx_server.h"
#include "platform/folders.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole file into a string. A file that cannot be opened gives an empty string, so the
// searches in the tests then fail.
std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SystemdUnits : public testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/systemd-analyze", X_OK) != 0) {
            // On a CI machine a missing verifier counts as a failure, so the check cannot drop out
            // unnoticed; elsewhere the test is skipped.
            if (std::getenv("CI"))
                FAIL() << "systemd-analyze is not installed";
            GTEST_SKIP() << "systemd-analyze is not installed";
        }
    }
    // The verifier's exit code for the two units in dir.
    int Verify(const fs::path& dir) {
        // Both units are named because the timer starts the service and should be checked along
        // with it.
        return lwtest::RunCommand(
            {"systemd-analyze", "verify", "--man=no", (dir / "ulbexglog.service").string(),
             (dir / "ulbexglog.timer").string()},
            scratch_ / "verify.log");
    }
    // The units lie in a folder beside the program's: with programs in /a/bin they are looked for
    // in /a/systemd.
    const fs::path units_ = platform::ProgramFolder().parent_path() / "systemd";
    platform::testing::ScratchDir scratch_;
};

TEST_F(SystemdUnits, TimerAndServiceVerify) {
    EXPECT_EQ(Verify(units_), 0) << Read(scratch_ / "verify.log");
    const std::string service = Read(units_ / "ulbexglog.service");
    // The newline in the searched text makes /g the end of the line, so a further argument would
    // fail the test.
    EXPECT_NE(
        service.find("ExecStart=" + (platform::ProgramFolder() / "ulbexGLog").string() + " /g\n"),
        std::string::npos);
    EXPECT_NE(Read(units_ / "ulbexglog.timer").find("WantedBy=timers.target"), std::string::npos);
}

TEST_F(SystemdUnits, AServiceWhoseProgramIsMissingFails) {
    // Shows the verifier looks at the program the service starts.
    const fs::path broken = scratch_ / "broken";
    fs::create_directories(broken);
    std::string service = Read(units_ / "ulbexglog.service");
    const auto at = service.find("ExecStart=");
    ASSERT_NE(at, std::string::npos);
    // Replaces from ExecStart= up to, but not including, the newline. The rest stays as in the
    // units that verify, so the missing program is what makes the difference.
    service.replace(at, service.find('\n', at) - at, "ExecStart=/nonexistent/ulbexGLog /g");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // verifier reads it.
    std::ofstream(broken / "ulbexglog.service") << service;
    fs::copy_file(units_ / "ulbexglog.timer", broken / "ulbexglog.timer");
    EXPECT_NE(Verify(broken), 0);
}

}  // namespace
