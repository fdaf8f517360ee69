// The profile editor end to end on the simulated transmitter: every change is
// checked against the profiles the device stores, and survives a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "app/helpers.h"
#include "device/profile_dataset.h"
#include "netcfg/interface_list.h"
#include "pages/profile_pages.h"
#include "wizard_fixture.h"

namespace {

std::vector<std::uint8_t> Unhex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A computer network the test describes.
class DescribedNetwork : public netcfg::NetworkBackend {
public:
    explicit DescribedNetwork(std::vector<netcfg::AdapterRecord> adapters)
        : adapters_(std::move(adapters)) {}
    bool Available() const override { return true; }
    std::vector<netcfg::AdapterRecord> ListAdapters() override { return adapters_; }
    int EnableStatic(const std::string& name, const std::string& address,
                     const std::string&) override {
        log->push_back("static " + name + " " + address.substr(0, 8));
        return 0;
    }
    int GetBssType(const std::string&) override { return 0; }
    bool SetBssTypeAny(const std::string& name) override {
        log->push_back("bss-any " + name);
        return true;
    }
    bool IsAutoConfigEnabled(const std::string&) override { return true; }
    bool SetProfile(const std::string& name, const std::string& ssid,
                    const std::string& key) override {
        log->push_back("profile " + name + " " + ssid + " " + key);
        return true;
    }
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

private:
    std::vector<netcfg::AdapterRecord> adapters_;
};

class ProfileEditorFlow : public WizardFlow {
protected:
    explicit ProfileEditorFlow(const char* devices = "transmitter wizardmode=0")
        : WizardFlow(devices) {}
    void TearDown() override {
        WizardFlow::TearDown();
        netcfg::SetNetworkBackend(nullptr);
        netcfg::RefreshInterFaceList();
    }

    // The profiles the device holds, read from its state file.
    std::vector<std::string> StoredRecords() const {
        std::ifstream in(scratch_ / "sim" / "SIM0001.state");
        std::vector<std::string> records;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("profile=", 0) == 0) {
                std::string hex = line.substr(8);
                for (char& c : hex)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                records.push_back(hex);
            }
        }
        return records;
    }
    std::vector<ProfileDataset> Stored(std::uint16_t version = kProfileVersion100) const {
        std::vector<ProfileDataset> out;
        for (const auto& hex : StoredRecords()) {
            ProfileDataset p;
            EXPECT_EQ(p.Parse(Unhex(hex), version), ptp::CodecStatus::kOk);
            out.push_back(p);
        }
        return out;
    }
    std::vector<std::string> StoredNames() const {
        std::vector<std::string> names;
        for (const auto& p : Stored())
            names.push_back(p.GetProfileName());
        return names;
    }

    void UseNetwork(std::vector<netcfg::AdapterRecord> adapters) {
        auto backend = std::make_unique<DescribedNetwork>(std::move(adapters));
        networkLog_ = backend->log;
        netcfg::SetNetworkBackend(std::move(backend));
        netcfg::RefreshInterFaceList();
    }

    // From the action page to the profile list.
    void ToProfileList(const std::string& prefix) {
        ToActionPage(prefix);
        Next();
        ASSERT_TRUE(WaitForPage(page::kProfileList, 20000)) << "on page " << Page();
        drive::Pump(300);
        drive::SaveScreenshot(*window_, prefix + "_page0700");
    }
    int Rows() { return Current().ListCount(ctl::kProfileList); }
    std::string Row(int i) { return Current().ListText(ctl::kProfileList, i); }

    // Profile list: pick a row, go on to the name page.
    void ChooseRow(int row) {
        drive::ChooseEntry(Current(), ctl::kProfileList, row);
        ASSERT_TRUE(WaitNextEnabled()) << "row " << row;
        Next();
        Arrive(page::kProfileName, "page0800_name");
    }
    void NameWiredProfile(const std::string& name) {
        drive::ClearText(Current(), ctl::kProfileName);
        drive::TypeText(Current(), ctl::kProfileName, name);
        drive::ChooseEntry(Current(), ctl::kInterface, 0);  // wired LAN only
        ASSERT_TRUE(WaitNextEnabled());
        Next();
    }
    // Summary, saving, completion; then "do something else" back to the hardware page.
    void SaveFromSummary(const std::string& prefix) {
        Arrive(page::kSummary, prefix + "_page1400");
        Next();
        ASSERT_TRUE(WaitForPage(page::kCompleted, 20000)) << "on page " << Page();
        drive::Pump(200);
        drive::SaveScreenshot(*window_, prefix + "_page1500");
    }
    void ContinueToList(const std::string& prefix) {
        drive::Click(Current(), ctl::kContinueWizard);
        Next();
        ArriveHardware(prefix + "_hardware_again");
        drive::Click(Current(), ctl::kHardwareLqk);
        ASSERT_TRUE(WaitNextEnabled());
        Next();
        Arrive(page::kAction, prefix + "_action_again");
        Next();
        ASSERT_TRUE(WaitForPage(page::kProfileList, 20000)) << "on page " << Page();
        drive::Pump(300);
    }

    // The rows a new run of the wizard lists, in a process of its own on the same
    // simulated device; one row a line.
    std::string RowsAfterRestart() {
        const auto out = scratch_ / "rows-after-restart";
        std::filesystem::remove(out);
        setenv("LW_ROWS_OUT", out.c_str(), 1);
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return "no program";
        std::string filter = "--gtest_filter=ProfileEditorRestart.ListsWhatTheDeviceHolds";
        char* argv[] = {self, filter.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
            return "not started";
        int status = 0;
        waitpid(pid, &status, 0);
        unsetenv("LW_ROWS_OUT");
        std::ifstream in(out);
        std::stringstream rows;
        rows << in.rdbuf();
        return rows.str();
    }

    // Profiles the device holds before the wizard starts.
    void Seed(std::vector<ProfileDataset> profiles) {
        std::filesystem::create_directories(StateDir());
        std::ofstream out(std::filesystem::path(StateDir()) / "SIM0001.state");
        for (auto& p : profiles) {
            std::vector<std::uint8_t> bytes;
            p.Build(bytes, p.GetVersion());
            out << "profile=";
            for (auto b : bytes) {
                static const char kHex[] = "0123456789ABCDEF";
                out << kHex[b >> 4] << kHex[b & 0xF];
            }
            out << "\n";
        }
    }
    static ProfileDataset Wired(const std::string& name) {
        ProfileDataset p;
        p.SetProfileName(name);
        p.SetProfileType(1);
        p.SetInterface(1);
        p.SetTcpIpFlags(kTcpIpAuto);
        return p;
    }
    static ProfileDataset Wireless(const std::string& name, const std::string& ssid) {
        ProfileDataset p = Wired(name);
        p.SetInterface(3);
        p.SetSsid(ssid);
        p.SetAuthType(4);
        p.SetEncryptionMode(4);
        p.SetEncryptionKey("seeded-key-123");
        return p;
    }
    static ProfileDataset Protected() {
        ProfileDataset p = Wired("Locked");
        p.SetVersion(kProfileVersionExtended);
        p.SetExtensionByte1(1);
        return p;
    }

    // Delete button on the selected row, with the confirmation answered.
    void DeleteRow(int row, ui::MbResult answer) {
        drive::ChooseEntry(Current(), ctl::kProfileList, row);
        ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsEnabled(ctl::kDeleteProfile); }));
        auto box = drive::AnswerMessageBox(answer);
        drive::Click(Current(), ctl::kDeleteProfile);
        ASSERT_TRUE(drive::PumpUntil([&] { return box->shown; }));
        EXPECT_NE(box->text.find(Row(row)), std::string::npos);
    }
    bool MessageShows(int id, const std::string& text) {
        return drive::PumpUntil(
            [&] { return Current().IsControlVisible(id) && Current().GetText(id) == text; });
    }

    std::shared_ptr<std::vector<std::string>> networkLog_;
};

