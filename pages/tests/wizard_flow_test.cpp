// The wizard from start-up to its last page against the simulated transmitter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/helpers.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/not_available_page.h"
#include "app/wizard_state.h"
#include "device/app_settings.h"
#include "device/device_session.h"
#include "pages/device_pages.h"
#include "pages/page_factory.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "ui/testing/driver.h"
#include "wizard_fixture.h"

namespace {

// A transmitter whose password is empty from the factory on.
class OpenTransmitterFlow : public WizardFlow {
protected:
    OpenTransmitterFlow() : WizardFlow("transmitter wizardmode=0") {}
};

// Welcome, hardware, action, connection, password (wrong then right), change
// password; a second round finds the new password already stored.
TEST_F(WizardFlow, ConnectAuthenticateAndChangeThePassword) {
    Arrive(page::kWelcome, "page0100_welcome");
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    EXPECT_FALSE(window_->IsControlVisible(CLQMainWindow::kIdHelp));
    Next();

    ArriveHardware("page0150_hardware");
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    EXPECT_TRUE(Current().IsEnabled(ctl::kHardwareLqk));  // the transmitter reports the LQ-K bit
    drive::Click(Current(), ctl::kHardwareLqk);
    Next();

    Arrive(page::kAction, "page0400_action");
    EXPECT_FALSE(
        Current().IsControlVisible(ctl::kActionPrinter));  // the printer choice never shows
    EXPECT_EQ(window_->GetText(CLQMainWindow::kIdStep), "3/16");
    drive::Click(Current(), ctl::kActionPassword);
    EXPECT_EQ(Current().GetText(ctl::kActionExplanation),
              CBasePage::Text("IDS_CHANGE_PASSWORD_EXPLANATION"));
    Next();

    // No password is stored yet, so the connection ends on the password page.
    ASSERT_TRUE(WaitForPage(page::kConnect, 5000));
    drive::SaveScreenshot(*window_, "page0200_connecting");
    Arrive(page::kPassword, "page0300_password");
    EXPECT_FALSE(Current().IsControlVisible(ctl::kPasswordError));
    drive::TypeText(Current(), ctl::kPasswordBox, "wrong");
    Next();
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kPasswordError); }));
    drive::SaveScreenshot(*window_, "page0300_password_wrong");
    drive::ClearText(Current(), ctl::kPasswordBox);
    EXPECT_FALSE(Current().IsControlVisible(ctl::kPasswordError));  // any change hides the error
    drive::TypeText(Current(), ctl::kPasswordBox, "secret");
    Next();

    Arrive(page::kChangePassword, "page0600_change_password");
    EXPECT_EQ(DeviceKeyRegistry::Read(), "secret");  // the password that worked is kept
    EXPECT_FALSE(NextEnabled());
    drive::TypeText(Current(), ctl::kChangeOld, "secret");
    drive::TypeText(Current(), ctl::kChangeNew, "fresh1");
    drive::TypeText(Current(), ctl::kChangeConfirm, "Fresh1");  // differs in letter case only
    drive::Pump(50);
    EXPECT_FALSE(NextEnabled());
    drive::ClearText(Current(), ctl::kChangeConfirm);
    drive::TypeText(Current(), ctl::kChangeConfirm, "fresh1");
    EXPECT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();

    Arrive(page::kCompleted, "page1500_password_changed");
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_OK"));
    EXPECT_EQ(Current().GetText(ctl::kResultExplanation),
              CBasePage::Text("IDS_PAGE1500_EXPLANATION_EDIT_PASSWORD"));
    EXPECT_FALSE(window_->IsControlVisible(kBack));
    EXPECT_FALSE(window_->IsControlVisible(kCancel));
    EXPECT_EQ(DeviceKeyRegistry::Read(), "fresh1");

    // Continue: the next connection authenticates with the stored new password,
    // which only works when the transmitter now holds it.
    drive::Click(Current(), ctl::kContinueWizard);
    Next();
    ArriveHardware("page0150_again");
    EXPECT_TRUE(window_->IsControlVisible(kBack));
    drive::Click(Current(), ctl::kHardwareLqk);
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();
    Arrive(page::kAction, "page0400_again");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kChangePassword, "page0600_direct");
}

