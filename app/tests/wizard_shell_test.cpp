#include <gtest/gtest.h>

#include <filesystem>

#include "app/base_page.h"
#include "app/language.h"
#include "app/lq_menu.h"
#include "app/main_window.h"
#include "app/not_available_page.h"
#include "app/wizard_state.h"
#include "platform/testing/scratch.h"
#include "ui/menu.h"
#include "ui/testing/driver.h"

namespace {

namespace drive = ui::testing;

std::vector<std::string> g_calls;

class ProbePage : public CBasePage {
public:
    ProbePage(CLQMainWindow& f, int id, int redirect = 0)
        : CBasePage(f, id, id + 1), redirect_(redirect) {}
    void OnInitPage() override {
        AddStatic(1, "Probe page " + std::to_string(GetPageId()));
        BindCaption(1);
        CBasePage::OnInitPage();
        SetLayout({{ui::Line(1, 300)}});
    }
    int AboutToShow() override {
        CBasePage::AboutToShow();
        g_calls.push_back("show " + std::to_string(GetPageId()));
        return redirect_;
    }
    void OnShown() override { g_calls.push_back("shown " + std::to_string(GetPageId())); }
    void OnHidden() override { g_calls.push_back("hidden " + std::to_string(GetPageId())); }
    void NextButtonClicked() override { GoNext(GetPageId() == 50 ? 100 : 150); }

private:
    int redirect_;
};

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        drive::EnsureApplication();
        LoadLanguageFileAt(std::filesystem::path(LW_SOURCE_DIR) / "resources/LinkwrightLang.nlf",
                           "");
        g_calls.clear();
        WizardState::Instance().ClearHistory();
        window_ = std::make_unique<CLQMainWindow>([](CLQMainWindow& f) {
            std::vector<std::unique_ptr<CBasePage>> pages;
            pages.push_back(std::make_unique<ProbePage>(f, 50));
            pages.push_back(std::make_unique<ProbePage>(f, 100));
            pages.push_back(std::make_unique<ProbePage>(f, 150, 500));  // redirects on
            pages.push_back(std::make_unique<ProbePage>(f, 500));
            return pages;
        });
        window_->OnInitDialog();
        window_->ShowWindow(true);
        drive::Pump(20);
    }
    void TearDown() override { window_.reset(); }
    int Page() const { return WizardState::Instance().GetCurrentPageId(); }

    platform::testing::ScratchDir scratch_;
    std::unique_ptr<CLQMainWindow> window_;
};

TEST_F(Shell, StartPageIsShownAndAStepNotBuiltSaysSo) {
    EXPECT_EQ(Page(), 50);
    EXPECT_FALSE(window_->IsControlVisible(CLQMainWindow::kIdStep));  // hidden on page 50 only
    g_calls.clear();
    WizardState::Instance().GoToPage(50);  // the current page: AboutToShow is not called again
    WizardState::Instance().GoToPage(0);   // no page at all: nothing happens
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Page(), 50);
    WizardState::Instance().GoToPage(2200);  // a step of later work: a plain page says so
    drive::Pump(20);
    EXPECT_EQ(g_calls, std::vector<std::string>{"hidden 50"});
    ASSERT_EQ(Page(), CNotAvailableView::kPageId);
    auto& plain = dynamic_cast<CNotAvailableView&>(*window_->Pages().GetCurrentPage());
    EXPECT_EQ(plain.RequestedPage(), 2200);
    EXPECT_EQ(plain.GetText(1), CBasePage::Text("IDS_PAGE_NOT_AVAILABLE_CAPTION"));
    EXPECT_FALSE(window_->IsEnabled(CLQMainWindow::kIdNext));
    EXPECT_FALSE(window_->IsEnabled(CLQMainWindow::kIdBack));  // nothing to go back to
    EXPECT_TRUE(window_->IsEnabled(CLQMainWindow::kIdCancel));
    EXPECT_TRUE(window_->HasFocus(CLQMainWindow::kIdCancel));
    drive::SaveScreenshot(*window_, "frame_not_available");
    drive::Click(*window_, CLQMainWindow::kIdCancel);
    EXPECT_FALSE(window_->IsWindowVisible());
}

