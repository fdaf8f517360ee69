// The transport and device tables against the simulated camera and against
// scripted responders that misbehave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "device.h"
#include "guid_text.h"
#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/camera.h"
#include "scripted_responder.h"

namespace ptpip {
namespace {

// The command, response and event structs are packed: their fields go to the
// assertions by value (+field), as a reference to one may be misaligned.

using namespace std::chrono_literals;
using ptpipcam::Camera;
using ptpipcam::CameraOptions;
using testing::Script;
using testing::ScriptedResponder;
using Bytes = std::vector<std::uint8_t>;

struct TransportHolder {
    PTPI_TRANSPORT* t = nullptr;
    TransportHolder() { EXPECT_EQ(PtpiCreateTransport(&t), ptpi::kOk); }
    ~TransportHolder() {
        if (t)
            t->vtbl->Release(t);
    }
};

struct DeviceHolder {
    PTPI_DEV* d = nullptr;
    ~DeviceHolder() {
        if (d)
            d->vtbl->Release(d);
    }
    PTPI_DEV* operator->() const { return d; }
};

PTPI_COMMAND Command(std::uint16_t code, std::vector<std::uint32_t> params = {},
                     std::uint32_t dataOut = 0) {
    PTPI_COMMAND c{};
    c.operationCode = code;
    c.dataOutSize = dataOut;
    c.paramCount = static_cast<std::uint32_t>(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        c.params[i] = params[i];
    return c;
}

DevState StateOf(PTPI_DEV* d) {
    Device* dev = Device::From(d);
    std::lock_guard<TransportLock> guard(*dev->lock);
    return dev->state;
}

class DeviceTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    TransportHolder transport;

    PTPI_HRESULT Open(const std::u16string& url, DeviceHolder& dev) {
        return transport.t->vtbl->OpenDevice(transport.t, url.c_str(), 0, &dev.d);
    }

    // One whole transaction; data-in is read in pieces of `piece` bytes.
    PTPI_RESPONSE Run(PTPI_DEV* d, PTPI_COMMAND c, Bytes* in = nullptr, const Bytes* out = nullptr,
                      std::size_t piece = 1000) {
        PTPI_RESPONSE r{};
        EXPECT_EQ(d->vtbl->SendCmd(d, &c), ptpi::kOk);
        if (out) {
            std::uint64_t n = out->size();
            EXPECT_EQ(d->vtbl->WriteData(d, out->data(), &n), ptpi::kOk);
            EXPECT_EQ(n, out->size());
        }
        std::uint32_t length = 0;
        EXPECT_EQ(d->vtbl->WaitAck(d, &length), ptpi::kOk);
        Bytes data;
        while (data.size() < length) {
            Bytes buf(std::min<std::size_t>(piece, length - data.size()));
            std::uint64_t n = buf.size();
            EXPECT_EQ(d->vtbl->ReadData(d, buf.data(), &n), ptpi::kOk);
            if (n == 0)
                break;
            data.insert(data.end(), buf.begin(), buf.begin() + static_cast<long>(n));
        }
        if (in)
            *in = data;
        EXPECT_EQ(d->vtbl->GetRsp(d, &r), ptpi::kOk);
        return r;
    }
};

TEST_F(DeviceTest, HandshakeExchangesBothIdentities) {
    CameraOptions o;
    o.name = std::string(100, 'N');
    auto cam = Camera::Start(o);
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    const char16_t* text = nullptr;
    ASSERT_EQ(dev->vtbl->GetResponderName(dev.d, &text), ptpi::kOk);
    EXPECT_EQ(std::u16string(text), std::u16string(63, u'N'));
    ASSERT_EQ(dev->vtbl->GetResponderGuid(dev.d, &text), ptpi::kOk);
    EXPECT_EQ(std::u16string(text), u"{76543210-BA98-FEDC-0123-456789ABCDEF}");

    const char16_t* hostGuid = nullptr;
    ASSERT_EQ(transport.t->vtbl->GetInitiatorGuid(transport.t, &hostGuid), ptpi::kOk);
    EXPECT_EQ(FormatGuidText(cam->Log().initiatorGuid), std::u16string(hostGuid));
    PTPI_TRANSPORT* parent = nullptr;
    ASSERT_EQ(dev->vtbl->GetTransport(dev.d, &parent), ptpi::kOk);
    EXPECT_EQ(parent, transport.t);
    parent->vtbl->Release(parent);
}

TEST_F(DeviceTest, TransactionIdsFollowTheSession) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    std::vector<std::uint32_t> ids;
    auto run = [&](std::uint16_t code, std::vector<std::uint32_t> p = {}) {
        PTPI_COMMAND c = Command(code, p);
        PTPI_RESPONSE r = Run(dev.d, c);
        ids.push_back(+r.transactionId);
        return r.responseCode;
    };
    EXPECT_EQ(run(0x1001), 0x2001);
    EXPECT_EQ(run(0x1004), 0x2003);  // no session yet
    EXPECT_EQ(run(0x1002, {1}), 0x2001);
    EXPECT_EQ(run(0x1004), 0x2001);
    EXPECT_EQ(run(0x1002, {1}), 0x201E);  // a failed OpenSession keeps the open one
    EXPECT_EQ(run(0x1003), 0x2001);
    EXPECT_EQ(run(0x1001), 0x2001);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 0, 0, 1, 2, 3, 0}));

    // In a session 0xFFFFFFFF and 0 are never used: 0xFFFFFFFE is followed by 1.
    EXPECT_EQ(run(0x1002, {1}), 0x2001);
    {
        Device* d = Device::From(dev.d);
        std::lock_guard<TransportLock> guard(*d->lock);
        d->currentId = 0xFFFFFFFD;
    }
    ids.clear();
    run(0x1004);
    run(0x1004);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0xFFFFFFFE, 1}));
}