// The second half of a restart test: started by it, in a process of its own.
class ProfileEditorRestart : public ProfileEditorFlow {
protected:
    void SetUp() override {
        if (!std::getenv("LW_ROWS_OUT"))
            GTEST_SKIP() << "started by the restart tests";
        state_ = std::getenv("LW_HIGHTARN_STATE_DIR");  // the starting test's device
        ProfileEditorFlow::SetUp();
    }
    std::string StateDir() const override { return state_; }
    std::string state_;
};

TEST_F(ProfileEditorRestart, ListsWhatTheDeviceHolds) {
    ToProfileList("restart");
    std::ofstream out(std::getenv("LW_ROWS_OUT"));
    for (int i = 0; i < Rows(); ++i)
        out << Row(i) << "\n";
}

// The main road: a wired profile with a fixed address is added, listed, and
// still there when the wizard starts again.
TEST_F(ProfileEditorFlow, AddWiredProfileAndSeeItAfterARestart) {
    ToProfileList("wired");
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0), CBasePage::Text("IDS_ADD_NEW_PROFILE"));
    EXPECT_FALSE(NextEnabled());  // nothing chosen yet
    ChooseRow(0);

    EXPECT_TRUE(Current().IsControlVisible(ctl::kInterface));  // the LQ-K chooses its interface
    NameWiredProfile("Office");
    Arrive(page::kSetupMethod, "wired_page0900");
    EXPECT_FALSE(
        Current().IsEnabled(ctl::kAutomaticSetUp));  // no adapter of this computer can do it
    EXPECT_TRUE(Current().IsChecked(ctl::kManualSetUp));
    Next();

    Arrive(page::kTcpIp, "wired_page1200");
    EXPECT_TRUE(Current().IsChecked(ctl::kObtainIp));
    EXPECT_TRUE(NextEnabled());
    drive::Click(Current(), ctl::kObtainIp);
    ASSERT_TRUE(WaitNextEnabled(false));
    drive::TypeText(Current(), ctl::kIpAddress, "192.168.1.20");
    drive::PressTab(Current());  // leaving the address fills the mask of its class
    EXPECT_EQ(Current().GetText(ctl::kSubnetMask), "255.255.255.0");
    ASSERT_TRUE(WaitNextEnabled());
    drive::SaveScreenshot(*window_, "wired_page1200_filled");
    Next();

    SaveFromSummary("wired");
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_OK"));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].GetProfileName(), "Office");
    EXPECT_EQ(stored[0].GetInterface(), 1);
    EXPECT_EQ(stored[0].GetProfileType(), 1);
    EXPECT_EQ(stored[0].GetTcpIpFlags(), 0);
    EXPECT_EQ(stored[0].GetIpAddressText(), "192.168.1.20");
    EXPECT_EQ(stored[0].GetSubnetMaskText(), "255.255.255.0");

    // A new start of the wizard reads it from the device.
    StopWindow();
    EXPECT_EQ(RowsAfterRestart(), "Office\n" + CBasePage::Text("IDS_ADD_NEW_PROFILE") + "\n");
}

