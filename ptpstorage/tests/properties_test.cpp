#include "properties.h"

#include <gtest/gtest.h>

namespace ptpstorage {
namespace {

TEST(PropertiesTest, SyntaxTable) {
    const struct {
        const char* text;
        bool valid;
        std::map<std::string, std::string> values;
    } cases[] = {
        {"", true, {}},
        {"  \t ", true, {}},
        {"-plugin store.so", true, {{"plugin", "store.so"}}},
        {"-plugin", true, {{"plugin", ""}}},
        {"-dbg_noconn -plugin x", true, {{"dbg_noconn", ""}, {"plugin", "x"}}},
        {"-plugin a -plugin b", true, {{"plugin", "b"}}},
        {"-plugin \"C:\\Plug-ins\\store.dll\"", true, {{"plugin", "C:\\Plug-ins\\store.dll"}}},
        // Unquoted, the value ends before '-' and what follows fits nowhere.
        {"-plugin C:\\Plug-ins\\store.dll", false, {{"plugin", "C:\\Plug"}, {"ins", ""}}},
        {"-plugin \"say \\\"hi\\\" \\- there\"", true, {{"plugin", "say \"hi\" - there"}}},
        {"-plugin a\"b c\"d", true, {{"plugin", "ab cd"}}},
        {"-plugin \na-b\\-c\n", true, {{"plugin", "a-b-c"}}},
        {"-plugin \"open", false, {{"plugin", "open"}}},
        {"-plugin \nopen", false, {{"plugin", "open"}}},
        {"plugin x", false, {}},
        {"- x", false, {}},
        {"-pluginx y", true, {{"pluginx", "y"}}},
        {"-plugin x trailing", false, {{"plugin", "x"}}},
    };
    for (const auto& c : cases) {
        const Properties p = ParseProperties(c.text);
        EXPECT_EQ(p.valid, c.valid) << c.text;
        EXPECT_EQ(p.values, c.values) << c.text;
    }
}

TEST(PropertiesTest, ArgumentsSplitByTheStarterReadAsTheyWereWritten) {
    const std::vector<std::vector<std::string>> lines = {
        {"-plugin", "/home/ann/Plug-ins/my store.so"},
        {"-dbg_noconn", "-plugin", "quote\"d"},
        {"-plugin", "-not-a-name-because-of-dashes", "-x"},
        {"-plugin", ""},
    };
    for (const auto& args : lines) {
        const Properties p = ParseProperties(JoinArgumentsAsProperties(args));
        EXPECT_TRUE(p.valid) << JoinArgumentsAsProperties(args);
        EXPECT_EQ(p.values.at("plugin"), args[args[0] == "-plugin" ? 1 : 2])
            << JoinArgumentsAsProperties(args);
    }
}

}  // namespace
}  // namespace ptpstorage