TEST_F(DeviceTest, DataInArrivesWholeInAnyPieceSize) {
    for (bool endData : {true, false}) {
        CameraOptions o;
        o.dataPacketSize = 700;  // packets end inside the caller's pieces and vice versa
        o.useEndData = endData;
        auto cam = Camera::Start(o);
        DeviceHolder dev;
        ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
        for (std::size_t piece : {1u, 333u, 4096u}) {
            Bytes info;
            PTPI_RESPONSE r = Run(dev.d, Command(0x1001), &info, nullptr, piece);
            EXPECT_EQ(r.responseCode, 0x2001);
            EXPECT_EQ(info, ptpipcam::BuildDeviceInfo(o)) << piece << " end data " << endData;
        }
        EXPECT_EQ(Device::From(dev.d)->usesEndData, endData);
    }
}

TEST_F(DeviceTest, DataOutUsesEndDataOnlyAfterTheResponderDid) {
    CameraOptions o;
    auto cam = Camera::Start(o);
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    Bytes payload(10000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    Run(dev.d, Command(0x1002, {1}));
    PTPI_RESPONSE r = Run(dev.d, Command(ptpipcam::kOpTestDataOut, {}, 10000), nullptr, &payload);
    EXPECT_EQ(+r.params[0], 10000u);
    Run(dev.d, Command(0x1001));  // the camera ends this data-in with End Data
    Run(dev.d, Command(ptpipcam::kOpTestDataOut, {}, 10000), nullptr, &payload);
    auto ops = cam->Log().operations;
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[1].dataOut, payload);
    EXPECT_FALSE(ops[1].dataOutEndedWithEndData);
    EXPECT_TRUE(ops[3].dataOutEndedWithEndData);
    EXPECT_EQ(ops[1].startDataLength, 20u);
}

