#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using platform::CodePageToUtf16;
using platform::Utf16ToCodePage;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Decode : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, ConvertsAndMeasures) {
    const auto& c = GetParam();
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(platform::Utf16LengthOfUtf8(c.utf8), c.utf16.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decode,
    testing::Values(Utf8Case{"Empty", "", u""}, Utf8Case{"Ascii", "Profile 1", u"Profile 1"},
                    Utf8Case{"TwoByte", "caf\xC3\xA9", u"caf\u00E9"},
                    Utf8Case{"ThreeByte", "\xE2\x82\xAC", u"\u20AC"},
                    Utf8Case{"FourByteIsSurrogatePair", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
                    Utf8Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                    Utf8Case{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"TruncatedAtEnd", "ab\xE2\x82", u"ab\uFFFD"},
                    Utf8Case{"AboveMax", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& info) { return info.param.name; });

TEST(Utf16Encode, LoneSurrogatesBecomeReplacement) {
    const std::u16string high(1, char16_t(0xD83D));
    const std::u16string low(1, char16_t(0xDCF7));
    EXPECT_EQ(Utf16ToUtf8(high), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(low + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F4F7"), "\xF0\x9F\x93\xB7");
    EXPECT_EQ(platform::Utf8LengthOfUtf16(high + u"\u00E9"), 5u);
}

struct CodePageCase {
    const char* name;
    const char* codePage;
    std::u16string text;
    std::string bytes;
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
    *os << c.name;
}

class CodePageRoundTrip : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageRoundTrip, BothWays) {
    const auto& c = GetParam();
    EXPECT_EQ(Utf16ToCodePage(c.text, c.codePage), c.bytes);
    EXPECT_EQ(CodePageToUtf16(c.bytes, c.codePage), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, CodePageRoundTrip,
                         testing::Values(CodePageCase{"Windows1252", "WINDOWS-1252",
                                                      u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
                                         CodePageCase{"ShiftJis", "SHIFT_JIS",
                                                      u"\u30AB\u30E1\u30E9",
                                                      "\x83\x4A\x83\x81\x83\x89"},
                                         CodePageCase{"Utf8", "UTF-8", u"\u00E9", "\xC3\xA9"}),
                         [](const auto& info) { return info.param.name; });

TEST(CodePage, UnmappableCharacterBecomesQuestionMark) {
    EXPECT_EQ(Utf16ToCodePage(u"a\u30ABb", "WINDOWS-1252"), "a?b");
}

TEST(CodePage, UndecodableByteBecomesReplacement) {
    // 0x81 is unassigned in windows-1252; a lone lead byte is incomplete in Shift_JIS.
    EXPECT_EQ(CodePageToUtf16("a\x81z", "WINDOWS-1252"), u"a\uFFFDz");
    EXPECT_EQ(CodePageToUtf16("a\x83", "SHIFT_JIS"), u"a\uFFFD");
}

TEST(CodePage, SystemCodePageFollowsOverride) {
    platform::SetSystemCodePage("SHIFT_JIS");
    EXPECT_EQ(platform::SystemCodePage(), "SHIFT_JIS");
    EXPECT_EQ(platform::Utf16ToSystem(u"\u30AB"), "\x83\x4A");
    platform::SetSystemCodePage("WINDOWS-1252");
    EXPECT_EQ(platform::SystemToUtf16("\xE9"), u"\u00E9");
    platform::SetSystemCodePage("");
}

}  // namespace