// A wireless FTP profile added by hand, a wired one beside it, the wireless one
// edited under its own name, then the wired one deleted: after each step the
// device holds exactly what the pages showed, and nothing else changed.
TEST_F(ProfileEditorFlow, AddEditAndDeleteProfilesByHand) {
    ToProfileList("manual");
    ChooseRow(0);
    drive::TypeText(Current(), ctl::kProfileName, "Studio");
    drive::ChooseEntry(Current(), ctl::kInterface, 1);    // wired and wireless
    drive::ChooseEntry(Current(), ctl::kProfileType, 1);  // transfer over the WAN: an FTP profile
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    Arrive(page::kSetupMethod, "manual_page0900");
    Next();

    Arrive(page::kWireless, "manual_page1100");
    EXPECT_FALSE(NextEnabled());  // no network name yet
    EXPECT_EQ(Current().ListCount(ctl::kWlanMode), 1)
        << "no ad hoc on this computer, no access point";
    drive::TypeText(Current(), ctl::kSsid, "StudioNet");
    drive::ChooseEntry(Current(), ctl::kAuthentication, 3);  // WPA2-PSK, with AES only
    EXPECT_EQ(Current().GetText(ctl::kEncryption), CBasePage::Text("IDS_AES"));
    drive::TypeText(Current(), ctl::kKey, "short");
    EXPECT_FALSE(Current().IsControlVisible(ctl::kWirelessMessage));  // too short says nothing yet
    EXPECT_EQ(Current().GetText(ctl::kKeyCount), "5 characters");
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    ASSERT_TRUE(MessageShows(ctl::kWirelessMessage, CBasePage::Text("IDS_ERR_TKIP_KEY")));
    drive::SaveScreenshot(*window_, "manual_page1100_key_refused");
    EXPECT_EQ(Page(), page::kWireless);
    drive::TypeText(Current(), ctl::kKey, "-but-now-long");
    EXPECT_FALSE(Current().IsControlVisible(ctl::kWirelessMessage));
    Next();

    Arrive(page::kTcpIp, "manual_page1200");
    Next();
    Arrive(page::kFtp, "manual_page1300");
    EXPECT_FALSE(NextEnabled());
    EXPECT_TRUE(Current().IsControlVisible(ctl::kPasswordAlert));  // no password yet
    drive::TypeText(Current(), ctl::kFtpServer, "ftp.studio.test");
    drive::PasteText(Current(), ctl::kFtpPort, "2x1 ");  // only the digits stay
    EXPECT_EQ(Current().GetText(ctl::kFtpPort), "21");
    drive::ClearText(Current(), ctl::kFtpPort);
    drive::TypeText(Current(), ctl::kFtpPort, "65536");  // the last digit would pass 65535
    EXPECT_EQ(Current().GetText(ctl::kFtpPort), "6553");
    drive::ClearText(Current(), ctl::kFtpPort);
    drive::TypeText(Current(), ctl::kFtpPort, "21");
    drive::TypeText(Current(), ctl::kFtpUser, "photo");
    drive::TypeText(Current(), ctl::kFtpPassword, "ftp-pass");
    drive::Click(Current(), ctl::kPassiveMode);  // passive mode
    ASSERT_TRUE(WaitNextEnabled());
    Next();

    Arrive(page::kSummary, "manual_page1400");
    std::map<std::string, std::string> shown;
    for (int r = 0; r < Current().TableRowCount(ctl::kSummaryTable); ++r)
        shown[Current().TableText(ctl::kSummaryTable, r, 0)] =
            Current().TableText(ctl::kSummaryTable, r, 1);
    EXPECT_EQ(shown[CBasePage::Text("IDS_NETWORK_NAME")], "StudioNet");
    EXPECT_EQ(shown[CBasePage::Text("IDS_ENCRIPTION_KEY")], std::string(18, '*'));
    EXPECT_EQ(shown[CBasePage::Text("IDS_PASSWORD")], std::string(8, '*'));
    EXPECT_EQ(shown[CBasePage::Text("IDS_PASSIVE_MODE")], CBasePage::Text("IDS_ON"));
    Next();
    ASSERT_TRUE(WaitForPage(page::kCompleted, 20000));
    drive::Pump(200);
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_OK"));
    {
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), 1u);
        const ProfileDataset& p = stored[0];
        EXPECT_EQ(p.GetProfileName(), "Studio");
        EXPECT_EQ(p.GetProfileType(), 2);
        EXPECT_EQ(p.GetInterface(), 3);
        EXPECT_EQ(p.GetSsidText(), "StudioNet");
        EXPECT_EQ(p.GetWlanMode(), 0);
        EXPECT_EQ(p.GetWlanChannel(), 1);
        EXPECT_EQ(p.GetAuthType(), 4);
        EXPECT_EQ(p.GetEncryptionMode(), 4);
        EXPECT_EQ(p.GetEncryptionKeyText(), "short-but-now-long");
        EXPECT_EQ(p.GetTcpIpFlags(), kTcpIpAuto);
        EXPECT_EQ(p.GetFtpServer(), "ftp.studio.test");
        EXPECT_EQ(p.GetFtpPort(), 21);
        EXPECT_EQ(p.GetFtpUser(), "photo");
        EXPECT_EQ(p.GetFtpPassword(), "ftp-pass");
        EXPECT_EQ(p.GetFtpServerType(), kFtpPassive | kFtpHomeDir);
    }
    const std::string studio = StoredRecords().at(0);

    // A wired profile goes in front of it.
    ContinueToList("manual2");
    ASSERT_EQ(Rows(), 2);
    ChooseRow(1);
    NameWiredProfile("Office");
    Arrive(page::kSetupMethod, "manual2_page0900");
    Next();
    Arrive(page::kTcpIp, "manual2_page1200");
    Next();
    SaveFromSummary("manual2");
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Office", "Studio"}));
    EXPECT_EQ(StoredRecords().at(1), studio);
    const std::string office = StoredRecords().at(0);

    // Studio again, under its own name, with another network name.
    ContinueToList("edit");
    ASSERT_EQ(Rows(), 3);
    ChooseRow(1);
    EXPECT_EQ(Current().GetText(ctl::kProfileName), "Studio");
    EXPECT_FALSE(Current().IsEnabled(ctl::kProfileType));  // an existing profile keeps its type
    drive::ClearText(Current(), ctl::kProfileName);
    drive::TypeText(Current(), ctl::kProfileName, "Office");  // the other profile's name is refused
    Next();
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kNameTaken); }));
    drive::SaveScreenshot(*window_, "edit_page0800_name_taken");
    drive::ClearText(Current(), ctl::kProfileName);
    drive::TypeText(Current(), ctl::kProfileName, "Studio");
    Next();
    Arrive(page::kWireless, "edit_page1100");  // a replaced profile skips the set-up method
    EXPECT_EQ(Current().GetText(ctl::kSsid), "StudioNet");
    EXPECT_EQ(Current().GetText(ctl::kKey), "short-but-now-long");
    drive::TypeText(Current(), ctl::kSsid, "2");
    Next();
    Arrive(page::kTcpIp, "edit_page1200");
    Next();
    Arrive(page::kFtp, "edit_page1300");
    EXPECT_EQ(Current().GetText(ctl::kFtpPort), "21");
    EXPECT_TRUE(Current().IsChecked(ctl::kPassiveMode));
    Next();
    SaveFromSummary("edit");
    {
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(StoredRecords().at(0), office);
        EXPECT_EQ(stored[1].GetProfileName(), "Studio");
        EXPECT_EQ(stored[1].GetSsidText(), "StudioNet2");
        EXPECT_EQ(stored[1].GetFtpPassword(), "ftp-pass");
    }
    const std::string studio2 = StoredRecords().at(1);

    // Office goes; No first changes nothing.
    ContinueToList("delete");
    DeleteRow(0, ui::MbResult::No);
    drive::Pump(300);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(StoredRecords().size(), 2u);
    DeleteRow(0, ui::MbResult::Yes);
    ASSERT_TRUE(drive::PumpUntil([&] { return Rows() == 2; }));
    drive::SaveScreenshot(*window_, "delete_page0700_after");
    EXPECT_EQ(Row(0), "Studio");
    EXPECT_EQ(StoredRecords(), (std::vector<std::string>{studio2}));
    StopWindow();
    EXPECT_EQ(RowsAfterRestart(), "Studio\n" + CBasePage::Text("IDS_ADD_NEW_PROFILE") + "\n");
}

