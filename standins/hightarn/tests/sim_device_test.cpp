// The simulated transmitter through the one transaction engine: its state
// survives restarts, its settings lines are checked, its faults reach the
// engine as the engine's own errors.
#include "hightarn/sim_device.h"
#include "hightarn/sim_transport.h"
#include "hightarn/trace_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/testing/scratch.h"

namespace {

using ptp::DataPhase;
using ptp::EngineError;
using ptp::OperationCode;

// Builds a counted string: one byte holding the number of 16-bit units with the terminator
// included, then each character as a low byte and a zero high byte, then a zero unit. "ab" gives
// 03 61 00 62 00 00 00. An empty text is the single byte 0, with no terminator. Because the count
// is one byte and high bytes are fixed at zero, text must be plain ASCII of at most 254
// characters.
std::vector<std::uint8_t> PasswordData(const std::string& text) {
    std::vector<std::uint8_t> out;
    if (text.empty())
        return {0};
    out.push_back(static_cast<std::uint8_t>(text.size() + 1));
    for (char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Owns a whole stack for one test: the device, the link to it and the engine on the link.
// Destroying a Session and building another on the same state folder stands for a restart.
class Session {
public:
    // The line must be one ParseDeviceLine accepts, since its result is dereferenced without a
    // check.
    explicit Session(const std::string& line)
        : device_(*hightarn::ParseDeviceLine(line, nullptr)), link_(device_) {
        engine_ = std::make_unique<ptp::TransactionEngine>(link_, std::chrono::milliseconds(100));
        // Opens session 1 at once, so that each test starts with vendor operations reachable. A
        // failure here is reported but does not stop the test.
        EXPECT_TRUE(Run(OperationCode::OpenSession, {1}).Ok());
    }
    // Sends one operation through the engine and returns its result with error, response code and
    // data. A caller that sends data must name DataPhase::Out itself; out is not looked at to
    // choose the phase.
    ptp::Result Run(OperationCode op, std::vector<std::uint32_t> params = {},
                    DataPhase phase = DataPhase::None, std::vector<std::uint8_t> out = {}) {
        ptp::Request r{ptp::ToU16(op), static_cast<std::uint8_t>(params.size()), {}};
        for (std::size_t i = 0; i < params.size(); ++i)
            r.params[i] = params[i];
        // These three operations answer with data, so a phase left at None becomes In for them. A
        // new reading operation must be added here or called with its phase named.
        if (phase == DataPhase::None &&
            (op == OperationCode::GetResponderCfg || op == OperationCode::GetProfile ||
             op == OperationCode::GetDeviceInfo))
            phase = DataPhase::In;
        return engine_->Transact(r, phase, out, 0x1400);
    }
    ptp::Result Authenticate(const std::string& password) {
        return Run(OperationCode::Authenticate, {}, DataPhase::Out, PasswordData(password));
    }
    hightarn::SimulatedDevice& device() { return device_; }

private:
    // The order of these members matters: link_ is initialised from device_, and engine_ is built
    // on link_, so they must be declared in this order and are destroyed in reverse.
    hightarn::SimulatedDevice device_;
    hightarn::SimTransport link_;
    std::unique_ptr<ptp::TransactionEngine> engine_;
};

class SimDeviceTest : public ::testing::Test {
protected:
    // scratch_ is already constructed when this body runs, so the state folder is set before a
    // test builds its first Session. googletest makes a new fixture for each test, and so each
    // test starts with no saved state.
    SimDeviceTest() { setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "state").c_str(), 1); }
    platform::testing::ScratchDir scratch_;
};

TEST_F(SimDeviceTest, PasswordAndProfilesSurviveARestart) {
    {
        // The inner scope ends this device before the next one starts, so what the second session
        // knows must come from the state folder.
        Session s("transmitter password=factory");
        EXPECT_FALSE(s.Authenticate("").Ok());
        ASSERT_TRUE(s.Authenticate("factory").Ok());
        // The change carries two counted strings back to back, old then new: 17 bytes for
        // "factory" and 19 for "n3w-pass", 36 in all.
        std::vector<std::uint8_t> change = PasswordData("factory");
        auto next = PasswordData("n3w-pass");
        change.insert(change.end(), next.begin(), next.end());
        ASSERT_TRUE(s.Run(OperationCode::ChangePassword, {}, DataPhase::Out, change).Ok());
        ASSERT_TRUE(s.Run(OperationCode::SetProfile, {0, 1}, DataPhase::Out, {1, 2, 3}).Ok());
    }
    // The line still names the factory password, but the saved one must win over it.
    Session again("transmitter password=factory");
    EXPECT_FALSE(again.Authenticate("factory").Ok());
    ASSERT_TRUE(again.Authenticate("n3w-pass").Ok());
    auto profile = again.Run(OperationCode::GetProfile, {0});
    ASSERT_TRUE(profile.Ok());
    EXPECT_EQ(profile.data, (std::vector<std::uint8_t>{1, 2, 3}));

    // The password is not kept in clear.
    std::ifstream state(scratch_ / "state" / "SIM0001.state");
    std::string text((std::istreambuf_iterator<char>(state)), {});
    EXPECT_EQ(text.find("n3w-pass"), std::string::npos);
    // These are the ASCII codes of "n3w-pass" written as hex digits.
    EXPECT_EQ(text.find("6e33772d70617373"), std::string::npos) << "nor as hex";
}

TEST_F(SimDeviceTest, ProfileSlotsFollowAddReplaceDeleteAndTheLimit) {
    Session s("transmitter maxprofiles=2");
    // Before authentication even a read is denied, whether or not the slot holds anything.
    EXPECT_EQ(s.Run(OperationCode::GetProfile, {0}).responseCode,
              ptp::ToU16(ptp::ResponseCode::AccessDenied));
    // This line sets no password, so the empty one is accepted.
    ASSERT_TRUE(s.Authenticate("").Ok());
    ASSERT_TRUE(s.Run(OperationCode::SetProfile, {0, 1}, DataPhase::Out, {0xB}).Ok());
    // With 1 as the second parameter a profile is inserted at the index and the rest move up:
    // after this 0xA is in slot 0 and 0xB in slot 1.
    ASSERT_TRUE(s.Run(OperationCode::SetProfile, {0, 1}, DataPhase::Out, {0xA}).Ok());
    // Both of the two permitted slots are taken, so a further insert is refused and must change
    // nothing.
    EXPECT_EQ(s.Run(OperationCode::SetProfile, {0, 1}, DataPhase::Out, {0xC}).responseCode,
              ptp::ToU16(ptp::ResponseCode::StoreFull));
    // With 0 as the second parameter the profile at the index is replaced, which works on a full
    // store because no slot is added. 0xB gives way to 0xD.
    ASSERT_TRUE(s.Run(OperationCode::SetProfile, {1, 0}, DataPhase::Out, {0xD}).Ok());
    EXPECT_EQ(s.Run(OperationCode::GetProfile, {0}).data, std::vector<std::uint8_t>{0xA});
    EXPECT_EQ(s.Run(OperationCode::GetProfile, {1}).data, std::vector<std::uint8_t>{0xD});
    ASSERT_TRUE(s.Run(OperationCode::DeleteProfile, {0}).Ok());
    // Deleting slot 0 moves the later profile down, so 0xD is now read at 0 and slot 1 no longer
    // exists.
    EXPECT_EQ(s.Run(OperationCode::GetProfile, {0}).data, std::vector<std::uint8_t>{0xD});
    EXPECT_EQ(s.Run(OperationCode::GetProfile, {1}).responseCode,
              ptp::ToU16(ptp::ResponseCode::InvalidParameter));
}

TEST_F(SimDeviceTest, FaultsReachTheEngineAsItsOwnErrors) {
    // A fault that breaks the transaction shows as an engine error with response code 0. The other
    // faults leave the transaction whole, so the engine reports None and the response code tells
    // what happened.
    struct Row {
        const char* fault;
        EngineError error;
        std::uint16_t response;
    } rows[] = {
        {"timeout", EngineError::Timeout, 0},
        {"disconnect", EngineError::Disconnected, 0},
        {"wrongid", EngineError::TransactionIdMismatch, 0},
        {"long", EngineError::TooLarge, 0},
        {"busy", EngineError::None, ptp::ToU16(ptp::ResponseCode::DeviceBusy)},
        {"wrongcode", EngineError::None, ptp::ToU16(ptp::ResponseCode::GeneralError)},
        {"short", EngineError::None, ptp::ToU16(ptp::ResponseCode::OK)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        // Each row gets its own session, because an engine error may leave the old one unusable.
        // The part after @ is the operation code in hex, here that of GetResponderCfg, so
        // OpenSession is not hit.
        Session s(std::string("transmitter fault=") + row.fault + "@90EB");
        auto r = s.Run(OperationCode::GetResponderCfg);
        EXPECT_EQ(r.error, row.error) << ptp::EngineErrorName(r.error);
        EXPECT_EQ(r.responseCode, row.response);
        if (r.error == EngineError::None) {
            // A fault without a count strikes once, so the same request now succeeds and gives the
            // full answer to compare with.
            auto whole = s.Run(OperationCode::GetResponderCfg);
            ASSERT_TRUE(whole.Ok());
            if (std::string(row.fault) == "short") {
                // A short answer still carries response OK; the missing bytes are the sole sign of
                // it.
                EXPECT_LT(r.data.size(), whole.data.size());
            }
        }
    }
}

TEST_F(SimDeviceTest, NotReadyDeviceInfoReadsEmptyForItsRounds) {
    Session s("transmitter notready=2");
    for (int round = 1; round <= 3; ++round) {
        // The device answers OK at full length in each round, so a caller can tell that it is not
        // ready just from the content: bytes from offset 32 on are zero in rounds 1 and 2 and
        // filled in round 3.
        auto info = s.Run(OperationCode::GetDeviceInfo);
        ASSERT_TRUE(info.Ok());
        ASSERT_GE(info.data.size(), 128u);
        bool empty =
            std::all_of(info.data.begin() + 32, info.data.end(), [](auto b) { return b == 0; });
        EXPECT_EQ(empty, round <= 2) << round;
    }
}

// Values are checked as well as names: pid is hex and must fit 16 bits, so 10000 (65536) is
// refused, a repeat count of 0 is refused, and so are empty serial and heldby values.
TEST(SimSettingsTest, DeviceLines) {
    struct Row {
        const char* line;
        bool ok;
    } rows[] = {
        {"transmitter", true},
        {"camera pid=0450 serial=CAM9 hardware=20", true},
        {"plain", true},
        {"transmitter fault=timeout@90eb*3 fault=busy*always notready=2", true},
        {"transmitter heldby=darkroom", true},
        {"transmitter heldby=", false},
        {"transmitter pid=10000", false},
        {"transmitter fault=melt", false},
        {"transmitter fault=busy*0", false},
        {"transmitter serial=", false},
        {"printer", false},
        {"transmitter pid", false},
        {"", false},
    };
    for (const auto& row : rows) {
        std::string why;
        EXPECT_EQ(hightarn::ParseDeviceLine(row.line, &why).has_value(), row.ok) << row.line;
        if (!row.ok) {
            // A refused line must come with a reason, which ConfiguredDevices can hand on to its
            // caller.
            EXPECT_FALSE(why.empty());
        }
    }
    auto s = hightarn::ParseDeviceLine("camera pid=0450 serial=CAM9", nullptr);
    ASSERT_TRUE(s);
    // The path joins vendor id, product id and serial, so two devices of one product differ by
    // serial alone.
    EXPECT_EQ(hightarn::DevicePath(*s), u"usb#vid_0c2d&pid_0450#CAM9");
}

TEST_F(SimDeviceTest, ConfiguredDevicesFromVariableFileOrDefault) {
    // The variable takes precedence over the file, so it has to be unset for the file cases to be
    // reached.
    unsetenv("LW_HIGHTARN_DEVICES");
    setenv("LW_HIGHTARN_CONFIG", (scratch_ / "none.conf").c_str(), 1);
    auto devices = hightarn::ConfiguredDevices();
    ASSERT_EQ(devices.size(), 1u) << "one simulated transmitter when nothing is set";
    EXPECT_EQ(devices[0].kind, hightarn::DeviceKind::Transmitter);

    {
        std::ofstream conf(scratch_ / "sim.conf");
        // The comment and the blank line are skipped without an error. The bogus line gives one
        // error and does not cost the valid lines their devices. The scope closes the stream, so
        // the text is on disk before it is read.
        conf << "# two devices\ncamera serial=C1\n\nplain\nbogus line\n";
    }
    setenv("LW_HIGHTARN_CONFIG", (scratch_ / "sim.conf").c_str(), 1);
    std::vector<std::string> errors;
    devices = hightarn::ConfiguredDevices(&errors);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serial, "C1");
    EXPECT_EQ(errors.size(), 1u);

    // Devices in the variable are separated by semicolons. The file is still configured here, yet
    // its two devices must not appear; serial B shows which source was used.
    setenv("LW_HIGHTARN_DEVICES", "transmitter serial=A;transmitter serial=B", 1);
    devices = hightarn::ConfiguredDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].serial, "B");
}

}  // namespace