// Reset on the password page: the device restores its factory password, so the
// empty password that follows is refused and the error line shows.
TEST_F(WizardFlow, ResetOnThePasswordPageThenTheEmptyPasswordIsRefused) {
    ToActionPage("reset300");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kPassword, "reset300_password");
    drive::Click(Current(), ctl::kPasswordReset);
    EXPECT_FALSE(Current().IsEnabled(ctl::kPasswordBox));
    auto no = drive::AnswerMessageBox(ui::MbResult::No);
    Next();
    ASSERT_TRUE(drive::PumpUntil([&] { return no->shown; }));
    drive::Pump(200);
    EXPECT_EQ(Page(), page::kPassword);  // No changes nothing
    EXPECT_NE(no->text.find(CBasePage::Text("IDS_PAGE0600_RESET_PASSWORD_PROMPT")),
              std::string::npos);
    auto yes = drive::AnswerMessageBox(ui::MbResult::Yes);
    Next();
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kPasswordError); }));
    EXPECT_TRUE(yes->shown);
    EXPECT_EQ(Page(), page::kPassword);
    // The factory password is not empty: the page says to type it, and takes it.
    drive::SaveScreenshot(*window_, "reset300_factory_password");
    EXPECT_EQ(Current().GetText(ctl::kPasswordError), CBasePage::Text("IDS_ERR_FACTORY_PASSWORD"));
    EXPECT_FALSE(Current().IsChecked(ctl::kPasswordReset));
    ASSERT_TRUE(Current().IsEnabled(ctl::kPasswordBox));
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kPasswordBox);
    drive::TypeText(Current(), ctl::kPasswordBox, "secret");
    Next();
    Arrive(page::kChangePassword, "reset300_factory_password_taken");
}

// Reset from the change-password page of a transmitter without a password.
TEST_F(OpenTransmitterFlow, ResetFromTheChangePasswordPage) {
    ToActionPage("reset600");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kChangePassword, "reset600_change");  // the empty stored password opened it
    drive::Click(Current(), ctl::kChangeReset);
    EXPECT_FALSE(Current().IsEnabled(ctl::kChangeOld));
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    auto yes = drive::AnswerMessageBox(ui::MbResult::Yes);
    Next();
    Arrive(page::kCompleted, "reset600_done");
    EXPECT_EQ(Current().GetText(ctl::kResultExplanation),
              CBasePage::Text("IDS_PAGE1500_EXPLANATION_RESET_PASSWORD"));
    EXPECT_FALSE(
        Current().IsEnabled(ctl::kSaveProfileFile));  // nothing to export after a password action
}

// Destination folder, completion and the ending page.
TEST_F(WizardFlow, DestinationFolderThenFinish) {
    Arrive(page::kWelcome, "folder_welcome");
    Next();
    ArriveHardware("folder_hardware");
    drive::Click(Current(), ctl::kHardwareLqk);
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();
    Arrive(page::kAction, "folder_action");
    drive::Click(Current(), ctl::kActionFolder);
    Next();
    Arrive(page::kFolder, "page0550_folder");
    // The page finds the device again; its answer fills the sub-folder name.
    ASSERT_TRUE(drive::PumpUntil([&] { return !Current().GetText(ctl::kFolderName).empty(); }));
    const std::filesystem::path target = scratch_ / "images";
    std::filesystem::create_directories(target);
    drive::ClearText(Current(), 1070);
    drive::TypeText(Current(), 1070, target.string());
    // A change that leaves the folder usable puts the caret at its end.
    Current().SetCaret(1070, 0);
    drive::TypeText(Current(), 1070, "/");
    EXPECT_EQ(Current().GetText(1070), "/" + target.string());
    EXPECT_TRUE(Current().HasFocus(1070));
    EXPECT_EQ(Current().SelectionEnd(1070), int(target.string().size()) + 1);
    drive::ClearText(Current(), 1070);
    drive::TypeText(Current(), 1070, target.string());
    EXPECT_TRUE(Current().IsEnabled(1227));
    EXPECT_EQ(Current().GetText(1227), "LQ-K simulator SIM0001");
    EXPECT_EQ(GetDeviceModelText(), "LQ-K simulator");
    EXPECT_EQ(GetDeviceSerialText(), "SIM0001");
    drive::TypeText(Current(), 1227, "a*b");  // '*' is taken out at once
    EXPECT_EQ(Current().GetText(1227), "LQ-K simulator SIM0001ab");
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    drive::SaveScreenshot(*window_, "page0550_folder_filled");
    Next();

    Arrive(page::kCompleted, "page1500_folder");
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_OK"));
    EXPECT_TRUE(std::filesystem::is_directory(target / "LQ-K simulator SIM0001ab"));
    auto key = platform::RegKey::Open(platform::RegHive::CurrentUser,
                                      std::string_view("Software\\Zorvel\\Linkwright"),
                                      platform::RegAccess::Read);
    ASSERT_TRUE(key);
    std::u16string stored;
    ASSERT_EQ(key.key.GetString(u"DestinationFolderPath", stored), platform::RegStatus::Success);
    EXPECT_EQ(std::filesystem::path(stored), target);

    ASSERT_TRUE(Current().IsChecked(ctl::kCloseWizard));
    ASSERT_TRUE(NextEnabled());
    ASSERT_TRUE(window_->IsControlVisible(kNext));
    Next();
    Arrive(page::kEnding, "page4000_ending");
    EXPECT_EQ(Current().GetText(1230), CBasePage::Text("IDS_PAGE4000_CAPTION"));
    EXPECT_EQ(window_->GetText(kCancel), CBasePage::Text("IDS_CLOSE"));
    EXPECT_FALSE(window_->IsControlVisible(kBack));
}

