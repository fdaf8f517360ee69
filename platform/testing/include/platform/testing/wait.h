// Waits for something a test expects to happen, with a bound generous enough
// for a loaded machine: the test decides on the event, never on the time.
#pragma once

#include <chrono>
#include <thread>

namespace platform::testing {

template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace platform::testing