class SeededEditorFlow : public ProfileEditorFlow {
protected:
    void SetUp() override {
        Seed({Wireless("Twin", "First"), Wireless("Twin", "Second"), Protected(),
              Wireless("Add a new profile", "Named like the add row")});
        ProfileEditorFlow::SetUp();
    }
};

// Rows stand for their slots: duplicate names, and a name equal to the add row,
// never make the wizard delete or edit another profile than the one chosen.
TEST_F(SeededEditorFlow, RowsActOnTheirOwnSlots) {
    const auto seeded = StoredRecords();
    ToProfileList("slots");
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(Row(2), "Protected profile 1");
    drive::ChooseEntry(Current(), ctl::kProfileList, 2);
    ASSERT_TRUE(MessageShows(ctl::kListMessage, CBasePage::Text("IDS_SELECT_PROTECTED_PROFILE")));
    EXPECT_FALSE(Current().IsEnabled(ctl::kDeleteProfile));
    EXPECT_FALSE(NextEnabled());

    DeleteRow(1, ui::MbResult::Yes);  // the second Twin
    ASSERT_TRUE(drive::PumpUntil([&] { return Rows() == 4; }));
    EXPECT_EQ(StoredRecords(), (std::vector<std::string>{seeded[0], seeded[2], seeded[3]}));
    EXPECT_FALSE(NextEnabled());  // no row is selected after the list was filled again

    // The profile named like the add row is edited, not a new one added.
    ChooseRow(2);
    ASSERT_NE(DeviceSession::Instance().GetEditedProfile(), nullptr);
    EXPECT_EQ(DeviceSession::Instance().GetEditedProfile()->GetProfileName(), "Add a new profile");
    EXPECT_EQ(DeviceSession::Instance().GetEditKind(), 2);
    EXPECT_EQ(DeviceSession::Instance().GetSelectedSlot(), 2);
}