// The device page falls back to the PTP-mode page when nothing answers.
TEST_F(WizardFlow, NoDeviceLeadsToThePtpModePage) {
    Arrive(page::kWelcome, "nodevice_welcome");
    setenv("LW_HIGHTARN_DEVICES", "", 1);
    Next();
    ArriveHardware("nodevice_hardware");
    Next();
    Arrive(page::kAction, "nodevice_action");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kPtpMode, "page0210_ptp_mode");
    EXPECT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    EXPECT_EQ(GetDeviceModelText(), "") << "no device information, no text";
    EXPECT_EQ(GetDeviceSerialText(), "");
}

}  // namespace

namespace {

// The device is there but another program holds it: the PTP-mode page names
// the program and how to release it, and once it is released the wizard goes on.
TEST_F(WizardFlow, ADeviceAnotherProgramHoldsIsNamedWithHowToReleaseIt) {
    struct Case {
        const char* devices;
        std::string who;  // the name the page shows
    };
    const std::vector<Case> cases = {
        {"transmitter wizardmode=0 password=secret heldby=gvfs-gphoto2-vo(process_812)",
         "gvfs-gphoto2-vo(process_812)"},
        {"transmitter wizardmode=0 password=secret heldby=darkroom", "darkroom"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices);
        if (!first) {  // a fresh start for the next case
            StopWindow();
            DeviceSession::Instance().Initialize();
            StartWindow();
        }
        first = false;
        Arrive(page::kWelcome, "held_welcome");
        setenv("LW_HIGHTARN_DEVICES", c.devices, 1);  // taken over once the wizard runs
        Next();
        ArriveHardware("held_hardware");
        Next();
        Arrive(page::kAction, "held_action");
        const std::string mode = window_->GetText(CLQMainWindow::kIdRunningMode);
        EXPECT_NE(mode.find("(simulated device)"), std::string::npos) << mode;
        drive::Click(Current(), ctl::kActionPassword);
        Next();
        Arrive(page::kPtpMode, "held_ptp_mode");
        EXPECT_EQ(Current().GetText(ctl::kPtpModeCaption),
                  "The device is in use by another program");
        const std::string text = Current().GetText(ctl::kPtpModeCaption + 1);
        EXPECT_NE(text.find(c.who + " holds it"), std::string::npos) << text;
        EXPECT_NE(text.find("systemctl --user stop gvfs-gphoto2-volume-monitor"), std::string::npos)
            << text;
        // The program lets go: the next try finds the transmitter.
        setenv("LW_HIGHTARN_DEVICES", "transmitter wizardmode=0 password=secret", 1);
        ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
        Next();
        Arrive(page::kPassword, "held_released");
    }
}

class DisconnectOnChange : public WizardFlow {
protected:
    DisconnectOnChange() : WizardFlow("transmitter wizardmode=0 fault=disconnect@90E9") {}
};

// The transmitter goes away while it changes its password: the failure page,
// and the wizard goes on from there.
TEST_F(DisconnectOnChange, ChangeEndsOnTheFailurePage) {
    ToActionPage("disconnect600");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kChangePassword, "disconnect600_change");
    drive::TypeText(Current(), ctl::kChangeNew, "fresh1");
    drive::TypeText(Current(), ctl::kChangeConfirm, "fresh1");
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();
    Arrive(page::kCompleted, "disconnect600_failed");
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_FAIL"));
    EXPECT_EQ(Current().TextColour(ctl::kResultExplanation), ui::kMessageRed);
    EXPECT_EQ(DeviceKeyRegistry::Read(), "");  // nothing new is stored
    drive::Click(Current(), ctl::kContinueWizard);
    Next();
    ArriveHardware("disconnect600_usable");
}

