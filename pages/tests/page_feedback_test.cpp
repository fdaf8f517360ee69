// What a user sees while the pages work: where the focus lands, what Enter
// does, the busy state during a device request, and the words for each fault
// and for a disabled Next.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/base_page.h"
#include "device/app_settings.h"
#include "wizard_fixture.h"

namespace {

constexpr int kChangeBusy = 1251, kChangeWhyNot = 1252, kPasswordBusy = 1250, kFolderMessage = 1141;

// The password road with the keyboard alone: each page starts on its input,
// Enter in a field is Next, and a disabled Next says why.
TEST_F(WizardFlow, FocusAndEnterOnThePasswordPages) {
    Arrive(page::kWelcome, "focus_welcome");
    EXPECT_TRUE(window_->HasFocus(kNext));  // nothing to type: Next
    drive::PressEnterOnFocus();
    ArriveHardware("focus_hardware");
    ASSERT_TRUE(WaitNextEnabled());
    const int hardware = drive::FocusedControl(Current());
    ASSERT_NE(hardware, 0);
    EXPECT_TRUE(Current().IsChecked(hardware));  // the chosen kind, not the first radio
    drive::Click(Current(), ctl::kHardwareLqk);
    Next();
    Arrive(page::kAction, "focus_action");
    EXPECT_TRUE(Current().IsChecked(drive::FocusedControl(Current())));
    drive::Click(Current(), ctl::kActionPassword);
    Next();

    Arrive(page::kPassword, "focus_password");
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kPasswordBox);
    drive::TypeText(Current(), ctl::kPasswordBox, "wrong");
    drive::PressEnterOnFocus();
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kPasswordError); }));
    EXPECT_EQ(Current().GetText(ctl::kPasswordError), CBasePage::Text("IDS_ERROR_PASSWORD"));
    EXPECT_FALSE(Current().IsControlVisible(kPasswordBusy));
    EXPECT_TRUE(Current().IsEnabled(ctl::kPasswordBox));
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kPasswordBox);  // ready for another try
    drive::ClearText(Current(), ctl::kPasswordBox);
    drive::TypeText(Current(), ctl::kPasswordBox, "secret");
    drive::PressEnterOnFocus();

    Arrive(page::kChangePassword, "focus_change");
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kChangeOld);
    EXPECT_FALSE(Current().IsControlVisible(kChangeWhyNot));
    drive::TypeText(Current(), ctl::kChangeOld, "secret");
    drive::TypeText(Current(), ctl::kChangeNew, "secret");
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(kChangeWhyNot); }));
    EXPECT_EQ(Current().GetText(kChangeWhyNot), CBasePage::Text("IDS_ERR_PASSWORD_UNCHANGED"));
    drive::ClearText(Current(), ctl::kChangeNew);
    drive::TypeText(Current(), ctl::kChangeNew, "fresh1");
    drive::TypeText(Current(), ctl::kChangeConfirm, "fresh2");
    ASSERT_TRUE(WaitNextEnabled(false));
    EXPECT_EQ(Current().GetText(kChangeWhyNot), CBasePage::Text("IDS_ERR_PASSWORD_MISMATCH"));
    drive::SaveScreenshot(*window_, "focus_change_mismatch");
    drive::PressEnterOnFocus();  // Next is disabled: Enter does nothing
    drive::Pump(200);
    EXPECT_EQ(Page(), page::kChangePassword);
    drive::ClearText(Current(), ctl::kChangeConfirm);
    drive::TypeText(Current(), ctl::kChangeConfirm, "fresh1");
    ASSERT_TRUE(WaitNextEnabled());
    EXPECT_FALSE(Current().IsControlVisible(kChangeWhyNot));
    drive::PressEnterOnFocus();
    Arrive(page::kCompleted, "focus_completed");
    EXPECT_EQ(DeviceKeyRegistry::Read(), "fresh1");
    EXPECT_TRUE(window_->HasFocus(kNext));
}

// The device fails the password change in each way it can: a refusal keeps
// the refusal's words, a time-out and a lost device are named as such; while
// the request runs the page is busy and takes no input.
struct ChangeFault {
    const char* name;
    const char* fault;
    const char* explanationKey;
    bool slow;  // the device keeps the page waiting until the transport gives up
};
void PrintTo(const ChangeFault& c, std::ostream* os) {
    *os << c.name;
}

class ChangePasswordFault : public WizardFlow, public ::testing::WithParamInterface<ChangeFault> {
protected:
    ChangePasswordFault() : WizardFlow(Devices(GetParam().fault)) {}
    static const char* Devices(const char* fault) {
        static std::string line;
        line = std::string("transmitter wizardmode=0 fault=") + fault;
        return line.c_str();
    }
};

