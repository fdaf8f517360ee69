#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/services.h"
#include "platform/testing/scratch.h"
#include "platform/testing/wait.h"

namespace {

using namespace foundation;

TEST(BuildCommandLine, QuotesArgumentsWithBlanks) {
    const char* args[] = {"prog", "two words", "plain"};
    EXPECT_EQ(BuildCommandLine(3, args), "prog \"two words\" plain");
    EXPECT_EQ(BuildCommandLine(1, args), "prog");
}

TEST(CProcess, StartsIntoSlotsAndTerminates) {
    platform::testing::ScratchDir scratch;
    CProcess process;
    const auto marker = scratch / "made";
    const std::string script = "touch '" + marker.string() + "'; exec sleep 30";
    const char* args[] = {"sh", "-c", script.c_str()};
    ASSERT_EQ(process.Start(0, 3, args), 0);
    EXPECT_TRUE(platform::testing::WaitFor([&] {
        return std::filesystem::exists(marker);
    }));  // the argument with blanks arrived whole
    EXPECT_EQ(process.Terminate(0), 0);
    EXPECT_EQ(process.Terminate(0), 372);  // the slot is empty now
    EXPECT_EQ(process.Terminate(4), 371);
    EXPECT_EQ(process.Start(4, 3, args), 371);
    EXPECT_EQ(process.Start(1, 0, args), 371);
    const char* missing[] = {"no-such-program-here"};
    EXPECT_EQ(process.Start(1, 1, missing), 320);
    const char* empty[] = {""};
    EXPECT_EQ(process.Start(1, 1, empty), 0);  // an empty line starts nothing
    EXPECT_EQ(process.Terminate(1), 372);
}

// Gone, or a zombie left for whoever adopted it.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(CProcess, TerminateAlsoEndsWhatTheProgramStarted) {
    platform::testing::ScratchDir scratch;
    CProcess process;
    const auto pidFile = scratch / "grandchild";
    // The shell waits on a program of its own, which would outlive the shell.
    const std::string script = "sleep 300 & echo $! > '" + pidFile.string() + ".tmp'; mv '" +
                               pidFile.string() + ".tmp' '" + pidFile.string() + "'; wait";
    const char* args[] = {"sh", "-c", script.c_str()};
    ASSERT_EQ(process.Start(2, 3, args), 0);
    for (int i = 0; i < 3000 && !std::filesystem::exists(pidFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_t grandchild = 0;
    std::ifstream(pidFile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(Ended(grandchild));
    EXPECT_EQ(process.Terminate(2), 0);
    for (int i = 0; i < 3000 && !Ended(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Ended(grandchild));
}

}  // namespace
