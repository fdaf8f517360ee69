#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/scratch.h"
#include "ui/about_panel.h"
#include "ui/application.h"
#include "ui/common_dialogs.h"
#include "ui/menu.h"
#include "ui/testing/driver.h"

namespace {

class Menued : public ui::Dialog {
public:
    std::vector<int> commands;

protected:
    void OnCommand(int id, ui::Notify) override { commands.push_back(id); }
};

TEST(MessageBoxTest, AnswersAndText) {
    ui::testing::EnsureApplication();
    ui::Dialog owner;
    owner.ShowWindow(true);
    for (ui::MbResult answer : {ui::MbResult::Yes, ui::MbResult::No}) {
        auto seen = ui::testing::AnswerMessageBox(answer);
        const ui::MbResult r =
            ui::MessageBox(&owner, "Reset?\r\n\r\nAll profiles are lost.", "", ui::MbButtons::YesNo,
                           ui::MbIcon::Warning, ui::MbDefault::Second);
        EXPECT_EQ(r, answer);
        EXPECT_TRUE(seen->shown);
        EXPECT_NE(seen->text.find("All profiles are lost."), std::string::npos);
    }
}

TEST(FileDialogTest, OpenChoosesAnExistingFileAndCancelGivesNothing) {
    ui::testing::EnsureApplication();
    platform::testing::ScratchDir scratch;
    const std::string file = (scratch / "profile.xml").string();
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("x", f);
    std::fclose(f);
    ui::FileDialogOptions o{
        .filters = {{"Profile", "*.xml"}}, .defaultExtension = "xml", .mustExist = true};
    ui::testing::AnswerFileDialog(file);
    auto r = ui::OpenFileDialog(nullptr, o);
    EXPECT_EQ(r.outcome, ui::FileDialogOutcome::Chosen);
    EXPECT_EQ(r.path, file);
    ui::testing::AnswerFileDialog(std::nullopt);
    EXPECT_EQ(ui::OpenFileDialog(nullptr, o).outcome, ui::FileDialogOutcome::Cancelled);
}

TEST(FileDialogTest, ALongerPathThanTheLimitIsReported) {
    ui::testing::EnsureApplication();
    platform::testing::ScratchDir scratch;
    const std::string file = (scratch / std::string(40, 'n')).string() + ".xml";
    ui::FileDialogOptions o{.filters = {{"Profile", "*.xml"}}, .maxPathChars = 20};
    ui::testing::AnswerFileDialog(file);
    EXPECT_EQ(ui::SaveFileDialog(nullptr, o).outcome, ui::FileDialogOutcome::PathTooLong);
}

TEST(MenuTest, ItemsSendTheirCommand) {
    ui::testing::EnsureApplication();
    Menued w;
    w.SetLayout({});
    ui::MenuBar::Set(
        w, {{"&Other", {{40004, "&Help", "F1"}, {0, "", "", true}, {40005, "&Version"}}}}, {});
    EXPECT_EQ(ui::MenuBar::PopupLabels(w), std::vector<std::string>{"&Other"});
    EXPECT_TRUE(ui::MenuBar::Trigger(w, 40005));
    EXPECT_FALSE(ui::MenuBar::Trigger(w, 1));
    EXPECT_EQ(w.commands, std::vector<int>{40005});
}

TEST(AboutPanelTest, ClosesOnEitherClick) {
    ui::testing::EnsureApplication();
    for (bool right : {false, true}) {
        auto seen = ui::testing::ClickAboutPanel(right);
        ui::AboutContent c;
        c.lines = {{"Ver. 1.0", 0, 0, 26, 90, 20}, {"(C) 2026", 25, 272}};
        EXPECT_EQ(ui::RunAboutPanel(c), 0);
        EXPECT_TRUE(seen->shown);
    }
}

TEST(SingleInstanceTest, SecondAcquireFailsAndRaisesTheFirst) {
    ui::testing::EnsureApplication();
    platform::testing::ScratchDir scratch;
    ui::SingleInstance first("LwSingleTest");
    ASSERT_TRUE(first.Acquire("Title"));
    std::string raised;
    first.OnRaiseRequest([&](const std::string& t, const std::string&) { raised = t; });
    std::thread second([] {
        ui::SingleInstance s("LwSingleTest");
        EXPECT_FALSE(s.Acquire("Title"));
    });
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !raised.empty(); }));
    second.join();
    EXPECT_EQ(raised, "Title");
    first.Release();
    ui::SingleInstance third("LwSingleTest");
    EXPECT_TRUE(third.Acquire("Title"));  // free again once the first let go
}

