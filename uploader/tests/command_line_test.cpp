// The command line: how switches are read, and what each run of the program
// leaves behind (exit code, stored setting, pending entries, output file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "fixture.h"
#include "glog.h"
#include "platform/testing/scratch.h"

namespace {

struct ParseCase {
    std::vector<const char*> argv;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
};

TEST(UploaderCommandLine, SwitchesAndTheirParameters) {
    const std::vector<ParseCase> cases = {
        {{"p", "/s"}, {{"s", {}}}},
        {{"p", "-S", "1"}, {{"s", {"1"}}}},
        {{"p", "lead", "/s", "a", "b", "/g", "-o", "out"},
         {{"s", {"a", "b"}}, {"g", {}}, {"o", {"out"}}}},
        {{"p", "/sx", "/", "-1", "/q"}, {{"q", {}}}},
        {{"p", "/1", "//", "-"}, {}},
        {{"p", "/G", "/s", "-9"}, {{"g", {}}, {"s", {"-9"}}}},
    };
    for (const auto& c : cases) {
        uploader::CGLog log;
        log.ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        std::vector<std::pair<std::string, std::vector<std::string>>> got;
        for (const auto& s : log.switches()) {
            got.emplace_back(s.name, s.parameters);
            EXPECT_EQ(s.result, 0);
        }
        EXPECT_EQ(got, c.expected) << c.argv.size() << " arguments, second " << c.argv[1];
    }
}

struct RunCase {
    const char* what;
    std::optional<std::int32_t> stored;  // setting before the run
    std::vector<std::string> args;       // "OUT" stands for the output file
    int exitCode;
    std::optional<std::int32_t> storedAfter;
    const char* output;  // null: no output file
    std::size_t pendingAfter;
};

TEST(UploaderCommandLine, ProgramRuns) {
    const std::vector<RunCase> cases = {
        {"nothing", std::nullopt, {}, 0, std::nullopt, nullptr, 2},
        {"read without stored setting", std::nullopt, {"/s", "/o", "OUT"}, 0, std::nullopt, "2", 2},
        {"read the stored setting", 1, {"-s", "-O", "OUT"}, 0, 1, "1", 2},
        {"stored setting not valid", 7, {"/s", "/o", "OUT"}, 1, 7, "2", 2},
        {"same setting keeps the entries", 1, {"/s", "1"}, 0, 1, nullptr, 2},
        {"changed setting deletes them", 1, {"/s", "0"}, 0, 0, nullptr, 0},
        {"first setting deletes them", std::nullopt, {"-S", "2"}, 0, 2, nullptr, 0},
        {"value not valid", 1, {"/s", "3", "/o", "OUT"}, 1, 1, "3", 2},
        {"negative value", 1, {"/s", "-1"}, 1, 1, nullptr, 2},
        {"no digits reads as 0", 1, {"/s", "abc"}, 0, 0, nullptr, 0},
        {"output without path", 1, {"/s", "/o"}, 1, 1, nullptr, 2},
        {"unknown switch ignored", 1, {"/x", "/s", "/o", "OUT"}, 0, 1, "1", 2},
        {"three characters are no switch", 1, {"/sx", "0"}, 0, 1, nullptr, 2},
        {"a failed switch does not stop the next", 1, {"/s", "5", "/s", "0"}, 1, 0, nullptr, 0},
        {"upload refused by the setting", 0, {"/g"}, 2, 0, nullptr, 2},
        {"upload with setting 2", 2, {"/g", "/o", "OUT"}, 2, 2, "2", 2},
        {"upload allowed, no address set", 1, {"/g"}, 2, 1, nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::ScratchDir scratch;
        if (c.stored)
            lwtest::StoreSetting(*c.stored);
        lwtest::AddPending({.id = 3});
        lwtest::AddPending({.id = 4});
        const auto out = scratch / "setting.txt";
        std::vector<std::string> args = c.args;
        for (auto& a : args)
            if (a == "OUT")
                a = out.string();
        EXPECT_EQ(lwtest::RunProgram(args), c.exitCode);
        EXPECT_EQ(lwtest::StoredNumber(""), c.storedAfter.value_or(-99));
        if (c.output) {
            std::ifstream in(out);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, c.output);
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        EXPECT_EQ(lwtest::PendingIds().size(), c.pendingAfter);
        if (c.args.size() == 1 && c.args[0] == "/g" && *c.stored != 1) {
            EXPECT_EQ(lwtest::StoredText("SendDate").size(), 14u)
                << "written also when nothing is sent";
        }
    }
}

TEST(UploaderCommandLine, OutputPathIsUsedWholeOrNotAtAll) {
    platform::testing::ScratchDir scratch;
    // Three bytes a character in UTF-8: a buffer of two a character cut it.
    const auto dir = scratch / "設定フォルダ";
    std::filesystem::create_directories(dir);
    const auto path = dir / "値の書き出し.txt";
    EXPECT_EQ(lwtest::RunProgram({"/s", "/o", path.string()}), 0);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "2");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1u) << "no file under a shortened name";

    // Longer than the path buffer: refused, nothing written under its first 2047 bytes.
    std::string longPath = (scratch / "").string();
    while (longPath.size() < uploader::kOutputPathBuffer + 10)
        longPath += "d/";
    EXPECT_EQ(lwtest::RunProgram({"/s", "/o", longPath + "x"}), 1);
}

TEST(UploaderCommandLine, TooManyArgumentsAreRefused) {
    platform::testing::ScratchDir scratch;
    lwtest::StoreSetting(1);
    lwtest::AddPending({.id = 3});
    std::vector<std::string> args{"/s", "0"};
    while (args.size() < uploader::kMaxArguments)
        args.push_back("x");
    EXPECT_EQ(lwtest::RunProgram(args), 1);
    EXPECT_EQ(lwtest::StoredNumber(""), 1) << "nothing done";
    EXPECT_EQ(lwtest::PendingIds().size(), 1u);
    args.pop_back();
    EXPECT_EQ(lwtest::RunProgram(args), 0) << "the table's capacity is usable";
    EXPECT_EQ(lwtest::StoredNumber(""), 0);
}

}  // namespace
