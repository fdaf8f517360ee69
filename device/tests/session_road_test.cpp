// Where the halves of the device code meet, on the road a user takes: the
// shipped configuration files decide which simulated devices are accepted, the
// remembered device password is what authenticates later, and profiles
// exported to files come back into the device through the session.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "device/app_settings.h"
#include "device/config_loader.h"
#include "device/profile_text_file.h"
#include "device/profile_xml_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "profile_expect.h"
#include "profile_test_session.h"
#include "session_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;

const fs::path kShippedConfig = LW_SHIPPED_CONFIG_DIR;

class SessionRoadTest : public SessionFixture {
protected:
    SessionRoadTest() {
        // Here the PID file, not the fixture, says which cameras are accepted.
        session().CameraList().clear();
        session().CategoryEntries().clear();
        session().Links().clear();
        session().SetConfigMissing(false);
    }

    // Awaits a result by its number, so the numbers pages switch on are checked too.
    void Expect(std::uint32_t number, platform::WParam wParam, platform::LParam lParam = 0) {
        Posted p = Await(static_cast<DeviceMessage>(number));
        EXPECT_EQ(p.wParam, wParam) << "message 0x" << std::hex << number;
        EXPECT_EQ(p.lParam, lParam) << "message 0x" << std::hex << number;
    }

    void ReadAllProfiles() {
        session().RequestResponderConfig();
        Expect(0x8006, 1);
        ASSERT_NE(session().GetResponderConfig(), nullptr);
        const int count = static_cast<int>(session().GetResponderConfig()->profileCount);
        for (int slot = 0; slot < count; ++slot) {
            session().RequestProfile(slot);
            Expect(0x8007, 1, slot);
            ASSERT_FALSE(session().GetProfileMap().at(slot)->IsEmptySlot()) << slot;
        }
    }

    void AddEdited() {
        session().SaveEditedProfile(session().GetEditedProfile());
        Expect(0x8008, 1);
        session().CommitAddedProfile();
    }

    const ProfileDataset& At(int slot) { return *session().GetProfileMap().at(slot); }
};

TEST_F(SessionRoadTest, ShippedFilesDecideWhichSimulatedDevicesAreAccepted) {
    ASSERT_TRUE(LoadConfigFiles(kShippedConfig));
    EXPECT_FALSE(session().IsConfigMissing());
    EXPECT_EQ(session().GetProfileVersionText(), "400");
    struct Case {
        const char* devices;
        platform::WParam opened;
        std::uint32_t pid;
        int category;
    } cases[] = {
        {"transmitter", 1, 1078, 1},
        {"camera", 1, 1104, 6},
        {"transmitter pid=0447", 1, 1095, 1},
        {"plain", 0, 0, 0},                 // listed, but lacks the vendor operations
        {"transmitter pid=0500", 0, 0, 0},  // not in the PID file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices);
        UseDevices(c.devices);
        session().FindDevice(1);
        Expect(0x8001, c.opened);
        EXPECT_EQ(session().GetCameraPid(), c.pid);
        EXPECT_EQ(session().GetCameraCategory(), c.category);
        Release();
    }
}

