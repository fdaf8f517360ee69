#include <gtest/gtest.h>

#include "store.h"

namespace {

TEST(JDLVersionForms, Normalize) {
    const std::pair<std::string, std::string> cases[] = {
        {"130", "1.3.0"},    {"130 ", "1.3.0"},  {"1.3.0", "1.3.0"}, {"1.3", "1.-2.3"},
        {"2101", "2.1.0"},   {"12", "12"},       {"", ""},           {"12345", "12345"},
        {"abc", "49.50.51"}, {"1 3", "1.-16.3"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JDLNormalizeVersion(in), out) << in;
}

TEST(JDLVersionForms, Compact) {
    const std::pair<std::string, std::string> cases[] = {
        {"1.3.0", "130 "},   {"2.10.1", "2:1 "},           {"1.-2.3", "1.3 "},
        {" 4.+5.x", "450 "}, {"1.3", std::string("100 ")}, {"130", "000 "},
        {"1.2.3.4", "123 "}, {"1.2.-1", "12/ "},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JDLCompactVersion(in), out) << in;
}

TEST(JDLVersionForms, Split) {
    const struct {
        std::string in, major, minor, patch;
    } cases[] = {
        {"1.3.0", "1", "3", "0"},     {"1.3", "1", "", ""}, {"130", "", "", ""},
        {"1.2.3.4", "1", "2", "3.4"}, {"..", "", "", ""},   {"1..", "1", "", ""},
        {"a.b.", "a", "b", ""},
    };
    for (const auto& c : cases) {
        std::string a = "x", b = "x", p = "x";
        JDLSplitVersion(c.in, a, b, p);
        EXPECT_EQ(a, c.major) << c.in;
        EXPECT_EQ(b, c.minor) << c.in;
        EXPECT_EQ(p, c.patch) << c.in;
    }
}

}  // namespace
