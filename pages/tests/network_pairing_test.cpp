// Network pairing from the camera list to the paired list: the wizard's pages
// on one side, the PTP-IP library's pairing module (run as the enumerator
// daemon runs it) and the simulated network camera on the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/language.h"
#include "app/main_window.h"
#include "app/wizard_state.h"
#include "device/device_session.h"
#include "device/pairing_handshake.h"
#include "device/registry_monitor.h"
#include "discovery_reports.h"
#include "enum_registry.h"
#include "pages/page_factory.h"
#include "pages/pairing_pages.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "ptpipcam/camera.h"
#include "ui/testing/driver.h"
#include "wizard_fixture.h"

namespace {

namespace drive = ui::testing;
using namespace std::chrono_literals;
using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;

constexpr std::u16string_view kFirst = u"{76543210-BA98-FEDC-0123-456789ABCDEF}";
constexpr std::u16string_view kSecond = u"{11111111-2222-3333-4444-555555555555}";

RegKey List() {
    return std::move(
        RegKey::Create(RegHive::LocalMachine, ptpip::kEnumListKey, RegAccess::AllAccess).key);
}

bool PairedEntry(std::u16string_view id) {
    return static_cast<bool>(RegKey::Open(
        RegHive::LocalMachine, std::u16string(ptpip::kPairedListKey) + u"\\" + std::u16string(id),
        RegAccess::Read));
}

// The device key as the DNS-SD module writes it for a camera that offers pairing.
void ListCamera(std::u16string_view id, std::uint16_t port, const char16_t* name) {
    ptpip::ListedDevice d;
    d.address[0] = 127, d.address[3] = 1;
    d.port = port;
    d.instanceName = platform::Utf16ToUtf8(name);
    d.deviceId = std::u16string(id);
    d.vendorId = 0x4B0;
    d.productId = 0x442;
    d.applications = {u"PAIR"};
    ptpip::WriteEnumListEntry(
        d, name, true, [](void*, const char16_t*, const PTPI_DEVICE_REPORT*) {}, nullptr);
}

class NetworkPairing : public WizardPages {
protected:
    void SetUp() override {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "sim").c_str(), 1);
        setenv("LW_HIGHTARN_DEVICES", "", 1);  // nothing on USB
        ptpipcam::CameraOptions options;
        options.name = "Pairing Camera";
        options.pairingDigits = {9, 8, 7, 6, 5, 4, 3, 2, 1};  // nine digits, as published whole
        camera_ = ptpipcam::Camera::Start(options);
        ASSERT_TRUE(camera_);
        ptpipcam::CameraOptions other;
        other.name = "Second Camera";
        second_ = ptpipcam::Camera::Start(other);
        ASSERT_TRUE(second_);
        enumerator_ = std::make_unique<ptpip::testing::ModuleUnderTest>(ptpip::CreatePairingModule);
        ASSERT_TRUE(enumerator_->module);
        ASSERT_EQ(enumerator_->Start(1), ptpi::kOk);
        ListCamera(kFirst, camera_->port(), u"Pairing Camera");
        ListCamera(kSecond, second_->port(), u"Second Camera");

        OpenWizard(window_);
    }
    void TearDown() override {
        CloseWizard(window_);
        enumerator_.reset();
    }
    // On the camera list with the first camera chosen.
    void ChooseFirstCamera(const std::string& prefix) {
        Arrive(2600, prefix + "_camera_list", 500);
        ASSERT_TRUE(drive::PumpUntil([&] { return Current().ListCount(1211) == 2; }));
        const int row = Current().ListFindExact(1211, "Pairing Camera");
        ASSERT_GE(row, 0);
        drive::ClickListRow(Current(), 1211, row);
        ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
        Next();
    }

    platform::testing::ScratchDir scratch_;
    std::unique_ptr<ptpipcam::Camera> camera_, second_;
    std::unique_ptr<ptpip::testing::ModuleUnderTest> enumerator_;
};

// Two cameras offer pairing; the user picks one, a wrong code is refused, the
// nine-digit code the camera shows is taken, and the computer ends up in the
// paired list of that camera only.
TEST_F(NetworkPairing, PairsTheChosenCameraWithItsCode) {
    ChooseFirstCamera("pair");
    Arrive(2620, "page2620_code");
    EXPECT_FALSE(NextEnabled());  // nothing typed yet
    EXPECT_EQ(EnumList::ReadCode(), "987654321");
    drive::TypeText(Current(), 1218, "9876");
    ASSERT_TRUE(drive::PumpUntil([&] { return NextEnabled(); }));
    Next();
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(1219); }));
    drive::SaveScreenshot(*window_, "page2620_wrong_code");
    EXPECT_EQ(Page(), 2620);
    drive::TypeText(Current(), 1218, "54321");       // the whole code now
    EXPECT_FALSE(Current().IsControlVisible(1219));  // typing hides the error
    Next();
    Arrive(2640, "page2640_paired");
    EXPECT_EQ(Current().GetText(1224), CBasePage::Text("IDS_PAGE2640_SUCCESS"));
    EXPECT_EQ(Current().GetText(1225), CBasePage::Text("IDS_PARING_SUCCESS_EXPLANATION"));
    EXPECT_EQ(window_->GetText(kCancel), CBasePage::Text("IDS_CLOSE"));
    EXPECT_TRUE(PairedEntry(kFirst));
    EXPECT_FALSE(PairedEntry(kSecond));
    EXPECT_EQ(EnumList::ReadState(), 0u);
    EXPECT_EQ(camera_->Log().pairingResults, std::vector<std::uint32_t>{0x2001});
    EXPECT_TRUE(second_->Log().pairingResults.empty());
    Next();
    Arrive(550, "network_pairing_folder");
    EXPECT_EQ(WizardState::Instance().TopHistory(), 2640);
}