TEST_P(ChangePasswordFault, IsReportedForWhatItIs) {
    const ChangeFault& c = GetParam();
    ToActionPage(std::string("fault_") + c.name);
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kChangePassword, std::string("fault_") + c.name + "_change");
    drive::TypeText(Current(), ctl::kChangeNew, "fresh1");
    drive::TypeText(Current(), ctl::kChangeConfirm, "fresh1");
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    if (c.slow) {
        ASSERT_EQ(Page(), page::kChangePassword);
        EXPECT_TRUE(Current().IsControlVisible(kChangeBusy));
        for (int id : {ctl::kChangeReset, ctl::kChangeOld, ctl::kChangeNew, ctl::kChangeConfirm})
            EXPECT_FALSE(Current().IsEnabled(id)) << id;
        drive::SaveScreenshot(*window_, std::string("fault_") + c.name + "_busy");
    }
    ASSERT_TRUE(WaitForPage(page::kCompleted, 60000)) << "on page " << Page();
    drive::Pump(200);
    drive::SaveScreenshot(*window_, std::string("fault_") + c.name + "_completed");
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_FAIL"));
    EXPECT_EQ(Current().GetText(ctl::kResultExplanation), CBasePage::Text(c.explanationKey));
    EXPECT_EQ(DeviceKeyRegistry::Read(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChangePasswordFault,
    ::testing::Values(ChangeFault{"refused", "wrongcode@90E9*always",
                                  "IDS_PAGE1500_EXPLANATION_EDIT_PASSWORD_FAIL", false},
                      ChangeFault{"timeout", "timeout@90E9", "IDS_ERR_DEVICE_TIMEOUT", true},
                      ChangeFault{"unplugged", "disconnect@90E9", "IDS_ERR_DEVICE_LOST", false}),
    [](const auto& info) { return std::string(info.param.name); });

// While the password is checked the page is busy; Back stays off on this page.
TEST_F(WizardFlow, PasswordPageIsBusyWhileTheDeviceChecks) {
    ToActionPage("busy300");
    drive::Click(Current(), ctl::kActionPassword);
    Next();
    Arrive(page::kPassword, "busy300_password");
    drive::TypeText(Current(), ctl::kPasswordBox, "wrong");
    Next();
    // Locked at once, before any answer can arrive.
    EXPECT_FALSE(Current().IsEnabled(ctl::kPasswordBox));
    EXPECT_FALSE(Current().IsEnabled(ctl::kPasswordReset));
    EXPECT_TRUE(Current().IsControlVisible(kPasswordBusy));
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kPasswordError); }));
    EXPECT_FALSE(Current().IsControlVisible(kPasswordBusy));
    EXPECT_TRUE(Current().IsEnabled(ctl::kPasswordBox));
    EXPECT_TRUE(Current().IsEnabled(ctl::kPasswordReset));
    ASSERT_TRUE(WaitNextEnabled());
    EXPECT_FALSE(window_->IsEnabled(kBack));
}

// The folder page names what keeps Next disabled, and says when characters
// were taken out of the sub-folder name.
TEST_F(WizardFlow, FolderPageSaysWhyNextIsDisabled) {
    ToActionPage("why550");
    drive::Click(Current(), ctl::kActionFolder);
    Next();
    Arrive(page::kFolder, "why550_folder", 1500);
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsEnabled(ctl::kFolderName); }));
    EXPECT_EQ(drive::FocusedControl(Current()), ctl::kFolderName);
    const auto usable = scratch_ / "images";
    const auto deep = usable / std::string(200, 'a') / std::string(60, 'b');
    std::filesystem::create_directories(deep);
    struct Case {
        std::string folder;
        const char* key;  // null: Next enabled, no message
    };
    const Case cases[] = {
        {"", "IDS_ERR_FOLDER_EMPTY"},
        {(scratch_ / "not-there").string(), "IDS_ERR_FOLDER_MISSING"},
        {"/usr/share", "IDS_ERR_FOLDER_SYSTEM"},
        {deep.string(), "IDS_ERR_FOLDER_TOO_LONG"},
        {usable.string(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        drive::ClearText(Current(), ctl::kFolderBox);
        drive::TypeText(Current(), ctl::kFolderBox, c.folder);
        ASSERT_TRUE(WaitNextEnabled(c.key == nullptr));
        EXPECT_EQ(Current().IsControlVisible(kFolderMessage), c.key != nullptr);
        if (c.key) {
            EXPECT_EQ(Current().GetText(kFolderMessage), CBasePage::Text(c.key));
        }
    }
    drive::SaveScreenshot(*window_, "why550_usable");

    drive::ClearText(Current(), ctl::kFolderName);
    ASSERT_TRUE(WaitNextEnabled(false));
    EXPECT_EQ(Current().GetText(kFolderMessage), CBasePage::Text("IDS_ERR_FOLDERNAME_EMPTY"));
    drive::TypeText(Current(), ctl::kFolderName, "Cam:era");
    ASSERT_TRUE(WaitNextEnabled());
    EXPECT_EQ(Current().GetText(ctl::kFolderName), "Camera");
    EXPECT_TRUE(Current().IsControlVisible(kFolderMessage));
    EXPECT_EQ(Current().GetText(kFolderMessage), CBasePage::Text("IDS_FOLDERNAME_FILTERED"));
    drive::SaveScreenshot(*window_, "why550_filtered");
}

// A folder this user cannot write to is named as such (root writes anywhere).
TEST_F(WizardFlow, FolderPageNamesAFolderItCannotWriteTo) {
    if (geteuid() == 0)
        GTEST_SKIP() << "every folder is writable for root";
    ToActionPage("ro550");
    drive::Click(Current(), ctl::kActionFolder);
    Next();
    Arrive(page::kFolder, "ro550_folder", 1500);
    const auto locked = scratch_ / "locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    drive::ClearText(Current(), ctl::kFolderBox);
    drive::TypeText(Current(), ctl::kFolderBox, locked.string());
    ASSERT_TRUE(WaitNextEnabled(false));
    EXPECT_EQ(Current().GetText(kFolderMessage), CBasePage::Text("IDS_ERR_FOLDER_NOT_WRITABLE"));
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

}  // namespace
