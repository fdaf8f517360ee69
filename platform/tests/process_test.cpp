/*
 * Starts a small helper program through platform::Process and checks what the parent can learn of
 * it: exit code, ending signal, environment, descriptors and arguments. The helper's first
 * argument picks what it does; where it has something to report, it writes to a file in a
 * ScratchDir. The parent reads that file after Wait has returned Signalled, since an earlier read
 * would race with the child. The command line splitter is checked from a table by itself, then
 * once more by starting a real program from a line.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/folders.h"
#include "platform/testing/scratch.h"

namespace {
namespace fs = std::filesystem;
using platform::Millis;
using platform::Process;
using platform::WaitResult;

fs::path Helper() {
    return platform::ProgramFolder() / "platform_child_helper";
}

// A file that cannot be opened gives an empty string, so a child that wrote nothing shows up as a
// mismatch in the caller's comparison.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExitCodes : public testing::TestWithParam<int> {};

TEST_P(ExitCodes, AreReportedAsGiven) {
    auto p = Process::Start(Helper(), {"exit", std::to_string(GetParam())});
    ASSERT_TRUE(p) << p.error().message();
    ASSERT_EQ(p->Wait(Millis(10000)), WaitResult::Signalled);
    EXPECT_EQ(p->ExitCode(), static_cast<std::uint32_t>(GetParam()));
    // Zero means that no signal ended the child, which the exit code alone cannot tell: a killed
    // child also gets a code, 128 plus the signal.
    EXPECT_EQ(p->TerminatingSignal(), 0);
}

// 255 is the upper edge, because wait status keeps eight bits of an exit code.
INSTANTIATE_TEST_SUITE_P(Table, ExitCodes, testing::Values(0, 1, 42, 255));

TEST(Process, WaitTimesOutThenKillEndsIt) {
    auto p = Process::Start(Helper(), {"sleep", "60000"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Wait(Millis(100)), WaitResult::TimedOut);
    // Running out of time leaves the child running, so there is no exit code yet.
    EXPECT_EQ(p->ExitCode(), platform::kStillActive);
    ASSERT_FALSE(p->Kill());
    // Kill only sends the signal; the ending is known once a second Wait has seen it.
    ASSERT_EQ(p->Wait(Millis(10000)), WaitResult::Signalled);
    EXPECT_EQ(p->TerminatingSignal(), SIGKILL);
    EXPECT_EQ(p->ExitCode(), 128u + SIGKILL);
}

TEST(Process, GetsTheGivenEnvironment) {
    platform::testing::ScratchDir scratch;
    auto env = platform::EnvironmentWith({{"peDevicePath", "ptp://10.0.0.2:15740/"}});
    auto p = Process::Start(Helper(), {"env", "peDevicePath", (scratch / "out").string()},
                            {.environment = env});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Wait(Millis(10000)), WaitResult::Signalled);
    EXPECT_EQ(ReadFile(scratch / "out"), "ptp://10.0.0.2:15740/");

    // An explicit environment is the whole environment.
    auto bare = Process::Start(Helper(), {"env", "HOME", (scratch / "home").string()},
                               {.environment = std::vector<std::string>{"A=1"}});
    ASSERT_TRUE(bare);
    ASSERT_EQ(bare->Wait(Millis(10000)), WaitResult::Signalled);
    // The helper writes "(unset)" for a variable it does not have, so the parent's HOME did not
    // slip in beside A=1.
    EXPECT_EQ(ReadFile(scratch / "home"), "(unset)");
}

TEST(Process, InheritsNoDescriptorButTheStandardOnes) {
    platform::testing::ScratchDir scratch;
    // Deliberately without close-on-exec, as a careless library would leave it.
    const int leaked = open("/dev/null", O_RDONLY);
    // A number below 3 would be one of the standard descriptors, which the child may have, and the
    // test would prove nothing.
    ASSERT_GE(leaked, 3);
    auto p = Process::Start(Helper(), {"fds", (scratch / "fds").string()});
    // Closed only after Start, so that it is open at the moment the child is made.
    close(leaked);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Wait(Millis(10000)), WaitResult::Signalled);
    EXPECT_EQ(ReadFile(scratch / "fds"), "0\n1\n2\n");
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    platform::testing::ScratchDir scratch;
    // The output path is itself the probe: with its space, semicolon and quotes, the file gets
    // this exact name only if the path arrives as one untouched argument.
    const fs::path odd = scratch / "a b;$(touch pwned)'\"";
    auto p = Process::Start(Helper(), {"env", "HOME", odd.string()});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Wait(Millis(10000)), WaitResult::Signalled);
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_FALSE(fs::exists(scratch / "pwned"));
}

struct SplitCase {
    const char* name;
    const char* line;
    std::vector<std::string> words;
};
// GoogleTest finds this by argument lookup and shows the case's name in place of the struct's raw
// bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}
class CommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLine, SplitsAsTheSystemDoes) {
    EXPECT_EQ(platform::SplitCommandLine(GetParam().line), GetParam().words);
}

// Backslashes are special only in front of a quote. In EvenSlashesThenQuote two of them become one
// and the quote still closes the word, while in LiteralSlashes no quote follows and both stay.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(SplitCase{"Empty", "   ", {}},
                    SplitCase{"Plain", "prog -a  b", {"prog", "-a", "b"}},
                    SplitCase{"QuotedProgram",
                              "\"C:\\My Apps\\LQMessage.exe\" 1",
                              {"C:\\My Apps\\LQMessage.exe", "1"}},
                    SplitCase{"QuotedWord", "p \"Frame pick\" x", {"p", "Frame pick", "x"}},
                    SplitCase{"EscapedQuote", "p a\\\"b", {"p", "a\"b"}},
                    SplitCase{"EvenSlashesThenQuote", "p \"a\\\\\" b", {"p", "a\\", "b"}},
                    SplitCase{"LiteralSlashes", "p a\\\\b", {"p", "a\\\\b"}},
                    SplitCase{"DoubledQuoteInsideQuotes", "p \"a\"\"b\"", {"p", "a\"b"}},
                    SplitCase{"EmptyQuoted", "p \"\" x", {"p", "", "x"}},
                    SplitCase{"ShellSyntaxIsJustText", "p $(reboot);|&", {"p", "$(reboot);|&"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Process, SystemProgramNamesRunTheProgramWithoutTheExtension) {
    EXPECT_EQ(platform::ProgramFileName("/opt/lw/ZvPtpipStorage.EXE"), "/opt/lw/ZvPtpipStorage");
    EXPECT_EQ(platform::ProgramFileName("tool"), "tool");
    // Helper() has no extension, so the start succeeds only if ".exe" is dropped; the quotes keep
    // a path with spaces in one word.
    const std::string line = "\"" + Helper().string() + ".exe\" exit 9";
    auto p = Process::StartCommandLine(line);
    ASSERT_TRUE(p) << p.error().message();
    ASSERT_EQ(p->Wait(Millis(10000)), WaitResult::Signalled);
    EXPECT_EQ(p->ExitCode(), 9u);
}

TEST(Process, MissingProgramFailsToStart) {
    auto p = Process::Start("/nonexistent/program", {});
    // The failure comes back from Start itself, not as the exit code of a child that could not run
    // the program.
    EXPECT_EQ(p.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