TEST_F(SessionRoadTest, MissingOrRefusedFilesMarkTheConfigurationMissing) {
    enum class Change { kNone, kRemove, kFolder, kWrite };
    struct Case {
        const char* name;
        const char* file;
        Change change;
        std::string_view text;
        bool missing;
    } cases[] = {
        {"as shipped", kCameraConfigFileName, Change::kNone, {}, false},
        {"no PID file", kCameraConfigFileName, Change::kRemove, {}, true},
        {"empty category file", kCategoryConfigFileName, Change::kWrite, "", true},
        {"category file refused", kCategoryConfigFileName, Change::kWrite,
         "<LQXVersion>1</LQXVersion>", true},
        {"zero byte first", kCameraConfigFileName, Change::kWrite,
         "\0<ConfigVersion>1</ConfigVersion>"sv, true},
        {"folder as PID file", kCameraConfigFileName, Change::kFolder, {}, true},
        {"no link file", kLinkConfigFileName, Change::kRemove, {}, false},
        {"link file refused", kLinkConfigFileName, Change::kWrite, "<Links></Links>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = scratch_ / "config";
        fs::remove_all(folder);
        fs::copy(kShippedConfig, folder);
        if (c.change != Change::kNone)
            fs::remove(folder / c.file);
        if (c.change == Change::kFolder)
            fs::create_directory(folder / c.file);
        if (c.change == Change::kWrite)
            std::ofstream(folder / c.file, std::ios::binary)
                .write(c.text.data(), static_cast<std::streamsize>(c.text.size()));
        session().SetConfigMissing(false);
        EXPECT_EQ(LoadConfigFiles(folder), c.change == Change::kNone);
        EXPECT_EQ(session().IsConfigMissing(), c.missing);
    }
    session().SetConfigMissing(false);
    EXPECT_FALSE(LoadConfigFile({}, ConfigFile::kCameras)) << "no configuration folder chosen";
    EXPECT_TRUE(session().IsConfigMissing());
}

TEST_F(SessionRoadTest, ProfilesThroughFilesAndTheRememberedPassword) {
    ASSERT_TRUE(LoadConfigFiles(kShippedConfig));
    Open();
    session().RequestHardwareType();
    Expect(0x800E, 1);
    EXPECT_EQ(session().GetStateFlags(), 0x0Du);
    session().RequestResponderConfig();
    Expect(0x8006, 1);
    const std::u16string guid = session().GetResponderConfig()->GuidText();

    session().Authenticate("not-it");
    Expect(0x8005, 0, 0);
    session().Authenticate("");
    Expect(0x8005, 1);
    session().ChangePassword("", "road-pw-1");
    Expect(0x8004, 1);
    // The password page keeps it for the device it authenticated, sealed.
    ASSERT_TRUE(DeviceKeyRegistry::Write("road-pw-1"));
    {
        auto key = platform::RegKey::Open(platform::RegHive::LocalMachine,
                                          u"SOFTWARE\\Zorvel\\LQ3 Setup\\Device\\" + guid,
                                          platform::RegAccess::Read);
        ASSERT_EQ(key.status, platform::RegStatus::Success);
        platform::RegValue value;
        ASSERT_EQ(key.key.QueryValue(u"Key", value), platform::RegStatus::Success);
        EXPECT_EQ(value.type, platform::RegType::Binary);
        const std::u16string clear = u"road-pw-1";
        const auto* units = reinterpret_cast<const std::uint8_t*>(clear.data());
        EXPECT_EQ(
            std::search(value.data.begin(), value.data.end(), units, units + clear.size() * 2),
            value.data.end())
            << "never kept in clear";
    }

    session().SetEditKind(1);
    *session().NewEditedProfile() = FtpOverWlan();
    AddEdited();
    session().SetEditKind(1);
    *session().NewEditedProfile() = PtpIpOverLan();
    AddEdited();
    ReadAllProfiles();
    ASSERT_EQ(session().GetProfileMap().size(), 2u);
    const ProfileDataset wireless = At(1);
    ProfileDataset wired = At(0);
    EXPECT_EQ(wireless.GetEncryptionKeyText(), "wlan-secret-key") << "the device keeps the key";

    // Export as the completion page does; the XML one from a changed copy, so
    // that the replace below is seen to write the file's values.
    const std::string txt = (scratch_ / "wireless.txt").string();
    const std::string xml = (scratch_ / "wired.xml").string();
    ASSERT_TRUE(PrintProfileTXT(txt).Write(wireless));
    wired.SetProfileName("Tethered <2> & more");
    wired.SetTcpIpFlags(kTcpIpGateway);
    wired.SetIpAddressText("10.1.1.7");
    wired.SetSubnetMaskText("255.255.0.0");
    wired.SetGatewayText("10.1.0.1");
    ASSERT_TRUE(PrintProfileXML(xml).Write(wired));

    session().DeleteProfile(1);
    Expect(0x800A, 1, 1);
    EXPECT_EQ(session().GetResponderConfig()->profileCount, 1u);

    // A profile read from a file is added (edit kind 4) ...
    session().SetEditKind(4);
    ASSERT_EQ(PrintProfileTXT(txt).Read(session().GetStateFlags()), kProfileImported);
    AddEdited();
    // ... or replaces the selected one (edit kind 2).
    session().SetEditKind(2);
    session().SetSelectedSlot(1);
    ASSERT_EQ(PrintProfileXML(xml).Read(session().GetStateFlags()), kProfileImported);
    session().SaveEditedProfile(session().GetEditedProfile());
    Expect(0x8009, 1);

    ReadAllProfiles();
    ASSERT_EQ(session().GetProfileMap().size(), 2u);
    {
        SCOPED_TRACE("text file, added");
        ExpectSameExportedFields(wireless, At(0));
    }
    {
        SCOPED_TRACE("XML file, replacing");
        ExpectSameExportedFields(wired, At(1));
    }

    // Next time the remembered password authenticates.
    Release();
    Open();
    EXPECT_EQ(DeviceKeyRegistry::Read(), "") << "no device known before its configuration";
    session().RequestResponderConfig();
    Expect(0x8006, 1);
    EXPECT_EQ(session().GetResponderConfig()->GuidText(), guid);
    session().Authenticate(DeviceKeyRegistry::Read());
    Expect(0x8005, 1);

    session().ResetPassword();
    Expect(0x8003, 1);
    EXPECT_EQ(session().GetResponderConfig(), nullptr);
    EXPECT_TRUE(session().GetProfileMap().empty());
    session().RequestResponderConfig();
    Expect(0x8006, 1);
    EXPECT_EQ(session().GetResponderConfig()->profileCount, 0u) << "a reset clears the profiles";
    session().Authenticate(DeviceKeyRegistry::Read());
    Expect(0x8005, 0, 0);
    session().Authenticate("");
    Expect(0x8005, 1);
}

}  // namespace
