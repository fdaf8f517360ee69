// The uploader's own build of the library: its option ids.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/foundation.h"
#include "platform/testing/scratch.h"

namespace {

using namespace foundation;

TEST(UploaderBuild, KnowsItsRecordOptionAndNotTheDateRange) {
    platform::testing::ScratchDir scratch;
    int result = -1;
    const std::vector<std::uint8_t> record(2208, 0x2a);
    SetLibraryOption(&result, 2030, 2208, record.data());
    ASSERT_EQ(result, 0);
    std::vector<std::uint8_t> back(2208);
    std::int32_t length = 2208;
    GetDataItem(&result, 2030, back.data(), &length);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(back, record);
    SetLibraryOption(&result, 2030, 100, record.data());
    EXPECT_EQ(result, 372);
    for (const std::int32_t id : {1530, 1600}) {
        SetLibraryOption(&result, id, 1, "x");
        EXPECT_EQ(result, 104) << id;
    }
    for (const std::int32_t id :
         {1110, 1140, 1150, 1160, 1170, 1200, 1610, 1630, 1640, 1650, 1660, 2240, 2280}) {
        const std::vector<std::uint8_t> value(16, 1);
        SetLibraryOption(&result, id, 16, value.data());
        EXPECT_EQ(result, 0) << id;
    }
}

}  // namespace
