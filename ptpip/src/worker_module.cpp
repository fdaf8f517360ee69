#include "worker_module.h"

#include <algorithm>

namespace ptpip {

PTPI_HRESULT PeriodicWorker::Start(std::function<void()> pass, bool keepWatching) {
    std::lock_guard<std::mutex> guard(startMutex_);
    if (running_)
        return ptpi::kOk;
    auto stop = platform::Event::Create(platform::ResetMode::Auto);
    auto first = platform::Event::Create(platform::ResetMode::Auto);
    if (!stop || !first)
        return ptpi::kOutOfMemory;
    stop_ = std::move(*stop);
    firstPass_ = std::move(*first);
    auto thread = platform::Thread::Create([this, pass = std::move(pass)] {
        pass();
        firstPass_.Set();
        while (stop_.Wait(period_) == platform::WaitResult::TimedOut)
            pass();
        return 0u;
    });
    if (!thread)
        return ptpi::kOutOfMemory;
    thread_ = std::move(*thread);
    running_ = true;
    if (!keepWatching)
        firstPass_.Wait(platform::kInfinite);
    return ptpi::kOk;
}

void PeriodicWorker::StopAndJoin() {
    std::lock_guard<std::mutex> guard(startMutex_);
    if (!running_)
        return;
    stopping_ = true;
    stop_.Set();
    {
        std::lock_guard<std::mutex> w(watchMutex_);
        for (Connection* c : watched_)
            c->Abort();
    }
    thread_.Join();
    running_ = false;
}

void PeriodicWorker::Watch(Connection* c) {
    std::lock_guard<std::mutex> w(watchMutex_);
    watched_.push_back(c);
    if (stopping_)
        c->Abort();
}

void PeriodicWorker::Unwatch(Connection* c) {
    std::lock_guard<std::mutex> w(watchMutex_);
    watched_.erase(std::remove(watched_.begin(), watched_.end(), c), watched_.end());
}

}  // namespace ptpip
