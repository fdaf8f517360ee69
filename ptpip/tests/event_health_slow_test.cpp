// The event thread's probes while a command waits: timings of several seconds.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/testing/scratch.h"
#include "ptpip/ptpi.h"
#include "ptpipcam/camera.h"
#include "scripted_responder.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Opened {
    platform::testing::ScratchDir scratch;
    PTPI_TRANSPORT* t = nullptr;
    PTPI_DEV* d = nullptr;
    std::unique_ptr<ptpipcam::Camera> cam = ptpipcam::Camera::Start({});
    Opened() {
        EXPECT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
        EXPECT_EQ(t->vtbl->OpenDevice(t, cam->Url().c_str(), 0, &d), ptpi::kOk);
    }
    ~Opened() {
        if (d)
            d->vtbl->Release(d);
        if (t)
            t->vtbl->Release(t);
    }
    PTPI_HRESULT SendHang() {
        PTPI_COMMAND c{};
        c.operationCode = 0x1002;
        c.paramCount = 1;
        c.params[0] = 1;
        PTPI_RESPONSE r{};
        std::uint32_t n = 0;
        d->vtbl->SendCmd(d, &c);
        d->vtbl->WaitAck(d, &n);
        d->vtbl->GetRsp(d, &r);
        c = PTPI_COMMAND{};
        c.operationCode = ptpipcam::kOpTestHang;
        return d->vtbl->SendCmd(d, &c);
    }
};

TEST(EventHealthTest, QuickAnswersAreNeverProbed) {
    Opened o;
    PTPI_COMMAND c{};
    c.operationCode = 0x1001;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t n = 0;
        ASSERT_EQ(o.d->vtbl->SendCmd(o.d, &c), ptpi::kOk);
        ASSERT_EQ(o.d->vtbl->WaitAck(o.d, &n), ptpi::kOk);
        std::vector<std::uint8_t> buf(n);
        std::uint64_t got = n;
        ASSERT_EQ(o.d->vtbl->ReadData(o.d, buf.data(), &got), ptpi::kOk);
        PTPI_RESPONSE r{};
        ASSERT_EQ(o.d->vtbl->GetRsp(o.d, &r), ptpi::kOk);
        std::this_thread::sleep_for(2s);  // idle time never counts
    }
    EXPECT_EQ(o.cam->Log().probeRequests, 0);
}

TEST(EventHealthTest, AnsweredProbesKeepALongCommandAlive) {
    Opened o;
    ASSERT_EQ(o.SendHang(), ptpi::kOk);
    std::this_thread::sleep_for(12s);
    EXPECT_EQ(o.cam->Log().probeRequests, 2);  // at about 5 s and 10 s
    // Still connected: the cancel is answered and the device works on.
    ASSERT_EQ(o.d->vtbl->CancelTransaction(o.d, ptpi::kCurrentTransaction), ptpi::kOk);
    PTPI_COMMAND c{};
    c.operationCode = 0x1003;
    EXPECT_EQ(o.d->vtbl->SendCmd(o.d, &c), ptpi::kOk);
}

TEST(EventHealthTest, SilentResponderIsGivenUpAfterAnUnansweredProbe) {
    Opened o;
    ASSERT_EQ(o.SendHang(), ptpi::kOk);
    o.cam->SetAnswerProbes(false);
    auto start = Clock::now();
    std::uint32_t n = 0;
    EXPECT_EQ(o.d->vtbl->WaitAck(o.d, &n), ptpi::kConnectionLost);
    auto waited = Clock::now() - start;
    EXPECT_GT(waited, 13s);
    EXPECT_LT(waited, 18s);
    EXPECT_EQ(o.cam->Log().probeRequests, 1);
    PTPI_EVENT e{};
    EXPECT_EQ(o.d->vtbl->GetEvt(o.d, &e), ptpi::kConnectionLost);
}

// A responder that accepts the connection and never answers the Init Command
// Request: the handshake's 30 s receive time-out ends the open.
TEST(HandshakeTimeoutTest, SilentResponderFailsTheOpenAfterThirtySeconds) {
    platform::testing::ScratchDir scratch;
    testing::Script script;
    script.silent = true;
    testing::ScriptedResponder silent(script);
    PTPI_TRANSPORT* t = nullptr;
    ASSERT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
    PTPI_DEV* d = nullptr;
    auto start = Clock::now();
    EXPECT_EQ(t->vtbl->OpenDevice(t, silent.Url().c_str(), 0, &d), ptpi::kConnectionLost);
    auto waited = Clock::now() - start;
    EXPECT_GT(waited, 29s);
    EXPECT_LT(waited, 35s);
    t->vtbl->Release(t);
}

// A cancel after the response is in: the responder sends no 0x201F for a
// finished transaction, so the drain gives up after 10 s and the device closes.
TEST(EventHealthTest, CancelOfAFinishedTransactionClosesAfterTheDrain) {
    Opened o;
    PTPI_COMMAND c{};
    c.operationCode = 0x1002;
    c.paramCount = 1;
    c.params[0] = 1;
    std::uint32_t n = 0;
    ASSERT_EQ(o.d->vtbl->SendCmd(o.d, &c), ptpi::kOk);
    ASSERT_EQ(o.d->vtbl->WaitAck(o.d, &n), ptpi::kOk);  // ResponseReady now
    auto start = Clock::now();
    EXPECT_EQ(o.d->vtbl->CancelTransaction(o.d, ptpi::kCurrentTransaction), ptpi::kOk);
    auto waited = Clock::now() - start;
    EXPECT_GT(waited, 9s);
    EXPECT_LT(waited, 13s);
    PTPI_RESPONSE r{};
    EXPECT_EQ(o.d->vtbl->GetRsp(o.d, &r), ptpi::kConnectionLost);
}

}  // namespace
}  // namespace ptpip
