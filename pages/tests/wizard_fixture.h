// The wizard from start-up on, against the simulated transmitter: the fixture
// the flow tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/language.h"
#include "app/main_window.h"
#include "app/wizard_state.h"
#include "device/device_session.h"
#include "pages/control_ids.h"
#include "pages/page_factory.h"
#include "pages/page_ids.h"
#include "platform/testing/scratch.h"
#include "ui/testing/driver.h"

namespace drive = ui::testing;

// The wizard's window as start-up makes it: the language file loaded, the
// device session started, the window shown. CloseWizard hides and frees it,
// which shuts the session down.
inline void OpenWizard(std::unique_ptr<CLQMainWindow>& window) {
    drive::EnsureApplication();
    ASSERT_GT(LoadLanguageFileAt(
                  std::filesystem::path(LW_SOURCE_DIR) / "resources/LinkwrightLang.nlf", ""),
              100u);
    DeviceSession::Instance().Initialize();
    window = std::make_unique<CLQMainWindow>(&CreateWizardPages);
    window->OnInitDialog();
    window->ShowWindow(true);
}
inline void CloseWizard(std::unique_ptr<CLQMainWindow>& window) {
    if (window)
        window->ShowWindow(false);
    window.reset();
}

// Finding and driving the wizard's pages, for every fixture that opens it.
class WizardPages : public ::testing::Test {
protected:
    static constexpr int kNext = CLQMainWindow::kIdNext, kBack = CLQMainWindow::kIdBack,
                         kCancel = CLQMainWindow::kIdCancel;

    int Page() const { return WizardState::Instance().GetCurrentPageId(); }
    CBasePage& Current() { return *window_->Pages().GetCurrentPage(); }
    bool WaitForPage(int id, int ms = 15000) {
        return drive::PumpUntil([&] { return Page() == id; }, ms);
    }
    void Next() { drive::Click(*window_, kNext); }
    void Back() { drive::Click(*window_, kBack); }
    bool NextEnabled() { return window_->IsEnabled(kNext); }
    // Waits for the page and what it started to settle, then saves its picture.
    void Arrive(int id, const std::string& shot, int settleMs = 300) {
        ASSERT_TRUE(WaitForPage(id, 20000)) << "stuck on page " << Page() << " waiting for " << id;
        drive::Pump(settleMs);
        drive::SaveScreenshot(*window_, shot);
    }

    std::unique_ptr<CLQMainWindow> window_;
};

class WizardFlow : public WizardPages {
protected:
    explicit WizardFlow(const char* devices = "transmitter wizardmode=0 password=secret")
        : devices_(devices) {}
    void SetUp() override {
        setenv("LW_HIGHTARN_STATE_DIR", StateDir().c_str(), 1);
        if (devices_)
            setenv("LW_HIGHTARN_DEVICES", devices_, 1);
        else
            unsetenv("LW_HIGHTARN_DEVICES");  // the stand-in's own default
        ASSERT_NO_FATAL_FAILURE(OpenWizard(window_));
    }
    void TearDown() override { StopWindow(); }
    void StartWindow() {
        window_ = std::make_unique<CLQMainWindow>(&CreateWizardPages);
        window_->OnInitDialog();
        window_->ShowWindow(true);
    }
    void StopWindow() { CloseWizard(window_); }

    // Where the simulated devices keep their state.
    virtual std::string StateDir() const { return (scratch_ / "sim").string(); }

    // Waits for the page and its device chain to settle, checks the step
    // counter, then saves its picture.
    void Arrive(int id, const std::string& shot, int settleMs = 300) {
        ASSERT_TRUE(WaitForPage(id)) << "stuck on page " << Page() << " waiting for " << id;
        drive::Pump(settleMs);
        ExpectStepText(id);
        drive::SaveScreenshot(*window_, shot);
    }
    // The step counter each page shows, on every path that reaches it; the
    // pairing roads count their own steps on the folder and completion pages.
    void ExpectStepText(int id) {
        static const std::map<int, std::string> kSteps = {{page::kWelcome, "1/16"},
                                                          {page::kHardware, "2/16"},
                                                          {page::kAction, "3/16"},
                                                          {page::kConnect, "4/16"},
                                                          {page::kPtpMode, "5/16"},
                                                          {page::kPassword, "6/16"},
                                                          {page::kLoadingProfiles, "7/16"},
                                                          {page::kProfileList, "8/16"},
                                                          {page::kFtpHttpProfileList, "8/16"},
                                                          {page::kProfileName, "9/16"},
                                                          {page::kSetupMethod, "10/16"},
                                                          {page::kWirelessAuto, "11/16"},
                                                          {page::kWireless, "11/16"},
                                                          {page::kTcpIp, "12/16"},
                                                          {page::kFtp, "13/16"},
                                                          {page::kSummary, "14/16"},
                                                          {page::kFolder, "15/16"},
                                                          {page::kChangePassword, "15/16"},
                                                          {page::kSaving, "15/16"},
                                                          {page::kCompleted, "16/16"},
                                                          {page::kPrinter, ""},
                                                          {page::kEnding, ""}};
        if (id == page::kConfirmStatus) {
            EXPECT_FALSE(window_->IsControlVisible(CLQMainWindow::kIdStep));
            return;
        }
        const int top = WizardState::Instance().TopHistory();
        const bool pairing = top == page::kPairingComplete || top == page::kEasyWifiComplete ||
                             top == page::kNetworkPairingComplete;
        const auto it = kSteps.find(id);
        if (it == kSteps.end() || (pairing && (id == page::kFolder || id == page::kCompleted)))
            return;
        EXPECT_EQ(window_->GetText(CLQMainWindow::kIdStep), it->second) << "on page " << id;
    }
    // The hardware page enables Next once its device search has answered.
    void ArriveHardware(const std::string& shot) {
        ASSERT_TRUE(WaitForPage(page::kHardware))
            << "stuck on page " << Page() << " waiting for " << page::kHardware;
        ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); })) << "the search never ended";
        ExpectStepText(page::kHardware);
        drive::SaveScreenshot(*window_, shot);
    }
    bool WaitNextEnabled(bool enabled = true) {
        return drive::PumpUntil([&] { return NextEnabled() == enabled; });
    }

    // Hardware page to the action page with the LQ-K choice.
    void ToActionPage(const std::string& prefix) {
        Arrive(page::kWelcome, prefix + "_welcome");
        Next();
        ArriveHardware(prefix + "_hardware");
        drive::Click(Current(), ctl::kHardwareLqk);
        ASSERT_TRUE(WaitNextEnabled());
        Next();
        Arrive(page::kAction, prefix + "_action");
    }

    const char* devices_;
    platform::testing::ScratchDir scratch_;
};
