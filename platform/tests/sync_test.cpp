/*
 * Exercises events, semaphores, waits on several objects, and named mutexes and events shared
 * between handles and processes. Waits of zero milliseconds serve as probes: they show whether an
 * object is signalled without blocking, but they also consume an auto-reset signal or a semaphore
 * count, so their order matters. Tests of named objects first create a scratch folder, which gives
 * them a sync folder of their own. Those that need a second process start a helper program and
 * wait for it with a time limit.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/wait.h"

namespace {
namespace fs = std::filesystem;
using platform::Event;
using platform::InitialState;
using platform::Millis;
using platform::NamedEvent;
using platform::NamedMutex;
using platform::ResetMode;
using platform::Semaphore;
using platform::WaitResult;

// The process id keeps test runs at the same time apart. Within one process the same argument
// gives the same name, which the held mutex case relies on to open one mutex twice.
std::string UniqueName(const char* what) {
    return std::string("lw-test-") + what + "-" + std::to_string(getpid());
}

TEST(Event, AutoResetLetsOneWaiterThroughPerSet) {
    auto e = Event::Create(ResetMode::Auto);
    ASSERT_TRUE(e);
    e->Set();
    e->Set();  // a second Set before the wait adds nothing
    // This wait uses up the signal, so the next one must time out even though Set was called
    // twice.
    EXPECT_EQ(e->Wait(Millis(0)), WaitResult::Signalled);
    EXPECT_EQ(e->Wait(Millis(0)), WaitResult::TimedOut);
}

TEST(Event, ManualResetReleasesEveryoneUntilReset) {
    auto e = Event::Create(ResetMode::Manual, InitialState::Signalled);
    ASSERT_TRUE(e);
    // Waiting on a manual-reset event consumes nothing, so the same wait succeeds again until
    // Reset.
    EXPECT_EQ(e->Wait(Millis(0)), WaitResult::Signalled);
    EXPECT_EQ(e->Wait(Millis(0)), WaitResult::Signalled);
    e->Reset();
    EXPECT_FALSE(e->IsSet());
    EXPECT_EQ(e->Wait(Millis(0)), WaitResult::TimedOut);
}

TEST(Event, EachSetWakesExactlyOneOfManyWaitingThreads) {
    auto e = Event::Create(ResetMode::Auto);
    ASSERT_TRUE(e);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // The time limit lets the thread end, and the joins below return, even if a wake-up is
            // lost.
            if (e->Wait(Millis(5000)) == WaitResult::Signalled)
                ++woken;
        });
    for (int i = 0; i < 4; ++i) {
        e->Set();
        // Waits until this Set has been taken before the next is made. Two Sets on an auto-reset
        // event with no wait between them count as one, and a waiter would then be left over.
        for (int spin = 0; spin < 5000 && woken.load() == i; ++spin)
            platform::Sleep(Millis(1));
        platform::Sleep(Millis(10));  // room for a wrongly woken second waiter to show
        EXPECT_EQ(woken.load(), i + 1);
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(Semaphore, CountsAndRefusesToPassItsMaximum) {
    // Starts at 1 with a maximum of 2. Release returns the count before it, so the first gives 1
    // and brings the count to 2.
    auto s = Semaphore::Create(1, 2);
    ASSERT_TRUE(s);
    auto before = s->Release();
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, 1);
    // The refused release must leave the count at 2: exactly two waits then succeed and the third
    // times out.
    EXPECT_EQ(s->Release().error(), std::errc::value_too_large);
    EXPECT_EQ(s->Wait(Millis(0)), WaitResult::Signalled);
    EXPECT_EQ(s->Wait(Millis(0)), WaitResult::Signalled);
    EXPECT_EQ(s->Wait(Millis(0)), WaitResult::TimedOut);
    // Releases two at once from an empty semaphore, so the previous count is 0.
    EXPECT_EQ(*s->Release(2), 0);
    // A starting count above the maximum is refused at creation.
    EXPECT_FALSE(Semaphore::Create(3, 2));
}

TEST(WaitAny, TakesOnlyTheLowestSignalledObject) {
    auto a = Event::Create(ResetMode::Auto);
    auto b = Event::Create(ResetMode::Auto);
    auto c = Semaphore::Create(1, 5);
    ASSERT_TRUE(a && b && c);
    b->Set();
    // The position in this array is the priority: a is 0, b is 1 and c is 2.
    platform::Waitable* objects[] = {&*a, &*b, &*c};
    auto r = platform::WaitAny(objects, Millis(0));
    EXPECT_EQ(r.result, WaitResult::Signalled);
    // Both b and the semaphore are ready, and the lower index wins. The semaphore must keep its
    // one count for the next call.
    EXPECT_EQ(r.index, 1u);
    r = platform::WaitAny(objects, Millis(0));
    EXPECT_EQ(r.index, 2u);  // b was consumed, the semaphore is next
    // The semaphore's single count went to the previous call, so nothing is left.
    EXPECT_EQ(platform::WaitAny(objects, Millis(0)).result, WaitResult::TimedOut);

    // The delay makes it likely that WaitAny is already blocked when a is set, but the result is
    // the same if the Set comes first.
    std::thread setter([&] {
        platform::Sleep(Millis(30));
        a->Set();
    });
    r = platform::WaitAny(objects, Millis(5000));
    setter.join();
    EXPECT_EQ(r.result, WaitResult::Signalled);
    EXPECT_EQ(r.index, 0u);
}

// Each kind of timed wait gives up after its time and not before.
struct TimedWaitCase {
    const char* name;
    std::function<WaitResult(Millis)> wait;
};
// GoogleTest finds this function by its argument's type and uses it to show the case by name;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const TimedWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class TimedWait : public testing::TestWithParam<TimedWaitCase> {};

TEST_P(TimedWait, TimesOut) {
    // Must exist before the wait is called, as the named cases create their objects inside it.
    platform::testing::ScratchDir scratch;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetParam().wait(Millis(80)), WaitResult::TimedOut);
    // Checks a lower bound only, because a busy machine may return late. The steady clock isn't
    // moved by changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, Millis(80));
}

// The last argument builds each test's name from the case name, as in
// Kinds/TimedWait.TimesOut/Event. These names must therefore be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TimedWait,
    testing::Values(
        TimedWaitCase{"Event", [](Millis t) { return Event::Create(ResetMode::Manual)->Wait(t); }},
        TimedWaitCase{"Semaphore", [](Millis t) { return Semaphore::Create(0, 1)->Wait(t); }},
        TimedWaitCase{"NamedEvent",
                      [](Millis t) {
                          return NamedEvent::Create(UniqueName("timed"), ResetMode::Auto)->Wait(t);
                      }},
        TimedWaitCase{"NamedMutexHeldElsewhere",
                      [](Millis t) {
                          // The holder stays locked until the lambda returns. Ownership belongs to
                          // the handle and not just to the thread, so the second handle is shut
                          // out even on the same thread.
                          auto holder = NamedMutex::Create(UniqueName("timed"));
                          EXPECT_EQ(holder->Lock(Millis(0)), WaitResult::Signalled);
                          auto other = NamedMutex::Create(UniqueName("timed"));
                          return other->Lock(t);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NamedMutex, TwoHandlesExcludeEachOtherAndTheOwnerMayReenter) {
    platform::testing::ScratchDir scratch;
    auto first = NamedMutex::Create("Linkwright");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->state(), platform::NameState::Created);
    auto second = NamedMutex::Create("Linkwright");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->state(), platform::NameState::AlreadyExisted);

    ASSERT_EQ(first->Lock(Millis(0)), WaitResult::Signalled);
    EXPECT_EQ(first->Lock(Millis(0)), WaitResult::Signalled);  // again, same thread
    EXPECT_EQ(second->TryLock(), WaitResult::TimedOut);
    // Two locks need two unlocks: the depth goes from 2 to 1, still held, then to 0. A third
    // Unlock has nothing to release and reports false.
    EXPECT_TRUE(first->Unlock());
    EXPECT_EQ(second->TryLock(), WaitResult::TimedOut);  // one Unlock per Lock
    EXPECT_TRUE(first->Unlock());
    EXPECT_FALSE(first->Unlock());
    EXPECT_EQ(second->TryLock(), WaitResult::Signalled);

    // Another thread of the same process waits for the owner too.
    std::thread other([&] { EXPECT_EQ(second->Lock(Millis(50)), WaitResult::TimedOut); });
    other.join();
    // Unlocked on the thread that took the lock through this handle above.
    EXPECT_TRUE(second->Unlock());
}

TEST(NamedMutex, IsFreeAgainWhenItsHolderIsKilled) {
    platform::testing::ScratchDir scratch;
    const fs::path marker = scratch / "locked";
    auto holder = platform::Process::Start(platform::ProgramFolder() / "platform_child_helper",
                                           {"hold-mutex", "Device{42}", marker.string()});
    ASSERT_TRUE(holder) << holder.error().message();
    // The marker file is the child's sign that it has got as far as locking. Going on earlier
    // could let this process take the mutex first.
    ASSERT_TRUE(platform::testing::WaitFor([&] { return fs::exists(marker); }));

    auto mutex = NamedMutex::Create("Device{42}");
    ASSERT_TRUE(mutex);
    EXPECT_EQ(mutex->state(), platform::NameState::AlreadyExisted);
    EXPECT_EQ(mutex->Lock(Millis(50)), WaitResult::TimedOut);

    ASSERT_FALSE(holder->Kill());
    // Waits for the process to be gone, since a kill request may return before the child has ended
    // and its lock is released.
    ASSERT_EQ(holder->Wait(Millis(10000)), WaitResult::Signalled);
    // The holder never unlocked: we own it now and are told so.
    EXPECT_EQ(mutex->Lock(Millis(5000)), WaitResult::Abandoned);
    EXPECT_TRUE(mutex->Unlock());
    // Abandoned is reported once, to the first new owner. After a normal Unlock, the next Lock is
    // an ordinary success.
    EXPECT_EQ(mutex->Lock(Millis(0)), WaitResult::Signalled);
}

TEST(NamedMutex, NamesNeverEscapeTheSyncFolder) {
    platform::testing::ScratchDir scratch;
    auto path = platform::NamedObjectPath("../../etc/passwd", ".mutex");
    ASSERT_TRUE(path);
    // Any slash left in the name would add folders and change the parent, so this comparison shows
    // that the whole name became a single file name.
    EXPECT_EQ(fs::path(*path).parent_path(), scratch / "runtime" / "zorvel-sync");
    EXPECT_FALSE(platform::NamedObjectPath("", ".mutex"));
    // The Local prefix makes no difference: both spellings lead to the same object.
    EXPECT_EQ(*platform::NamedObjectPath("Local\\Linkwright", ".mutex"),
              *platform::NamedObjectPath("Linkwright", ".mutex"));
}

TEST(NamedEvent, IsSetByAnotherProcess) {
    platform::testing::ScratchDir scratch;
    // Created before the child starts, so the object exists however quickly the child sets it.
    auto event = NamedEvent::Create("LQXHostEvent", ResetMode::Auto);
    ASSERT_TRUE(event);
    auto setter = platform::Process::Start(platform::ProgramFolder() / "platform_child_helper",
                                           {"set-event", "LQXHostEvent"});
    ASSERT_TRUE(setter);
    EXPECT_EQ(event->Wait(Millis(10000)), WaitResult::Signalled);
    EXPECT_EQ(event->Wait(Millis(0)), WaitResult::TimedOut);  // auto reset
    ASSERT_EQ(setter->Wait(Millis(10000)), WaitResult::Signalled);
    // Read after the wait has shown that the process ended. A zero code means the helper itself
    // reported success.
    EXPECT_EQ(setter->ExitCode(), 0u);
}

TEST(NamedEvent, KeepsItsFirstModeAndStartsAnewAfterTheLastHandle) {
    platform::testing::ScratchDir scratch;
    {
        auto a = NamedEvent::Create("Request", ResetMode::Manual);
        // Asks for auto reset, but the object already exists as manual, and the first mode stays.
        // The waits below prove it by succeeding twice on one Set.
        auto b = NamedEvent::Create("Request", ResetMode::Auto);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->state(), platform::NameState::AlreadyExisted);
        b->Set();
        EXPECT_EQ(a->Wait(Millis(0)), WaitResult::Signalled);
        EXPECT_EQ(b->Wait(Millis(0)), WaitResult::Signalled);  // manual, as first made
        a->Reset();
        EXPECT_EQ(b->Wait(Millis(0)), WaitResult::TimedOut);
        // Leaves the event set on purpose as both handles close at the end of the block.
        a->Set();
    }
    // Both handles are gone: a set left behind must not leak into a new object.
    auto fresh = NamedEvent::Create("Request", ResetMode::Manual);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->state(), platform::NameState::Created);
    EXPECT_EQ(fresh->Wait(Millis(0)), WaitResult::TimedOut);
}

TEST(TickCount, IsSteadyAndInMilliseconds) {
    const auto t0 = platform::TickCount64();
    platform::Sleep(Millis(20));
    const auto dt = platform::TickCount64() - t0;
    EXPECT_GE(dt, 20u);
    // A generous limit for slow machines that still catches a wrong unit: in microseconds, a 20 ms
    // sleep would give at least 20000.
    EXPECT_LT(dt, 5000u);
}

}  // namespace