TEST_F(DeviceTest, UnknownSizeDataOutEndsWithAnEmptyWrite) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    Run(dev.d, Command(0x1002, {1}));
    PTPI_COMMAND c = Command(ptpipcam::kOpTestDataOut, {}, ptpi::kUnknownLength);
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kOk);
    Bytes part(5000, 0x42);
    std::uint64_t n = part.size();
    ASSERT_EQ(dev->vtbl->WriteData(dev.d, part.data(), &n), ptpi::kOk);
    EXPECT_EQ(StateOf(dev.d), DevState::DataOutExpected);
    n = 0;
    ASSERT_EQ(dev->vtbl->WriteData(dev.d, part.data(), &n), ptpi::kOk);
    EXPECT_EQ(StateOf(dev.d), DevState::AckExpected);
    std::uint32_t length = 1;
    ASSERT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kOk);
    EXPECT_EQ(length, 0u);
    PTPI_RESPONSE r{};
    ASSERT_EQ(dev->vtbl->GetRsp(dev.d, &r), ptpi::kOk);
    EXPECT_EQ(+r.params[0], 5000u);
}

TEST_F(DeviceTest, ResponderWithoutVersionGetsShortStartData) {
    CameraOptions o;
    o.sendVersion = false;
    auto cam = Camera::Start(o);
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    Run(dev.d, Command(0x1002, {1}));
    Bytes payload(10, 1);
    Run(dev.d, Command(ptpipcam::kOpTestDataOut, {}, 10), nullptr, &payload);
    EXPECT_EQ(cam->Log().operations.back().startDataLength, 16u);
    Bytes info;
    Run(dev.d, Command(0x1001), &info);  // and reads the 16-byte form back
    EXPECT_EQ(info, ptpipcam::BuildDeviceInfo(o));
}

TEST_F(DeviceTest, CallsOutOfOrderOrOutOfBounds) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    std::uint32_t length = 0;
    std::uint8_t buf[16];
    std::uint64_t n = sizeof buf;
    EXPECT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kWrongState);
    EXPECT_EQ(dev->vtbl->ReadData(dev.d, buf, &n), ptpi::kInvalidArg);  // nothing remains
    PTPI_COMMAND c = Command(0x1001);
    c.paramCount = 6;
    EXPECT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kInvalidArg);
    c = Command(0x1001);
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kOk);
    EXPECT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kWrongState);
    ASSERT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kOk);
    n = length + 1;
    Bytes big(length + 1);
    EXPECT_EQ(dev->vtbl->ReadData(dev.d, big.data(), &n), ptpi::kInvalidArg);
    n = 0;
    EXPECT_EQ(dev->vtbl->ReadData(dev.d, big.data(), &n), ptpi::kInvalidArg);
    PTPI_RESPONSE r{};
    EXPECT_EQ(dev->vtbl->GetRsp(dev.d, &r), ptpi::kWrongState);
    EXPECT_EQ(StateOf(dev.d), DevState::DataInExpected);  // none of it changed the state
}

TEST_F(DeviceTest, EarlyResponseEndsTheDataPhase) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    Run(dev.d, Command(0x1002, {1}));
    PTPI_COMMAND c = Command(ptpipcam::kOpTestEarlyResponse, {500});
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kOk);
    std::uint32_t length = 0;
    ASSERT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kOk);
    EXPECT_EQ(length, 500u);
    Bytes buf(500);
    std::uint64_t n = buf.size();
    EXPECT_EQ(dev->vtbl->ReadData(dev.d, buf.data(), &n), ptpi::kOk);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(StateOf(dev.d), DevState::ResponseReady);
    PTPI_RESPONSE r{};
    ASSERT_EQ(dev->vtbl->GetRsp(dev.d, &r), ptpi::kOk);
    EXPECT_EQ(r.responseCode, 0x2001);
}

TEST_F(DeviceTest, UnknownLengthDataInEndsAtEndData) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    Run(dev.d, Command(0x1002, {1}));
    PTPI_COMMAND c = Command(ptpipcam::kOpTestUnknownLength, {3000000});
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kOk);
    std::uint32_t length = 0;
    ASSERT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kOk);
    EXPECT_EQ(length, ptpi::kUnknownLength);
    Bytes buf(1 << 20);
    std::uint64_t total = 0;
    while (StateOf(dev.d) == DevState::DataInExpected) {
        std::uint64_t n = buf.size();
        ASSERT_EQ(dev->vtbl->ReadData(dev.d, buf.data(), &n), ptpi::kOk);
        total += n;
    }
    EXPECT_EQ(total, 3000000u);
    PTPI_RESPONSE r{};
    EXPECT_EQ(dev->vtbl->GetRsp(dev.d, &r), ptpi::kOk);
}