// Reached with Next, the plain page offers Back to the page before.
TEST_F(Shell, BackLeavesTheNotAvailablePage) {
    drive::Click(*window_, CLQMainWindow::kIdNext);
    ASSERT_EQ(Page(), 100);
    WizardState::Instance().PushHistory(100);
    WizardState::Instance().GoToPage(700);
    drive::Pump(20);
    ASSERT_EQ(Page(), CNotAvailableView::kPageId);
    EXPECT_TRUE(window_->IsEnabled(CLQMainWindow::kIdBack));
    drive::Click(*window_, CLQMainWindow::kIdBack);
    EXPECT_EQ(Page(), 100);
}

TEST_F(Shell, RedirectShowsBothPagesInOneRequest) {
    g_calls.clear();
    WizardState::Instance().GoToPage(150);
    EXPECT_EQ(Page(), 500);
    const std::vector<std::string> expected = {"show 150", "hidden 50",  "shown 150",
                                               "show 500", "hidden 150", "shown 500"};
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(window_->GetText(CLQMainWindow::kIdStep), "");  // page 500: shown, empty
    EXPECT_TRUE(window_->IsControlVisible(CLQMainWindow::kIdStep));
}

TEST_F(Shell, NextAndBackFollowTheHistory) {
    drive::Click(*window_, CLQMainWindow::kIdNext);
    EXPECT_EQ(Page(), 100);
    EXPECT_EQ(WizardState::Instance().TopHistory(), 50);
    drive::Click(*window_, CLQMainWindow::kIdBack);
    EXPECT_EQ(Page(), 50);
    EXPECT_EQ(WizardState::Instance().TopHistory(), 0);
    drive::Click(*window_, CLQMainWindow::kIdBack);  // empty history: nothing happens
    EXPECT_EQ(Page(), 50);
}

TEST_F(Shell, FrameRequestsArriveInOrder) {
    WizardState& s = WizardState::Instance();
    s.PostDisableNext(true);
    s.PostHideBack(true);
    s.PostDisableNext(false);
    s.PostHideHelp(true);
    drive::Pump(20);
    EXPECT_TRUE(window_->IsEnabled(CLQMainWindow::kIdNext));  // the later request wins
    EXPECT_FALSE(window_->IsControlVisible(CLQMainWindow::kIdBack));
    EXPECT_FALSE(window_->IsEnabled(CLQMainWindow::kIdBack));
    EXPECT_FALSE(window_->IsControlVisible(CLQMainWindow::kIdHelp));
    s.PostFocusAlternate();
    drive::Pump(20);
    EXPECT_TRUE(window_->HasFocus(CLQMainWindow::kIdCancel));
}

TEST_F(Shell, DeviceResultsGoToTheCurrentPage) {
    struct Catcher : ProbePage {
        using ProbePage::ProbePage;
        std::vector<std::uint32_t> got;
        bool OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t) override {
            got.push_back(m);
            return true;
        }
    };
    auto catcher = std::make_unique<Catcher>(*window_, 100);
    Catcher* raw = catcher.get();
    window_->Pages().AddPage(std::move(catcher));
    raw->AttachTo(*window_, 101);
    window_->Post(platform::WM_APP + 0x05, 1, 0);  // sent while page 50 was current
    WizardState::Instance().GoToPage(100);
    window_->Post(platform::WM_APP + 0x3EB, 1, 0);
    window_->Post(platform::WM_APP + 0x7F, 1, 0);  // not a result: not forwarded
    drive::Pump(30);
    EXPECT_EQ(raw->got,
              std::vector<std::uint32_t>({platform::WM_APP + 0x05, platform::WM_APP + 0x3EB}));
}

TEST_F(Shell, EscapeAndTheCloseBoxEndTheWizard) {
    for (int how = 0; how < 2; ++how) {
        window_->ShowWindow(true);
        drive::Pump(10);
        if (how == 0) {
            drive::PressEscape(*window_, CLQMainWindow::kIdNext);
        } else {
            drive::CloseWindow(*window_);
        }
        EXPECT_FALSE(window_->IsWindowVisible()) << how;
    }
}