class FullDeviceFlow : public ProfileEditorFlow {
protected:
    FullDeviceFlow() : ProfileEditorFlow("transmitter wizardmode=0 maxprofiles=2") {}
    void SetUp() override {
        Seed({Wired("One"), Wired("Two")});
        ProfileEditorFlow::SetUp();
    }
};

TEST_F(FullDeviceFlow, TheAddRowIsRefusedAndProfilesStayUsable) {
    ToProfileList("full");
    drive::ChooseEntry(Current(), ctl::kProfileList, 2);
    ASSERT_TRUE(MessageShows(
        1026, "The device holds its maximum of 2 profiles. Delete a profile before you add one."));
    EXPECT_FALSE(NextEnabled());
    drive::ChooseEntry(Current(), ctl::kProfileList, 0);
    ASSERT_TRUE(WaitNextEnabled());
    EXPECT_TRUE(Current().IsEnabled(ctl::kDeleteProfile));
}

class FailingDeleteFlow : public ProfileEditorFlow {
protected:
    FailingDeleteFlow() : ProfileEditorFlow("transmitter wizardmode=0 fault=busy@90EF") {}
    void SetUp() override {
        Seed({Wired("Keep")});
        ProfileEditorFlow::SetUp();
    }
};

TEST_F(FailingDeleteFlow, TheUserIsToldAndTheProfileStays) {
    const auto seeded = StoredRecords();
    ToProfileList("faildelete");
    DeleteRow(0, ui::MbResult::Yes);
    ASSERT_TRUE(MessageShows(ctl::kListMessage, CBasePage::Text("IDS_ERR_DELETE_PROFILE")));
    drive::SaveScreenshot(*window_, "faildelete_page0700");
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Row(0), "Keep");
    EXPECT_TRUE(Current().IsEnabled(ctl::kProfileList));
    EXPECT_EQ(StoredRecords(), seeded);
    // The wizard goes on: the profile can still be edited.
    ChooseRow(0);
}

// A device that takes its time over a delete: the list waits with it, and
// nothing can be chosen or deleted twice meanwhile.
class SlowDeleteFlow : public ProfileEditorFlow {
protected:
    SlowDeleteFlow() : ProfileEditorFlow("transmitter wizardmode=0 fault=timeout@90EF") {}
    void SetUp() override {
        Seed({Wired("Keep")});
        ProfileEditorFlow::SetUp();
    }
};

TEST_F(SlowDeleteFlow, TheListIsBusyUntilTheDeviceAnswers) {
    const auto seeded = StoredRecords();
    ToProfileList("slowdelete");
    DeleteRow(0, ui::MbResult::Yes);
    ASSERT_TRUE(drive::PumpUntil([&] { return !NextEnabled() && !window_->IsEnabled(kBack); }));
    EXPECT_FALSE(Current().IsEnabled(ctl::kProfileList));
    EXPECT_FALSE(Current().IsEnabled(ctl::kDeleteProfile));
    EXPECT_TRUE(Current().IsControlVisible(1250));
    drive::SaveScreenshot(*window_, "slowdelete_page0700_busy");
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(ctl::kListMessage); },
                                 60000));  // the transport gives up first
    drive::SaveScreenshot(*window_, "slowdelete_page0700_failed");
    EXPECT_EQ(Current().GetText(ctl::kListMessage), CBasePage::Text("IDS_ERR_DELETE_PROFILE"));
    EXPECT_FALSE(Current().IsControlVisible(1250));
    EXPECT_TRUE(Current().IsEnabled(ctl::kProfileList));
    EXPECT_TRUE(window_->IsEnabled(kBack));
    EXPECT_EQ(StoredRecords(), seeded);
}

class FailingReadFlow : public ProfileEditorFlow {
protected:
    FailingReadFlow() : ProfileEditorFlow("transmitter wizardmode=0 fault=empty@90ED") {}
    void SetUp() override {
        Seed({Wired("Lost"), Wired("Found")});
        ProfileEditorFlow::SetUp();
    }
};

TEST_F(FailingReadFlow, AnUnreadableProfileIsShownAndNotEdited) {
    ToProfileList("failread");
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Row(0), CBasePage::Text("IDS_UNREADABLE_PROFILE"));
    EXPECT_EQ(Row(1), "Found");
    drive::ChooseEntry(Current(), ctl::kProfileList, 0);
    ASSERT_TRUE(MessageShows(ctl::kListMessage, CBasePage::Text("IDS_ERR_UNREADABLE_PROFILE")));
    EXPECT_FALSE(NextEnabled());
    drive::ChooseEntry(Current(), ctl::kProfileList, 1);
    ASSERT_TRUE(WaitNextEnabled());
}