// However deep the runtime folder, later starts still reach the first one,
// though a socket's path is limited to about a hundred bytes: every length
// around that limit, and far past it.
TEST(SingleInstanceTest, LaterStartsReachTheFirstInADeepRuntimeFolder) {
    ui::testing::EnsureApplication();
    platform::testing::ScratchDir scratch;
    // A short base of its own, so the lengths tried do not depend on the checkout's.
    char base[] = "/tmp/lw-deep-XXXXXX";
    ASSERT_TRUE(mkdtemp(base));
    const std::string name = "LwDeepFolderTest";
    const std::size_t around = 107 - (1 + name.size() + 5);  // folder of a 107-byte socket path
    std::vector<std::size_t> lengths = {40, 250};
    for (std::size_t n = around - 12; n <= around + 3; ++n)
        lengths.push_back(n);
    for (std::size_t length : lengths) {
        const std::string folder =
            std::string(base) + "/" + std::string(length - std::strlen(base) - 1, 'd');
        ASSERT_TRUE(platform::EnsurePrivateFolder(folder)) << length;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ui::SingleInstance first(name);
        ASSERT_TRUE(first.Acquire("Deep")) << length;
        std::string raised;
        first.OnRaiseRequest([&](const std::string& t, const std::string&) { raised = t; });
        std::thread second([&] {
            ui::SingleInstance s(name);
            EXPECT_FALSE(s.Acquire("Deep"));
        });
        EXPECT_TRUE(ui::testing::PumpUntil([&] { return !raised.empty(); })) << length;
        second.join();
    }
    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
}

// A later start passes its launcher's activation token on, checked: the
// running window needs it where the window manager refuses activation without.
TEST(SingleInstanceTest, RaiseCarriesTheLaterStartsActivationToken) {
    ui::testing::EnsureApplication();
    platform::testing::ScratchDir scratch;
    struct Case {
        const char* wayland;  // nullptr: unset
        const char* startupId;
        std::string given;
    };
    static const std::string longToken(256, 'x');
    const Case cases[] = {
        {"0a1b2c3d4e5f", nullptr, "0a1b2c3d4e5f"},
        {nullptr, "launcher-42-host-linkwright-0_TIME1234",
         "launcher-42-host-linkwright-0_TIME1234"},
        {"two words", nullptr, ""},    // a blank: not a token
        {"line\nbreak", nullptr, ""},  // would split the request
        {nullptr, nullptr, ""},
        {longToken.c_str(), nullptr, ""},  // over-long
    };
    ui::SingleInstance first("LwTokenTest");
    ASSERT_TRUE(first.Acquire("Title"));
    for (const Case& c : cases) {
        const std::string wayland = c.wayland ? c.wayland : "";
        std::optional<std::string> got;
        first.OnRaiseRequest([&](const std::string&, const std::string& token) { got = token; });
        c.wayland ? setenv("XDG_ACTIVATION_TOKEN", c.wayland, 1) : unsetenv("XDG_ACTIVATION_TOKEN");
        c.startupId ? setenv("DESKTOP_STARTUP_ID", c.startupId, 1) : unsetenv("DESKTOP_STARTUP_ID");
        std::thread second([] {
            ui::SingleInstance s("LwTokenTest");
            EXPECT_FALSE(s.Acquire("Title"));
        });
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return got.has_value(); })) << wayland;
        second.join();
        EXPECT_EQ(*got, c.given) << wayland;
    }
    unsetenv("XDG_ACTIVATION_TOKEN");
    unsetenv("DESKTOP_STARTUP_ID");
}

TEST(ProductIconTest, WindowsGetTheIconAtEveryDesktopSize) {
    ui::testing::EnsureApplication();
    const std::vector<int> sizes = ui::Application::WindowIconSizes();
    // Empty when the compiled-in SVG is missing or does not parse.
    for (int wanted : {16, 32, 48, 256})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end()) << wanted;
}

}  // namespace
