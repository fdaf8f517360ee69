/*
 * Checks how arguments become a command with an optional library name, what the usage text says,
 * and how the program's path yields a base name and a configuration file. The parser and path
 * tests walk tables, one row per input, and print that input when a row fails.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace ptpenum {
namespace {

// One argument list, without the program name, and its outcome. Where `valid` is false the last
// two fields are placeholders and are not compared.
struct LineCase {
    std::vector<std::string> arguments;
    bool valid;
    Command command;
    std::string dll;
};

// The option's value may follow '=', ':' or the letter itself, so -dplain gives "plain". An empty
// value refuses the whole line, and of two values the later one wins.
TEST(CommandLineTest, WordsAliasesAndTheDllOption) {
    const LineCase cases[] = {
        {{}, false, {}, ""},
        {{"register"}, true, Command::Register, ""},
        {{"Register"}, true, Command::Register, ""},
        {{"-R"}, true, Command::Register, ""},
        {{"UNREGISTER"}, true, Command::Unregister, ""},
        {{"-u"}, true, Command::Unregister, ""},
        {{"service"}, true, Command::Service, ""},
        {{"-a", "-d=lib.so"}, true, Command::Service, "lib.so"},
        {{"run"}, true, Command::Run, ""},
        {{"disable"}, true, Command::Disable, ""},
        {{"forupdater"}, true, Command::ForUpdater, ""},
        {{"-f"}, true, Command::ForUpdater, ""},
        {{"register", "/D:a.dll"}, true, Command::Register, "a.dll"},
        {{"register", "-dplain"}, true, Command::Register, "plain"},
        {{"register", "-d=first", "-d=second"}, true, Command::Register, "second"},
        // A value holding '=' or blanks is the name as given.
        {{"register", "-d=/opt/my lib/x=y.so"}, true, Command::Register, "/opt/my lib/x=y.so"},
        {{"-d=lib.so"}, false, {}, ""},
        {{"register", "-d"}, false, {}, ""},
        {{"register", "-d="}, false, {}, ""},
        {{"register", "-x=lib"}, false, {}, ""},
        {{"register", "lib"}, false, {}, ""},
        {{"install"}, false, {}, ""},
    };
    for (const auto& c : cases) {
        // Brackets keep the argument borders visible in a failure: "register" and "-d" show as
        // [register][-d].
        std::string shown;
        for (const auto& a : c.arguments)
            shown += "[" + a + "]";
        auto line = ParseCommandLine(c.arguments);
        ASSERT_EQ(line.has_value(), c.valid) << shown;
        if (!line)
            continue;
        EXPECT_EQ(line->command, c.command) << shown;
        EXPECT_EQ(line->dllName, c.dll) << shown;
    }
}

// The parser accepts both run and service, yet neither is listed here.
TEST(CommandLineTest, UsageNamesTheProgramAndLeavesOutRun) {
    EXPECT_EQ(
        UsageText("ZvPtpEnum"),
        "ZvPtpEnum register [-d=<dll>]\nZvPtpEnum unregister\nZvPtpEnum disable\n"
        "ZvPtpEnum forUpdater\nwhere:\n  dll - PTP transport DLL name (default: ZvPtpip.dll)\n");
}

// Just the last dot of the file name counts: /a.b/c.d/Enum.x.y loses .y and gives Enum.x.cfg,
// while the dots in its folders stay.
TEST(CommandLineTest, OnlyTheFileNameHasAnExtension) {
    const struct {
        const char* program;
        const char* base;
        const char* config;
    } cases[] = {
        {"/opt/lw/ZvPtpEnum", "ZvPtpEnum", "/opt/lw/ZvPtpEnum.cfg"},
        {"/opt/lw/ZvPtpEnum.exe", "ZvPtpEnum", "/opt/lw/ZvPtpEnum.cfg"},
        {"/home/ann/.local/lib/lw/ZvPtpEnum", "ZvPtpEnum", "/home/ann/.local/lib/lw/ZvPtpEnum.cfg"},
        {"/a.b/c.d/Enum.x.y", "Enum.x", "/a.b/c.d/Enum.x.cfg"},
    };
    for (const auto& c : cases) {
        const auto names = NamesFromProgramPath(c.program);
        EXPECT_EQ(names.baseName, c.base) << c.program;
        EXPECT_EQ(names.configurationFile.string(), c.config) << c.program;
    }
}

}  // namespace
}  // namespace ptpenum