class DisconnectOnSave : public ProfileEditorFlow {
protected:
    DisconnectOnSave() : ProfileEditorFlow("transmitter wizardmode=0 fault=disconnect@90EE") {}
};

// The transmitter goes away while it stores the profile: the failure page, the
// device unchanged, and the wizard finds it again and goes on.
TEST_F(DisconnectOnSave, SavingFailsAndTheWizardGoesOn) {
    ToProfileList("disconnect1410");
    ChooseRow(0);
    NameWiredProfile("Lost");
    Arrive(page::kSetupMethod, "disconnect1410_page0900");
    Next();
    Arrive(page::kTcpIp, "disconnect1410_page1200");
    Next();
    SaveFromSummary("disconnect1410");
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_FAIL"));
    EXPECT_EQ(Current().GetText(ctl::kResultExplanation),
              CBasePage::Text("IDS_PAGE1500_EXPLANATION_ADD_PROFILE_FAIL"));
    EXPECT_FALSE(Current().IsEnabled(ctl::kSaveProfileFile));  // nothing to export
    EXPECT_TRUE(StoredRecords().empty());
    ContinueToList("disconnect1410_again");
    EXPECT_EQ(Rows(), 1);
}

netcfg::AdapterRecord WifiAdapter(std::vector<netcfg::WlanProfileEntry> stored) {
    netcfg::AdapterRecord a;
    a.adapterName = "wlan-a";
    a.interfaceName = "wlan0";
    a.description = u"Test Wi-Fi adapter";
    a.ifType = 71;
    a.dhcpEnabled = true;
    a.hasWlanPart = true;
    a.storedProfiles = std::move(stored);
    return a;
}

netcfg::WlanProfileEntry Network(const char* name, int bss, int auth, int cipher) {
    netcfg::WlanProfileEntry e;
    e.name = name;
    e.bssCode = bss;
    e.authCode = auth;
    e.cipherCode = cipher;
    return e;
}

// Automatic set-up from this computer's adapters: a known WPA2 network whose key
// the user types, a known WEP network with a protected key (a WEP 64-bit key is
// taken), and a wired adapter that makes the profile obtain its address.
TEST_F(ProfileEditorFlow, AutomaticSetUpFromTheComputersAdapters) {
    netcfg::AdapterRecord wired;
    wired.adapterName = "eth-a";
    wired.description = u"Test wired adapter";
    wired.dhcpEnabled = true;
    UseNetwork({WifiAdapter({Network("HomeNet", 0, 4, 4), Network("CafeNet", 0, 0, 2),
                             Network("Party", 1, 0, 1)}),
                wired});

    ToProfileList("auto");
    ChooseRow(0);
    drive::TypeText(Current(), ctl::kProfileName, "Home");
    drive::ChooseEntry(Current(), ctl::kInterface, 1);
    Next();
    Arrive(page::kSetupMethod, "auto_page0900");
    EXPECT_TRUE(Current().IsChecked(ctl::kAutomaticSetUp));
    ASSERT_EQ(Current().ListCount(ctl::kAdapter), 1);  // only the wireless adapter
    EXPECT_EQ(Current().ListText(ctl::kAdapter, 0), "Test Wi-Fi adapter");
    EXPECT_FALSE(Current().IsControlVisible(ctl::kAdapterMessage));
    ASSERT_TRUE(WaitNextEnabled());
    Next();

    Arrive(page::kWirelessAuto, "auto_page1000");
    ASSERT_EQ(Current().ListCount(ctl::kKnownNetwork), 2);  // the ad hoc network is not offered
    EXPECT_EQ(Current().ListText(ctl::kKnownNetwork, 0), "HomeNet");
    EXPECT_TRUE(
        Current().IsEnabled(ctl::kKnownNetworkKey));  // no key given in clear: the user types it
    EXPECT_FALSE(NextEnabled());
    EXPECT_FALSE(Current().IsEnabled(ctl::kAdHocChoice));  // no ad hoc on this computer
    drive::TypeText(Current(), ctl::kKnownNetworkKey, "homekey12");
    EXPECT_EQ(Current().GetText(ctl::kKnownNetworkKeyCount), "9 characters");
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    SaveFromSummary("auto");
    {
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].GetSsidText(), "HomeNet");
        EXPECT_EQ(stored[0].GetWlanMode(), 0);
        EXPECT_EQ(stored[0].GetAuthType(), 4);
        EXPECT_EQ(stored[0].GetEncryptionMode(), 4);
        EXPECT_EQ(stored[0].GetEncryptionKeyText(), "homekey12");
        EXPECT_EQ(stored[0].GetTcpIpFlags(), kTcpIpAuto);
    }
    EXPECT_EQ(*networkLog_, (std::vector<std::string>{"bss-any wlan-a"}));

    ContinueToList("auto_wep");
    ChooseRow(1);
    drive::TypeText(Current(), ctl::kProfileName, "Cafe");
    drive::ChooseEntry(Current(), ctl::kInterface, 1);
    Next();
    Arrive(page::kSetupMethod, "auto_wep_page0900");
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    Arrive(page::kWirelessAuto, "auto_wep_page1000");
    drive::ChooseEntry(Current(), ctl::kKnownNetwork, 1);
    drive::TypeText(Current(), ctl::kKnownNetworkKey, "abcd");
    Next();
    ASSERT_TRUE(MessageShows(ctl::kAutoConfigMessage, CBasePage::Text("IDS_ERR_WEP_KEY")));
    drive::TypeText(Current(), ctl::kKnownNetworkKey, "e");
    Next();
    SaveFromSummary("auto_wep");
    {
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].GetSsidText(), "CafeNet");
        EXPECT_EQ(stored[0].GetEncryptionMode(), 1);  // five characters: WEP 64-bit
        EXPECT_EQ(stored[0].GetEncryptionKeyText(), "abcde");
    }

    ContinueToList("auto_wired");
    ChooseRow(2);
    NameWiredProfile("Desk");
    Arrive(page::kSetupMethod, "auto_wired_page0900");
    ASSERT_EQ(Current().ListCount(ctl::kAdapter), 1);
    EXPECT_EQ(Current().ListText(ctl::kAdapter, 0), "Test wired adapter");
    Next();
    SaveFromSummary("auto_wired");  // the TCP/IP page is skipped
    {
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_EQ(stored[0].GetProfileName(), "Desk");
        EXPECT_EQ(stored[0].GetTcpIpFlags(), kTcpIpAuto);
    }
    EXPECT_EQ(networkLog_->size(), 2u);  // the WEP network reset the BSS type as well
}

