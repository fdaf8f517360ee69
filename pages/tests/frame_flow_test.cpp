// The frame against the simulated transmitter: quitting while a device request
// runs asks first, and no way from the start page ends in an endless wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/language.h"
#include "app/main_window.h"
#include "app/not_available_page.h"
#include "app/wizard_state.h"
#include "device/device_session.h"
#include "pages/page_factory.h"
#include "platform/testing/scratch.h"
#include "ui/testing/driver.h"
#include "wizard_fixture.h"

namespace {

namespace drive = ui::testing;

class FrameFlow : public ::testing::Test {
protected:
    void Start(const char* devices, const char* timeoutMs = nullptr) {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "sim").c_str(), 1);
        setenv("LW_HIGHTARN_DEVICES", devices, 1);
        if (timeoutMs)
            setenv("LW_HIGHTARN_TIMEOUT_MS", timeoutMs, 1);
        WizardState::Instance().ClearHistory();
        OpenWizard(window_);
    }
    void TearDown() override {
        CloseWizard(window_);
        unsetenv("LW_HIGHTARN_TIMEOUT_MS");
    }
    int Page() const { return WizardState::Instance().GetCurrentPageId(); }

    platform::testing::ScratchDir scratch_;
    std::unique_ptr<CLQMainWindow> window_;
};

// The start page asks the device for its hardware type, which stalls until the
// transfer times out: Escape, Cancel and the close box ask before quitting.
TEST_F(FrameFlow, QuittingDuringADeviceRequestAsksFirst) {
    Start("transmitter wizardmode=0 fault=timeout@935D*1", "20000");
    DeviceSession& session = DeviceSession::Instance();
    // The first request to the opened device, the hardware type, stalls.
    ASSERT_TRUE(drive::PumpUntil(
        [&] { return session.IsDeviceOpen() && session.IsRequestRunning(); }, 15000));
    for (int how = 0; how < 2; ++how) {
        auto seen = drive::AnswerMessageBox(ui::MbResult::No);
        if (how == 0)
            drive::PressEscape(*window_);
        else
            drive::Click(*window_, CLQMainWindow::kIdCancel);
        ASSERT_TRUE(seen->shown) << how;
        EXPECT_EQ(seen->text, CBasePage::Text("IDS_QUIT_WHILE_BUSY"));
        EXPECT_TRUE(window_->IsWindowVisible()) << "No keeps the wizard, " << how;
        EXPECT_EQ(Page(), 50);
    }
    drive::SaveScreenshot(*window_, "frame_busy_start_page");
    auto seen = drive::AnswerMessageBox(ui::MbResult::Yes);
    drive::CloseWindow(*window_);
    EXPECT_TRUE(seen->shown);
    EXPECT_FALSE(window_->IsWindowVisible());
}

// With no request running, Escape ends the wizard at once, as before.
TEST_F(FrameFlow, QuittingWhenIdleIsImmediate) {
    Start("transmitter wizardmode=0");
    ASSERT_TRUE(drive::PumpUntil([&] { return Page() == 100; }, 15000));
    ASSERT_TRUE(drive::PumpUntil([&] { return !DeviceSession::Instance().IsRequestRunning(); }));
    auto seen = drive::AnswerMessageBox(ui::MbResult::No);
    drive::PressEscape(*window_);
    EXPECT_FALSE(window_->IsWindowVisible());
    drive::Pump(100);
    EXPECT_FALSE(seen->shown);
}

// Each wizard mode a device can ask for ends on a page within a bound: the
// welcome page, the easy Wi-Fi end for a computer without Wi-Fi, the pairing
// failure for a transmitter with no pairing profile. One process
// per case: the simulated devices are read once per process.
struct StartCase {
    const char* devices;
    int page;
    int requested;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.devices;
}

class StartPagePath : public FrameFlow, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartPagePath, EndsOnAPage) {
    const StartCase& c = GetParam();
    Start(c.devices);
    ASSERT_TRUE(drive::PumpUntil([&] { return Page() == c.page; }, 15000))
        << c.devices << " stays on " << Page();
    if (c.requested) {
        auto& plain = dynamic_cast<CNotAvailableView&>(*window_->Pages().GetCurrentPage());
        EXPECT_EQ(plain.RequestedPage(), c.requested);
        EXPECT_FALSE(window_->IsEnabled(CLQMainWindow::kIdNext));
        EXPECT_TRUE(window_->IsEnabled(CLQMainWindow::kIdCancel));
        drive::SaveScreenshot(*window_, "frame_not_available_" + std::to_string(c.requested));
    }
}

INSTANTIATE_TEST_SUITE_P(WizardModes, StartPagePath,
                         ::testing::Values(StartCase{"transmitter wizardmode=0", 100, 0},
                                           StartCase{"transmitter wizardmode=1", 2310, 0},
                                           StartCase{"transmitter wizardmode=2", 2100, 0}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return "WizardMode" + std::to_string(info.index);
                         });

}  // namespace
