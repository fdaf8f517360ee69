// The device session against the simulated transmitter, through the real
// device-manager stand-in library loaded from the program folder.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "device/device_command.h"
#include "device/device_trace.h"
#include "device/lq3_commands.h"
#include "session_fixture.h"

namespace {

using M = DeviceMessage;

class DeviceSessionTest : public SessionFixture {
protected:
    // Adds a profile as the saving page does and commits it as the list page does.
    void AddProfile(const std::string& name) {
        session().SetEditKind(1);
        ProfileDataset* p = session().NewEditedProfile();
        p->SetProfileName(name);
        p->SetSsid("studio-net");
        p->SetEncryptionKey("key-" + name);
        session().SaveEditedProfile(p);
        ASSERT_EQ(Await(M::WMU_SET_PROFILE_DONE).wParam, 1u);
        session().CommitAddedProfile();
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& [slot, p] : session().GetProfileMap()) {
            EXPECT_EQ(slot, static_cast<int>(names.size())) << "slots numbered without gaps";
            names.push_back(p ? p->GetProfileName() : "<null>");
        }
        return names;
    }

    void ReadAllProfiles() {
        session().RequestResponderConfig();
        ASSERT_EQ(Await(M::WMU_GET_RESPONDER_CFG_DONE).wParam, 1u);
        for (std::uint32_t slot = 0; slot < session().GetResponderConfig()->profileCount; ++slot) {
            session().RequestProfile(static_cast<int>(slot));
            Posted done = Await(M::WMU_GET_PROFILE_DONE);
            EXPECT_EQ(done.wParam, 1u);
            EXPECT_EQ(done.lParam, static_cast<platform::LParam>(slot));
        }
    }

    void Authenticate(const std::string& password, platform::WParam expected) {
        session().Authenticate(password);
        Posted done = Await(M::WMU_AUTHENTICATE_DONE);
        EXPECT_EQ(done.wParam, expected) << "password '" << password << "'";
        EXPECT_EQ(done.lParam, 0) << "a refusal by the device is no transport failure";
    }
};