struct RefusalCase {
    std::uint32_t reason;
    PTPI_HRESULT expected;
};

TEST_F(DeviceTest, InitFailReasonsWhenOpening) {
    for (auto c : {RefusalCase{1, ptpi::kAccessDenied}, RefusalCase{2, ptpi::kBusy},
                   RefusalCase{7, ptpi::kBusy}}) {
        CameraOptions o;
        o.refuseCommandInit = -1;
        o.refuseReason = c.reason;
        auto cam = Camera::Start(o);
        DeviceHolder dev;
        EXPECT_EQ(Open(cam->Url(), dev), c.expected) << c.reason;
        EXPECT_EQ(dev.d, nullptr);
    }
    CameraOptions o;
    o.refuseEventInit = true;
    o.refuseReason = 1;
    auto cam = Camera::Start(o);
    DeviceHolder dev;
    EXPECT_EQ(Open(cam->Url(), dev), ptpi::kAccessDenied);
}

TEST_F(DeviceTest, PingDevTriesFourTimesOnOneConnection) {
    CameraOptions refusing;
    refusing.refuseCommandInit = -1;
    refusing.refuseReason = 1;
    auto cam = Camera::Start(refusing);
    EXPECT_EQ(transport.t->vtbl->PingDev(transport.t, cam->Url().c_str()), ptpi::kAccessDenied);
    EXPECT_EQ(cam->Log().commandInits, 4);

    CameraOptions twice;
    twice.refuseCommandInit = 2;
    auto cam2 = Camera::Start(twice);
    EXPECT_EQ(transport.t->vtbl->PingDev(transport.t, cam2->Url().c_str()), ptpi::kOk);
    EXPECT_EQ(cam2->Log().commandInits, 3);

    CameraOptions otherReason;  // a refusal of another kind still proves someone answers
    otherReason.refuseCommandInit = -1;
    otherReason.refuseReason = 7;
    auto cam3 = Camera::Start(otherReason);
    EXPECT_EQ(transport.t->vtbl->PingDev(transport.t, cam3->Url().c_str()), ptpi::kOk);
    EXPECT_EQ(cam3->Log().commandInits, 1);

    EXPECT_EQ(transport.t->vtbl->PingDev(transport.t, u""), ptpi::kInvalidArg);
    EXPECT_EQ(transport.t->vtbl->PingDev(transport.t, u"ptp://127.0.0.1"), ptpi::kConnectionLost);
}

TEST_F(DeviceTest, UnusableUrlOrNobodyListening) {
    DeviceHolder dev;
    EXPECT_EQ(Open(u"ptp://127.0.0.1", dev), ptpi::kFail);
    EXPECT_EQ(Open(u"ptp://localhost:15740", dev), ptpi::kFail);
    auto cam = Camera::Start({});
    std::u16string url = cam->Url();
    cam.reset();  // the port is closed now
    EXPECT_EQ(Open(url, dev), ptpi::kFail);
}

struct BadHandshake {
    const char* what;
    Bytes command;
    Bytes event;
    PTPI_HRESULT expected;
};

TEST_F(DeviceTest, BadHandshakePackets) {
    Bytes initFail11 = BuildHeader(11, PacketType::InitFail);
    initFail11.resize(11);
    Bytes event12 = BuildHeader(12, PacketType::InitEventAck);
    event12.resize(12);
    Bytes tiny = BuildHeader(4, PacketType::InitCommandAck);
    const BadHandshake cases[] = {
        {"Init Fail of 11 bytes", initFail11, {}, ptpi::kProtocolError},
        {"Init Event Ack of 12 bytes", {}, event12, ptpi::kProtocolError},
        {"length below 8", tiny, {}, ptpi::kProtocolError},
        {"wrong type", BuildInitEventAck(), {}, ptpi::kProtocolError},
        {"oversized length",
         BuildHeader(0x7FFFFFFF, PacketType::InitCommandAck),
         {},
         ptpi::kProtocolError},
    };
    for (const auto& c : cases) {
        ScriptedResponder r(Script{c.command, c.event});
        DeviceHolder dev;
        EXPECT_EQ(Open(r.Url(), dev), c.expected) << c.what;
    }
}

