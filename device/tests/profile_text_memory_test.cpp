// Importing a large profile text file costs memory in proportion to the file,
// not to its number of lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "device/profile_text_file.h"
#include "platform/testing/allocations.h"
#include "platform/testing/scratch.h"
#include "profile_test_session.h"

namespace {

TEST(ProfileTextMemory, ALargeFileOfShortLinesPeaksNearItsOwnSize) {
    platform::testing::ScratchDir scratch;
    const std::string path = (scratch / "many.txt").string();
    std::size_t size = 0;
    {
        std::ofstream out(path, std::ios::binary);
        const std::string line = "900,X,<Y>,v\r\n";  // a line number the reader passes over
        for (; size < (8u << 20); size += line.size())
            out << line;
    }
    TestProfileSession session;
    platform::testing::ResetPeakBytes();
    const std::size_t before = platform::testing::LiveBytes();
    PrintProfileTXT(path).Read(255);
    const std::size_t peak = platform::testing::PeakBytes() - before;
    EXPECT_LT(peak, 3 * size) << "peak " << peak << " bytes for a file of " << size;
}

}  // namespace
