#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/language.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "tools/message_dialog.h"
#include "ui/testing/driver.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::PumpUntil;

const fs::path kShipped = fs::path(LW_SOURCE_DIR) / "resources";

TEST(MessageCommandLine, EveryArgumentSetsTheNumberAndTheLastWins) {
    struct Case {
        std::vector<std::string> args;
        std::int32_t number;
    } cases[] = {
        {{}, 0},
        {{"5"}, 5},
        {{"9"}, 9},
        {{"0"}, 0},
        {{"abc"}, 0},
        {{"2", "3"}, 3},
        {{"3", "x"}, 0},
        {{" 12x"}, 12},
        {{"+4"}, 4},
        {{"-4"}, 4},  // a flag: its marker is not part of the number
        {{"/7"}, 7},
        {{"--4"}, -4},
        {{"99999999999"}, INT32_MAX},
        {{"--99999999999"}, INT32_MIN},
    };
    for (const Case& c : cases) {
        MyCommandLineInfo info;
        ParseCommandLine(c.args, info);
        EXPECT_EQ(info.number, c.number) << ::testing::PrintToString(c.args);
    }
}

// A private runtime folder (so a lock and channel of its own) and a unique name.
struct Fixture {
    platform::testing::ScratchDir scratch;
    std::string name = "lwmsg-" + std::to_string(getpid());
    ZvLQXRunOptions Options(const fs::path& folder = kShipped) const { return {folder, name}; }
    bool LockExists() const { return fs::exists(scratch / "runtime" / (name + ".lock")); }
};

std::string Expected(const char* key) {
    const char* t = LookupLanguageText(key);
    return t ? t : "";
}

TEST(MessageDialog, EachNumberShowsItsText) {
    ui::testing::EnsureApplication();
    const struct {
        const char* arg;
        const char* key;
    } cases[] = {{"1", "IDS_FRAMEPICK"},          {"2", "IDS_PRINTER"},
                 {"3", "IDS_ACCESSDENIED"},       {"4", "IDS_SPACESHORTAGE"},
                 {"5", "IDS_FILETOOLONGPATH"},    {"9", "IDS_UNEXPECTED"},
                 {"2147483647", "IDS_UNEXPECTED"}};
    for (const auto& c : cases) {
        Fixture f;
        auto instance = ZvLQXStart({c.arg}, f.Options());
        ASSERT_TRUE(instance) << c.arg;
        ASSERT_EQ(instance->manager.DialogCount(), 1u);
        CZvLQXMessageDialogDlg& d = *instance->manager.DialogAt(0);
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_FALSE(instance->manager.IsWindowVisible());  // the manager stays hidden
        ASSERT_FALSE(Expected(c.key).empty()) << c.key;
        EXPECT_EQ(d.GetText(IDC_ZVLQX_TEXT), Expected(c.key)) << c.arg;
        EXPECT_EQ(d.Title(), Expected("IDS_APP_TITLE"));
        EXPECT_EQ(d.GetText(IDC_ZVLQX_OK), "OK");
        ui::testing::Pump(50);
        EXPECT_TRUE(ui::testing::SaveScreenshot(d, std::string("message_dialog_") + c.arg));
    }
}

TEST(MessageDialog, NoPositiveNumberShowsNothing) {
    ui::testing::EnsureApplication();
    const std::vector<std::vector<std::string>> cases = {{},      {"0"},      {"abc"},
                                                         {"--3"}, {"1", "-"}, {"--99999999999"}};
    for (const auto& args : cases) {
        Fixture f;
        EXPECT_FALSE(ZvLQXStart(args, f.Options())) << ::testing::PrintToString(args);
        EXPECT_FALSE(f.LockExists()) << "ends before the single-instance step";
    }
}

std::set<std::int32_t> Numbers(const CZvLQXMsgManager& m) {
    std::set<std::int32_t> s;
    for (std::size_t i = 0; i < m.DialogCount(); ++i)
        s.insert(m.DialogAt(i)->Number());
    return s;
}

bool RunsAndEnds(platform::Result<platform::Process>& p) {
    return p && p->Wait(std::chrono::milliseconds(30000)) == platform::WaitResult::Signalled;
}

// The real program, started while an instance runs, hands its number over and ends.
TEST(MessageDialog, LaterStartsHandTheirNumberToTheRunningInstance) {
    ui::testing::EnsureApplication();
    Fixture f;
    f.name = "ZvLQXMessageDialogMain";  // the real program's instance name
    auto instance = ZvLQXStart({"1"}, f.Options(platform::ProgramFolder()));
    ASSERT_TRUE(instance);
    CZvLQXMsgManager& m = instance->manager;

    const fs::path program = platform::ProgramFolder() / "ZvLQXMessageDialogMain";
    auto second = platform::Process::Start(program, {"2"});
    ASSERT_TRUE(RunsAndEnds(second));
    ASSERT_TRUE(PumpUntil([&] { return m.DialogCount() == 2; }, 30000));
    EXPECT_EQ(Numbers(m), (std::set<std::int32_t>{1, 2}));
    EXPECT_EQ(m.CurrentIndex(), 1);

    // Started under the name the enumerator uses, for a number already shown:
    // that window comes to the front and no second one opens.
    auto third = platform::Process::Start(platform::ProgramFolder() / "LQMessage", {"1"});
    ASSERT_TRUE(RunsAndEnds(third));
    ASSERT_TRUE(PumpUntil([&] { return m.CurrentIndex() == 0; }, 30000));
    EXPECT_EQ(m.DialogCount(), 2u);
}

