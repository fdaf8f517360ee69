// The container codec and the transaction engine against bytes written out
// by hand, so that a fault shared by the host's builder and parser (fields
// swapped, byte order, the transaction-id check) cannot pass unseen.
#include "ptp/engine.h"

#include <gtest/gtest.h>

#include <deque>

#include "ptp/packing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ptp::DataPhase;
using ptp::EngineError;

// A device that answers with the given containers, one per read, and keeps
// what the engine wrote.
class ScriptedDevice : public ptp::Transport {
public:
    explicit ScriptedDevice(std::vector<Bytes> answers)
        : answers_(answers.begin(), answers.end()) {}

    // Copies the container, since the span may refer to a temporary that is gone once the engine's
    // call ends. Writes always succeed, so the errors in these tests come from the answers or from
    // the request itself.
    EngineError Write(std::span<const std::uint8_t> c, std::chrono::milliseconds) override {
        written.emplace_back(c.begin(), c.end());
        return EngineError::None;
    }
    // Hands out one whole answer per call and reports Timeout when the script has run out. An
    // answer longer than maxBytes is cut, not refused; the engine asks for one byte more than it
    // allows, so it still notices the excess.
    EngineError Read(Bytes& out, std::size_t maxBytes, std::chrono::milliseconds) override {
        if (answers_.empty())
            return EngineError::Timeout;
        out = std::move(answers_.front());
        answers_.pop_front();
        if (out.size() > maxBytes)
            out.resize(maxBytes);
        return EngineError::None;
    }
    // Counted so that a test can tell whether the engine cleaned up after a failure.
    void Reset() override { ++resets; }

    std::vector<Bytes> written;
    int resets = 0;

private:
    std::deque<Bytes> answers_;
};

// The expected bytes are spelled out instead of being read back through ByteReader alone, as a
// byte order wrong in both classes would survive a round trip.
TEST(PackingTest, FieldsAreLittleEndian) {
    Bytes out;
    ptp::ByteWriter w(out);
    w.WriteU16(0x1234);
    w.WriteU32(0x89ABCDEF);
    w.WriteU64(0x0102030405060708ull);
    EXPECT_EQ(out, (Bytes{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 8, 7, 6, 5, 4, 3, 2, 1}));

    ptp::ByteReader in(out);
    std::uint16_t a = 0;
    std::uint32_t b = 0;
    std::uint64_t c = 0;
    ASSERT_TRUE(in.ReadU16(a) && in.ReadU32(b) && in.ReadU64(c));
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0x89ABCDEFu);
    EXPECT_EQ(c, 0x0102030405060708ull);
    // The three reads used up all 14 bytes (2 + 4 + 8), so even one byte more must fail. 0xEE is a
    // marker that shows whether the failed read wrote to its output.
    std::uint8_t past = 0xEE;
    EXPECT_FALSE(in.ReadU8(past));
    EXPECT_EQ(past, 0xEE) << "a read past the end leaves its output alone";
}