namespace {

// Masking depends on the operation code and the container type together: 0x90E8 is masked as a
// Data container and shown as a Command.
TEST(TraceTransportTest, SecretsAreMaskedAndTheRestShown) {
    struct Row {
        std::uint16_t code;
        ptp::ContainerType type;
        bool masked;
    } rows[] = {
        {0x90E8, ptp::ContainerType::Data, true},      // password
        {0x90E9, ptp::ContainerType::Data, true},      // old and new password
        {0x90EE, ptp::ContainerType::Data, true},      // profile with its keys
        {0x90ED, ptp::ContainerType::Data, true},      // profile read back
        {0x90EB, ptp::ContainerType::Data, false},     // responder configuration
        {0x90E8, ptp::ContainerType::Command, false},  // parameters only
    };
    const std::vector<std::uint8_t> secret = {0x73, 0x65, 0x63, 0x72, 0x65, 0x74};
    for (const auto& row : rows) {
        auto line =
            hightarn::DescribeContainer("out", ptp::BuildContainer(row.type, row.code, 5, secret));
        // The dump prints bytes as hex pairs with spaces, so finding the first three secret bytes
        // means that the payload was shown.
        EXPECT_EQ(line.find("73 65 63") == std::string::npos, row.masked) << line;
        // The transaction id stays readable in masked lines too, so that a trace can still be
        // followed.
        EXPECT_NE(line.find("id 5"), std::string::npos) << line;
    }
    // Two bytes cannot hold a container header, so the line must say so instead of decoding
    // fields.
    EXPECT_NE(hightarn::DescribeContainer("in", std::vector<std::uint8_t>{1, 2}).find("malformed"),
              std::string::npos);
}

}  // namespace
