#include "device/command_queue.h"

#include <thread>

CommandQueue::~CommandQueue() {
    Stop(WaitForWorker::Yes);
}

bool CommandQueue::Start() {
    if (started_ && !stop_)
        return true;
    // Started again after a stop: the old worker ends first.
    if (started_) {
        worker_.Join();
        started_ = false;
    }
    stop_ = false;
    auto thread =
        platform::Thread::Create([this] { return Run(); }, platform::StartMode::Suspended);
    if (!thread)
        return false;
    worker_ = std::move(*thread);
    started_ = true;
    worker_.Resume();
    return true;
}

void CommandQueue::Enqueue(std::unique_ptr<ThreadCommand> command, std::int64_t parameter) {
    if (!command)
        return;
    std::lock_guard lock(lock_);
    entries_.push_back({std::move(command), parameter});
}

void CommandQueue::Discard() {
    std::list<Entry> dropped;
    std::lock_guard lock(lock_);
    dropped.swap(entries_);
}

std::size_t CommandQueue::Count() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

bool CommandQueue::IsBusy() const {
    if (running_)
        return true;
    std::lock_guard lock(lock_);
    for (const Entry& e : entries_) {
        if (e.command->TalksToDevice())
            return true;
    }
    return false;
}

void CommandQueue::ReplaceAndStop(std::unique_ptr<ThreadCommand> command, std::int64_t parameter,
                                  WaitForWorker wait) {
    {
        std::list<Entry> dropped;
        std::lock_guard lock(lock_);
        dropped.swap(entries_);
        if (command)
            entries_.push_back({std::move(command), parameter, true});
    }
    Stop(wait);
}

void CommandQueue::Stop(WaitForWorker wait) {
    stop_ = true;
    Join(wait);
}

void CommandQueue::Join(WaitForWorker wait) {
    if (wait == WaitForWorker::Yes && started_)
        worker_.Join();
}

std::uint32_t CommandQueue::Run() {
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(lock_);
            if (!entries_.empty()) {
                entry = std::move(entries_.front());
                entries_.pop_front();
                running_ = entry.command->TalksToDevice();
            }
        }
        if (!entry.command) {
            if (stop_)
                break;
            std::this_thread::sleep_for(kIdlePoll);
            continue;
        }
        entry.command->Prepare(entry.parameter);
        entry.command->Execute(entry.parameter);
        const bool stopping = stop_;
        if (stopping)
            entry.command->Cancel();
        // A posted command belongs to the receiver from here on.
        if (entry.command->Complete(entry.parameter))
            entry.command.release();
        running_ = false;
        if (stopping && !entry.last) {
            // The command that replaced the queue still has to run (a device release).
            std::lock_guard lock(lock_);
            if (entries_.empty() || !entries_.front().last)
                break;
        } else if (stopping) {
            break;
        }
    }
    return 0;
}
