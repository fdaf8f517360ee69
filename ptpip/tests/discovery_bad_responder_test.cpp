// Polling and pairing against responders that answer wrongly: nothing is
// reported and the pairing ends with STATE 11, within the handshake's bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "discovery_reports.h"
#include "enum_registry.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "scripted_responder.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using testing::ModuleUnderTest;
using testing::Script;
using testing::ScriptedResponder;

constexpr std::u16string_view kId = u"{76543210-BA98-FEDC-0123-456789ABCDEF}";

std::vector<std::uint8_t> Header(std::uint32_t length, PacketType type) {
    return BuildHeader(length, type);
}

// Answers each request on the command connection: data-in with `payload(code)`
// when it gives bytes, then an OK response.
void AnswerRequests(TcpSocket& command,
                    const std::function<std::vector<std::uint8_t>(std::uint16_t)>& payload) {
    std::vector<std::uint8_t> packet;
    while (testing::ReadAny(command, packet)) {
        PacketView p;
        OperationRequest r;
        if (SplitPacket(packet, p) != Parse::Ok || ParseOperationRequest(p, r) != Parse::Ok)
            return;
        auto data = payload(r.code);
        if (!data.empty()) {
            auto start = BuildStartData64(r.transactionId, data.size());
            auto end = BuildDataHeader(PacketType::EndData, r.transactionId,
                                       static_cast<std::uint32_t>(data.size()));
            end.insert(end.end(), data.begin(), data.end());
            if (!testing::SendBytes(command, start) || !testing::SendBytes(command, end))
                return;
        }
        CodeAndParams ok;
        ok.code = 0x2001;
        ok.transactionId = r.transactionId;
        if (!testing::SendBytes(command, BuildOperationResponse(ok)))
            return;
    }
}

class BadResponderTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

TEST_F(BadResponderTest, PollingReportsOnlyTheResponderThatAnswersTheHandshakeRightly) {
    auto ackWithoutZero = BuildInitCommandAck({1, {}, u"Name", 0x10000});
    ackWithoutZero.resize(ackWithoutZero.size() - 6);  // cut inside the name
    std::uint32_t newLength = static_cast<std::uint32_t>(ackWithoutZero.size());
    std::memcpy(ackWithoutZero.data(), &newLength, 4);
    std::vector<std::vector<std::uint8_t>> answers = {
        BuildInitFail(1),
        Header(8, PacketType::InitCommandAck),
        Header(4, PacketType::InitCommandAck),
        Header(0x7FFFFFFF, PacketType::InitCommandAck),
        ackWithoutZero,
        BuildInitEventAck(),
        {},  // a proper Ack: the one responder listed
    };
    std::vector<std::unique_ptr<ScriptedResponder>> responders;
    for (auto& a : answers) {
        Script s;
        s.commandAnswer = a;
        responders.push_back(std::make_unique<ScriptedResponder>(s));
        ASSERT_TRUE(
            RegKey::Create(RegHive::LocalMachine,
                           std::u16string(kPollingListKey) + u"\\" + responders.back()->Url(),
                           RegAccess::AllAccess));
    }
    ModuleUnderTest m(CreatePollingModule);
    ASSERT_EQ(m.Start(0), ptpi::kOk);
    auto seen = m.log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, u"Scripted");
    EXPECT_EQ(seen[0].url, responders.back()->Url());
}

struct PairingFault {
    const char* what;
    Script script;
};

TEST_F(BadResponderTest, PairingFailsWithStateElevenOnWrongAnswers) {
    auto zeros = [](std::uint16_t code) {
        return code == 0x1001 ? std::vector<std::uint8_t>(200, 0) : std::vector<std::uint8_t>{};
    };
    auto info = std::vector<std::uint8_t>(200, 1);
    auto badDigit = [info](std::uint16_t code) {
        if (code == 0x1001)
            return info;
        if (code == 0x952B)
            return std::vector<std::uint8_t>{2, 0, 0, 0, 1, 12};
        return std::vector<std::uint8_t>{};
    };
    auto shortDigits = [info](std::uint16_t code) {
        if (code == 0x1001)
            return info;
        if (code == 0x952B)
            return std::vector<std::uint8_t>{6, 0, 0, 0, 1};
        return std::vector<std::uint8_t>{};
    };
    PairingFault faults[] = {
        {"Init Fail", {BuildInitFail(1), {}, kProtocolVersion, false, {}}},
        {"header shorter than 8",
         {Header(4, PacketType::InitCommandAck), {}, kProtocolVersion, false, {}}},
        {"DeviceInfo never ready",
         {{},
          {},
          kProtocolVersion,
          false,
          [&](TcpSocket& c, TcpSocket&) { AnswerRequests(c, zeros); }}},
        {"a digit above 9",
         {{},
          {},
          kProtocolVersion,
          false,
          [&](TcpSocket& c, TcpSocket&) { AnswerRequests(c, badDigit); }}},
        {"fewer digits than counted",
         {{},
          {},
          kProtocolVersion,
          false,
          [&](TcpSocket& c, TcpSocket&) { AnswerRequests(c, shortDigits); }}},
    };
    for (auto& f : faults) {
        SCOPED_TRACE(f.what);
        ScriptedResponder responder(f.script);
        ModuleUnderTest m(CreatePairingModule);
        ASSERT_EQ(m.Start(1), ptpi::kOk);
        ListedDevice d;
        d.address[0] = 127, d.address[3] = 1;
        d.port = static_cast<std::uint16_t>(std::stoi(
            platform::Utf16ToUtf8(responder.Url()).substr(std::string("ptp://127.0.0.1:").size())));
        d.deviceId = std::u16string(kId);
        WriteEnumListEntry(
            d, u"Bad", true, [](void*, const char16_t*, const PTPI_DEVICE_REPORT*) {}, nullptr);
        auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::AllAccess);
        ASSERT_TRUE(list);
        ASSERT_EQ(list.key.SetString(u"GUID", kId), platform::RegStatus::Success);
        ASSERT_EQ(list.key.SetDword(u"STATE", 1), platform::RegStatus::Success);
        ASSERT_TRUE(testing::Eventually(
            [&] {
                std::uint32_t s = 0;
                return list.key.GetDword(u"STATE", s) == platform::RegStatus::Success && s == 11;
            },
            5s));
        platform::RegValue v;
        EXPECT_EQ(list.key.QueryValue(u"Authenticate", v), platform::RegStatus::FileNotFound);
        EXPECT_EQ(m.log.Count(), 0u);
    }
}

}  // namespace
}  // namespace ptpip