TEST(ContainerTest, HeaderFieldsSitWhereTheWireHasThem) {
    // length 16, kind 1 (command), code 0x1002, transaction 0x11223344, one parameter.
    const Bytes wire = {0x10, 0,    0,    0,    0x01, 0x00, 0x02, 0x10,
                        0x44, 0x33, 0x22, 0x11, 0x01, 0,    0,    0};
    // Builder and parser are each held against the same handwritten bytes, not against each other.
    // The length counts the header too: 12 bytes plus 4 of payload make 16.
    EXPECT_EQ(
        ptp::BuildContainer(ptp::ContainerType::Command, 0x1002, 0x11223344, Bytes{1, 0, 0, 0}),
        wire);

    ptp::ContainerHeader h;
    std::span<const std::uint8_t> payload;
    ASSERT_TRUE(ptp::ParseContainer(wire, h, payload));
    EXPECT_EQ(h.length, 16u);
    EXPECT_EQ(h.type, ptp::ContainerType::Command);
    EXPECT_EQ(h.code, 0x1002);
    EXPECT_EQ(h.transactionId, 0x11223344u);
    EXPECT_EQ(Bytes(payload.begin(), payload.end()), (Bytes{1, 0, 0, 0}));

    // Each entry is meant to break one rule. The first states length 11 and has 11 bytes, so the
    // lengths agree and only the minimum header size can refuse it; the next two state 16 with 12
    // bytes present and 12 with 13 present. The last two are well formed except for a kind just
    // outside 1 to 4.
    struct Bad {
        const char* name;
        Bytes wire;
    } bad[] = {
        {"shorter than a header", {0x0B, 0, 0, 0, 3, 0, 1, 0x20, 0, 0, 0}},
        {"length says more than arrived", {0x10, 0, 0, 0, 3, 0, 1, 0x20, 0, 0, 0, 0}},
        {"length says less than arrived", {0x0C, 0, 0, 0, 3, 0, 1, 0x20, 0, 0, 0, 0, 9}},
        {"kind 0", {0x0C, 0, 0, 0, 0, 0, 1, 0x20, 0, 0, 0, 0}},
        {"kind 5", {0x0C, 0, 0, 0, 5, 0, 1, 0x20, 0, 0, 0, 0}},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(ptp::ParseContainer(b.wire, h, payload)) << b.name;
}

// One row of the table below: what the caller asks for, what the device answers, and what must
// come of it. The rows are filled by position, so a field added or moved here shifts the meaning
// of every row.
struct Exchange {
    const char* name;
    ptp::Request request;
    DataPhase phase;
    Bytes dataOut;
    // In the order they are read, without the answer to OpenSession, which the test puts in front.
    std::vector<Bytes> answers;
    std::vector<Bytes> written;  // what the engine must send
    EngineError error;
    // Stays 0 when error is set, because a failed transaction reports no response code. A refusal
    // by the device, such as 0x200F, is a response with error None.
    std::uint16_t response;
    Bytes dataIn;
    // The expected response parameters; the comparison covers their number as well as their
    // values.
    std::vector<std::uint32_t> params;
};

// The first transaction after OpenSession: the engine numbers it 1.
const Exchange kExchanges[] = {
    {"no data, response with two parameters",
     {0x935E, 1, {0x0A}},
     DataPhase::None,
     {},
     {{0x14, 0, 0, 0, 3, 0, 0x01, 0x20, 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 2, 0, 0, 0}},
     {{0x10, 0, 0, 0, 1, 0, 0x5E, 0x93, 1, 0, 0, 0, 0x0A, 0, 0, 0}},
     EngineError::None,
     0x2001,
     {},
     {0x12345678, 2}},
    {"data in",
     {0x90EB, 0, {}},
     DataPhase::In,
     {},
     {{0x0F, 0, 0, 0, 2, 0, 0xEB, 0x90, 1, 0, 0, 0, 0xC8, 0x00, 0x07},
      {0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 1, 0, 0, 0}},
     {{0x0C, 0, 0, 0, 1, 0, 0xEB, 0x90, 1, 0, 0, 0}},
     EngineError::None,
     0x2001,
     {0xC8, 0x00, 0x07},
     {}},
    {"data out",
     {0x90E8, 0, {}},
     DataPhase::Out,
     {0x01, 0x00, 0x00},
     {{0x0C, 0, 0, 0, 3, 0, 0x0F, 0x20, 1, 0, 0, 0}},
     {{0x0C, 0, 0, 0, 1, 0, 0xE8, 0x90, 1, 0, 0, 0},
      {0x0F, 0, 0, 0, 2, 0, 0xE8, 0x90, 1, 0, 0, 0, 0x01, 0x00, 0x00}},
     EngineError::None,
     0x200F,
     {},
     {}},
    {"device skips its data phase with a failure",
     {0x90ED, 1, {3}},
     DataPhase::In,
     {},
     {{0x0C, 0, 0, 0, 3, 0, 0x1D, 0x20, 1, 0, 0, 0}},
     {{0x10, 0, 0, 0, 1, 0, 0xED, 0x90, 1, 0, 0, 0, 3, 0, 0, 0}},
     EngineError::None,
     0x201D,
     {},
     {}},
    {"response to another transaction",
     {0x935D, 0, {}},
     DataPhase::None,
     {},
     {{0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 2, 0, 0, 0}},
     {{0x0C, 0, 0, 0, 1, 0, 0x5D, 0x93, 1, 0, 0, 0}},
     EngineError::TransactionIdMismatch,
     0,
     {},
     {}},
    {"data of another transaction",
     {0x90EB, 0, {}},
     DataPhase::In,
     {},
     // The response is this transaction's: only the data phase is not.
     {{0x0D, 0, 0, 0, 2, 0, 0xEB, 0x90, 7, 0, 0, 0, 0xAA},
      {0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 1, 0, 0, 0}},
     {{0x0C, 0, 0, 0, 1, 0, 0xEB, 0x90, 1, 0, 0, 0}},
     EngineError::TransactionIdMismatch,
     0,
     {},
     {}},
    {"data container of another operation",
     {0x90EB, 0, {}},
     DataPhase::In,
     {},
     {{0x0D, 0, 0, 0, 2, 0, 0xED, 0x90, 1, 0, 0, 0, 0xAA}},
     {{0x0C, 0, 0, 0, 1, 0, 0xEB, 0x90, 1, 0, 0, 0}},
     EngineError::UnexpectedContainer,
     0,
     {},
     {}},
    {"short container",
     {0x935D, 0, {}},
     DataPhase::None,
     {},
     {{0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 1, 0, 0}},
     {{0x0C, 0, 0, 0, 1, 0, 0x5D, 0x93, 1, 0, 0, 0}},
     EngineError::Malformed,
     0,
     {},
     {}},
    {"response with more than five parameters",
     {0x935D, 0, {}},
     DataPhase::None,
     {},
     {{0x24, 0, 0, 0, 3, 0, 0x01, 0x20, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0,
       0,    0, 3, 0, 0, 0, 4,    0,    0, 0, 5, 0, 6, 0, 0, 0, 0, 0}},
     {{0x0C, 0, 0, 0, 1, 0, 0x5D, 0x93, 1, 0, 0, 0}},
     EngineError::TooLarge,
     0,
     {},
     {}},
    {"data longer than the caller takes",
     {0x90EB, 0, {}},
     DataPhase::In,
     {},
     {Bytes(12 + 64, 0)},
     {{0x0C, 0, 0, 0, 1, 0, 0xEB, 0x90, 1, 0, 0, 0}},
     EngineError::TooLarge,
     0,
     {},
     {}},
    {"no answer",
     {0x935D, 0, {}},
     DataPhase::None,
     {},
     {},
     {{0x0C, 0, 0, 0, 1, 0, 0x5D, 0x93, 1, 0, 0, 0}},
     EngineError::Timeout,
     0,
     {},
     {}},
};

// Each row gets a new device and engine, so neither ids nor leftover answers pass from one row to
// the next.
TEST(TransactionEngineTest, ExchangesMatchTheBytesOnTheWire) {
    for (const auto& x : kExchanges) {
        // The answer to OpenSession carries transaction id 0, the id the engine gives that
        // operation; any other would end in TransactionIdMismatch before the row's own exchange
        // began.
        std::vector<Bytes> answers = {{0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 0, 0, 0, 0}};
        answers.insert(answers.end(), x.answers.begin(), x.answers.end());
        ScriptedDevice device(answers);
        ptp::TransactionEngine engine(device, std::chrono::milliseconds(10));
        // Restarts the count, which is why the containers in the table carry id 1.
        ptp::Result open = engine.Transact({0x1002, 1, {1}}, DataPhase::None);
        ASSERT_TRUE(open.Ok()) << x.name;
        ASSERT_EQ(device.written.front(),
                  (Bytes{0x10, 0, 0, 0, 1, 0, 0x02, 0x10, 0, 0, 0, 0, 1, 0, 0, 0}))
            << "OpenSession goes as transaction 0";

        // The caller takes 16 data bytes, but the engine accepts 20 payload bytes in case a
        // response with five parameters comes instead, and reads one more to notice excess. The
        // 76-byte answer is therefore cut to 12 + 20 + 1 = 33 bytes and must be reported as
        // TooLarge.
        ptp::Result r = engine.Transact(x.request, x.phase, x.dataOut, 16);
        // Skips the OpenSession command, already checked above. Comparing the whole list also
        // catches a container too many, such as a data phase sent when none was asked for.
        std::vector<Bytes> written(device.written.begin() + 1, device.written.end());
        EXPECT_EQ(written, x.written) << x.name;
        EXPECT_EQ(r.error, x.error) << x.name << ": " << ptp::EngineErrorName(r.error);
        EXPECT_EQ(r.responseCode, x.response) << x.name;
        EXPECT_EQ(r.data, x.dataIn) << x.name;
        // Only the first paramCount entries of params carry meaning, so the rest are left out of
        // the comparison.
        EXPECT_EQ(std::vector<std::uint32_t>(r.params.begin(), r.params.begin() + r.paramCount),
                  x.params)
            << x.name;
        // A failed transaction drops what it left in flight.
        EXPECT_EQ(device.resets, x.error == EngineError::None ? 0 : 1) << x.name;
    }
}

// Five transactions over two sessions. The answers carry the expected ids 0, 1, 2, 0, 1, so a
// wrong id already fails Ok() with a mismatch; the list at the end shows which ids were really
// sent.
TEST(TransactionEngineTest, TransactionIdsCountUpAndRestartWithEachSession) {
    Bytes ok0 = {0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 0, 0, 0, 0};
    auto ok = [](std::uint8_t id) { return Bytes{0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, id, 0, 0, 0}; };
    ScriptedDevice device({ok0, ok(1), ok(2), ok0, ok(1)});
    ptp::TransactionEngine engine(device, std::chrono::milliseconds(10));
    for (std::uint16_t code : {0x1002, 0x1014, 0x1014, 0x1002, 0x1014})
        EXPECT_TRUE(engine.Transact({code, 0, {}}, DataPhase::None).Ok()) << code;
    std::vector<std::uint8_t> ids;
    // Byte 8 is the low byte of the transaction id, behind the length (4), kind (2) and code (2).
    // The ids here are small enough for that byte to be the whole value.
    for (const auto& w : device.written)
        ids.push_back(w[8]);
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{0, 1, 2, 0, 1}));
}

TEST(TransactionEngineTest, MoreThanFiveParametersNeverLeave) {
    // Has no answers on purpose: a request that did go out would end in Timeout, not in
    // BadParameter.
    ScriptedDevice device({});
    ptp::TransactionEngine engine(device, std::chrono::milliseconds(10));
    // The count alone is one over the limit; the parameter values are not looked at before the
    // refusal.
    ptp::Request r{0x1001, 6, {}};
    EXPECT_EQ(engine.Transact(r, DataPhase::None).error, EngineError::BadParameter);
    EXPECT_TRUE(device.written.empty());
}

}  // namespace
