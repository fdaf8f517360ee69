// One worker thread runs the device commands, one at a time, in the order
// they were asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "platform/threads.h"

class ThreadCommand {
public:
    virtual ~ThreadCommand() = default;
    virtual void Prepare(std::int64_t parameter) { (void)parameter; }
    virtual void Execute(std::int64_t parameter) = 0;
    // Posts the command's event; true when the event (and with it the command)
    // went to the receiver. The worker deletes a command whose event was not posted.
    virtual bool Complete(std::int64_t parameter) = 0;
    virtual void Cancel() { cancelled_ = true; }
    // False for work that only reads local state: quitting need not wait for it.
    virtual bool TalksToDevice() const { return true; }
    bool IsCancelled() const { return cancelled_; }

private:
    std::atomic<bool> cancelled_{false};
};

enum class WaitForWorker { No, Yes };

class CommandQueue {
public:
    CommandQueue() = default;
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Starts the worker, again after a stop; false when the thread could not be made.
    bool Start();
    bool IsStarted() const { return worker_.IsRunning() || started_; }
    void Enqueue(std::unique_ptr<ThreadCommand> command, std::int64_t parameter = 0);
    // Drops every queued command unrun.
    void Discard();
    // Drops every queued command, queues this one as the last and stops; it runs
    // even when a command was running at the time of the call.
    void ReplaceAndStop(std::unique_ptr<ThreadCommand> command, std::int64_t parameter,
                        WaitForWorker wait);
    // The command running finishes (cancelled after its Execute); queued ones never run.
    void Stop(WaitForWorker wait);
    std::size_t Count() const;
    // A command that talks to a device is running or waiting to run.
    bool IsBusy() const;

    static constexpr std::chrono::milliseconds kIdlePoll{100};

private:
    struct Entry {
        std::unique_ptr<ThreadCommand> command;
        std::int64_t parameter = 0;
        bool last = false;  // queued by ReplaceAndStop: runs even when the stop came first
    };
    std::uint32_t Run();
    void Join(WaitForWorker wait);

    mutable std::mutex lock_;
    std::list<Entry> entries_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    bool started_ = false;
    platform::Thread worker_;
};
