// The pairing handshake end to end: the registry's STATE values on one side,
// the simulated camera on the other.
#include <gtest/gtest.h>

#include "discovery_reports.h"
#include "enum_registry.h"
#include "guid_text.h"
#include "pairing_client.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "ptpipcam/camera.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;
using testing::Eventually;
using testing::ModuleUnderTest;

constexpr std::u16string_view kId = u"{76543210-BA98-FEDC-0123-456789ABCDEF}";

// Creates the key if it is absent, so tests can use the list before a module exists. Each call
// returns its own handle, which closes with the temporary.
RegKey EnumList() {
    auto k = RegKey::Create(RegHive::LocalMachine, kEnumListKey, RegAccess::AllAccess);
    return std::move(k.key);
}

// Starts at 0xFFFF rather than 0 because 0 is a state the tests wait for.
std::uint32_t State() {
    std::uint32_t v = 0xFFFF;
    (void)EnumList().GetDword(u"STATE", v);
    return v;
}

std::string Authenticate() {
    char buffer[64] = {};
    std::uint32_t size = sizeof buffer;
    platform::RegType type{};
    if (EnumList().QueryValueNarrow("Authenticate", &type, buffer, &size) != RegStatus::Success)
        return "<none>";
    return std::string(buffer, size);
}

// A pairing is recorded as a subkey named after the device id, so its existence is the whole test.
bool Paired() {
    return static_cast<bool>(RegKey::Open(
        RegHive::LocalMachine, std::u16string(kPairedListKey) + u"\\" + std::u16string(kId),
        RegAccess::Read));
}

// The main program's side: the device subkey as the DNS-SD module lists it, then the request.
void RequestPairing(std::uint16_t port) {
    ListedDevice d;
    d.address[0] = 127, d.address[3] = 1;
    d.port = port;
    d.instanceName = "Pairing Camera";
    d.deviceId = std::u16string(kId);
    d.vendorId = 0x4B0;
    d.productId = 0x442;
    d.applications = {u"PAIR"};
    // The callback does nothing, so the reports counted in a test's log are the pairing module's
    // own.
    WriteEnumListEntry(
        d, u"Pairing Camera", true, [](void*, const char16_t*, const PTPI_DEVICE_REPORT*) {},
        nullptr);
    RegKey list = EnumList();
    // GUID goes in before STATE, since writing 1 is what sets the module to work and it must find
    // the device named by then. A failed ASSERT leaves just this helper; the calling test carries
    // on.
    ASSERT_EQ(list.SetString(u"GUID", kId), RegStatus::Success);
    ASSERT_EQ(list.SetDword(u"STATE", 1), RegStatus::Success);
}

// The fixture is new for each test, but the rows inside one test share it, which is why the
// handshake loop clears the paired list itself.
class PairingTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

// The values and the subkey stand for what an earlier run left behind. Start is not called:
// creating the module is enough to clear them, so a stale 3 cannot be taken for an accept.
TEST_F(PairingTest, CreationEmptiesTheListAndLeavesStateZero) {
    RegKey list = EnumList();
    ASSERT_EQ(list.SetString(u"GUID", kId), RegStatus::Success);
    ASSERT_EQ(list.SetDword(u"STATE", 3), RegStatus::Success);
    ASSERT_TRUE(list.CreateSubKey(kId, RegAccess::AllAccess));
    ModuleUnderTest m(CreatePairingModule);
    ASSERT_TRUE(m.module);
    EXPECT_EQ(list.ValueNames(), std::vector<std::u16string>{u"STATE"});
    EXPECT_TRUE(list.SubKeyNames().empty());
    EXPECT_EQ(State(), 0u);
}

// Who ends the pairing once the digits are shown: the user's side by writing STATE 3 or 9, the
// camera by an event, or nobody, in which case STATE stays at 2.
enum class Decision { Accept, Refuse, CameraEnds, LeaveAlone };

struct PairCase {
    const char* what;
    std::vector<std::uint8_t> digits;
    Decision decision;
    std::string authenticate;
    std::uint32_t finalState;
    std::vector<std::uint32_t> pairingResults;
    bool paired;
};