TEST_F(Shell, RunningModeTextAndFontSize) {
    window_->ShowRunningMode(1, true);
    EXPECT_EQ(window_->GetText(CLQMainWindow::kIdRunningMode), "Setup for LQ-K transmitter");
    EXPECT_TRUE(window_->IsControlVisible(CLQMainWindow::kIdRunningMode));
    for (int kind : {0, 5}) {
        window_->ShowRunningMode(kind, true);
        EXPECT_FALSE(window_->IsControlVisible(CLQMainWindow::kIdRunningMode)) << kind;
    }
    EXPECT_DOUBLE_EQ(window_->FontPoints(CLQMainWindow::kIdRunningMode), 12);
}

TEST_F(Shell, MenuOpensTheAboutPanel) {
    EXPECT_EQ(ui::MenuBar::PopupLabels(*window_), std::vector<std::string>{"&Other"});
    auto seen = drive::ClickAboutPanel();
    EXPECT_TRUE(ui::MenuBar::Trigger(*window_, CLQMainWindow::kMenuAbout));
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(Page(), 50);  // the wizard goes on
}

TEST(StepAndHelp, Tables) {
    EXPECT_EQ(StepText(50), nullptr);
    EXPECT_STREQ(StepText(4000), "");
    EXPECT_STREQ(StepText(1410), "15/16");
    EXPECT_STREQ(StepText(2310), "6/8");
    EXPECT_EQ(HelpLanguageFolder("JP"), "ja");
    EXPECT_EQ(HelpLanguageFolder("DE"), "de");
    EXPECT_STREQ(RunningModeKey(7), "IDS_CAMERA_ETHER");
    EXPECT_EQ(RunningModeKey(5), nullptr);
}

// The window's real menu, as it is drawn: the flat background everywhere, black
// item text, and the dark grey text of a selected item.
TEST_F(Shell, MenuIsDrawnInItsColours) {
    const auto plain = drive::LookAtMenu(*window_, 0, 0, false);
    const auto selected = drive::LookAtMenu(*window_, 0, 0, true);
    ASSERT_TRUE(plain && selected);
    EXPECT_EQ(plain->barBackground, 0xF0F0F0u);
    EXPECT_EQ(plain->itemBackground, 0xF0F0F0u);
    EXPECT_EQ(selected->itemBackground, 0xF0F0F0u) << "selection changes the text, not the ground";
    // Edges of letters blend into the ground; their cores carry the text colour.
    auto grey = [](ui::Colour c) { return int(ui::RedOf(c)); };
    EXPECT_LT(grey(plain->darkestText), 0x30);
    EXPECT_GE(grey(selected->darkestText), 0x4B - 0x10);
    EXPECT_LE(grey(selected->darkestText), 0x4B + 0x10);

    CLQMenuData d{"Label\tCtrl+H"};
    EXPECT_EQ(d.GetLabel(), "Label");
    EXPECT_EQ(d.GetShortcut(), "Ctrl+H");
}

}  // namespace

#include "platform/registry.h"

namespace {

TEST_F(Shell, HelpAddressFollowsTheRegistryLanguage) {
    auto key = platform::RegKey::Create(platform::RegHive::LocalMachine,
                                        std::string_view("SOFTWARE\\Zorvel\\Linkwright"),
                                        platform::RegAccess::AllAccess);
    ASSERT_TRUE(key);
    EXPECT_NE(window_->OnlineHelpUrl(100).find("/en/index.html"),
              std::string::npos);  // no value: EN
    ASSERT_EQ(key.key.SetString(u"Language", u"JP"), platform::RegStatus::Success);
    const std::string other = window_->OnlineHelpUrl(100), result = window_->OnlineHelpUrl(1500);
    EXPECT_EQ(other.rfind("https://", 0), 0u);
    EXPECT_NE(other.find("/ja/index.html"), std::string::npos);
    EXPECT_EQ(result.rfind("http://", 0), 0u);
    EXPECT_NE(result.find("&L=JP&O=ALL&F=ConnectCamera"), std::string::npos);
    EXPECT_EQ(std::filesystem::path(window_->LocalHelpPath()).filename(), "Index.html");
}

}  // namespace
