// Worker slots: which slots run, and that a stopped slot's procedure never continues.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "worker_slots.h"

namespace {

using uploader::CThread;

std::atomic<std::intptr_t> g_seen{0};
std::atomic<bool> g_afterSleep{false};

void Record(std::intptr_t parameter) {
    g_seen = parameter;
}

void SleepLong(std::intptr_t) {
    CThread().Sleep(600000);
    g_afterSleep = true;
}

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(WorkerSlots, RunTheProcedureWithTheParameterOfTheirSlot) {
    CThread threads;
    EXPECT_NE(threads.Start(2, Record, 42, 7), 0u);
    EXPECT_TRUE(WaitFor([] { return g_seen == 42; }));
    EXPECT_TRUE(WaitFor([] { return !CThread::SlotBusy(2); })) << "the slot is freed";
    g_seen = -1;
    EXPECT_NE(threads.Start(0, Record, 42, 0), 0u);
    EXPECT_TRUE(WaitFor([] { return g_seen == 0; })) << "slot 0 calls with 0";
}

TEST(WorkerSlots, OutOfRangeSlotsDoNothing) {
    CThread threads;
    g_seen = -1;
    EXPECT_EQ(threads.Start(5, Record, 5, 0), 0u);
    EXPECT_EQ(threads.Start(-1, Record, 5, 0), 0u);
    threads.Stop(0);
    threads.Stop(5);
    threads.Stop(3);  // idle
    EXPECT_FALSE(CThread::SlotBusy(3));
}

TEST(WorkerSlots, StopEndsASleepingProcedureAtOnce) {
    CThread threads;
    ASSERT_NE(threads.Start(1, SleepLong, 0, 0), 0u);
    EXPECT_TRUE(CThread::SlotBusy(1));
    EXPECT_EQ(threads.Start(1, SleepLong, 0, 0), 0u) << "a busy slot is refused";
    threads.Stop(1);
    // Stop joins the cancelled thread: its procedure cannot run on afterwards.
    EXPECT_FALSE(CThread::SlotBusy(1));
    EXPECT_FALSE(g_afterSleep);
    ASSERT_NE(threads.Start(1, Record, 9, 0), 0u) << "the slot is free again";
    EXPECT_TRUE(WaitFor([] { return g_seen == 9; }));
}

TEST(WorkerSlots, WatchdogOperationsNeedTheirObject) {
    int status = -1;
    uploader::StartWatchdog(&status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(CThread::SlotBusy(1)) << "no object, nothing started";
    uploader::CreateWatchdog(&status);
    uploader::StartWatchdog(&status);
    EXPECT_TRUE(CThread::SlotBusy(1));
    uploader::StopWatchdog(&status);
    EXPECT_FALSE(CThread::SlotBusy(1));
    EXPECT_FALSE(uploader::g_stopFlag);
    uploader::DeleteWatchdog(&status);
    uploader::StartWatchdog(&status);
    EXPECT_FALSE(CThread::SlotBusy(1));
}

}  // namespace
