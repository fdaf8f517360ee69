#include <gtest/gtest.h>

#include "initiator.h"
#include "storage_server.h"

namespace ptpstorage {
namespace {

std::vector<std::uint8_t> PtpString(const std::u16string& s) {
    std::vector<std::uint8_t> out;
    if (s.empty()) {
        out.push_back(0);
        return out;
    }
    out.push_back(std::uint8_t(s.size() + 1));
    for (char16_t c : s + u'\0') {
        out.push_back(std::uint8_t(c));
        out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}

void Append(std::vector<std::uint8_t>& v, const std::vector<std::uint8_t>& more) {
    v.insert(v.end(), more.begin(), more.end());
}

TEST(TemporaryNameTest, ReadableAndSafeWithADigestOfTheExactTexts) {
    const std::string plain = VLStorageServer::TemporaryName(u"X", u"a/b.jpg", u"T", 10, 0);
    EXPECT_EQ(plain.substr(0, 15), "X_a_b_jpg_T_10-");
    EXPECT_EQ(plain.substr(plain.size() - 5), ".tmp0");
    // Texts that fold into the same readable part still get files of their own.
    EXPECT_NE(VLStorageServer::TemporaryName(u"X", u"a.b", u"T", 10, 0),
              VLStorageServer::TemporaryName(u"X", u"a/b", u"T", 10, 0));
    for (const auto& hostile : {std::u16string(u"../../etc/passwd"), std::u16string(u"C:\\x"),
                                std::u16string(u"a\0b", 3), std::u16string(10000, u'x')}) {
        const std::string n = VLStorageServer::TemporaryName(hostile, hostile, hostile, 1, 0xFFFF);
        EXPECT_EQ(n.find_first_of("/\\:."), n.rfind('.')) << n;  // only the ".tmp" dot
        EXPECT_LT(n.size(), 255u);
        EXPECT_EQ(n.find('\0'), std::string::npos);
    }
    EXPECT_NE(VLStorageServer::TemporaryName(u"X", u"n", u"", 1, 0xFFFF).find(".tmp-1"),
              std::string::npos);
}

TEST(ChunkSizeTest, ProductIdsFrom442GetLargeChunks) {
    EXPECT_EQ(VLStorageServer::ChunkSize(u"441"), 0x100000u);
    EXPECT_EQ(VLStorageServer::ChunkSize(u"442"), 0x800000u);
    EXPECT_EQ(VLStorageServer::ChunkSize(u"x442"), 0x100000u);
    EXPECT_EQ(VLStorageServer::ChunkSize(u""), 0x100000u);
    EXPECT_EQ(VLStorageServer::ChunkSize(u"99999999999999999999"), 0x800000u);
}

TEST(DatasetTest, NextObjectKinds) {
    std::vector<std::uint8_t> two = {2, 0x78, 0x56, 0x34, 0x12};
    Append(two, PtpString(u"DSC_0001.JPG"));
    Append(two, {0x10, 0x27, 0, 0});
    Append(two, PtpString(u"second"));
    Append(two, PtpString(u""));
    NextObject n;
    ASSERT_TRUE(ParseNextObject(two, n));
    EXPECT_EQ(n.kind, 2);
    EXPECT_EQ(n.handle, 0x12345678u);
    EXPECT_EQ(n.name, u"DSC_0001.JPG");
    EXPECT_EQ(n.size, 10000u);
    EXPECT_EQ(n.second, u"second");
    for (std::size_t cut = 0; cut < two.size(); ++cut)
        EXPECT_FALSE(ParseNextObject({two.begin(), two.begin() + std::ptrdiff_t(cut)}, n)) << cut;
    EXPECT_TRUE(ParseNextObject({1}, n));
    EXPECT_EQ(n.kind, 1);
    EXPECT_TRUE(ParseNextObject({7}, n));
    // A string whose last unit is not NUL.
    std::vector<std::uint8_t> bad = {2, 1, 0, 0, 0, 2, 'a', 0, 'b', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(ParseNextObject(bad, n));
}

TEST(DatasetTest, DeviceInfoWindowsNeverReadPastAShortDataset) {
    std::vector<std::uint8_t> full(128, 0);
    full[40] = full[70] = full[100] = 1;
    EXPECT_TRUE(DeviceInfoLooksFilled(full));
    full[70] = 0;
    EXPECT_FALSE(DeviceInfoLooksFilled(full));
    EXPECT_FALSE(DeviceInfoLooksFilled(std::vector<std::uint8_t>(50, 1)));
    EXPECT_FALSE(DeviceInfoLooksFilled({}));
    std::vector<std::uint8_t> justEnough(97, 1);
    EXPECT_TRUE(DeviceInfoLooksFilled(justEnough));
}

}  // namespace
}  // namespace ptpstorage
