// The profile editor end to end on the simulated transmitter: every change is
// checked against the profiles the device stores, and survives a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
            if (line.rfind("profile=", 0) == 0)
                records.push_back(line.substr(8));
        }
        return records;
    }
    std::vector<ProfileDataset> Stored() const {
        std::vector<ProfileDataset> out;
        for (const auto& hex : StoredRecords()) {
            ProfileDataset p;
            EXPECT_EQ(p.Parse(Unhex(hex), kProfileVersion100), ptp::CodecStatus::kOk);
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
    int Rows() { return Current().ListCount(1022); }
    std::string Row(int i) { return Current().ListText(1022, i); }

    // Profile list: pick a row, go on to the name page.
    void ChooseRow(int row) {
        drive::ChooseEntry(Current(), 1022, row);
        ASSERT_TRUE(WaitNextEnabled()) << "row " << row;
        Next();
        Arrive(page::kProfileName, "page0800_name");
    }
    void NameWiredProfile(const std::string& name) {
        drive::ClearText(Current(), 1027);
        drive::TypeText(Current(), 1027, name);
        drive::ChooseEntry(Current(), 1037, 0);  // wired LAN only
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
        drive::Click(Current(), 1057);
        Next();
        Arrive(page::kHardware, prefix + "_hardware_again", 800);
        drive::Click(Current(), 1207);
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

    EXPECT_TRUE(Current().IsControlVisible(1037));  // the LQ-K chooses its interface
    NameWiredProfile("Office");
    Arrive(page::kSetupMethod, "wired_page0900");
    EXPECT_FALSE(Current().IsEnabled(1040));  // no adapter of this computer can do it
    EXPECT_TRUE(Current().IsChecked(1043));
    Next();

    Arrive(page::kTcpIp, "wired_page1200");
    EXPECT_TRUE(Current().IsChecked(1100));
    EXPECT_TRUE(NextEnabled());
    drive::Click(Current(), 1100);
    ASSERT_TRUE(WaitNextEnabled(false));
    drive::TypeText(Current(), 1103, "192.168.1.20");
    drive::PressTab(Current());  // leaving the address fills the mask of its class
    EXPECT_EQ(Current().GetText(1105), "255.255.255.0");
    ASSERT_TRUE(WaitNextEnabled());
    drive::SaveScreenshot(*window_, "wired_page1200_filled");
    Next();

    SaveFromSummary("wired");
    EXPECT_EQ(Current().GetText(1054), CBasePage::Text("IDS_PAGE1500_CAPTION_OK"));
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

}  // namespace