class DisconnectOnConfig : public WizardFlow {
protected:
    DisconnectOnConfig()
        : WizardFlow("transmitter wizardmode=0 password=secret fault=disconnect@90EB*2") {}
};

// The transmitter goes away while its configuration is read: the PTP-mode page.
// Plugged back in, it is found again from there and the action goes on.
TEST_F(DisconnectOnConfig, ConnectionFallsBackToThePtpModePageAndReconnects) {
    ToActionPage("disconnect200");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kPtpMode, "disconnect200_ptp_mode");
    EXPECT_EQ(Current().GetText(ctl::kPtpModeCaption),
              "Set the camera's USB option to \"MTP/PTP\"");
    EXPECT_TRUE(NextEnabled());
    // The wizard stays usable: Back leads to the action page again.
    drive::Click(*window_, kBack);
    Arrive(page::kAction, "disconnect200_back_to_action");
    EXPECT_TRUE(NextEnabled());
    Next();
    Arrive(page::kPtpMode, "disconnect200_ptp_mode_again");  // the second disconnect
    Next();
    ASSERT_TRUE(WaitForPage(page::kConnect, 5000));
    Arrive(page::kPassword, "disconnect200_reconnected");
    drive::TypeText(Current(), ctl::kPasswordBox, "secret");
    Next();
    Arrive(page::kChangePassword, "disconnect200_change");
    EXPECT_EQ(DeviceKeyRegistry::Read(), "secret");
}

}  // namespace

namespace {

class YenPasswordFlow : public WizardFlow {
protected:
    YenPasswordFlow()
        : WizardFlow(
              "transmitter wizardmode=0 password=a\xC2\xA5"
              "b") {}
};

// A typed backslash the device refuses is sent again with a yen sign, and the
// form the device took is the one stored.
TEST_F(YenPasswordFlow, BackslashIsRetriedAsYenSign) {
    ToActionPage("yen");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kPassword, "yen_password");
    drive::TypeText(Current(), ctl::kPasswordBox, "a\\b");
    Next();
    Arrive(page::kChangePassword, "yen_change");
    EXPECT_EQ(DeviceKeyRegistry::Read(),
              "a\xC2\xA5"
              "b");
}

// Configuration tables in the data folder that do not parse: the welcome page
// refuses to go on, in red, with only Cancel.
class MalformedConfigFlow : public WizardFlow {
protected:
    void SetUp() override {
        // The data folder is preferred when it holds both files.
        const auto data = scratch_ / "data" / "Zorvel" / "Linkwright";
        std::filesystem::create_directories(data);
        std::ofstream(data / "ZorvelPIDs.config") << "<ConfigVersion>1</Config";
        std::ofstream(data / "CameraCatagory.config") << "not a table";
        WizardFlow::SetUp();
    }
};

TEST_F(MalformedConfigFlow, WelcomePageRefusesToGoOn) {
    Arrive(page::kWelcome, "page0100_config_missing");
    ASSERT_TRUE(drive::PumpUntil([&] {
        return Current().GetText(ctl::kWelcomeMessage) == CBasePage::Text("IDS_ERR_FILE_MISSING");
    }));
    drive::Pump(100);
    drive::SaveScreenshot(*window_, "page0100_config_missing");
    EXPECT_EQ(Current().TextColour(ctl::kWelcomeMessage), ui::kMessageRed);
    EXPECT_FALSE(Current().IsControlVisible(ctl::kWelcomeSetting));
    EXPECT_FALSE(NextEnabled());
    EXPECT_TRUE(window_->IsEnabled(kCancel));
}