// Scripts that answer the first operation badly.
struct BadAnswer {
    const char* what;
    std::function<void(TcpSocket&)> answer;
    PTPI_HRESULT waitAck;
};

TEST_F(DeviceTest, BadAnswersCloseTheDevice) {
    auto response = [](std::uint32_t tid, std::uint32_t length) {
        CodeAndParams r;
        r.code = 0x2001;
        r.transactionId = tid;
        Bytes b = BuildOperationResponse(r);
        b[0] = static_cast<std::uint8_t>(length);
        b.resize(length);
        return b;
    };
    const BadAnswer cases[] = {
        {"wrong transaction id", [&](TcpSocket& s) { testing::SendBytes(s, response(5, 14)); },
         ptpi::kProtocolError},
        {"response of 38 bytes", [&](TcpSocket& s) { testing::SendBytes(s, response(0, 38)); },
         ptpi::kProtocolError},
        {"an event on the command connection",
         [&](TcpSocket& s) { testing::SendBytes(s, BuildEvent({})); }, ptpi::kProtocolError},
        {"Start Data of the other form",
         [&](TcpSocket& s) { testing::SendBytes(s, BuildStartData(0, 10, 0)); },
         ptpi::kProtocolError},
        {"peer closes mid-packet",
         [&](TcpSocket& s) {
             Bytes half = response(0, 14);
             half.resize(10);
             testing::SendBytes(s, half);
             s.Abort();
         },
         ptpi::kConnectionLost},
    };
    for (const auto& c : cases) {
        Script script;
        script.run = [&](TcpSocket& command, TcpSocket&) {
            Bytes request;
            testing::ReadAny(command, request);
            c.answer(command);
        };
        ScriptedResponder r(script);
        DeviceHolder dev;
        ASSERT_EQ(Open(r.Url(), dev), ptpi::kOk);
        PTPI_COMMAND cmd = Command(0x1001);
        ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &cmd), ptpi::kOk);
        std::uint32_t length = 0;
        EXPECT_EQ(dev->vtbl->WaitAck(dev.d, &length), c.waitAck) << c.what;
        EXPECT_EQ(StateOf(dev.d), DevState::Closed) << c.what;
        EXPECT_EQ(dev->vtbl->SendCmd(dev.d, &cmd), ptpi::kConnectionLost) << c.what;
    }
}

TEST_F(DeviceTest, DataLongerThanAnnouncedIsAProtocolError) {
    Script script;
    script.run = [](TcpSocket& command, TcpSocket&) {
        Bytes request;
        testing::ReadAny(command, request);
        testing::SendBytes(command, BuildStartData64(0, 10));
        Bytes data = BuildDataHeader(PacketType::Data, 0, 20);
        data.resize(32, 0xEE);
        testing::SendBytes(command, data);
    };
    ScriptedResponder r(script);
    DeviceHolder dev;
    ASSERT_EQ(Open(r.Url(), dev), ptpi::kOk);
    PTPI_COMMAND cmd = Command(0x1001);
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &cmd), ptpi::kOk);
    std::uint32_t length = 0;
    ASSERT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kOk);
    Bytes buf(10);
    std::uint64_t n = buf.size();
    EXPECT_EQ(dev->vtbl->ReadData(dev.d, buf.data(), &n), ptpi::kProtocolError);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(StateOf(dev.d), DevState::Closed);
}