// An adapter that fixes its own address cannot be set up automatically.
TEST_F(ProfileEditorFlow, AnAdapterWithAFixedAddressIsRefused) {
    netcfg::AdapterRecord fixed;
    fixed.adapterName = "eth-fixed";
    fixed.description = u"Fixed wired adapter";
    fixed.configuredAddresses = {"192.168.7.7"};
    netcfg::AdapterRecord dhcp = fixed;
    dhcp.adapterName = "eth-dhcp";
    dhcp.description = u"DHCP wired adapter";
    dhcp.dhcpEnabled = true;
    dhcp.configuredAddresses.clear();
    UseNetwork({fixed, dhcp});
    ToProfileList("fixed");
    ChooseRow(0);
    NameWiredProfile("Desk");
    Arrive(page::kSetupMethod, "fixed_page0900");
    ASSERT_EQ(Current().ListCount(ctl::kAdapter), 2);
    EXPECT_TRUE(
        Current().IsControlVisible(ctl::kAdapterMessage));  // the first one has a fixed address
    EXPECT_FALSE(NextEnabled());
    drive::ChooseEntry(Current(), ctl::kAdapter, 1);
    ASSERT_TRUE(WaitNextEnabled());
    EXPECT_FALSE(Current().IsControlVisible(ctl::kAdapterMessage));
    drive::ChooseEntry(Current(), ctl::kAdapter, 0);
    ASSERT_TRUE(WaitNextEnabled(false));
    drive::Click(Current(), ctl::kManualSetUp);  // by hand, whatever adapter is chosen
    ASSERT_TRUE(WaitNextEnabled());
    EXPECT_FALSE(Current().IsControlVisible(ctl::kAdapterMessage));
    Next();
    Arrive(page::kTcpIp, "fixed_page1200");
}

// A transmitter that can be an access point.
class AccessPointFlow : public ProfileEditorFlow {
protected:
    AccessPointFlow() : ProfileEditorFlow("transmitter wizardmode=0 hardware=4D") {}
    void SetUp() override {
        ProfileDataset far = Wireless("Far", "FarNet");
        far.SetWlanChannel(36);
        far.SetVersion(kProfileVersion400);
        Seed({far});
        ProfileEditorFlow::SetUp();
    }
};

// Switched from an infrastructure network on channel 36 to the access point,
// whose channels end at 11: a channel is still chosen, never channel 0.
TEST_F(AccessPointFlow, SwitchingToTheAccessPointKeepsAChannel) {
    ToProfileList("ap");
    ChooseRow(0);
    Next();
    Arrive(page::kWireless, "ap_page1100");
    ASSERT_EQ(Current().ListCount(ctl::kWlanMode), 2);
    EXPECT_EQ(Current().GetText(ctl::kChannel), "36");
    EXPECT_FALSE(Current().IsEnabled(ctl::kChannel));
    drive::ChooseEntry(Current(), ctl::kWlanMode, 1);
    EXPECT_EQ(Current().GetText(ctl::kWlanMode), CBasePage::Text("IDS_ACCESSPOINT"));
    EXPECT_EQ(Current().ListCount(ctl::kChannel), 11);
    EXPECT_EQ(Current().GetText(ctl::kChannel), "1");
    EXPECT_FALSE(Current().IsEnabled(ctl::kKeyIndex));
    EXPECT_EQ(Current().GetText(ctl::kKey), "");             // open system emptied the key
    drive::ChooseEntry(Current(), ctl::kAuthentication, 1);  // WPA2-PSK
    drive::TypeText(Current(), ctl::kKey, "ap-key-12345");
    drive::ChooseEntry(Current(), ctl::kChannel, 5);
    drive::SaveScreenshot(*window_, "ap_page1100_access_point");
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    SaveFromSummary("ap");  // an access point obtains no address: no TCP/IP page
    const auto stored = Stored(kProfileVersion400);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].GetWlanMode(), 2);
    EXPECT_EQ(stored[0].GetWlanChannel(), 6);
    EXPECT_EQ(stored[0].GetAuthType(), 4);
    EXPECT_EQ(stored[0].GetTcpIpFlags(), kTcpIpAuto);
    EXPECT_EQ(stored[0].GetEncryptionKeyText(), "ap-key-12345");
}

}  // namespace

