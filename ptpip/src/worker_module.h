// The common frame of the polling and pairing modules: a worker thread that
// runs a pass, signals the first pass, and waits a period for the stop event.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "connection.h"
#include "discovery.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace ptpip {

class PeriodicWorker {
public:
    explicit PeriodicWorker(platform::Millis period) : period_(period) {}
    ~PeriodicWorker() { StopAndJoin(); }

    // Starts the thread unless it runs; without keepWatching waits for the first pass.
    PTPI_HRESULT Start(std::function<void()> pass, bool keepWatching);
    // Signals stop, wakes a connection the pass is blocked in, and waits.
    void StopAndJoin();
    bool stopping() const { return stopping_; }

    // A connection of the running pass that StopAndJoin may abort.
    void Watch(Connection* c);
    void Unwatch(Connection* c);

private:
    platform::Millis period_;
    std::mutex startMutex_;
    bool running_ = false;
    std::atomic<bool> stopping_{false};
    platform::Event stop_, firstPass_;
    // Before the thread: its pass may still unwatch while the thread is destroyed.
    std::mutex watchMutex_;
    std::vector<Connection*> watched_;
    platform::Thread thread_;
};

// Watches a connection for the scope.
class WatchedConnection {
public:
    WatchedConnection(PeriodicWorker& w, std::unique_ptr<Connection> c)
        : worker_(w), c_(std::move(c)) {
        if (c_)
            worker_.Watch(c_.get());
    }
    ~WatchedConnection() { Reset(); }
    void Reset() {
        if (c_)
            worker_.Unwatch(c_.get());
        c_.reset();
    }
    Connection* operator->() const { return c_.get(); }
    explicit operator bool() const { return c_ != nullptr; }

private:
    PeriodicWorker& worker_;
    std::unique_ptr<Connection> c_;
};

}  // namespace ptpip