// A profile file that is not a profile: the hardware page says so and stays.
TEST_F(WizardFlow, UnreadableProfileFileStaysOnTheHardwarePage) {
    Arrive(page::kWelcome, "file_welcome");
    Next();
    ArriveHardware("file_hardware");
    const auto file = scratch_ / "broken.xml";
    std::ofstream(file) << "<not-a-profile/>";
    drive::Click(Current(), ctl::kHardwareFile);
    EXPECT_TRUE(Current().IsEnabled(ctl::kHardwareBrowse));
    auto seen = drive::AnswerFileDialog(file.string());
    drive::Click(Current(), ctl::kHardwareBrowse);
    ASSERT_TRUE(
        drive::PumpUntil([&] { return Current().GetText(ctl::kHardwarePath) == file.string(); }));
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();
    ASSERT_TRUE(
        drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kHardwareFileError); }));
    drive::SaveScreenshot(*window_, "page0150_file_refused");
    EXPECT_EQ(Page(), page::kHardware);
    EXPECT_EQ(Current().GetText(ctl::kHardwareFileError),
              CBasePage::Text("IDS_ERR_INVALID_XMLDATA"));
    drive::Click(*window_, kBack);  // Back leaves the page with its choice reset
    Arrive(page::kWelcome, "file_back");
    EXPECT_TRUE(window_->Pages().GetPage(page::kHardware)->IsChecked(ctl::kHardwareEther));
    EXPECT_EQ(window_->Pages().GetPage(page::kHardware)->GetText(ctl::kHardwarePath), "");
}

}  // namespace

namespace {

class NoTransmitterFlow : public WizardFlow {
protected:
    NoTransmitterFlow() : WizardFlow("") {}
};

// Camera Wi-Fi on a camera without the newer family bit: only the folder choice.
TEST_F(NoTransmitterFlow, CameraWifiOffersOnlyTheFolder) {
    Arrive(page::kWelcome, "wifi_welcome");
    Next();
    ArriveHardware("wifi_hardware");
    drive::Click(Current(), ctl::kHardwareWifi);
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();
    Arrive(page::kAction, "page0400_camera_wifi");
    EXPECT_FALSE(Current().IsEnabled(ctl::kActionProfiles));
    EXPECT_FALSE(Current().IsEnabled(ctl::kActionPassword));
    EXPECT_TRUE(Current().IsChecked(ctl::kActionFolder));
    EXPECT_EQ(window_->GetText(CLQMainWindow::kIdRunningMode),
              "Setup for Camera (built-in Wi-Fi) (simulated device)");
}

// Cancel on the folder page leads to the ending page instead of closing.
TEST_F(NoTransmitterFlow, CancelOnTheFolderPageEndsOnTheLastPage) {
    Arrive(page::kWelcome, "cancel550_welcome");
    Next();
    ArriveHardware("cancel550_hardware");
    Next();
    Arrive(page::kAction, "cancel550_action");
    drive::Click(Current(), ctl::kActionFolder);
    Next();
    Arrive(page::kFolder, "cancel550_folder");
    EXPECT_TRUE(drive::PumpUntil([&] { return !Current().IsEnabled(ctl::kFolderName); }))
        << "no camera: no sub-folder";
    drive::Click(*window_, kCancel);
    Arrive(page::kEnding, "cancel550_ending");
    EXPECT_TRUE(window_->IsWindowVisible());
    // Worded for a cancel: nothing was set up.
    auto& ending = *window_->Pages().GetPage(page::kEnding);
    EXPECT_EQ(ending.GetText(1230), CBasePage::Text("IDS_PAGE4000_CAPTION_CANCELLED"));
    EXPECT_EQ(ending.GetText(1231), CBasePage::Text("IDS_PAGE4000_EXPLANATION_CANCELLED"));
}

}  // namespace

