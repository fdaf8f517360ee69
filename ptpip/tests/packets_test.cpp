/*
 * Checks the packet builders and parsers against each other and against bytes written out by hand,
 * then the text forms of device URLs and GUIDs. Raw makes packets whose header may disagree with
 * their body, and View splits finished bytes into the form the parsers take. Rejections are
 * checked by their exact Parse value, so a change that merely swaps one error for another also
 * fails. The cases share no state and can run in any order.
 */
#include "packets.h"

#include <gtest/gtest.h>

#include "guid_text.h"
#include "url.h"

namespace ptpip {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A temporary passed in lives until the end of the full expression, so the parser call around View
// may still read its bytes. The check is EXPECT because ASSERT needs a function returning void.
PacketView View(const Bytes& b) {
    PacketView p;
    EXPECT_EQ(SplitPacket(b, p), Parse::Ok);
    return p;
}

// The length goes into the header as given and is not derived from the body, so the two can
// differ: Raw(20, type, Bytes(4)) is 12 bytes that claim to be 20.
Bytes Raw(std::uint32_t length, PacketType type, Bytes body = {}) {
    Bytes b = BuildHeader(length, type);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(PacketsTest, InitCommandRequestHasTheDocumentedLayout) {
    InitCommandRequest r;
    r.guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    r.name = u"PC";
    Bytes b = BuildInitCommandRequest(r);
    // Header 8, GUID 16 and version 4 make 28; the name adds two letters and a terminator of 2
    // bytes each, 34 in all. The GUID therefore fills bytes 8 to 23.
    ASSERT_EQ(b.size(), 28u + 2 * 3);
    EXPECT_EQ(b[0], b.size());
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[8], 1);
    EXPECT_EQ(b[23], 16);
    EXPECT_EQ((Bytes{b.begin() + 24, b.begin() + 30}), (Bytes{'P', 0, 'C', 0, 0, 0}));
    EXPECT_EQ((Bytes{b.end() - 4, b.end()}), (Bytes{0, 0, 1, 0}));  // version 0x00010000
    InitCommandRequest back;
    ASSERT_EQ(ParseInitCommandRequest(View(b), back), Parse::Ok);
    EXPECT_EQ(back.name, u"PC");
    EXPECT_EQ(back.guid, r.guid);
}

TEST(PacketsTest, InitCommandAckVersionIsOptional) {
    InitCommandAck a;
    a.connectionNumber = 7;
    a.name = u"Cam";
    a.version = 0x00010000;
    InitCommandAck with, without;
    ASSERT_EQ(ParseInitCommandAck(View(BuildInitCommandAck(a, true)), with), Parse::Ok);
    ASSERT_EQ(ParseInitCommandAck(View(BuildInitCommandAck(a, false)), without), Parse::Ok);
    EXPECT_EQ(with.version, 0x00010000u);
    // A missing version reads as 0, the same value that selects the 16-byte Start Data form in
    // StartDataFormFollowsTheResponderVersion.
    EXPECT_EQ(without.version, 0u);
    EXPECT_EQ(without.connectionNumber, 7u);
    EXPECT_EQ(without.name, u"Cam");
}

TEST(PacketsTest, InitCommandAckRejects) {
    InitCommandAck a;
    a.name = u"";
    Bytes shortAck = BuildInitCommandAck(a, false);  // 8 + 4 + 16 + 2 = 30: the least accepted
    InitCommandAck out;
    EXPECT_EQ(ParseInitCommandAck(View(shortAck), out), Parse::Ok);

    // Length and body agree here (8 + 21 = 29), so SplitPacket accepts the packet and the refusal
    // comes from the parser's own minimum.
    Bytes tooShort = Raw(29, PacketType::InitCommandAck, Bytes(21, 0));
    EXPECT_EQ(ParseInitCommandAck(View(tooShort), out), Parse::BadLength);

    // The name starts at 8 + 4 + 16 = 28. Filling bytes 28 to 31 leaves two non-zero UTF-16 units
    // and no terminator before the packet ends.
    Bytes noZero = Raw(32, PacketType::InitCommandAck, Bytes(24, 0));
    for (std::size_t i = 28; i < 32; ++i)
        noZero[i] = 'A';
    EXPECT_EQ(ParseInitCommandAck(View(noZero), out), Parse::Unterminated);

    EXPECT_EQ(ParseInitCommandAck(View(BuildInitEventAck()), out), Parse::WrongType);
}

struct LengthCase {
    std::uint32_t length;
    bool response;
    bool event;
};

// Valid lengths are 14 + 4n: n up to 5 for a response (34) and up to 3 for an event (26). 16 is
// refused as it holds half a parameter, 38 because it would hold six.
TEST(PacketsTest, ResponseAndEventLengthRules) {
    const LengthCase cases[] = {
        {12, false, false}, {14, true, true},  {16, false, false}, {18, true, true},
        {26, true, true},   {30, true, false}, {34, true, false},  {38, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsOperationResponseLength(c.length), c.response) << c.length;
        EXPECT_EQ(IsEventLength(c.length), c.event) << c.length;
    }
}

TEST(PacketsTest, ParameterCountFollowsTheLength) {
    for (std::uint32_t n = 0; n <= 3; ++n) {
        CodeAndParams e;
        e.code = 0x4002;
        e.transactionId = 9;
        e.paramCount = n;
        e.params = {11, 22, 33, 0, 0};
        Bytes b = BuildEvent(e);
        // 14 is the header's 8 bytes, a 2-byte code and a 4-byte transaction id. The count itself
        // is not sent, so the parser must recover it from the length: 22 gives (22 - 14) / 4 = 2.
        EXPECT_EQ(b.size(), 14 + 4 * n);
        CodeAndParams back;
        ASSERT_EQ(ParseEvent(View(b), back), Parse::Ok);
        EXPECT_EQ(back.paramCount, n);
        for (std::uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(back.params[i], e.params[i]);
    }
}

// Version 0 gives a 4-byte total (8 + 4 + 4 = 16), version 0x00010000 an 8-byte one (20). The
// packet does not say which form it has, so builder and parser must be given the same version.
TEST(PacketsTest, StartDataFormFollowsTheResponderVersion) {
    Bytes oldForm = BuildStartData(5, 1000, 0);
    Bytes newForm = BuildStartData(5, 1000, 0x00010000);
    Bytes unknown = BuildStartData(5, 0xFFFFFFFF, 0x00010000);
    EXPECT_EQ(oldForm.size(), 16u);
    EXPECT_EQ(newForm.size(), 20u);
    // 0xFFFFFFFF stands for an unknown total and is widened to eight 0xFF bytes, not zero-extended
    // like a real length.
    EXPECT_EQ((Bytes{unknown.begin() + 12, unknown.end()}), Bytes(8, 0xFF));
    StartData s;
    ASSERT_EQ(ParseStartData(View(oldForm), 0, s), Parse::Ok);
    EXPECT_EQ(s.totalLength, 1000u);
    EXPECT_EQ(ParseStartData(View(oldForm), 0x00010000, s), Parse::BadLength);
    EXPECT_EQ(ParseStartData(View(newForm), 0, s), Parse::BadLength);
    // The lower half of this total is 0, so plain truncation would report an empty data phase.
    ASSERT_EQ(ParseStartData(View(BuildStartData64(5, 0x100000000ULL)), 0x00010000, s), Parse::Ok);
    EXPECT_EQ(s.totalLength, 0xFFFFFFFFu);  // upper half set: unknown
}

TEST(PacketsTest, OperationRequestHasTheWireLayout) {
    OperationRequest r;
    r.dataPhase = DataPhase::DataOut;
    r.code = 0x1002;
    r.transactionId = 0x01020304;
    r.paramCount = 1;
    r.params[0] = 0xA1B2C3D4;
    const Bytes wire = {22,   0,    0,    0,    6, 0, 0, 0,  // length, Operation Request
                        2,    0,    0,    0,                 // data phase: data out
                        0x02, 0x10,                          // OpenSession
                        0x04, 0x03, 0x02, 0x01,              // transaction id
                        0xD4, 0xC3, 0xB2, 0xA1};             // parameter 1
    EXPECT_EQ(BuildOperationRequest(r), wire);
    OperationRequest back;
    ASSERT_EQ(ParseOperationRequest(View(wire), back), Parse::Ok);
    EXPECT_EQ(back.dataPhase, DataPhase::DataOut);
    EXPECT_EQ(back.code, 0x1002);
    EXPECT_EQ(back.transactionId, 0x01020304u);
    EXPECT_EQ(back.paramCount, 1u);
    EXPECT_EQ(back.params[0], 0xA1B2C3D4u);
    // 17 is one byte below the 18 of a request without parameters (8 + 4 + 2 + 4).
    EXPECT_EQ(ParseOperationRequest(View(Raw(17, PacketType::OperationRequest, Bytes(9))), back),
              Parse::BadLength);
}

TEST(PacketsTest, FixedLengthPacketsRejectOtherLengths) {
    std::uint32_t v = 0;
    EXPECT_EQ(ParseInitEventAck(View(Raw(12, PacketType::InitEventAck, Bytes(4)))),
              Parse::BadLength);
    EXPECT_EQ(ParseInitFail(View(Raw(11, PacketType::InitFail, Bytes(3))), v), Parse::BadLength);
    ASSERT_EQ(ParseInitFail(View(BuildInitFail(2)), v), Parse::Ok);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(ParseCancel(View(Raw(16, PacketType::Cancel, Bytes(8))), v), Parse::BadLength);
    Header h;
    EXPECT_EQ(ParseHeader(Raw(7, PacketType::Data), h), Parse::BadLength);
    PacketView p;
    // Short, not BadLength: the header is valid by itself, but 8 of the 20 bytes it claims are
    // absent.
    EXPECT_EQ(SplitPacket(Raw(20, PacketType::Data, Bytes(4)), p), Parse::Short);
}

TEST(PacketsTest, DataHeader) {
    // End Data of transaction 3 with 100 bytes: the length counts the 12 header bytes.
    const Bytes wire = {112, 0, 0, 0, 12, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(BuildDataHeader(PacketType::EndData, 3, 100), wire);
    DataHeader d;
    ASSERT_EQ(ParseDataHeader(wire, d), Parse::Ok);
    EXPECT_EQ(d.type, PacketType::EndData);
    EXPECT_EQ(d.transactionId, 3u);
    EXPECT_EQ(d.payloadLength, 100u);
    // A Cancel is also a header followed by a transaction id, so the type alone tells it from a
    // data packet.
    EXPECT_EQ(ParseDataHeader(BuildCancel(3), d), Parse::WrongType);
}

struct UrlCase {
    std::u16string url;
    bool ok;
    std::uint16_t port;
};

// The port is read in C notation: 0x3D7C and 036574 are both 15740, and 81276 - 65536 = 15740. The
// scheme must be lower case and the host a numeric address. Port 0 is refused, so the 0 in the
// failing rows is only a filler that is not compared.
TEST(PtpUrlTest, Forms) {
    const UrlCase cases[] = {
        {u"ptp://192.168.1.10:15740", true, 15740},
        {u"ptp://192.168.1.10:15740/", true, 15740},
        {u"ptp://192.168.1.10:0x3D7C", true, 15740},
        {u"ptp://192.168.1.10:036574", true, 15740},  // octal
        {u"ptp://192.168.1.10:81276", true, 15740},   // cut to 16 bits
        {u"ptp://192.168.1.10", false, 0},
        {u"PTP://192.168.1.10:15740", false, 0},
        {u"ptp://192.168.1.10:0", false, 0},
        {u"ptp://camera.local:15740", false, 0},
        {u"ptp://255.255.255.255:15740", false, 0},
        {u"ptp://1.2.3.4.5.6.7.8.9.10.11:15740", false, 0},  // host longer than 19 bytes
    };
    for (const auto& c : cases) {
        auto e = ParsePtpUrl(c.url);
        EXPECT_EQ(e.has_value(), c.ok) << std::string(c.url.begin(), c.url.end());
        if (e && c.ok) {
            EXPECT_EQ(e->port, c.port);
        }
    }
    EXPECT_EQ(FormatPtpUrl(*ParsePtpUrl(u"ptp://10.0.0.2:15740")), u"ptp://10.0.0.2:15740/");
}

// The first three groups are little-endian numbers, so bytes 10 32 54 76 print as 76543210; the
// last eight bytes print in order. Parsing takes either letter case, formatting writes upper case.
TEST(GuidTextTest, RegistryFormRoundTrip) {
    Guid g = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
              0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::u16string text = FormatGuidText(g);
    EXPECT_EQ(text, u"{76543210-BA98-FEDC-0123-456789ABCDEF}");
    EXPECT_EQ(ParseGuidText(text), g);
    EXPECT_EQ(ParseGuidText(u"{76543210-ba98-fedc-0123-456789abcdef}"), g);
    EXPECT_FALSE(ParseGuidText(u"76543210-BA98-FEDC-0123-456789ABCDEF"));
    EXPECT_FALSE(ParseGuidText(u"{76543210-BA98-FEDC-0123-456789ABCDEG}"));
}

}  // namespace
}  // namespace ptpip
