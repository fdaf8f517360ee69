// Order, stop and replace semantics of the command worker.
#include "device/command_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What ran, in order, with "!" for a command cancelled after its Execute.
struct Journal {
    std::mutex lock;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard g(lock);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Take() {
        std::lock_guard g(lock);
        return lines;
    }
};

class Recorded : public ThreadCommand {
public:
    Recorded(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void Execute(std::int64_t) override { journal_.Add("run " + name_); }
    bool Complete(std::int64_t) override {
        journal_.Add(std::string(IsCancelled() ? "cancelled " : "completed ") + name_);
        return false;  // the worker frees it
    }

protected:
    Journal& journal_;
    std::string name_;
};

// Runs until the test opens its gate, so a stop always meets it running.
class Gated : public Recorded {
public:
    using Recorded::Recorded;
    void Execute(std::int64_t p) override {
        std::unique_lock g(lock_);
        started_ = true;
        changed_.notify_all();
        changed_.wait_for(g, std::chrono::seconds(60), [&] { return open_; });
        g.unlock();
        Recorded::Execute(p);
    }
    bool WaitStarted() {
        std::unique_lock g(lock_);
        return changed_.wait_for(g, std::chrono::seconds(60), [&] { return started_; });
    }
    void Open() {
        std::lock_guard g(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool started_ = false, open_ = false;
};

using Lines = std::vector<std::string>;

TEST(CommandQueueTest, RunsCommandsInTheOrderQueued) {
    Journal journal;
    CommandQueue queue;
    for (const char* name : {"a", "b", "c"})
        queue.Enqueue(std::make_unique<Recorded>(journal, name));
    ASSERT_TRUE(queue.Start());
    queue.Enqueue(std::make_unique<Recorded>(journal, "d"));
    while (journal.Take().size() < 8)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    queue.Stop(WaitForWorker::Yes);
    EXPECT_EQ(journal.Take(), (Lines{"run a", "completed a", "run b", "completed b", "run c",
                                     "completed c", "run d", "completed d"}));
}

TEST(CommandQueueTest, StopWhileIdleEndsWithoutRunningAnything) {
    Journal journal;
    CommandQueue queue;
    ASSERT_TRUE(queue.Start());
    queue.Stop(WaitForWorker::Yes);
    queue.Enqueue(std::make_unique<Recorded>(journal, "late"));
    std::this_thread::sleep_for(CommandQueue::kIdlePoll * 2);
    EXPECT_TRUE(journal.Take().empty());
}

TEST(CommandQueueTest, StopLetsTheRunningCommandFinishCancelledAndDropsTheRest) {
    Journal journal;
    CommandQueue queue;
    auto slow = std::make_unique<Gated>(journal, "slow");
    Gated& running = *slow;
    queue.Enqueue(std::move(slow));
    queue.Enqueue(std::make_unique<Recorded>(journal, "queued"));
    ASSERT_TRUE(queue.Start());
    ASSERT_TRUE(running.WaitStarted());
    queue.Stop(WaitForWorker::No);
    running.Open();
    queue.Stop(WaitForWorker::Yes);
    EXPECT_EQ(journal.Take(), (Lines{"run slow", "cancelled slow"}));
}

TEST(CommandQueueTest, ReplaceAndStopReturnsAfterTheReplacingCommandCompleted) {
    Journal journal;
    CommandQueue queue;
    for (const char* name : {"x", "y"})
        queue.Enqueue(std::make_unique<Recorded>(journal, name));
    queue.ReplaceAndStop(std::make_unique<Recorded>(journal, "release"), 0, WaitForWorker::No);
    EXPECT_EQ(queue.Count(), 1u) << "the queued commands were dropped";
    ASSERT_TRUE(queue.Start());
    queue.Stop(WaitForWorker::Yes);
    EXPECT_EQ(journal.Take(), (Lines{"run release", "cancelled release"}));
}

// Regression: the stop used to end the worker after the running command, so
// the release queued at shutdown never ran and the device stayed open.
TEST(CommandQueueTest, ReplacingCommandRunsEvenWhenACommandWasRunning) {
    Journal second;
    CommandQueue running;
    ASSERT_TRUE(running.Start());
    auto busy = std::make_unique<Gated>(second, "busy");
    Gated& started = *busy;
    running.Enqueue(std::move(busy));
    ASSERT_TRUE(started.WaitStarted());
    running.Enqueue(std::make_unique<Recorded>(second, "dropped"));
    running.ReplaceAndStop(std::make_unique<Recorded>(second, "last"), 0, WaitForWorker::No);
    started.Open();
    running.Stop(WaitForWorker::Yes);
    EXPECT_EQ(second.Take(), (Lines{"run busy", "cancelled busy", "run last", "cancelled last"}));
}

}  // namespace
