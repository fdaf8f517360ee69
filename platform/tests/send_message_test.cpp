// SendMessage: the sender waits for the handler, can withdraw an undelivered
// message, and can be let go early by ReplyMessage.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/messages.h"

namespace {
using platform::Message;
using platform::MessageTarget;
using platform::Millis;
using platform::WM_APP;

// The sender runs on a second thread while this thread owns the target, so the handler runs here,
// inside PumpMessages. SendMessage returns an error code, and a value that tests false means
// success.
TEST(SendMessage, WaitsForTheHandlerOnTheTargetsThread) {
    const auto self = std::this_thread::get_id();
    std::atomic<bool> handled{false};
    std::thread::id handledOn, sender;
    MessageTarget target([&](const Message& m) {
        handledOn = std::this_thread::get_id();
        // MessageSender is read inside the handler because it names a thread just while a message
        // is handled; after the pump the test expects the default, empty id.
        sender = platform::MessageSender();
        EXPECT_EQ(m.wParam, 7u);
        handled = true;
    });
    std::thread::id senderId;
    auto result = std::async(std::launch::async, [&] {
        senderId = std::this_thread::get_id();
        const auto ec = platform::SendMessage(target.handle(), WM_APP + 2, 7, 0);
        // The handler has returned by now.
        return ec ? -1 : (handled ? 1 : 0);
    });
    // Pumping has to come before result.get(). The sender is blocked until the handler runs on
    // this thread, so waiting for the result first would leave both threads stuck.
    EXPECT_TRUE(platform::PumpMessages(Millis(30000), [&] { return handled.load(); }));
    EXPECT_EQ(result.get(), 1);
    EXPECT_EQ(handledOn, self);
    EXPECT_EQ(sender, senderId);
    EXPECT_EQ(platform::MessageSender(), std::thread::id{});

    // From the target's own thread it runs at once.
    handled = false;
    // No pump runs here, so a message that was queued and waited for would never be handled.
    EXPECT_FALSE(platform::SendMessage(target.handle(), WM_APP + 2, 7, 0));
    EXPECT_TRUE(handled);
}

TEST(SendMessage, StopWithdrawsAMessageNotYetHandled) {
    int handled = 0;
    MessageTarget target([&](const Message&) { ++handled; });
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] {
        return platform::SendMessage(target.handle(), WM_APP + 3, 0, 0, stop.get_token());
    });
    // The stop may come before or after the message is queued, and both orders must give
    // operation_canceled. Nothing pumps until the result is in, so the handler can't win the race.
    stop.request_stop();
    EXPECT_EQ(result.get(), std::errc::operation_canceled);
    // Both calls give a message left in the queue its chance to run; a count still at zero then
    // shows that it was really withdrawn.
    platform::PumpMessages(Millis(0));
    target.queue()->DispatchPending();
    EXPECT_EQ(handled, 0);
}

TEST(SendMessage, ReplyLetsTheSenderGoWhileTheHandlerRuns) {
    std::atomic<bool> senderReturned{false};
    bool sawSenderReturn = false;
    MessageTarget target([&](const Message&) {
        EXPECT_TRUE(platform::ReplyMessage());
        // The sender was already released by the first reply, so a second one reports false.
        EXPECT_FALSE(platform::ReplyMessage());
        // Holds the handler open for up to 3000 × 10 ms, or 30 seconds. The flag can turn true in
        // here only if SendMessage returned before the handler did.
        for (int i = 0; i < 3000 && !senderReturned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sawSenderReturn = senderReturned;
    });
    // Outside a handler there is no sender to let go, so the reply reports false.
    EXPECT_FALSE(platform::ReplyMessage());
    std::thread sender([&] {
        EXPECT_FALSE(platform::SendMessage(target.handle(), WM_APP + 4, 0, 0));
        senderReturned = true;
    });
    EXPECT_TRUE(platform::PumpMessages(Millis(30000), [&] { return senderReturned.load(); }));
    sender.join();
    EXPECT_TRUE(sawSenderReturn);
}

TEST(SendMessage, FailsForTargetsThatAreGone) {
    EXPECT_EQ(platform::SendMessage(platform::TargetHandle::None, WM_APP, 0, 0),
              std::errc::invalid_argument);
    platform::TargetHandle handle;
    {
        MessageTarget target;
        handle = target.handle();
    }
    // A handle kept past its target's life gives not_connected, unlike None, which is rejected as
    // an invalid argument.
    EXPECT_EQ(platform::SendMessage(handle, WM_APP, 0, 0), std::errc::not_connected);

    // A target destroyed while a send waits in its queue (or before it got there).
    auto target = std::make_unique<MessageTarget>([](const Message&) {});
    const auto pending = target->handle();
    // Taken before the reset, since the loop below goes on dispatching this queue when the target
    // no longer exists.
    auto queue = target->queue();
    auto result = std::async(std::launch::async,
                             [&] { return platform::SendMessage(pending, WM_APP, 0, 0); });
    target.reset();
    // The send may reach the queue before or after the reset, so the queue is dispatched again
    // after each 5 ms wait until the sender returns.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        queue->DispatchPending();
    EXPECT_EQ(result.get(), std::errc::not_connected);
}

}  // namespace