namespace {

// Every field a profile file carries, the dates of the saves aside; the FTP
// fields only for a profile that uploads (a file read defaults their flags).
std::string Fields(const ProfileDataset& p) {
    std::ostringstream o;
    o << p.GetProfileName() << " type " << int(p.GetProfileType()) << " mode "
      << int(p.GetConnectionMode()) << " if " << int(p.GetInterface()) << " ip "
      << p.GetIpAddressText() << "/" << int(p.GetSubnetPrefixLength()) << " gw "
      << p.GetGatewayText() << " dns " << p.GetDnsText() << " flags " << int(p.GetTcpIpFlags())
      << " wlan " << int(p.GetWlanMode()) << "/" << int(p.GetWlanChannel()) << "/"
      << int(p.GetWlanReserved()) << " ssid " << p.GetSsidText() << " auth " << int(p.GetAuthType())
      << " enc " << int(p.GetEncryptionMode()) << " key " << p.GetEncryptionKeyText() << "#"
      << int(p.GetKeyIndex());
    if (p.GetProfileType() == 2)
        o << " ftp " << p.GetFtpServer() << ":" << p.GetFtpPort() << p.GetFtpPath() << " "
          << p.GetFtpUser() << " " << int(p.GetFtpServerType()) << " proxy "
          << p.GetFtpProxyServer() << ":" << p.GetFtpProxyPort();
    o << " hosts " << p.GetHostList().size() << " ext " << int(p.GetExtensionByte1()) << ","
      << int(p.GetExtensionByte2()) << "," << int(p.GetExtensionByte3()) << ","
      << p.GetExtensionData1().size() << "," << p.GetExtensionData2().size() << ","
      << p.GetExtensionData3().size();
    return o.str();
}

// A profile saved by the editor, exported from the completion page, deleted from
// the device, then read back from the file on the hardware page and saved again:
// the device holds the same bytes as before.
TEST_F(ProfileEditorFlow, ExportedProfileIsImportedBackUnchanged) {
    ToProfileList("reimport");
    ChooseRow(0);
    NameWiredProfile("Office");
    Arrive(page::kSetupMethod, "reimport_page0900");
    Next();
    Arrive(page::kTcpIp, "reimport_page1200");
    drive::Click(Current(), ctl::kObtainIp);
    drive::TypeText(Current(), ctl::kIpAddress, "10.1.2.3");
    drive::PressTab(Current());
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    SaveFromSummary("reimport");
    ASSERT_EQ(Stored().size(), 1u);
    const ProfileDataset before = Stored()[0];

    const auto file = scratch_ / "out" / ("office." + CBasePage::Text("IDS_PROFILE_DEFAULT_EXT"));
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(Current().IsEnabled(ctl::kSaveProfileFile));
    auto seen = drive::AnswerFileDialog(file.string());
    drive::Click(Current(), ctl::kSaveProfileFile);
    ASSERT_TRUE(drive::PumpUntil([&] { return seen->shown; }));
    ASSERT_TRUE(drive::PumpUntil([&] { return std::filesystem::exists(file); }));

    ContinueToList("reimport_delete");
    DeleteRow(0, ui::MbResult::Yes);
    ASSERT_TRUE(drive::PumpUntil([&] { return Rows() == 1; }));
    ASSERT_TRUE(StoredRecords().empty());

    Back();
    Arrive(page::kAction, "reimport_back_action");
    Back();
    Arrive(page::kHardware, "reimport_back_hardware");
    drive::Click(Current(), ctl::kHardwareFile);
    seen = drive::AnswerFileDialog(file.string());
    drive::Click(Current(), ctl::kHardwareBrowse);
    ASSERT_TRUE(
        drive::PumpUntil([&] { return Current().GetText(ctl::kHardwarePath) == file.string(); }));
    ASSERT_TRUE(WaitNextEnabled());
    Next();

    // The file's profile opens on the name page, the device's list is skipped.
    ASSERT_TRUE(WaitForPage(page::kProfileName, 20000)) << "on page " << Page();
    drive::Pump(300);
    drive::SaveScreenshot(*window_, "reimport_page0800_from_file");
    EXPECT_EQ(Current().GetText(ctl::kProfileName), "Office");
    ASSERT_TRUE(WaitNextEnabled());
    Next();
    Arrive(page::kSetupMethod, "reimport_file_page0900");
    Next();
    Arrive(page::kTcpIp, "reimport_file_page1200");
    EXPECT_EQ(Current().GetText(ctl::kIpAddress), "10.1.2.3");
    Next();
    SaveFromSummary("reimport_file");
    EXPECT_EQ(Current().GetText(ctl::kResultCaption), CBasePage::Text("IDS_PAGE1500_CAPTION_OK"));
    const auto again = Stored();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(Fields(again[0]), Fields(before));
}

}  // namespace
