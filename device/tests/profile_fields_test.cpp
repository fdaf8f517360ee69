#include "device/profile_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "device/profile_dataset.h"
#include "platform/testing/scratch.h"

namespace {

TEST(ProfileFieldsTest, DottedTexts) {
    struct Case {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"192.168.0.1", 0xC0A80001},
        {"10.0.0.300", 0x0A00002C},  // each number cut to 8 bits
        {"1.2.3", 0},
        {" 1. 2.3.4x", 0x01020304},  // blanks before numbers
        {"1 .2.3.4", 0},
        {"-1.0.0.0", 0xFF000000},
        {"", 0},
        {"a.b.c.d", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIpv4Text(c.text), c.value) << c.text;
    EXPECT_EQ(FormatIpv4Text(0xC0A80001), "192.168.0.1");
    EXPECT_EQ(MaskTextToPrefixLength("255.0.255.0"), 16);
    EXPECT_EQ(MaskTextToPrefixLength("255.255.255"), 0);
    EXPECT_EQ(PrefixLengthToMaskText(24), "255.255.255.0");
    EXPECT_EQ(PrefixLengthToMaskText(0), "0.0.0.0");
    EXPECT_EQ(PrefixLengthToMaskText(32), "255.255.255.255");
    for (unsigned n = 0; n <= 32; ++n)
        EXPECT_EQ(MaskTextToPrefixLength(PrefixLengthToMaskText(n)), n);
    EXPECT_EQ(ParseDecimalU16(" 21x"), 21);
    EXPECT_EQ(ParseDecimalU16("port"), 0);
}

TEST(ProfileFieldsTest, KeyTests) {
    EXPECT_FALSE(IsKeyLengthValid(std::string(13, 'a'), 1));
    EXPECT_TRUE(IsKeyLengthValid(std::string(10, 'a'), 1));
    EXPECT_TRUE(IsKeyLengthValid(std::string(26, 'a'), 2));
    EXPECT_TRUE(IsKeyLengthValid(std::string(64, 'a'), 3));
    EXPECT_TRUE(IsKeyLengthValid(std::string(64, 'a'), 4));
    EXPECT_FALSE(IsKeyLengthValid(std::string(10, 'a'), 0));
    EXPECT_TRUE(IsHexText("09afAF", 6));
    EXPECT_FALSE(IsHexText("09ag", 4));
    EXPECT_TRUE(IsHexText("zz", 0));
    EXPECT_TRUE(IsHexText("0fzz", 2));
    EXPECT_FALSE(IsHexText("0f", 3));
}

TEST(ProfileFieldsTest, DefaultSsidAndRandomKeys) {
    std::array<std::uint8_t, 16> g{};
    for (int i = 0; i < 16; ++i)
        g[i] = static_cast<std::uint8_t>(0x10 * i + 3);
    // digit i: low nibble of g[i] ^ (g[15-i] - g[i+1])
    std::string digits;
    for (int i = 0; i < 8; ++i)
        digits += "0123456789ABCDEF"[(g[i] ^ (g[15 - i] - g[i + 1])) & 15];
    EXPECT_EQ(MakeDefaultSsid(" LQ M\t2 ", g), "ZVLQM2 " + digits);
    EXPECT_EQ(MakeDefaultSsid(std::string(40, 'm'), g).size(), 32u);

    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string key = MakeRandomKey(8);
        ASSERT_EQ(key.size(), 8u);
        EXPECT_EQ(
            key.find_first_not_of("abcdefghijklmnopqrstuvwxyz123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            std::string::npos);
        seen.insert(key);
    }
    EXPECT_GT(seen.size(), 15u);
}

TEST(ProfileFieldsTest, WirelessDefaultsAndApply) {
    ProfileDataset p;
    p.SetWirelessDefaults();
    EXPECT_EQ(p.GetEncryptionKey().size(), 5u);
    EXPECT_EQ(p.GetWlanMode(), 1);
    EXPECT_EQ(p.GetWlanChannel(), 7);
    EXPECT_EQ(p.GetEncryptionMode(), 1);
    EXPECT_EQ(p.GetTcpIpFlags(), 3);
    EXPECT_EQ(p.GetSsidText().rfind("ZV ", 0), 0u);  // no device: no model
    p.SetWirelessDefaults2();
    EXPECT_EQ(p.GetEncryptionKey().size(), 8u);
    EXPECT_EQ(p.GetWlanMode(), 2);
    EXPECT_EQ(p.GetAuthType(), 4);
    EXPECT_EQ(p.GetEncryptionMode(), 4);

    ProfileDefaults::WirelessSettings s;
    s.ssid = "home";
    s.key = {0xAB, 0x01};
    s.keyIsText = false;
    s.keyIndex = 2;
    s.wlanMode = 0;
    s.authType = 6;
    s.encryptionMode = 4;
    s.channel = 0;
    ProfileDataset q;
    ProfileDefaults::Apply(s, q, ProfileDefaults::IncludeKey::kYes);
    EXPECT_EQ(q.GetSsidText(), "home");
    EXPECT_EQ(q.GetEncryptionKeyText(), "AB01");
    EXPECT_EQ(q.GetKeyIndex(), 2);
    EXPECT_EQ(q.GetWlanChannel(), 1);
    EXPECT_EQ(q.GetAuthType(), 4);  // no WPA3 without the category bit
    ProfileDataset r;
    ProfileDefaults::Apply(s, r, ProfileDefaults::IncludeKey::kNo);
    EXPECT_TRUE(r.GetEncryptionKey().empty());
    EXPECT_EQ(r.GetKeyIndex(), 1);
}

TEST(ProfileFieldsTest, HostIdentityIsOneEntryNamedAfterThisComputer) {
    ProfileDataset p;
    p.SetHostList({ProfileHostEntry{}, ProfileHostEntry{}});
    p.SetHostIdentity();
    ASSERT_EQ(p.GetHostList().size(), 1u);
    EXPECT_LE(p.GetHostList()[0].hostName.ToWide().size(), 39u);
}

TEST(ProfileFieldsTest, CreateFolderPathMakesEachMissingFolder) {
    platform::testing::ScratchDir scratch;
    std::string base = scratch.path().string();
    std::string file = base + "\\one/two\\profile.txt";
    CreateFolderPath(file, CutLastComponent::kYes);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/one/two"));
    EXPECT_FALSE(std::filesystem::exists(base + "/one/two/profile.txt"));
    CreateFolderPath(base + "/three/", CutLastComponent::kNo);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/three"));
}

}  // namespace
