#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/messages.h"

namespace {
using platform::Millis;
using platform::StartMode;
using platform::Thread;
using platform::WaitResult;

TEST(Thread, SuspendedRunsOnlyAfterResumeAndGivesItsExitCode) {
    std::atomic<bool> ran{false};
    auto t = Thread::Create(
        [&] {
            ran = true;
            return 7u;
        },
        StartMode::Suspended);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Join(Millis(50)), WaitResult::TimedOut);
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(t->IsRunning());
    EXPECT_EQ(t->ExitCode(), platform::kStillActive);
    t->Resume();
    EXPECT_EQ(t->Join(Millis(10000)), WaitResult::Signalled);
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(t->IsRunning());
    EXPECT_EQ(t->ExitCode(), 7u);
}

TEST(Thread, TimedJoinTimesOutWhileTheBodyRuns) {
    auto stop = platform::Event::Create(platform::ResetMode::Manual);
    ASSERT_TRUE(stop);
    auto t = Thread::Create(
        [&] { return stop->Wait(Millis(10000)) == WaitResult::Signalled ? 0u : 1u; });
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Join(Millis(50)), WaitResult::TimedOut);
    stop->Set();
    EXPECT_EQ(t->Join(), WaitResult::Signalled);
    EXPECT_EQ(t->ExitCode(), 0u);
}

TEST(Thread, NeverResumedEndsWithoutRunningItsBody) {
    std::atomic<bool> ran{false};
    {
        auto t = Thread::Create(
            [&] {
                ran = true;
                return 0u;
            },
            StartMode::Suspended);
        ASSERT_TRUE(t);
    }
    EXPECT_FALSE(ran.load());
}

TEST(Thread, IsWaitableBesideEvents) {
    auto never = platform::Event::Create(platform::ResetMode::Manual);
    auto t = Thread::Create([] {
        platform::Sleep(Millis(20));
        return 3u;
    });
    ASSERT_TRUE(never && t);
    platform::Waitable* objects[] = {&*never, &*t};
    auto r = platform::WaitAny(objects, Millis(10000));
    EXPECT_EQ(r.result, WaitResult::Signalled);
    EXPECT_EQ(r.index, 1u);
    EXPECT_EQ(t->ExitCode(), 3u);
}

TEST(Thread, MessagesPostedBeforeItRunsWaitInItsQueue) {
    std::atomic<std::uint32_t> got{0};
    auto t = Thread::Create(
        [&] {
            platform::Message m;
            auto q = platform::MessageQueue::ForCurrentThread();
            if (q->Get(m, Millis(10000)) != WaitResult::Signalled)
                return 1u;
            got = m.message;
            return 0u;
        },
        StartMode::Suspended);
    ASSERT_TRUE(t);
    EXPECT_NE(t->id(), platform::CurrentThreadId());
    ASSERT_FALSE(platform::PostThreadMessage(t->id(), 0x83E9, 0, 0));
    t->Resume();
    ASSERT_EQ(t->Join(Millis(10000)), WaitResult::Signalled);
    EXPECT_EQ(t->ExitCode(), 0u);
    EXPECT_EQ(got.load(), 0x83E9u);
    // Its queue ended with it.
    EXPECT_EQ(platform::PostThreadMessage(t->id(), 0x83E9, 0, 0), std::errc::not_connected);
}

}  // namespace
