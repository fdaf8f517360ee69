/*
 * Installs, queries and removes user services in a scratch folder, then checks what was left on
 * disk. The fixture sends the service code to that folder through an environment variable, so each
 * test starts by installing there and then reads the unit files, links and permissions directly.
 * Where the exact syntax matters, systemd-analyze judges the written units as well.
 * InstallUserService and RemoveUserService return something that tests true on failure, which is
 * why success is written as ASSERT_FALSE.
 */
#include "platform/service.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/testing/env_override.h"
#include "platform/testing/scratch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// systemd's own offline check of a unit file: its exit status and what it said.
// It loads every user unit, and the desktop's socket units put paths under the
// runtime folder that a deep checkout's scratch folder would make too long, so
// it gets a short private runtime folder of its own.
std::pair<int, std::string> Verify(const fs::path& unit) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char runtime[] = "/tmp/lw-rt-XXXXXX";
    if (!mkdtemp(runtime))
        return {-1, "mkdtemp failed"};
    // The single quotes keep paths with spaces in one piece, and 2>&1 brings error output into the
    // pipe, where it can be read and shown when a test fails.
    const std::string command = "XDG_RUNTIME_DIR='" + std::string(runtime) +
                                "' systemd-analyze --user verify '" + unit.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string said;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    // pclose gives a wait status, not an exit code, so it is decoded below. The -1 used when popen
    // failed doesn't count as a normal exit and comes out as -1 again.
    const int status = pipe ? pclose(pipe) : -1;
    std::error_code ec;
    fs::remove_all(runtime, ec);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

// The members are built in the order they are declared: units needs scratch, and folder needs
// units. Reordering them would use a path before it exists.
class UserServiceTest : public ::testing::Test {
protected:
    testing::ScratchDir scratch;
    fs::path units = scratch / "units";
    testing::EnvOverride folder{"ZORVEL_SYSTEMD_USER_DIR", units.string()};
};

TEST_F(UserServiceTest, ArgumentsSurviveTheUnitFilesQuoting) {
    // Each argument holds something that unit files treat specially: a space, a percent sign, a
    // dollar sign, a double quote or a backslash.
    const std::vector<std::string> command = {"/bin/true", "-d=/opt/my lib/x.so", "100%",
                                              "$HOME",     "quote\"inside",       "back\\slash"};
    UserServiceDefinition service{"LwQuoteTest", "Quoting", command};
    ASSERT_FALSE(InstallUserService(service));
    const auto text = Read(units / "LwQuoteTest.service");
    // Percent and dollar signs are escaped by doubling, so 100% is written as 100%%, while quotes
    // and backslashes get a backslash in front.
    EXPECT_NE(text.find("ExecStart=\"/bin/true\" \"-d=/opt/my lib/x.so\" \"100%%\" \"$$HOME\" "
                        "\"quote\\\"inside\" \"back\\\\slash\"\n"),
              std::string::npos)
        << text;
    auto [status, said] = Verify(units / "LwQuoteTest.service");
    EXPECT_EQ(status, 0) << said;
    // A warning can be printed with exit status 0, so the output must be empty too.
    EXPECT_EQ(said, "");
}

TEST_F(UserServiceTest, InstallEnablesForTheNextLoginAndRemoveTakesEverythingAway) {
    UserServiceDefinition service{"LwEnum", "Enumerator", {"/bin/sleep", "1000"}};
    EXPECT_EQ(QueryUserService("LwEnum"), UserServiceState::Unknown);
    ASSERT_FALSE(InstallUserService(service));
    // read_symlink returns the stored text without following it. The link is relative: one step up
    // from default.target.wants is the folder that holds the unit.
    EXPECT_EQ(fs::read_symlink(units / "default.target.wants/LwEnum.service"),
              fs::path("../LwEnum.service"));
    struct stat st {};
    ASSERT_EQ(stat((units / "LwEnum.service").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // No manager runs for a folder of its own, so the service waits for the next login.
    EXPECT_EQ(QueryUserService("LwEnum"), UserServiceState::Stopped);
    ASSERT_FALSE(RemoveUserService("LwEnum"));
    EXPECT_FALSE(fs::exists(units / "LwEnum.service"));
    // Asks is_symlink and not exists, because exists follows the link and would report a dangling
    // one as gone.
    EXPECT_FALSE(fs::is_symlink(units / "default.target.wants/LwEnum.service"));
    EXPECT_EQ(QueryUserService("LwEnum"), UserServiceState::Unknown);
    EXPECT_FALSE(RemoveUserService("LwEnum")) << "removing what is not there succeeds";
}

TEST_F(UserServiceTest, ATimedServiceGetsATimerThatSystemdAccepts) {
    // The fourth value is the schedule. With it, the timer is linked under timers.target.wants and
    // the service itself is not linked for login.
    UserServiceDefinition service{"LwTimed", "Upload", {"/bin/true"}, "daily"};
    ASSERT_FALSE(InstallUserService(service));
    EXPECT_TRUE(fs::is_symlink(units / "timers.target.wants/LwTimed.timer"));
    EXPECT_FALSE(fs::exists(units / "default.target.wants/LwTimed.service"));
    for (const char* unit : {"LwTimed.service", "LwTimed.timer"}) {
        auto [status, said] = Verify(units / unit);
        EXPECT_EQ(status, 0) << unit << ": " << said;
        EXPECT_EQ(said, "") << unit;
    }
    ASSERT_FALSE(RemoveUserService("LwTimed"));
    EXPECT_FALSE(fs::exists(units / "LwTimed.timer"));
}

TEST_F(UserServiceTest, NamesThatWouldLeaveTheFolderAreRefused) {
    // Here a true result is the wanted refusal: a name that climbs out of the folder, an empty
    // name, and a service with no command.
    EXPECT_TRUE(InstallUserService({"../escape", "x", {"/bin/true"}}));
    EXPECT_TRUE(InstallUserService({"", "x", {"/bin/true"}}));
    EXPECT_TRUE(InstallUserService({"LwNoCommand", "x", {}}));
}

}  // namespace
}  // namespace platform
