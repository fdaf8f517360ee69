// Transactions of the camera object through the device-manager stand-in,
// against a simulated transmitter that misbehaves on request.
#include "device/camera.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "device/hightarn_library.h"
#include "device/lq3_commands.h"
#include "device/responder_config.h"
#include "platform/testing/scratch.h"

namespace {

std::unique_ptr<CameraWin32> OpenFirst(const std::string& devices) {
    setenv("LW_HIGHTARN_DEVICES", devices.c_str(), 1);
    hightarn_binding::LoadDeviceManagerLibrary();
    std::array<std::u16string, kMaxUsbPaths> paths;
    std::size_t kept = 0;
    if (!ListUsbDevicePaths(paths, kept, {}))
        return nullptr;
    LHMManager* manager = nullptr;
    if (CreateDeviceManager(&manager) < 0)
        return nullptr;
    auto camera = OpenCamera(manager, paths[0]);
    if (camera)
        camera->SetDeviceManager(manager);
    else
        ReleaseDeviceManager(manager);
    return camera;
}

std::unique_ptr<LQ3Command> ReadConfig(ICamera& camera) {
    auto command = WsGetResponderCfg::Create(&camera);
    command->Execute(0);
    return command;
}

bool ConfigParses(const LQ3Command& command) {
    ResponderConfig config;
    auto& t = const_cast<LQ3Command&>(command).Transaction();
    return IsCommandSuccessful(t) && config.Parse(t.DataBuffer()) == ptp::CodecStatus::kOk;
}

class CameraTest : public ::testing::Test {
protected:
    CameraTest() {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "devices").c_str(), 1);
        setenv("LW_HIGHTARN_TIMEOUT_MS", "200", 1);
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(CameraTest, ProductIdFromPath) {
    struct Row {
        std::u16string path;
        std::uint32_t pid;
    } rows[] = {
        {u"usb#vid_0c2d&pid_0436#SIM0001", 0x0436},
        {u"\\\\?\\USB#VID_0C2D&PID_04A1#x", 0x04A1},
        {u"usb#vid_1234&pid_0436#x", 0},
        {u"vid_0c2d&pid_0436", 0},
        {u"usb#vid_0c2d#x", 0},
        {u"", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ProductIdFromPath(row.path), row.pid);
}

TEST_F(CameraTest, PathHasProductIdMatchesAsWritten) {
    const std::uint16_t ids[] = {0x041A, 0x0425};
    struct Row {
        std::u16string path;
        bool match;
    } rows[] = {
        {u"usb#vid_0c2d&pid_0425#SIM0001", true},
        {u"usb#vid_0c2d&pid_041A#x", true},  // digits of either case
        {u"usb#vid_0c2d&pid_041a&mi_00#x", true},
        {u"usb#vid_0c2d&pid_0436#x", false},
        {u"usb#vid_0c2d&pid_10425#x", false},  // longer than a product id
        {u"USB#VID_0C2D&PID_0425#x", false},   // the marks are looked for as written
        {u"usb#vid_1234&pid_0425#x", false},
        {u"usb#vid_0c2d&pid_#x", false},
        {u"vid_0c2d&pid_0425", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PathHasProductId(row.path, ids), row.match)
            << std::string(row.path.begin(), row.path.end());
}

TEST_F(CameraTest, UsbDeviceWithProductIdAmongTheListedDevices) {
    const std::uint16_t ids[] = {0x0444, 0x0452};
    struct Row {
        const char* devices;
        bool present;
    } rows[] = {
        {"transmitter", false},
        {"transmitter;camera pid=0452 serial=B", true},
        {"transmitter vid=0d2c pid=0444", false},
        {"", false},
    };
    hightarn_binding::LoadDeviceManagerLibrary();
    for (const auto& row : rows) {
        setenv("LW_HIGHTARN_DEVICES", row.devices, 1);
        EXPECT_EQ(IsUsbDeviceWithProductIdPresent(ids), row.present) << row.devices;
    }
}

TEST_F(CameraTest, ReadsDeviceInfoAndRunsAllThreeDataPhases) {
    auto camera = OpenFirst("transmitter");
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->ReadDeviceInfo());
    EXPECT_TRUE(ptp::SupportsOperation(*camera->GetDeviceInfoRecord(), 0x90C2));

    auto read = ReadConfig(*camera);
    EXPECT_TRUE(ConfigParses(*read));
    auto write = WsAuthenticate::Create(camera.get(), "");
    write->Execute(0);
    EXPECT_TRUE(IsCommandSuccessful(write->Transaction()));
    auto none = WsGetHardwareType::Create(camera.get());
    none->Execute(0);
    EXPECT_TRUE(IsCommandSuccessful(none->Transaction()));
    EXPECT_EQ(none->Transaction().GetResponseParam(0), 0x0Du);
}

TEST_F(CameraTest, DeviceRefusalIsNoTransportError) {
    auto camera = OpenFirst("transmitter");
    ASSERT_NE(camera, nullptr);
    auto command = WsGetProfile::Create(camera.get(), 0);  // not authenticated
    command->Execute(0);
    EXPECT_FALSE(IsCommandSuccessful(command->Transaction()));
    EXPECT_EQ(command->Transaction().GetError(), 0u);
    EXPECT_EQ(command->Transaction().GetResponseCode(), 0u) << "only 0x2001 is stored";
}

struct FaultRow {
    const char* fault;
    std::uint32_t error;  // 0: the device's answer, not the transport, failed the request
    bool parses;
};

TEST_F(CameraTest, FaultsFailTheRequestAndTheDeviceStaysUsable) {
    const FaultRow rows[] = {
        {"timeout", static_cast<std::uint32_t>(TransportError::Timeout), false},
        {"busy", 0, false},
        {"wrongcode", 0, false},
        {"wrongid", static_cast<std::uint32_t>(TransportError::InvalidData), false},
        {"short", 0, false},  // arrives whole, but too short for its own fields
        {"long", static_cast<std::uint32_t>(TransportError::InvalidData), false},
        {"empty", 0, false},  // succeeds with no data, which is too short to parse
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        auto camera = OpenFirst(std::string("transmitter fault=") + row.fault + "@90EB");
        ASSERT_NE(camera, nullptr);
        auto faulty = ReadConfig(*camera);
        EXPECT_EQ(faulty->Transaction().GetError(), row.error);
        EXPECT_EQ(ConfigParses(*faulty), row.parses);
        if (std::string(row.fault) == "empty") {
            EXPECT_TRUE(IsCommandSuccessful(faulty->Transaction()));
            EXPECT_EQ(faulty->Transaction().GetDataSize(), 0u);
            EXPECT_TRUE(faulty->Transaction().DataBuffer().empty());
        }
        EXPECT_TRUE(ConfigParses(*ReadConfig(*camera))) << "the next request works";
    }
}

TEST_F(CameraTest, DisconnectInMidTransactionFailsEveryLaterRequest) {
    auto camera = OpenFirst("transmitter fault=disconnect@90E8");
    ASSERT_NE(camera, nullptr);
    auto auth = WsAuthenticate::Create(camera.get(), "");
    auth->Execute(0);
    EXPECT_EQ(auth->Transaction().GetError(),
              static_cast<std::uint32_t>(TransportError::DeviceNotConnected));
    auto later = ReadConfig(*camera);
    EXPECT_EQ(later->Transaction().GetError(),
              static_cast<std::uint32_t>(TransportError::DeviceNotConnected));
}

// A disconnect is an unplugged device: after as many as configured, the
// device plugged back in answers on its next connection.
TEST_F(CameraTest, DisconnectedDeviceAnswersAgainOnceItsDisconnectsAreSpent) {
    const std::string devices = "transmitter fault=disconnect@90EB*2 fault=busy@90EB";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto camera = OpenFirst(devices);
        ASSERT_NE(camera, nullptr);
        // The busy answer belongs to each connection, so the disconnect comes second.
        EXPECT_FALSE(ConfigParses(*ReadConfig(*camera)));
        EXPECT_EQ(ReadConfig(*camera)->Transaction().GetError(),
                  static_cast<std::uint32_t>(TransportError::DeviceNotConnected));
    }
    auto back = OpenFirst(devices);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(ConfigParses(*ReadConfig(*back)));  // busy again
    EXPECT_TRUE(ConfigParses(*ReadConfig(*back)));
    // Other settings are another device: its disconnects start afresh.
    auto other = OpenFirst("transmitter fault=disconnect@90EB");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(ConfigParses(*ReadConfig(*other)));
}

TEST_F(CameraTest, StuckDeviceTimesOutOnEveryDataPhase) {
    for (const char* op : {"90E8", "935D", "90EB"}) {
        SCOPED_TRACE(op);
        auto camera = OpenFirst(std::string("transmitter fault=timeout@") + op);
        ASSERT_NE(camera, nullptr);
        std::unique_ptr<LQ3Command> command =
            std::string(op) == "90E8"   ? WsAuthenticate::Create(camera.get(), "")
            : std::string(op) == "935D" ? WsGetHardwareType::Create(camera.get())
                                        : WsGetResponderCfg::Create(camera.get());
        command->Execute(0);
        EXPECT_EQ(command->Transaction().GetError(),
                  static_cast<std::uint32_t>(TransportError::Timeout));
    }
}

TEST_F(CameraTest, NoDevicesListedMeansNothingKept) {
    setenv("LW_HIGHTARN_DEVICES", "", 1);
    hightarn_binding::LoadDeviceManagerLibrary();
    std::array<std::u16string, kMaxUsbPaths> paths;
    std::size_t kept = 7;
    EXPECT_FALSE(ListUsbDevicePaths(paths, kept, {}));
    EXPECT_EQ(kept, 0u);
}

TEST_F(CameraTest, AtMostSixteenPathsAreKept) {
    std::string devices;
    for (int i = 0; i < 20; ++i)
        devices += "transmitter serial=S" + std::to_string(i) + ";";
    setenv("LW_HIGHTARN_DEVICES", devices.c_str(), 1);
    hightarn_binding::LoadDeviceManagerLibrary();
    std::array<std::u16string, kMaxUsbPaths> paths;
    std::size_t kept = 0;
    EXPECT_TRUE(ListUsbDevicePaths(paths, kept, {}));
    EXPECT_EQ(kept, kMaxUsbPaths);
    EXPECT_EQ(paths[15], u"usb#vid_0c2d&pid_0436#S15");
}

}  // namespace
