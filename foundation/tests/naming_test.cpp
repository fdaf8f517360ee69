#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "platform/testing/scratch.h"

namespace {

using namespace foundation;

std::string Name(std::uint16_t id, std::int32_t type, int* resultOut = nullptr) {
    CUniqueNaming naming;
    int result = -1;
    std::int32_t size = 0;
    naming.GetName(&result, "Base", id, type, &size, nullptr);
    if (resultOut)
        *resultOut = result;
    if (result != 0)
        return {};
    std::string name(static_cast<std::size_t>(size), '\0');
    naming.GetName(&result, "Base", id, type, &size, name.data());
    EXPECT_EQ(name.back(), '\0');  // the size counts the terminator
    name.pop_back();
    return name;
}

TEST(CUniqueNaming, SameIdAndTypeGiveTheSameName) {
    platform::testing::ScratchDir scratch;
    EXPECT_EQ(Name(42, 10), Name(42, 10));
    EXPECT_NE(Name(42, 10), Name(43, 10));
    EXPECT_TRUE(std::regex_match(Name(42, 5), std::regex("[0-9a-f]{8}"))) << Name(42, 5);
    EXPECT_TRUE(std::regex_match(Name(42, 7), std::regex(".+\\\\[0-9a-f]{8}"))) << Name(42, 7);
    EXPECT_TRUE(std::regex_match(Name(42, 10), std::regex("/.+/Base/[0-9a-f]{8}\\.dll")))
        << Name(42, 10);
    // The digest of {0x00, 0x2a, 0x05}, most significant byte first.
    std::uint8_t bytes[3] = {0x00, 0x2a, 0x05}, crc[4];
    int result = -1;
    std::int32_t n = 4;
    ComputeDigest(&result, kMethodCrc32, bytes, 3, crc, &n);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", crc[0], crc[1], crc[2], crc[3]);
    EXPECT_EQ(Name(42, 5), hex);
}

TEST(CUniqueNaming, SizesAndShortBuffers) {
    platform::testing::ScratchDir scratch;
    CUniqueNaming naming;
    int result = -1;
    naming.GetName(&result, "Base", 1, 5, nullptr, nullptr);
    EXPECT_EQ(result, 375);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    std::int32_t size = 4;
    naming.GetName(&result, "Base", 1, 5, &size, buffer);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(buffer), Name(1, 5).substr(0, 3));  // cut, still terminated
    size = -1;
    naming.GetName(&result, "Base", 1, 5, &size, buffer);
    EXPECT_EQ(result, 105);
}

}  // namespace