// Each row goes from STATE 1 (request) to 2 (digits published, arrival reported), and then to the
// decision. Accept and refuse both come back to 0, so the result code sent to the camera and the
// PairedList entry tell them apart; an end by the camera gives 8.
TEST_F(PairingTest, HandshakeAgainstTheCamera) {
    const PairCase cases[] = {
        {"accepted", {1, 2, 3, 4, 5, 6}, Decision::Accept, "123456", 0, {0x2001}, true},
        {"refused", {1, 2, 3, 4}, Decision::Refuse, "1234", 0, {0x2002}, false},
        {"ended by the camera", {9, 0}, Decision::CameraEnds, "90", 8, {}, false},
        {"twelve digits publish nine",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2},
         Decision::LeaveAlone,
         "123456789",
         2,
         {},
         false},
        {"no digits publish an empty text", {}, Decision::LeaveAlone, "", 2, {}, false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        ptpipcam::CameraOptions options;
        options.name = "Pairing Camera";
        options.pairingDigits = c.digits;
        auto camera = ptpipcam::Camera::Start(options);
        ASSERT_TRUE(camera);
        // Held by pointer so that the module can be destroyed before the paired list is deleted
        // and the row's camera goes away.
        auto m = std::make_unique<ModuleUnderTest>(CreatePairingModule);
        ASSERT_EQ(m->Start(1), ptpi::kOk);
        RequestPairing(camera->port());
        ASSERT_TRUE(Eventually([] { return State() == 2; }, 5s)) << State();
        EXPECT_EQ(Authenticate(), c.authenticate);
        ASSERT_TRUE(m->log.WaitFor(1, 2s));
        auto arrived = m->log.All()[0];
        EXPECT_EQ(arrived.kind, ptpi::kReportArrived);
        EXPECT_EQ(arrived.name, u"Pairing Camera");
        EXPECT_EQ(arrived.deviceId, kId);
        EXPECT_EQ(arrived.vendor, u"0");
        EXPECT_EQ(arrived.url, camera->Url());

        switch (c.decision) {
            case Decision::Accept:
                ASSERT_EQ(EnumList().SetDword(u"STATE", 3), RegStatus::Success);
                break;
            case Decision::Refuse:
                ASSERT_EQ(EnumList().SetDword(u"STATE", 9), RegStatus::Success);
                break;
            case Decision::CameraEnds:
                camera->SendEvent(ptpipcam::kEventPairingEnded, 0);
                break;
            case Decision::LeaveAlone:
                break;
        }
        // An undecided pairing sends no gone report, so waiting for a second one would run into
        // the time-out.
        if (c.decision != Decision::LeaveAlone) {
            ASSERT_TRUE(m->log.WaitFor(2, 5s));
            EXPECT_EQ(m->log.All()[1].kind, ptpi::kReportGone);
        }
        // State and record are polled together because the module changes them on its own thread;
        // checking one after the other could catch it halfway.
        ASSERT_TRUE(Eventually([&] { return State() == c.finalState && Paired() == c.paired; }, 3s))
            << State();
        // Gives the last request, such as CloseSession, time to reach the camera's log, which is
        // then compared as an exact sequence.
        std::this_thread::sleep_for(100ms);
        auto log = camera->Log();
        EXPECT_EQ(log.pairingResults, c.pairingResults);
        std::vector<std::uint16_t> codes;
        for (const auto& op : log.operations)
            codes.push_back(op.code);
        // GetDeviceInfo, OpenSession, digits; the decision and CloseSession when there is one.
        std::vector<std::uint16_t> expected = {0x1001, 0x1002, 0x952B};
        if (c.decision == Decision::Accept || c.decision == Decision::Refuse)
            expected.insert(expected.end(), {0x935A, 0x1003});
        if (c.decision == Decision::CameraEnds)
            expected.push_back(0x1003);
        EXPECT_EQ(codes, expected);
        if (c.decision == Decision::Accept) {
            ASSERT_EQ(log.operations.size(), 5u);
            // Transaction ids run one behind the position in the log: the decision is the fourth
            // operation with id 3, CloseSession the fifth with id 4.
            EXPECT_EQ(log.operations[3].transactionId, 3u);
            EXPECT_EQ(log.operations[4].transactionId, 4u);
        }
        m.reset();  // also ends a pairing left waiting
        // The library never deletes PairedList entries; the next case starts without one.
        if (auto paired = RegKey::Open(RegHive::LocalMachine, kPairedListKey, RegAccess::AllAccess))
            (void)paired.key.DeleteTree();
    }
}

