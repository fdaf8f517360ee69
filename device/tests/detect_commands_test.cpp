// Finding the device: the first qualifying device in listing order, skipping
// devices without the transmitter's marker operation, within the time limit.
#include "device/detect_commands.h"
#include "device/registry_monitor.h"
#include "session_fixture.h"

namespace {

using M = DeviceMessage;
using Clock = std::chrono::steady_clock;

class DetectTest : public SessionFixture {};

TEST_F(DetectTest, SkipsADeviceWithoutTheMarkerOperation) {
    UseDevices("plain;transmitter serial=SECOND;transmitter serial=THIRD");
    session().FindDevice(0);
    ASSERT_EQ(Await(M::WMU_DEVICE_OPENED).wParam, 1u);
    ASSERT_NE(session().GetDeviceInfo(), nullptr);
    EXPECT_EQ(session().GetDeviceInfo()->SerialNumber.ToUtf8(), "SECOND");
    EXPECT_EQ(session().GetCameraPid(), 0x0436u);
}

TEST_F(DetectTest, WaitsForADeviceStillStartingUp) {
    UseDevices("transmitter notready=3");
    session().FindDevice(1);
    EXPECT_EQ(Await(M::WMU_DEVICE_OPENED).wParam, 1u) << "ready on the fourth read";

    Release();
    UseDevices("transmitter serial=SLOW notready=4");
    session().FindDevice(1);
    EXPECT_EQ(Await(M::WMU_DEVICE_OPENED).wParam, 0u) << "four empty reads: skipped";
    EXPECT_EQ(session().GetCameraPid(), 0u);
}

TEST_F(DetectTest, DevicesOutsideThePidFileOrVendorAreNotTried) {
    UseDevices("transmitter pid=0999;transmitter vid=1234");
    session().FindDevice(1);
    EXPECT_EQ(Await(M::WMU_DEVICE_OPENED).wParam, 0u);
}

TEST_F(DetectTest, GivesUpAfterItsTimeLimitAndSinglePassEndsAtOnce) {
    UseDevices("");
    auto start = Clock::now();
    session().FindDevice(0);
    EXPECT_EQ(Await(M::WMU_DEVICE_OPENED).wParam, 0u);
    auto searched = Clock::now() - start;
    EXPECT_GE(searched, DetectVx1Command::kSearchLimit);
    EXPECT_LT(searched, DetectVx1Command::kSearchLimit + std::chrono::seconds(5));

    start = Clock::now();
    session().FindDevice(1);
    EXPECT_EQ(Await(M::WMU_DEVICE_OPENED).wParam, 0u);
    EXPECT_LT(Clock::now() - start, DetectVx1Command::kSearchLimit) << "one listing pass only";
}

TEST_F(DetectTest, CancelledDetectionFindsNothingAndLeavesThePid) {
    session().SetCameraPid(0x1234);
    DetectVx1Command command(0);
    command.Cancel();
    command.Execute(0);
    EXPECT_FALSE(command.HasFoundDevice());
    EXPECT_EQ(session().GetCameraPid(), 0x1234u);
}

TEST_F(DetectTest, ReleaseWithoutDevicePostsItsEventAllTheSame) {
    auto command = ReleaseVx1Command::Create(nullptr);
    command->Execute(0);
    ASSERT_TRUE(command->Complete(0));
    command.release();  // the event carries it to the controller
    EXPECT_EQ(Await(M::WMU_DEVICE_RELEASED).wParam, 0u);
}

TEST_F(DetectTest, PairingModeTestReadsTheEnumeratorList) {
    session().TestWirelessPairingMode();
    EXPECT_EQ(Await(M::WMU_REGISTRY_CHANGED).wParam, 0u) << "no enumerator key";

    auto key = platform::RegKey::Create(platform::RegHive::LocalMachine,
                                        std::string(kEnumListKey) + "\\cam1",
                                        platform::RegAccess::AllAccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.key.SetString(u"appProtocol", u"pair"), platform::RegStatus::Success);
    session().TestWirelessPairingMode();
    EXPECT_EQ(Await(M::WMU_REGISTRY_CHANGED).wParam, 1u) << "case does not matter";
}

}  // namespace
