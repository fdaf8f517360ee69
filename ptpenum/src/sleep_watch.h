// Calls back when the computer wakes from suspend (logind's PrepareForSleep
// with false), so the enumerator looks for its devices again.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace ptpenum {

class SleepWatch {
public:
    // Nothing is watched when the system bus cannot be reached.
    explicit SleepWatch(std::function<void()> onResume);
    ~SleepWatch();
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;
    bool Watching() const { return watching_; }

private:
    std::function<void()> onResume_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> watching_{false};
    std::thread thread_;
};

}  // namespace ptpenum