TEST_F(DeviceSessionTest, MainRoadFindAuthenticateReadAddReplaceDeletePasswords) {
    std::vector<std::string> traces;
    std::mutex traceLock;
    SetDeviceTraceSink([&](std::string_view line) {
        std::lock_guard lock(traceLock);
        traces.emplace_back(line);
    });

    // Both trace sinks on: the session's and the transport's hexdump.
    setenv("LW_DEVICE_TRACE", "1", 1);
    setenv("LW_HIGHTARN_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    Open();
    EXPECT_EQ(session().GetCameraPid(), 0x0436u);
    ASSERT_NE(session().GetDeviceInfo(), nullptr);
    EXPECT_EQ(session().GetDeviceInfo()->SerialNumber.ToUtf8(), "SIM0001");

    session().RequestResponderConfig();
    ASSERT_EQ(Await(M::WMU_GET_RESPONDER_CFG_DONE).wParam, 1u);
    const ResponderConfig* config = session().GetResponderConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->version, 200);
    EXPECT_EQ(config->maxProfiles, 8u);
    EXPECT_EQ(config->profileCount, 0u);
    EXPECT_EQ(config->name.ToUtf8(), "LQ-K");
    EXPECT_EQ(session().GetProfileFormatVersion(), 400);

    Authenticate("wrong-guess", 0);
    Authenticate("", 1);

    AddProfile("Office");
    AddProfile("Studio");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Studio", "Office"}));
    EXPECT_EQ(session().GetEditedProfile(), nullptr);

    ReadAllProfiles();
    EXPECT_EQ(session().GetResponderConfig()->profileCount, 2u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Studio", "Office"}));
    EXPECT_FALSE(session().GetProfileMap().at(1)->IsEmptySlot());
    EXPECT_EQ(session().GetProfileMap().at(1)->GetEncryptionKeyText(), "key-Office");
    EXPECT_EQ(session().FindProfileSlotByName("Office"), 1);

    // Replace slot 1 with an edited copy of itself.
    session().SetEditKind(2);
    session().SetSelectedSlot(1);
    ProfileDataset* copy = session().NewEditedProfile();
    EXPECT_EQ(copy->GetProfileName(), "Office");
    copy->SetProfileName("Office 2");
    session().SaveEditedProfile(copy);
    EXPECT_EQ(Await(M::WMU_PROFILE_LIST_UPDATED).wParam, 1u);
    EXPECT_EQ(session().GetEditedProfile(), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Studio", "Office 2"}));
    ReadAllProfiles();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Studio", "Office 2"}))
        << "read back from the device";

    session().DeleteProfile(0);
    Posted deleted = Await(M::WMU_DELETE_PROFILE_DONE);
    EXPECT_EQ(deleted.wParam, 1u);
    EXPECT_EQ(deleted.lParam, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Office 2"}));
    EXPECT_EQ(session().GetResponderConfig()->profileCount, 1u);

    session().ChangePassword("not-the-password", "s3cret-pw");
    EXPECT_EQ(Await(M::WMU_CHANGE_PASSWORD_DONE).wParam, 0u);
    session().ChangePassword("", "s3cret-pw");
    EXPECT_EQ(Await(M::WMU_CHANGE_PASSWORD_DONE).wParam, 1u);
    Authenticate("", 0);
    Authenticate("s3cret-pw", 1);

    session().ResetPassword();
    EXPECT_EQ(Await(M::WMU_RESET_PASSWORD_DONE).wParam, 1u);
    EXPECT_EQ(session().GetResponderConfig(), nullptr);
    EXPECT_TRUE(session().GetProfileMap().empty());
    Authenticate("", 1);

    Release();
    EXPECT_FALSE(session().IsDeviceOpen());
    SetDeviceTraceSink({});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("code 0x90E8"), std::string::npos) << "the transport was traced";
    for (const char* secret : {"s3cret-pw", "73 00 33 00 63 00", "wrong-guess", "key-Office"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    ASSERT_FALSE(traces.empty()) << "the session traces its operations";
    for (const auto& line : traces) {
        for (const char* secret : {"s3cret-pw", "wrong-guess", "not-the-password", "key-Office"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(DeviceSessionTest, DeletingSlotOneOfFourMovesTheLaterSlotsDown) {
    Open();
    Authenticate("", 1);
    for (const char* name : {"D", "C", "B", "A"})
        AddProfile(name);
    ReadAllProfiles();
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "D"}));

    session().DeleteProfile(1);
    EXPECT_EQ(Await(M::WMU_DELETE_PROFILE_DONE).lParam, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(session().GetResponderConfig()->profileCount, 3u);
    ReadAllProfiles();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "D"})) << "the device agrees";
}

TEST_F(DeviceSessionTest, RequestsWithoutDeviceQueueNothing) {
    session().Authenticate("x");
    session().RequestProfile(0);
    session().SetProfileMode(2);
    EXPECT_EQ(Await(M::WMU_SET_PROFILE_MODE_DONE).wParam, 0u) << "not capable: answered at once";
    session().ReleaseDevice();
    EXPECT_EQ(Await(M::WMU_DEVICE_RELEASED).wParam, 0u);
    EXPECT_EQ(session().GetDeviceInfo(), nullptr);
    EXPECT_FALSE(session().RegisterPairedDevice());
    platform::PumpMessages(std::chrono::milliseconds(300));
    EXPECT_TRUE(results_.empty()) << "no command ran";
}

struct HardwareRow {
    const char* device;
    std::uint32_t flags;
    bool accessPoint;
};

TEST_F(DeviceSessionTest, HardwareTypeRule) {
    const HardwareRow rows[] = {
        {"transmitter hardware=0D", 0x0D, false},
        {"transmitter hardware=20", 0x22, true},           // 0x20 becomes 0x22
        {"transmitter hardware=20 pid=0447", 0x20, true},  // the exception id keeps it
        {"transmitter hardware=40", 0x40, true},
    };
    session().CameraList().push_back({"1095", "exception", "0"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        UseDevices(row.device);
        Open();
        session().RequestHardwareType();
        EXPECT_EQ(Await(M::WMU_GET_HARDWARE_TYPE_DONE).wParam, 1u);
        EXPECT_EQ(session().GetStateFlags(), row.flags);
        EXPECT_EQ(session().HasStateFlags60(), row.accessPoint);
        Release();
    }
}

TEST_F(DeviceSessionTest, CapabilityAndModeRequests) {
    UseDevices("transmitter faculty=2 profiletypes=7 feature=1 wizardmode=2 propvalue=2");
    Open();
    session().RequestSupportedProfileType();
    session().RequestCommandFeature();
    session().RequestWizardMode();
    Posted wizard = Await(M::WMU_GET_WIZARD_MODE_DONE);
    EXPECT_EQ(wizard.wParam, 1u);
    EXPECT_EQ(wizard.lParam, 2);
    EXPECT_EQ(session().GetSupportedProfileTypes(), 0x5u) << "bit 1 cleared";
    EXPECT_TRUE(session().GetCommandFeatureFlag());

    session().RequestPossessionFaculty();
    EXPECT_EQ(Await(M::WMU_GET_POSSESSION_FACULTY_DONE).wParam, 1u);
    EXPECT_EQ(session().GetPossessionFaculty(), 2);

    Authenticate("", 1);
    session().SetProfileMode(3);
    EXPECT_EQ(Await(M::WMU_SET_PROFILE_MODE_DONE).wParam, 1u);
    session().RequestProfileMode();
    Posted mode = Await(M::WMU_GET_PROFILE_MODE_DONE);
    EXPECT_EQ(mode.wParam, 1u);
    EXPECT_EQ(mode.lParam, 3);

    session().RequestDevicePropDesc(kPropWifiAllowed);
    EXPECT_EQ(Await(M::WMU_GET_DEVICE_PROP_DESC_DONE).wParam, 1u);
    session().CompletePairing(1);
    EXPECT_EQ(Await(M::WMU_COMPLETE_PAIRING_DONE).wParam, 1u);
    session().RequestResponderConfig();
    Await(M::WMU_GET_RESPONDER_CFG_DONE);
    EXPECT_TRUE(session().RegisterPairedDevice());
    Release();

    UseDevices("transmitter propvalue=1");
    Open();
    session().RequestDevicePropDesc(kPropWifiAllowed);
    EXPECT_EQ(Await(M::WMU_GET_DEVICE_PROP_DESC_DONE).wParam, 0u) << "no enumerated value 2";
}

}  // namespace

namespace {

TEST_F(DeviceSessionTest, AfterShutdownBeganNothingIsPostedAndQueuedEventsAreFreed) {
    Open();
    session().RequestHardwareType();
    session().Shutdown();
    EXPECT_FALSE(session().IsDeviceOpen()) << "released at shutdown";
    platform::PumpMessages(std::chrono::milliseconds(300));
    EXPECT_TRUE(results_.empty()) << "no result message once closing";
    session().RequestWizardMode();  // no device any more: nothing queued, nothing posted
    platform::PumpMessages(std::chrono::milliseconds(200));
    EXPECT_TRUE(results_.empty());
}

}  // namespace

namespace {

TEST_F(DeviceSessionTest, FailedProfileReadLeavesAnEmptyEntryAndOddEditKindsSaveNothing) {
    Open();
    session().RequestProfile(0);  // not authenticated: the device refuses
    Posted done = Await(M::WMU_GET_PROFILE_DONE);
    EXPECT_EQ(done.wParam, 1u);
    EXPECT_EQ(done.lParam, 0);
    ASSERT_EQ(session().GetProfileMap().count(0), 1u);
    EXPECT_TRUE(session().GetProfileMap().at(0)->IsEmptySlot());

    Authenticate("", 1);
    for (int kind : {0, 3}) {
        session().SetEditKind(kind);
        session().SaveEditedProfile(session().NewEditedProfile());
    }
    platform::PumpMessages(std::chrono::milliseconds(300));
    EXPECT_TRUE(results_.empty()) << "nothing queued";
}

}  // namespace

namespace {

// A reply cut short is a failed request, never half a configuration or a
// profile that looks read.
TEST_F(DeviceSessionTest, ShortRepliesAreFailuresNotPartialResults) {
    UseDevices("transmitter fault=short@90EB fault=short@90ED");
    Open();
    session().RequestResponderConfig();
    EXPECT_EQ(Await(M::WMU_GET_RESPONDER_CFG_DONE).wParam, 0u);
    EXPECT_EQ(session().GetResponderConfig(), nullptr);

    Authenticate("", 1);
    AddProfile("Cut");
    session().RequestProfile(0);
    EXPECT_EQ(Await(M::WMU_GET_PROFILE_DONE).wParam, 1u);
    EXPECT_TRUE(session().GetProfileMap().at(0)->IsEmptySlot());

    session().DeleteProfile(0);  // no configuration held: no count to lower
    EXPECT_EQ(Await(M::WMU_DELETE_PROFILE_DONE).wParam, 1u);
    EXPECT_TRUE(session().GetProfileMap().empty());
}

}  // namespace

namespace {

// Regression: a second search used to drop the held device on the user-interface
// thread while commands queued for it could still run on the worker.
TEST_F(DeviceSessionTest, SearchingAgainRetiresTheHeldDeviceBehindItsCommands) {
    UseDevices("transmitter fault=timeout@9356*always");
    Open();
    session().FindDevice(1);
    // Queued for the first device: the stall keeps the worker busy while the main
    // window already handles the search's event.
    session().RequestWizardMode();
    session().RequestHardwareType();
    EXPECT_EQ(Await(M::WMU_DEVICE_OPENED).wParam, 1u);
    EXPECT_EQ(Await(M::WMU_GET_WIZARD_MODE_DONE).wParam, 0u) << "timed out";
    EXPECT_EQ(Await(M::WMU_GET_HARDWARE_TYPE_DONE).wParam, 1u) << "the first device still answers";
    session().RequestHardwareType();
    EXPECT_EQ(Await(M::WMU_GET_HARDWARE_TYPE_DONE).wParam, 1u) << "and so does the new one";
    platform::PumpMessages(std::chrono::milliseconds(250));
    EXPECT_TRUE(results_.empty()) << "retiring the old device posts nothing";
}

}  // namespace

namespace {

// A transaction that notes, as it is freed, whether its data was wiped first.
class ProbeTransaction : public DataWriteCommand {
public:
    struct Seen {
        bool freed = false;
        bool wiped = false;
    };
    explicit ProbeTransaction(Seen& seen)
        : DataWriteCommand(ptp::ToU16(ptp::OperationCode::Authenticate)), seen_(seen) {
        SetData({'s', 'e', 'c', 'r', 'e', 't'});
    }
    ~ProbeTransaction() override {
        const auto& data = DataBuffer();
        seen_.wiped = std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; });
        seen_.freed = true;
    }

private:
    Seen& seen_;
};

// Regression: an event still queued when its window went was never freed, so the
// command kept its password in memory (and a found device stayed open).
TEST_F(DeviceSessionTest, AnEventQueuedForAClosedWindowIsFreedAndItsSecretWiped) {
    ProbeTransaction::Seen seen;
    {
        platform::MessageTarget closing([](const platform::Message&) {
            ADD_FAILURE() << "a window already closed received an event";
        });
        session().SetMainWindow(closing.handle());
        auto command =
            std::make_unique<LQ3Command>(nullptr, std::make_unique<ProbeTransaction>(seen));
        ASSERT_TRUE(session().PostCommandEvent(command.get(), command->GetOperationCode()));
        command.release();  // the event owns it now, as after the worker's Complete
        EXPECT_FALSE(seen.freed);
    }
    session().SetMainWindow(window_.handle());
    EXPECT_TRUE(seen.freed);
    EXPECT_TRUE(seen.wiped);
}

}  // namespace
