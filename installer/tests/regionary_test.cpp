#include "installer/regionary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/testing/scratch.h"

namespace {

class Regionary : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = scratch_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(Regionary, ReadsTheFirstLinesPrefixes) {
    struct Case {
        const char* name;
        std::optional<std::string> language;  // nullopt: no such file
        std::optional<std::string> region;
        const char* wantLanguage;
        const char* wantRegion;
    };
    const Case cases[] = {
        {"three and two", "ENG\n", "US\n", "ENG", "US"},
        {"long lines are cut", "JAPANESE\nX\n", "EUROPE", "JAP", "EU"},
        {"one letter", "J", "U", "J", "U"},
        {"CRLF endings", "JP\r\n", "U\r\n", "JP", "U"},
        {"CRLF at full length", "ENG\r\n", "US\r\n", "ENG", "US"},
        {"only the first line", "\nENG\n", "\nUS", "", ""},
        {"empty files", "", "", "", ""},
        {"no region file", "ENG\n", std::nullopt, "ENG", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lang =
            c.language ? Write("lang.txt", *c.language) : (scratch_ / "none-l").string();
        const std::string reg =
            c.region ? Write("region.txt", *c.region) : (scratch_ / "none-r").string();
        char language[8];
        char region[3];
        std::memset(language, '#', sizeof language);
        std::memset(region, '#', sizeof region);
        EXPECT_EQ(GetLangRegion(language, region, lang.c_str(), reg.c_str()), 0);
        EXPECT_STREQ(language, c.wantLanguage);
        EXPECT_STREQ(region, c.wantRegion);
    }
}

TEST_F(Regionary, MissingLanguageFileGivesTheFailureText) {
    const std::string region = Write("region.txt", "US\n");
    for (const std::string& language : {(scratch_ / "absent").string(), scratch_.path().string()}) {
        char lang[8];
        char reg[3] = {'#', '#', '#'};
        EXPECT_EQ(GetLangRegion(lang, reg, language.c_str(), region.c_str()), -1) << language;
        EXPECT_STREQ(lang, "\x8E\xB8\x94\x73");
        EXPECT_EQ(reg[0], '#');  // untouched
    }
    // A folder as the region file is no region.
    const std::string lang = Write("lang.txt", "ENG\n");
    char l[8], r[3];
    EXPECT_EQ(GetLangRegion(l, r, lang.c_str(), scratch_.path().c_str()), 0);
    EXPECT_STREQ(r, "");
}

TEST_F(Regionary, CheckBoxTellsWhetherAFileOpens) {
    const std::string unreadable = Write("secret.txt", "x");
    chmod(unreadable.c_str(), 0);
    const bool root = geteuid() == 0;
    struct Case {
        std::string path;
        int want;
    };
    const Case cases[] = {
        {Write("empty.txt", ""), 1},          {Write("full.txt", "ENG\n"), 1},
        {(scratch_ / "absent").string(), -1}, {scratch_.path().string(), -1},
        {unreadable, root ? 1 : -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetEnvironmentSetting_CheckBox(c.path.c_str()), c.want) << c.path;
    EXPECT_EQ(GetEnvironmentSetting_CheckBox(nullptr), -1);
}

}  // namespace