namespace {

class PairingModeFlow : public WizardFlow {
protected:
    PairingModeFlow() : WizardFlow("transmitter wizardmode=2") {}
};

// A device asking for the pairing set-up leaves the start page for it; a
// transmitter without a pairing profile ends on the failure page.
TEST_F(PairingModeFlow, StartPageLeadsToThePairingPages) {
    ASSERT_TRUE(drive::PumpUntil([&] { return Page() == 2100; }, 20000)) << Page();
    drive::Pump(300);
    drive::SaveScreenshot(*window_, "page0050_pairing_requested");
    EXPECT_EQ(Current().GetText(1167), CBasePage::Text("IDS_PARING_FAILED"));
    drive::Click(*window_, kCancel);
    EXPECT_FALSE(window_->IsWindowVisible());
}

}  // namespace

namespace {

// A computer whose PTP-IP transport gives no identity.
class NoTransportIdentityFlow : public WizardFlow {
protected:
    void SetUp() override {
        setenv("LW_HIGHTARN_PTPIP_ID", "none", 1);
        WizardFlow::SetUp();
    }
    void TearDown() override {
        WizardFlow::TearDown();
        unsetenv("LW_HIGHTARN_PTPIP_ID");
    }
};

TEST_F(NoTransportIdentityFlow, WelcomePageShowsTheIdentifierError) {
    Arrive(page::kWelcome, "page0100_no_identity");
    ASSERT_TRUE(drive::PumpUntil([&] { return window_->IsEnabled(kCancel); }));
    drive::Pump(100);
    drive::SaveScreenshot(*window_, "page0100_no_identity");
    EXPECT_EQ(Current().GetText(ctl::kWelcomeMessage), CBasePage::Text("IDS_ERR_GUID_LENGTH"));
    EXPECT_EQ(Current().TextColour(ctl::kWelcomeMessage), ui::kMessageRed);
    EXPECT_FALSE(Current().IsControlVisible(ctl::kWelcomeSetting));
    EXPECT_FALSE(Current().IsControlVisible(ctl::kWelcomeWifi));
    EXPECT_FALSE(NextEnabled());
}

// The connection page's question whether a listed product is on USB, against
// the devices the stand-in lists at that moment.
TEST_F(WizardFlow, ConnectionPageFindsListedProductsOnUsb) {
    Arrive(page::kWelcome, "usbpid_welcome");  // the start page has loaded the library
    auto* page = dynamic_cast<CConnectCameraCheckView*>(window_->Pages().GetPage(page::kConnect));
    ASSERT_NE(page, nullptr);
    struct Row {
        const char* devices;
        bool listed, other;
    } rows[] = {
        {"transmitter", false, false},
        {"transmitter;camera pid=0428 serial=A", true, false},
        {"camera pid=041c serial=A;camera pid=044f serial=B", true, true},
        {"camera vid=0d2c pid=0452 serial=A", false, false},  // another maker
        {"", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.devices);
        setenv("LW_HIGHTARN_DEVICES", row.devices, 1);
        EXPECT_EQ(page->IsListedDeviceConnected(), row.listed);
        EXPECT_EQ(page->IsOtherListedDeviceConnected(), row.other);
    }
    EXPECT_FALSE(page->FindUsbDeviceByPid(nullptr, 0));
}

class ExportFlow : public OpenTransmitterFlow {
protected:
    std::string StateFile() const {
        std::ifstream in(scratch_ / "sim" / "SIM0001.state");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string ReadBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Utf16LeToAscii(const std::string& bytes) {
        std::string out;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(bytes[i + 1] ? '?' : bytes[i]);
        return out;
    }
    static unsigned Mode(const std::filesystem::path& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

// A profile added to the transmitter and read back into the session, then
// exported from the completion page in both file forms.
TEST_F(ExportFlow, CompletionPageExportsTheSavedProfile) {
    Arrive(page::kWelcome, "export_welcome");
    Next();
    ArriveHardware("export_hardware");
    drive::Click(Current(), ctl::kHardwareLqm);  // LQ-M: the text form is offered
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();
    Arrive(page::kAction, "export_action");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kChangePassword, "export_authenticated");

    DeviceSession& session = DeviceSession::Instance();
    session.SetEditKind(1);
    ProfileDataset* profile = session.NewEditedProfile();
    profile->SetProfileName("Studio FTP");
    profile->SetProfileType(2);
    profile->SetConnectionMode(3);
    profile->SetInterface(3);
    profile->SetSsid("StudioNet");
    profile->SetEncryptionKey("wlan-secret");
    profile->SetFtpServer("ftp.studio.test");
    profile->SetFtpUser("photo");
    profile->SetFtpPassword("ftp-secret");
    session.SaveEditedProfile(profile);
    ASSERT_TRUE(
        drive::PumpUntil([&] { return StateFile().find("profile=") != std::string::npos; }, 10000));
    session.RequestProfile(0);
    ASSERT_TRUE(drive::PumpUntil([&] { return session.GetProfileMap().count(0) == 1; }, 10000));
    ASSERT_EQ(session.FindProfileSlotByName("Studio FTP"), 0);

    WizardState& state = WizardState::Instance();
    state.SetLastProfileName("Studio FTP");
    state.SetResultSucceeded(1);
    state.SetResultCaption(MultiByteToWide(CBasePage::Text("IDS_PAGE1500_CAPTION_OK")));
    state.SetResultExplanation(u"");
    state.GoToPage(page::kCompleted);
    Arrive(page::kCompleted, "page1500_export");
    ASSERT_TRUE(Current().IsEnabled(ctl::kSaveProfileFile));
    ASSERT_FALSE(session.GetCameraCategory() & 0x4);

    const auto xml = scratch_ / "out" / "studio.nsx";
    std::filesystem::create_directories(xml.parent_path());
    const std::string ext = CBasePage::Text("IDS_PROFILE_DEFAULT_EXT");
    const std::string xmlPath = xml.string() + "." + ext;
    auto seen = drive::AnswerFileDialog(xmlPath);
    drive::Click(Current(), ctl::kSaveProfileFile);
    ASSERT_TRUE(drive::PumpUntil([&] { return seen->shown; }));
    ASSERT_TRUE(drive::PumpUntil([&] { return std::filesystem::exists(xmlPath); }));
    EXPECT_EQ(seen->initialName, "NETSET01");
    ASSERT_EQ(seen->filters.size(), 2u) << "the XML form and the text form";
    EXPECT_NE(seen->filters[0].find("*." + ext), std::string::npos);
    EXPECT_NE(seen->filters[1].find("*." + CBasePage::Text("IDS_PROFILE_TXT_EXT")),
              std::string::npos);

    const std::string xmlBytes = ReadBytes(xmlPath);
    ASSERT_GT(xmlBytes.size(), 2u);
    EXPECT_EQ(xmlBytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(Mode(xmlPath), 0600u);
    const std::string xmlText = Utf16LeToAscii(xmlBytes);
    EXPECT_NE(xmlText.find("<profileName>Studio FTP</profileName>"), std::string::npos);
    EXPECT_NE(xmlText.find("<ftpServer>ftp.studio.test</ftpServer>"), std::string::npos);
    EXPECT_NE(xmlText.find("<ssid>StudioNet</ssid>"), std::string::npos);
    EXPECT_NE(xmlText.find("\r\n"), std::string::npos);

    // Any other extension is the text form: plain bytes, CR LF lines.
    const auto txt = scratch_ / "out" / "studio.txt";
    seen = drive::AnswerFileDialog(txt.string());
    drive::Click(Current(), ctl::kSaveProfileFile);
    ASSERT_TRUE(drive::PumpUntil([&] { return seen->shown; }));
    ASSERT_TRUE(drive::PumpUntil([&] { return std::filesystem::exists(txt); }));
    const std::string txtBytes = ReadBytes(txt);
    EXPECT_EQ(Mode(txt), 0600u);
    EXPECT_NE(txtBytes.find("Studio FTP"), std::string::npos);
    EXPECT_NE(txtBytes.find("ftp.studio.test\r\n"), std::string::npos);
    EXPECT_NE(static_cast<unsigned char>(txtBytes.at(0)), 0xFFu) << "no byte-order mark";

    for (const std::string* file : {&xmlBytes, &txtBytes}) {
        EXPECT_EQ(file->find("secret"), std::string::npos) << "keys stay out of the files";
        EXPECT_EQ(Utf16LeToAscii(*file).find("secret"), std::string::npos);
    }

    // A file that cannot be written says so, and the page stays for another try.
    auto refused = drive::AnswerMessageBox(ui::MbResult::Ok);
    seen = drive::AnswerFileDialog((txt / "inside-a-file.txt").string());
    drive::Click(Current(), ctl::kSaveProfileFile);
    ASSERT_TRUE(drive::PumpUntil([&] { return refused->shown; }));
    EXPECT_EQ(refused->text, CBasePage::Text("IDS_ERR_PROFILE_EXPORT"));
    drive::Pump(100);
    EXPECT_EQ(Page(), page::kCompleted);
    EXPECT_TRUE(Current().IsEnabled(ctl::kSaveProfileFile));

    // A cancelled dialog writes nothing and says nothing.
    seen = drive::AnswerFileDialog(std::nullopt);
    drive::Click(Current(), ctl::kSaveProfileFile);
    ASSERT_TRUE(drive::PumpUntil([&] { return seen->shown; }));
    drive::Pump(100);
    EXPECT_EQ(Page(), page::kCompleted);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_ / "out"),
                            std::filesystem::directory_iterator()),
              2);
}

}  // namespace