TEST_F(DeviceTest, StartDataWhileDataOutIsPendingIsAProtocolError) {
    Script script;
    script.run = [](TcpSocket& command, TcpSocket&) {
        Bytes packet;
        for (int i = 0; i < 3; ++i)
            testing::ReadAny(command, packet);  // request, start, data
        testing::SendBytes(command, BuildStartData64(0, 10));
    };
    ScriptedResponder r(script);
    DeviceHolder dev;
    ASSERT_EQ(Open(r.Url(), dev), ptpi::kOk);
    PTPI_COMMAND cmd = Command(ptpipcam::kOpTestDataOut, {}, 4);
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &cmd), ptpi::kOk);
    std::uint64_t n = 4;
    ASSERT_EQ(dev->vtbl->WriteData(dev.d, "abcd", &n), ptpi::kOk);
    std::uint32_t length = 0;
    EXPECT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kProtocolError);
}

TEST_F(DeviceTest, CancelWhileWaitingForTheAck) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    Run(dev.d, Command(0x1002, {1}));
    PTPI_COMMAND c = Command(ptpipcam::kOpTestHang);
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kOk);
    ASSERT_EQ(dev->vtbl->CancelTransaction(dev.d, ptpi::kCurrentTransaction), ptpi::kOk);
    EXPECT_EQ(StateOf(dev.d), DevState::Cancelled);
    std::uint32_t length = 0;
    EXPECT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kCancelled);
    PTPI_RESPONSE r = Run(dev.d, Command(0x1001));
    EXPECT_EQ(r.responseCode, 0x2001);
    auto log = cam->Log();
    EXPECT_EQ(log.commandCancels, (std::vector<std::uint32_t>{1}));
    for (int i = 0; i < 250 && cam->Log().eventCancels.empty(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cam->Log().eventCancels, (std::vector<std::uint32_t>{1}));
    // On an idle device a cancel of the current transaction does nothing.
    ASSERT_EQ(dev->vtbl->CancelTransaction(dev.d, ptpi::kCurrentTransaction), ptpi::kOk);
    EXPECT_EQ(StateOf(dev.d), DevState::Idle);
}

// Outside a session every transaction has id 0, so a pending cancel of id 0
// must not read as "no cancel pending".
TEST_F(DeviceTest, RegressionPendingCancelOfTransactionZeroIsNotLost) {
    std::atomic<bool> cancelSeen{false};
    Script script;
    script.run = [&](TcpSocket& command, TcpSocket&) {
        Bytes packet;
        testing::ReadAny(command, packet);
        std::this_thread::sleep_for(300ms);  // the cancel arrives while WaitAck waits
        testing::SendBytes(command, BuildStartData64(0, 10));
        if (testing::ReadAny(command, packet) && packet.size() == 12 && packet[4] == 11) {
            cancelSeen = true;
            CodeAndParams r;
            r.code = 0x201F;  // TransactionCancelled
            testing::SendBytes(command, BuildOperationResponse(r));
        }
    };
    ScriptedResponder r(script);
    DeviceHolder dev;
    ASSERT_EQ(Open(r.Url(), dev), ptpi::kOk);
    PTPI_COMMAND c = Command(0x1001);
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kOk);
    ASSERT_EQ(+c.transactionId, 0u);
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        dev->vtbl->CancelTransaction(dev.d, 0);
    });
    std::uint32_t length = 0;
    EXPECT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kOk);
    canceller.join();
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(StateOf(dev.d), DevState::Cancelled);
}

TEST_F(DeviceTest, CancelDuringDataIn) {
    CameraOptions o;
    o.dataPacketSize = 4096;
    auto cam = Camera::Start(o);
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    Run(dev.d, Command(0x1002, {1}));
    PTPI_COMMAND c = Command(ptpipcam::kOpTestDataIn, {64 << 20});
    ASSERT_EQ(dev->vtbl->SendCmd(dev.d, &c), ptpi::kOk);
    std::uint32_t length = 0;
    ASSERT_EQ(dev->vtbl->WaitAck(dev.d, &length), ptpi::kOk);
    Bytes buf(1000);
    std::uint64_t n = buf.size();
    ASSERT_EQ(dev->vtbl->ReadData(dev.d, buf.data(), &n), ptpi::kOk);
    ASSERT_EQ(dev->vtbl->CancelTransaction(dev.d, ptpi::kCurrentTransaction), ptpi::kOk);
    EXPECT_EQ(StateOf(dev.d), DevState::Cancelled);
    n = buf.size();
    EXPECT_EQ(dev->vtbl->ReadData(dev.d, buf.data(), &n), ptpi::kCancelled);
    EXPECT_EQ(Run(dev.d, Command(0x1001)).responseCode, 0x2001);
}

