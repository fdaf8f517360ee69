/*
 * Exercises message targets and their queues: posting from one or many threads, delivery order,
 * refusal when full, lifetime and payload ownership. A post names a target by handle and lands in
 * that target's queue; the handler runs later, when some thread pumps or dispatches the queue.
 * Posting functions return an error code, so ASSERT_FALSE around a post means that it was
 * accepted. Several tests rely on this gap between posting and dispatching to destroy a target
 * while messages for it are still waiting.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using platform::Message;
using platform::MessageQueue;
using platform::MessageTarget;
using platform::Millis;
using platform::WM_APP;

// Each message carries its own sequence number in wParam and its sender in lParam, so next[sender]
// is the number that must arrive next from that thread. Order between senders is not checked. The
// plain counters need no lock because the handler runs only on the pumping thread.
TEST(MessageTarget, PostsFromEightThreadsAllArriveInOrderPerSender) {
    constexpr int kSenders = 8, kEach = 2000;
    std::vector<int> next(kSenders, 0);
    int received = 0;
    bool ordered = true;
    MessageTarget target([&](const Message& m) {
        const auto sender = static_cast<int>(m.lParam);
        ordered = ordered && m.message == WM_APP + 1 && static_cast<int>(m.wParam) == next[sender];
        ++next[sender];
        ++received;
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i)
                while (auto ec = target.Post(WM_APP + 1, i, s)) {
                    // A full queue is the only acceptable refusal; the pump drains it.
                    if (ec != std::errc::no_buffer_space) {
                        ++failures;
                        return;
                    }
                    std::this_thread::yield();
                }
        });
    // This must stay an EXPECT: an ASSERT would return while the sender threads are still
    // joinable, and destroying a joinable std::thread ends the process. The goal is 8 * 2000 =
    // 16000 messages.
    EXPECT_TRUE(
        platform::PumpMessages(Millis(30000), [&] { return received == kSenders * kEach; }));
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(ordered);
    for (int s = 0; s < kSenders; ++s)
        EXPECT_EQ(next[s], kEach);
}

TEST(MessageTarget, PostToADestroyedTargetFails) {
    platform::TargetHandle handle;
    int handled = 0;
    {
        MessageTarget target([&](const Message&) { ++handled; });
        handle = target.handle();
        EXPECT_TRUE(platform::IsTarget(handle));
        ASSERT_FALSE(platform::PostMessage(handle, WM_APP, 0, 0));  // queued, then orphaned
    }
    EXPECT_FALSE(platform::IsTarget(handle));
    EXPECT_EQ(platform::PostMessage(handle, WM_APP, 0, 0), std::errc::not_connected);
    EXPECT_EQ(platform::PostMessage(platform::TargetHandle::None, WM_APP, 0, 0),
              std::errc::invalid_argument);
    // What was queued for it is dropped, never delivered to a stale handler.
    platform::PumpMessages(Millis(20));
    EXPECT_EQ(handled, 0);

    // Numbers are not reused: a new target never receives an old handle's posts.
    MessageTarget later([](const Message&) {});
    EXPECT_NE(later.handle(), handle);
}

// The page's handle is copied out before the page dies, so the window can go on posting to it.
// Message 1 and message 2 are forwarded and seen, message 2 makes the page destroy itself, and
// message 3 reaches the window but its forwarding is refused, which gives true, true, false.
TEST(MessageTarget, AHandlerMayDestroyItsOwnTargetAndForwardedPostsThenFail) {
    std::vector<std::uint32_t> seen;
    std::unique_ptr<MessageTarget> page;
    page = std::make_unique<MessageTarget>([&](const Message& m) {
        seen.push_back(m.message);
        if (m.message == WM_APP + 2)
            page.reset();  // a page closing itself
    });
    const auto pageHandle = page->handle();
    std::vector<bool> forwarded;
    MessageTarget window([&](const Message& m) {
        // The main window forwards results to the current page unchanged.
        forwarded.push_back(!platform::PostMessage(pageHandle, m.message, m.wParam, m.lParam));
    });
    ASSERT_FALSE(window.Post(WM_APP + 1));
    ASSERT_FALSE(window.Post(WM_APP + 2));
    EXPECT_TRUE(platform::PumpMessages(Millis(5000), [&] { return !page; }));
    ASSERT_FALSE(window.Post(WM_APP + 3));
    platform::PumpMessages(Millis(30));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_APP + 1, WM_APP + 2}));
    EXPECT_EQ(forwarded, (std::vector<bool>{true, true, false}));
}

// A stand-in for a foreign event loop: the wake hook only queues a call.
class ForeignLoop {
public:
    void Schedule(std::function<void()> f) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(f));
        cv_.notify_one();
    }
    // Calls run in the order they were scheduled, on the thread that called this. The condition is
    // checked with the mutex held, so it must not call Schedule. If no call arrives for ten
    // seconds the loop returns quietly, and the caller has to check what was achieved.
    void RunUntil(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        while (!done()) {
            if (!cv_.wait_for(lock, Millis(10000), [&] { return !calls_.empty(); }))
                return;
            // The call is taken off the deque before unlocking, since other threads may push while
            // it runs. It runs unlocked because it may itself lead to Schedule, which takes this
            // same non-recursive mutex.
            auto f = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            f();
            lock.lock();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> calls_;
};

TEST(MessageQueue, WakeHookDeliversIntoAnotherLoopInOrderOnItsThread) {
    ForeignLoop loop;
    auto queue = MessageQueue::Create();
    std::atomic<int> hooksOnPoster{0};
    const auto poster = std::this_thread::get_id();
    // The hook runs on whichever thread posts, so it must not dispatch there. It only hands a call
    // to the loop, and that call holds its own copy of the queue pointer.
    queue->SetWakeHook([&] {
        if (std::this_thread::get_id() == poster)
            ++hooksOnPoster;
        loop.Schedule([queue] { queue->DispatchPending(); });
    });
    std::vector<platform::WParam> got;
    std::thread::id handlerThread;
    std::atomic<platform::TargetHandle> handle{platform::TargetHandle::None};
    // The target is made and destroyed on the loop's thread. The results it collects are plain
    // variables, read by the test only after the join.
    std::thread loopThread([&] {
        MessageTarget target(
            [&](const Message& m) {
                handlerThread = std::this_thread::get_id();
                got.push_back(m.wParam);
            },
            queue);
        handle = target.handle();
        loop.RunUntil([&] { return got.size() == 50; });
    });
    // Posting has to wait for the real handle, because a post to None is refused.
    while (handle.load() == platform::TargetHandle::None)
        std::this_thread::yield();
    for (platform::WParam i = 0; i < 50; ++i)
        ASSERT_FALSE(platform::PostMessage(handle.load(), WM_APP, i, 0));
    loopThread.join();
    ASSERT_EQ(got.size(), 50u);
    for (platform::WParam i = 0; i < 50; ++i)
        EXPECT_EQ(got[i], i);
    EXPECT_NE(handlerThread, poster);
    // One hook call per post is expected, even when earlier messages are still waiting in the
    // queue.
    EXPECT_EQ(hooksOnPoster.load(), 50);
}

TEST(MessageQueue, PeekFindsAThreadMessageByNumberAndRemovesOnlyIt) {
    auto queue = MessageQueue::ForCurrentThread();
    // The queue belongs to the thread and is shared with earlier tests run on it, so leftovers are
    // cleared before sizes are compared.
    queue->DispatchPending();
    const auto me = platform::CurrentThreadId();
    ASSERT_FALSE(platform::PostThreadMessage(me, 0x8001, 1, 0));
    ASSERT_FALSE(platform::PostThreadMessage(me, 0x83E9, 2, 0));
    Message m;
    EXPECT_FALSE(queue->Peek(m, platform::PeekMode::Remove, 0x9000, 0x9000));
    // The two numbers are the lowest and highest message to accept. 0x83E9 is found although
    // 0x8001 was posted first and still stands ahead of it.
    ASSERT_TRUE(queue->Peek(m, platform::PeekMode::Remove, 0x83E9, 0x83E9));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.target, platform::TargetHandle::None);
    // Keep leaves the message queued, so the size is still 1 and the Get below can take it without
    // waiting. The last Get then finds nothing and runs out its 30 ms.
    ASSERT_TRUE(queue->Peek(m, platform::PeekMode::Keep));
    EXPECT_EQ(m.message, 0x8001u);
    EXPECT_EQ(queue->size(), 1u);
    EXPECT_EQ(queue->Get(m, Millis(0)), platform::WaitResult::Signalled);
    EXPECT_EQ(queue->Get(m, Millis(30)), platform::WaitResult::TimedOut);
}

TEST(MessageQueue, AFullQueueRefusesPostsInsteadOfGrowing) {
    auto queue = MessageQueue::Create();
    MessageTarget target([](const Message&) {}, queue);
    for (std::size_t i = 0; i < platform::kMaxQueuedMessages; ++i)
        ASSERT_FALSE(target.Post(WM_APP));
    EXPECT_EQ(target.Post(WM_APP), std::errc::no_buffer_space);
    // Dispatching returns how many messages it handled, here a full queue's worth, and makes room
    // so that the next post is accepted again.
    EXPECT_EQ(queue->DispatchPending(), platform::kMaxQueuedMessages);
    EXPECT_FALSE(target.Post(WM_APP));
}

// A payload posted by pointer in wParam; counts the ones still alive.
struct Payload {
    // Atomic because the racing test makes payloads on several threads while another one frees
    // them.
    static inline std::atomic<int> live{0};
    Payload() { ++live; }
    ~Payload() { --live; }
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;
};

// Passed along with a message as its cleanup function, for the case where the message was queued
// but no handler will receive it. A handler that does receive the message frees the payload
// itself.
void DisposePayload(const Message& m) {
    delete reinterpret_cast<Payload*>(m.wParam);
}

// Posts a new payload; false (and the payload freed here) when not queued.
bool PostPayload(platform::TargetHandle target) {
    auto payload = std::make_unique<Payload>();
    if (const std::error_code notQueued = platform::PostMessage(Message{
            target, WM_APP, reinterpret_cast<platform::WParam>(payload.get()), 0, &DisposePayload}))
        return false;
    // Ownership is given up only after the post was accepted. The payload may already have been
    // handled and freed on another thread by now, which does no harm because release() only
    // forgets the pointer.
    payload.release();
    return true;
}

// A queued payload has one owner at the end: the handler if it runs, otherwise the message's
// cleanup function. A leak leaves the live count above zero and a double free takes it below.
TEST(OwnedMessages, EveryQueuedPayloadIsFreedOnceWhetherHandledOrNot) {
    struct Case {
        const char* name;
        bool pumpFirst;       // the target handles what was queued
        bool destroyInBatch;  // an earlier message of the same batch destroys the target
    };
    const Case cases[] = {
        {"handled", true, false},
        {"target destroyed before the pump", false, false},
        {"target destroyed by a message in the same batch", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Payload::live.load(), 0);
        auto queue = MessageQueue::Create();
        int handled = 0;
        std::unique_ptr<MessageTarget> closer;
        auto target = std::make_unique<MessageTarget>(
            [&](const Message& m) {
                ++handled;
                delete reinterpret_cast<Payload*>(m.wParam);  // the handler owns it
            },
            queue);
        if (c.destroyInBatch)
            closer =
                std::make_unique<MessageTarget>([&](const Message&) { target.reset(); }, queue);
        if (closer) {
            // This goes in first, so when the batch is dispatched the target is destroyed before
            // its three payload messages come up. They must then be disposed of, not handled.
            ASSERT_FALSE(closer->Post(WM_APP + 1));
        }
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(PostPayload(target->handle()));
        EXPECT_EQ(Payload::live.load(), 3);
        if (c.pumpFirst)
            queue->DispatchPending();
        else if (!c.destroyInBatch)
            target.reset();
        queue->DispatchPending();
        EXPECT_EQ(handled, c.pumpFirst ? 3 : 0);
        EXPECT_EQ(Payload::live.load(), 0);
        target.reset();
    }
}

TEST(OwnedMessages, AFailedPostLeavesThePayloadWithTheCaller) {
    auto queue = MessageQueue::Create();
    platform::TargetHandle gone;
    {
        MessageTarget target([](const Message&) {}, queue);
        gone = target.handle();
    }
    for (platform::TargetHandle t : {platform::TargetHandle::None, gone}) {
        // The payload lives on the stack, so a refused post must leave it alone; running the
        // cleanup function would report a failure.
        Payload kept;
        const Message m{t, WM_APP, reinterpret_cast<platform::WParam>(&kept), 0,
                        [](const Message&) { ADD_FAILURE() << "disposed a payload not queued"; }};
        EXPECT_TRUE(platform::PostMessage(m));
    }
    EXPECT_EQ(Payload::live.load(), 0);
}

TEST(OwnedMessages, PostsRacingTheTargetsEndLeakNothing) {
    constexpr int kSenders = 4;
    auto queue = MessageQueue::Create();
    auto target = std::make_unique<MessageTarget>(
        [](const Message& m) { delete reinterpret_cast<Payload*>(m.wParam); }, queue);
    const platform::TargetHandle handle = target->handle();
    std::atomic<int> queued{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&] {
            // Posts until the target is gone; some land after its last pump.
            while (PostPayload(handle) || platform::IsTarget(handle))
                ++queued;
        });
    while (queued.load() < 1000)
        queue->DispatchPending();
    target.reset();
    for (auto& t : senders)
        t.join();
    // Messages accepted before the target went away may still be queued. With all senders joined,
    // this last dispatch has to dispose of them, or the live count stays above zero.
    queue->DispatchPending();
    EXPECT_EQ(Payload::live.load(), 0);
}

TEST(Messages, KeepTheSystemsNumbers) {
    EXPECT_EQ(platform::WM_APP, 0x8000u);
    EXPECT_EQ(platform::WM_USER, 0x0400u);
    // Payload pointers travel in wParam, so it must be as wide as a pointer.
    static_assert(sizeof(platform::WParam) == sizeof(void*));
}

}  // namespace