namespace {

// Nothing configured: the stand-in's own transmitter, which asks nothing of the
// wizard, so the start page hands over to the welcome page.
class DefaultDeviceFlow : public WizardFlow {
protected:
    DefaultDeviceFlow() : WizardFlow(nullptr) {}
    void SetUp() override {
        unsetenv("LW_HIGHTARN_CONFIG");  // and no settings file in the scratch folders
        WizardFlow::SetUp();
    }
};

TEST_F(DefaultDeviceFlow, StartPageLeadsToTheWelcomePage) {
    Arrive(page::kWelcome, "default_device_welcome");
    EXPECT_TRUE(NextEnabled());
}

// A print server that takes the connection and never answers, until told.
class SilentPrintServer {
public:
    explicit SilentPrintServer(const std::filesystem::path& socketPath) : path_(socketPath) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0)
            return;
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return;
                std::lock_guard lock(mutex_);
                held_.push_back(fd);
            }
        });
    }
    ~SilentPrintServer() { Answer(); }
    // A caller still waits on its answer (has not given up and hung up).
    bool Waiting() {
        std::lock_guard lock(mutex_);
        for (int fd : held_) {
            pollfd p{fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) == 0)
                return true;
        }
        return false;
    }
    // Hangs up on every caller: they get their error at last.
    void Answer() {
        if (answered_.exchange(true))
            return;
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable())
            acceptor_.join();
        ::close(listener_);
        for (int fd : held_)
            ::close(fd);
    }

