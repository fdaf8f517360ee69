#include "app/helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(YenBackslashVariant, Table) {
    struct Case {
        const char* in;
        const char* out;
        bool backslash, yen;
    } cases[] = {
        {"a\\b\\",
         "a\xC2\xA5"
         "b\xC2\xA5",
         true, false},
        {"a\xC2\xA5"
         "b",
         "a\\b", false, true},
        {"\\x\xC2\xA5", "\\x\\", true, true},
        {"plain", "", false, false},
    };
    for (const Case& c : cases) {
        bool b = false, y = false;
        EXPECT_EQ(MakeYenBackslashVariant(c.in, b, y), c.out) << c.in;
        EXPECT_EQ(b, c.backslash) << c.in;
        EXPECT_EQ(y, c.yen) << c.in;
    }
}

TEST(Guid, TextAndRecordRoundTrip) {
    std::array<std::uint8_t, 16> r{};
    TextToGuid(u"{00112233-4455-6677-8899-AABBCCDDEEFF}", r);
    const std::array<std::uint8_t, 16> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                                   0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(r, expected);
    std::array<std::uint8_t, 16> lower{};
    TextToGuid(u"00112233445566778899aabbccddeeff", lower);  // no braces or dashes, lower case
    EXPECT_EQ(lower, expected);
    EXPECT_EQ(GuidToText("00112233445566778899AABBCCDDEEFF"),
              u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
    EXPECT_EQ(GuidToText("short"), u"");
}

TEST(HexText, TwoUpperCaseDigitsPerByte) {
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF};
    EXPECT_EQ(BytesToHexText(bytes, 3), "000AFF");
    EXPECT_EQ(BytesToHexText(bytes, 0), "");
}

TEST(FormatLanguageText, ATextNeverActsAsAFormat) {
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {{"Setup for %s", "Setup for LQ-K"}, {"%ls!", "LQ-K!"},
                 {"100%% %s", "100% LQ-K"},          {"%d %n %x", "%d %n %x"},
                 {"%s and %s", "LQ-K and "},         {"%", "%"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatLanguageText(c.format, {"LQ-K"}), c.expected) << c.format;
}

TEST(Conversions, StopAtTheFirstNul) {
    EXPECT_EQ(WideToMultiByte(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(MultiByteToWide("caf\xC3\xA9"), u"caf\u00e9");
}

TEST(ModuleDirectory, NeverEndsInASeparator) {
    const std::string d = GetModuleDirectory();
    ASSERT_FALSE(d.empty());
    EXPECT_NE(d.back(), '/');
}

}  // namespace
