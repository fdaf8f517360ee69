#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

}  // namespace