private:
    std::filesystem::path path_;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> held_;
    std::atomic<bool> answered_{false};
};

class SilentPrintServerFlow : public WizardFlow {
protected:
    void SetUp() override {
        setenv("CUPS_SERVER", (scratch_ / "cups.sock").c_str(), 1);
        WizardFlow::SetUp();
    }
    void TearDown() override {
        WizardFlow::TearDown();
        server_.Answer();
        unsetenv("CUPS_SERVER");
    }
    SilentPrintServer server_{scratch_ / "cups.sock"};
};

// The wizard comes up and shows the printer page while the print server keeps
// it waiting; the page takes the answer when it comes.
TEST_F(SilentPrintServerFlow, StartUpAndThePrinterPageNeverWaitForThePrintServer) {
    ASSERT_TRUE(drive::PumpUntil([&] { return server_.Waiting(); }, 30000))
        << "the printers are asked for at start-up";
    Arrive(100, "silent_print_server_welcome");
    WizardState::Instance().GoToPage(500);
    ASSERT_TRUE(WaitForPage(500));
    drive::Pump(100);
    EXPECT_TRUE(server_.Waiting()) << "the pages came up without the answer";
    EXPECT_EQ(Current().ListCount(1067), 0);
    EXPECT_FALSE(NextEnabled()) << "nothing to choose while the answer is out";

    server_.Answer();
    drive::Pump(300);
    EXPECT_EQ(Page(), 500);
    EXPECT_EQ(Current().ListCount(1067), 0);
    EXPECT_FALSE(NextEnabled()) << "a server that hung up listed no printer";
}

}  // namespace