// Whatever arrives over the channel, only a positive decimal number opens a window.
TEST(MessageDialog, HandedOverTextIsCheckedBeforeUse) {
    ui::testing::EnsureApplication();
    Fixture f;
    auto instance = ZvLQXStart({"1"}, f.Options());
    ASSERT_TRUE(instance);
    auto send = [&](const std::string& command, const std::string& text) {
        std::thread t([&] {
            ui::SingleInstance other(f.name);
            EXPECT_FALSE(other.Acquire(command, text));
        });
        t.join();
    };
    for (const char* bad : {"-5", "0", "abc", "1x", "2 3", "+3", "99999999999", "2147483648", "",
                            "140737488355328"}) {
        send("message", bad);
    }
    send("raise", "3");
    send("message", "4");
    ASSERT_TRUE(PumpUntil([&] { return instance->manager.DialogCount() == 2; }, 30000));
    ui::testing::Pump(200);  // nothing else is on its way; the posts came in order
    EXPECT_EQ(Numbers(instance->manager), (std::set<std::int32_t>{1, 4}));
}

TEST(MessageDialog, ClosingOneWindowKeepsTheOthersAndTheLastEndsTheInstance) {
    ui::testing::EnsureApplication();
    Fixture f;
    auto instance = ZvLQXStart({"1"}, f.Options());
    ASSERT_TRUE(instance);
    CZvLQXMsgManager& m = instance->manager;
    bool ended = false;
    m.OnClosed([&] { ended = true; });
    m.OnHandedOver("2");
    m.OnHandedOver("3");
    ASSERT_TRUE(PumpUntil([&] { return m.DialogCount() == 3; }, 30000));

    ui::testing::Click(*m.DialogAt(0), IDC_ZVLQX_OK);  // number 1
    ASSERT_TRUE(PumpUntil([&] { return m.DialogCount() == 2; }, 30000));
    EXPECT_EQ(Numbers(m), (std::set<std::int32_t>{2, 3}));
    ui::testing::PressEscape(*m.DialogAt(1));  // number 3
    ASSERT_TRUE(PumpUntil([&] { return m.DialogCount() == 1; }, 30000));
    EXPECT_EQ(m.DialogAt(0)->Number(), 2);
    EXPECT_TRUE(m.DialogAt(0)->IsWindowVisible());
    EXPECT_FALSE(ended);

    ui::testing::CloseWindow(*m.DialogAt(0));
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 30000));
    EXPECT_TRUE(m.IsClosed());
    EXPECT_EQ(m.DialogCount(), 0u);
}

TEST(MessageDialog, AnUnusableLanguageFileGivesTheLoadError) {
    ui::testing::EnsureApplication();
    const struct {
        const char* what;
        std::optional<std::string> bytes;  // nullopt: no file
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"no section", std::string("IDS_APP_TITLE=\"Title\"\nIDS_OK=\"OK\"\n")},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& c : cases) {
        Fixture f;
        const fs::path folder = f.scratch / "program";
        fs::create_directories(folder);
        if (c.bytes)
            std::ofstream(folder / kZvLQXLanguageFile, std::ios::binary) << *c.bytes;
        auto seen = ui::testing::AnswerMessageBox(ui::MbResult::Ok);
        EXPECT_FALSE(ZvLQXStart({"1"}, f.Options(folder))) << c.what;
        EXPECT_TRUE(seen->shown) << c.what;
        EXPECT_EQ(seen->text, kZvLQXLoadError) << c.what;
        EXPECT_FALSE(f.LockExists()) << c.what << ": the number is not handed over";
    }
}

// The machine's language setting picks the section (through the 32-bit view
// when only that has it); no region filter: a ZVREGION line is an ordinary entry.
TEST(MessageDialog, TheLanguageSettingChoosesTheSection) {
    ui::testing::EnsureApplication();
    Fixture f;
    const fs::path folder = f.scratch / "program";
    fs::create_directories(folder);
    std::ofstream(folder / kZvLQXLanguageFile) << "ZVLANG=EN\nIDS_FRAMEPICK=\"english\"\n"
                                                  "ZVLANG=DE\nZVREGION=JP\n"
                                                  "IDS_FRAMEPICK=\"deutsch\"\n";
    const struct {
        const char* what;
        std::optional<std::u16string> value;
        platform::RegAccess view;
        std::string text;
    } cases[] = {
        {"none", std::nullopt, platform::RegAccess::Wow64_64Key, "english"},
        {"64-bit view", u"de", platform::RegAccess::Wow64_64Key, "deutsch"},
        {"32-bit view only", u"DE", platform::RegAccess::Wow64_32Key, "deutsch"},
        {"empty value", u"", platform::RegAccess::Wow64_64Key, "english"},
        {"unknown code", u"fr", platform::RegAccess::Wow64_64Key, "english"},
    };
    for (const auto& c : cases) {
        Fixture each;
        each.name = f.name + "-" + std::to_string(&c - cases);
        if (c.value) {
            auto k = platform::RegKey::Create(platform::RegHive::LocalMachine,
                                              u"SOFTWARE\\Zorvel\\Linkwright",
                                              platform::RegAccess::AllAccess | c.view);
            ASSERT_TRUE(k);
            ASSERT_EQ(k.key.SetString(u"language", *c.value, platform::RegType::Sz,
                                      c.value->empty() ? platform::RegTerminator::Omit
                                                       : platform::RegTerminator::Include),
                      platform::RegStatus::Success);
        }
        auto instance = ZvLQXStart({"1"}, each.Options(folder));
        ASSERT_TRUE(instance) << c.what;
        EXPECT_EQ(instance->manager.DialogAt(0)->GetText(IDC_ZVLQX_TEXT), c.text) << c.what;
        if (c.text == "deutsch") {
            const char* region = LookupLanguageText("ZVREGION");
            EXPECT_STREQ(region ? region : "", "JP");
        }
    }
}

}  // namespace