TEST_F(DeviceTest, EventsAreQueuedWithTheirParameters) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    for (std::uint32_t n = 0; n <= 3; ++n) {
        std::vector<std::uint32_t> params(n);
        for (std::uint32_t i = 0; i < n; ++i)
            params[i] = 100 + i;
        cam->SendEvent(0x4002, n, params);
        PTPI_EVENT e{};
        ASSERT_EQ(dev->vtbl->GetEvt(dev.d, &e), ptpi::kOk);
        EXPECT_EQ(e.eventCode, 0x4002);
        EXPECT_EQ(+e.transactionId, n);
        ASSERT_EQ(+e.paramCount, n);
        for (std::uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(+e.params[i], 100 + i);
    }
}

TEST_F(DeviceTest, EventQueueHolds256) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    for (std::uint32_t i = 0; i < 257; ++i)
        cam->SendEvent(0x4002, i);
    // The event connection is read in order: once the probe behind the events is
    // answered, the 257th has been taken or dropped.
    cam->SendProbeRequest();
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (cam->Log().probeResponses == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(cam->Log().probeResponses, 1);
    PTPI_EVENT e{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(dev->vtbl->GetEvt(dev.d, &e), ptpi::kOk);
        EXPECT_EQ(+e.transactionId, i);
    }
    cam->SendEvent(0x4004, 999);  // room again after fetching
    ASSERT_EQ(dev->vtbl->GetEvt(dev.d, &e), ptpi::kOk);
    EXPECT_EQ(+e.transactionId, 999u);  // the 257th was dropped
}

TEST_F(DeviceTest, CancelGetEvtWakesTheWaiter) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    auto waiter = std::async(std::launch::async, [&] {
        PTPI_EVENT e{};
        return dev->vtbl->GetEvt(dev.d, &e);
    });
    auto waiting = [&] {
        Device* d = Device::From(dev.d);
        std::lock_guard<TransportLock> guard(*d->lock);
        return d->eventState == EventReaderState::Waiting;
    };
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!waiting() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(waiting());
    PTPI_EVENT other{};
    EXPECT_EQ(dev->vtbl->GetEvt(dev.d, &other), ptpi::kWrongState);
    ASSERT_EQ(dev->vtbl->CancelGetEvt(dev.d), ptpi::kOk);
    // Nothing else would end the wait: no event comes.
    ASSERT_EQ(waiter.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), ptpi::kCancelled);
}

TEST_F(DeviceTest, ResponderProbeIsAnswered) {
    auto cam = Camera::Start({});
    DeviceHolder dev;
    ASSERT_EQ(Open(cam->Url(), dev), ptpi::kOk);
    cam->SendProbeRequest();
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (cam->Log().probeResponses == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(cam->Log().probeResponses, 1);
}

TEST_F(DeviceTest, MalformedEventLosesTheConnection) {
    Script script;
    script.run = [](TcpSocket&, TcpSocket& event) {
        Bytes e = BuildEvent({});
        e[0] = 16;
        e.resize(16);
        testing::SendBytes(event, e);
    };
    ScriptedResponder r(script);
    DeviceHolder dev;
    ASSERT_EQ(Open(r.Url(), dev), ptpi::kOk);
    PTPI_EVENT e{};
    EXPECT_EQ(dev->vtbl->GetEvt(dev.d, &e), ptpi::kConnectionLost);
    PTPI_COMMAND c = Command(0x1001);
    PTPI_HRESULT hr = dev->vtbl->SendCmd(dev.d, &c);
    std::uint32_t length = 0;
    if (hr == ptpi::kOk)
        hr = dev->vtbl->WaitAck(dev.d, &length);
    EXPECT_EQ(hr, ptpi::kConnectionLost);
}

}  // namespace
}  // namespace ptpip
