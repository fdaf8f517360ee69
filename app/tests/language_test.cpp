#include "app/language.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/scratch.h"

namespace {

class LanguageFile : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& bytes) {
        const auto p = scratch_ / "lang.nlf";
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string Lookup(const char* key) {
        const char* v = LookupLanguageText(key);
        return v ? v : "<missing>";
    }
    platform::testing::ScratchDir scratch_;
};

constexpr const char* kTwoSections =
    "remark before any section\r\n"
    "IDS_BEFORE=never\n"
    "ZVLANG=EN\r\n"
    "IDS_TITLE=\"English\"\n"
    "IDS_SAME=first\n"
    "IDS_SAME=second\n"
    "ABC=three-byte key\n"
    "ABCD=four-byte key\n"
    "ZVLANG=JP\n"
    "IDS_TITLE=\"Japanese\"\n"
    "ZVLANG=JP \n"
    "IDS_TITLE=\"Japanese with a space\"";

TEST_F(LanguageFile, SectionIsChosenByCode) {
    struct Case {
        const char* code;
        const char* title;
    } cases[] = {{"jp", "Japanese"},
                 {"JP", "Japanese"},
                 {"", "English"},
                 {"DE", "English"},
                 {"JP ", "Japanese with a space"}};
    const auto path = Write(kTwoSections);
    for (const Case& c : cases) {
        ASSERT_GT(LoadLanguageFileAt(path, c.code), 0u) << c.code;
        EXPECT_EQ(Lookup("IDS_TITLE"), c.title) << "code '" << c.code << "'";
    }
    LoadLanguageFileAt(path, "jp");
    EXPECT_EQ(Lookup("ZVLANG"), "JP");
}

TEST_F(LanguageFile, EntryRules) {
    LoadLanguageFileAt(Write(kTwoSections), "EN");
    EXPECT_EQ(Lookup("IDS_SAME"), "first");  // a repeated key keeps its first value
    EXPECT_EQ(Lookup("ABC"), "<missing>");
    EXPECT_EQ(Lookup("ABCD"), "four-byte key");
    EXPECT_EQ(Lookup("IDS_BEFORE"), "<missing>");
    EXPECT_EQ(LookupLanguageText(nullptr), nullptr);
}

TEST_F(LanguageFile, QuotesAndEscapes) {
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"IDS_A=\"two\\nlines\"", "two\nlines"},
        {"IDS_A=two\\nlines", "two\\nlines"},
        {"IDS_A=\"a\\\\\\\\b\"", "a\\b"},
        {"IDS_A=\"a\\\\nb\"", "a\\\nb"},
        {"IDS_A=before \"inner\" after", "inner"},
        {"IDS_A=\"rest of line", "rest of line"},
        {"IDS_A=\"\"", ""},
        {"IDS_A=100% sure", "100% sure"},
    };
    for (const Case& c : cases) {
        LoadLanguageFileAt(Write(std::string("ZVLANG=EN\n") + c.line + "\n"), "");
        EXPECT_EQ(Lookup("IDS_A"), c.value) << c.line;
    }
}

TEST_F(LanguageFile, BadFilesGiveNothingToLoad) {
    std::u16string wide = u"ZVLANG=EN\nIDS_A=x\n";
    std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"empty", ""}, {"no section", "IDS_A=x\n"}, {"UTF-16", utf16}};
    for (const Case& c : cases) {
        EXPECT_EQ(LoadLanguageFileAt(Write(c.bytes), ""), 0u) << c.what;
    }
    EXPECT_EQ(LoadLanguageFileAt(scratch_ / "absent.nlf", ""), 0u);
}

TEST_F(LanguageFile, ByteOrderMarkHidesTheFirstHeader) {
    LoadLanguageFileAt(Write("\xEF\xBB\xBFZVLANG=EN\nIDS_A=en\nZVLANG=JP\nIDS_A=jp\n"), "");
    EXPECT_EQ(Lookup("IDS_A"), "jp");
}

TEST_F(LanguageFile, TruncatedFileKeepsWhatIsThere) {
    LoadLanguageFileAt(Write("ZVLANG=EN\nIDS_A=\"whole\"\nIDS_B=\"cut in the mid"), "");
    EXPECT_EQ(Lookup("IDS_A"), "whole");
    EXPECT_EQ(Lookup("IDS_B"), "cut in the mid");
}

TEST_F(LanguageFile, RegionNarrowsTheChoice) {
    const auto p = Write("ZVLANG=EN\nZVREGION=US\nIDS_A=us\nZVLANG=EN\nZVREGION=GB\nIDS_A=gb\n");
    LoadLanguageFileAt(p, "EN", "gb");
    EXPECT_EQ(Lookup("IDS_A"), "gb");
    LoadLanguageFileAt(p, "EN");
    EXPECT_EQ(Lookup("IDS_A"), "us");
}

TEST_F(LanguageFile, StringResourceKeepsItsTextWhenAKeyIsMissing) {
    LoadLanguageFileAt(Write("ZVLANG=EN\nIDS_A=\"caf\xC3\xA9 %s\"\n"), "");
    CZvqStringResource s;
    ASSERT_TRUE(s.LoadByKey("IDS_A"));
    EXPECT_EQ(s.Text(), u"caf\u00e9 %s");
    EXPECT_FALSE(s.LoadByKey("IDS_NONE"));
    EXPECT_EQ(s.Utf8(), "caf\xC3\xA9 %s");
}

TEST(ShippedLanguageFile, HasEveryKeyTheProgramUses) {
    ASSERT_GT(LoadLanguageFileAt(
                  std::filesystem::path(LW_SOURCE_DIR) / "resources/LinkwrightLang.nlf", ""),
              100u);
    for (const char* key :
         {"IDS_APP_TITLE", "IDS_RUNNING_MODE", "IDS_PAGE0050_CAPTION", "IDS_PAGE4000_EXPLANATION",
          "IDS_ERR_FILE_MISSING", "IDS_PAGE1500_CAPTION_OK", "IDS_MENU_OTHER_VERSION"}) {
        EXPECT_NE(LookupLanguageText(key), nullptr) << key;
    }
}

}  // namespace