// Back on the code page refuses the pairing: the camera hears it, its entry
// goes, and the list shows the other camera only.
TEST_F(NetworkPairing, BackRefusesAndReturnsToTheList) {
    ChooseFirstCamera("back");
    Arrive(2620, "back_code");
    drive::Click(*window_, kBack);
    Arrive(2600, "back_list");
    ASSERT_TRUE(drive::PumpUntil(
        [&] { return camera_->Log().pairingResults == std::vector<std::uint32_t>{0x2002}; },
        10000));
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().ListCount(1211) == 1; }));
    EXPECT_EQ(Current().ListText(1211, 0), "Second Camera");
    EXPECT_FALSE(PairedEntry(kFirst));
}

// Cancel on the code page refuses and closes the wizard.
TEST_F(NetworkPairing, CancelRefusesAndCloses) {
    ChooseFirstCamera("cancel");
    Arrive(2620, "cancel_code");
    drive::Click(*window_, kCancel);
    EXPECT_FALSE(window_->IsWindowVisible());
    EXPECT_TRUE(drive::PumpUntil(
        [&] { return camera_->Log().pairingResults == std::vector<std::uint32_t>{0x2002}; },
        10000));
    EXPECT_FALSE(PairedEntry(kFirst));
}

// The camera ends the pairing itself while the code page waits: back to the list.
TEST_F(NetworkPairing, CameraEndsThePairing) {
    ChooseFirstCamera("ended");
    Arrive(2620, "ended_code");
    camera_->SendEvent(ptpipcam::kEventPairingEnded, 0);
    Arrive(2600, "ended_list");
    EXPECT_EQ(EnumList::ReadState(), 0u);
    EXPECT_FALSE(PairedEntry(kFirst));
}

// A camera that cannot be reached: the daemon answers STATE 11 and the page
// looks for an address conflict on this computer. With one it ends at once
// with the message; without one it gives up after its minute. Either way the
// pairing ends as failed and nothing is paired.
TEST_F(NetworkPairing, UnreachableCameraEndsAsFailed) {
    std::uint16_t closedPort = 0;
    {
        auto gone = ptpipcam::Camera::Start({});
        ASSERT_TRUE(gone);
        closedPort = gone->port();
    }
    ListCamera(kFirst, closedPort, u"Pairing Camera");
    auto box = drive::AnswerMessageBox(ui::MbResult::Ok);
    ChooseFirstCamera("unreachable");
    ASSERT_TRUE(drive::PumpUntil([&] { return Page() == 2640; },
                                 CBonjourWaitPasswordView::kTimeoutMs + 20000))
        << Page();
    drive::SaveScreenshot(*window_, "page2640_failed");
    EXPECT_EQ(Current().GetText(1224), CBasePage::Text("IDS_PAGE2640_FAILED"));
    if (box->shown) {
        EXPECT_EQ(box->text, CBasePage::Text("IDS_ERR_DUPLICATE_IP"));
    }
    EXPECT_EQ(EnumList::ReadState(), 0u);
    EXPECT_FALSE(PairedEntry(kFirst));
    Next();  // after a failure Next closes the wizard
    EXPECT_FALSE(window_->IsWindowVisible());
}

// An entry left by an earlier pairing of the same camera is no proof of this
// one; a fresh write is.
TEST(NetworkPairingEntries, AnOldEntryIsToldFromANewOne) {
    platform::testing::ScratchDir scratch;
    auto list = List();
    ASSERT_EQ(list.SetString(u"GUID", kFirst), platform::RegStatus::Success);
    auto paired =
        RegKey::Create(RegHive::LocalMachine,
                       std::u16string(ptpip::kPairedListKey) + u"\\" + std::u16string(kFirst),
                       RegAccess::AllAccess);
    ASSERT_TRUE(paired);
    ASSERT_EQ(paired.key.SetDword(u"flags", 1), platform::RegStatus::Success);
    RememberPairRequest(std::u16string(kFirst));
    EXPECT_FALSE(IsPairedByThisRequest());
    std::this_thread::sleep_for(5ms);  // a later write has a later stamp
    ASSERT_EQ(paired.key.SetDword(u"flags", 1), platform::RegStatus::Success);
    EXPECT_TRUE(IsPairedByThisRequest());
    // Another device named in GUID: not this request's.
    ASSERT_EQ(list.SetString(u"GUID", kSecond), platform::RegStatus::Success);
    EXPECT_FALSE(IsPairedByThisRequest());
}

}  // namespace