TEST_F(PairingTest, UnreachableOrRefusingCameraFailsWithStateEleven) {
    ptpipcam::CameraOptions refusing;
    refusing.refuseCommandInit = -1;
    auto refuser = ptpipcam::Camera::Start(refusing);
    ASSERT_TRUE(refuser);
    // This camera is started just to obtain a port number. It is destroyed at the end of the
    // block, so a connection to that port finds no listener.
    std::uint16_t closedPort = 0;
    {
        auto gone = ptpipcam::Camera::Start({});
        ASSERT_TRUE(gone);
        closedPort = gone->port();
    }
    for (std::uint16_t port : {closedPort, refuser->port()}) {
        ModuleUnderTest m(CreatePairingModule);
        ASSERT_EQ(m.Start(1), ptpi::kOk);
        auto asked = std::chrono::steady_clock::now();
        RequestPairing(port);
        // The wait is longer than the 2.5 s limit below, so a slow failure shows up as a missed
        // limit and not as a wrong state.
        ASSERT_TRUE(Eventually([] { return State() == 11; }, 4s)) << State();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2500ms);
        EXPECT_EQ(Authenticate(), "<none>");
        EXPECT_EQ(m.log.Count(), 0u);
        EXPECT_FALSE(Paired());
    }
}

TEST_F(PairingTest, OtherStateValuesAreLeftAloneAndAnAcceptWithoutPairingRecordsNothing) {
    ModuleUnderTest m(CreatePairingModule);
    ASSERT_EQ(m.Start(0), ptpi::kOk);
    ASSERT_EQ(EnumList().SetDword(u"STATE", 5), RegStatus::Success);
    // Time for the module to notice the 5; checked at once, the value would be unchanged whether
    // or not the module respects it.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(State(), 5u);
    RegKey list = EnumList();
    ASSERT_EQ(list.SetString(u"GUID", kId), RegStatus::Success);
    // The GUID is valid but no pairing is waiting, so the module resets STATE to 0 and must not
    // record the device.
    ASSERT_EQ(list.SetDword(u"STATE", 3), RegStatus::Success);
    ASSERT_TRUE(Eventually([] { return State() == 0; }, 3s));
    // Paired() is false from the start, so the pause gives a wrongly written record time to
    // appear.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(Paired());
}

TEST_F(PairingTest, ReleaseDoesNotWaitForACameraThatStoppedAnswering) {
    auto camera = ptpipcam::Camera::Start({});
    ASSERT_TRUE(camera);
    auto m = std::make_unique<ModuleUnderTest>(CreatePairingModule);
    ASSERT_EQ(m->Start(1), ptpi::kOk);
    // Silenced before the request, so the handshake already goes unanswered.
    camera->SetSilent(true);
    RequestPairing(camera->port());
    // Here 0 means the module has taken the request (it was 1), not that the pairing is over.
    ASSERT_TRUE(Eventually([] { return State() == 0; }, 3s));
    std::this_thread::sleep_for(300ms);  // the worker now waits for the Init Command Ack
    auto start = std::chrono::steady_clock::now();
    m.reset();
    // Well under the 30-second handshake time-out it would otherwise wait out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// The payload is a 4-byte little-endian count, then one byte of value 0 to 9 per digit. A count of
// zero is a valid empty text, while a truncated payload or a byte such as 10 gives nullopt.
TEST(PairingPayloadTest, DigitsAndReadiness) {
    EXPECT_EQ(PairingDigits(std::vector<std::uint8_t>{3, 0, 0, 0, 1, 2, 3}), "123");
    EXPECT_EQ(PairingDigits(std::vector<std::uint8_t>{0, 0, 0, 0}), "");
    EXPECT_EQ(PairingDigits(std::vector<std::uint8_t>{3, 0, 0, 0, 1, 2}), std::nullopt);  // short
    EXPECT_EQ(PairingDigits(std::vector<std::uint8_t>{1, 0, 0, 0, 10}), std::nullopt);  // no digit
    EXPECT_EQ(PairingDigits(std::vector<std::uint8_t>{1, 0}), std::nullopt);
    std::vector<std::uint8_t> info(120, 1);
    EXPECT_TRUE(DeviceInfoReady(info));
    // Three runs of 32 bytes must each hold something non-zero: 24 to 55, 56 to 87 and 88 to 119.
    // The last ends exactly at the 120 bytes of info, and blanking any one of them makes the
    // device not ready.
    for (std::size_t zeroRun : {24u, 56u, 88u}) {
        auto v = info;
        std::fill(v.begin() + static_cast<std::ptrdiff_t>(zeroRun),
                  v.begin() + static_cast<std::ptrdiff_t>(zeroRun + 32), 0);
        EXPECT_FALSE(DeviceInfoReady(v)) << zeroRun;
    }
    EXPECT_FALSE(DeviceInfoReady(std::vector<std::uint8_t>(60, 1)));  // the last run is missing
}

}  // namespace
}  // namespace ptpip
