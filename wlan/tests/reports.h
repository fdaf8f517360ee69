// Collects the library's reports, which arrive on its watch thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "wlan/kwiklet_wifi.h"

namespace wlan::testing {

struct Reports {
    static void Callback(KWIKLET::WiFiNotificationCode code, void* context) {
        auto* self = static_cast<Reports*>(context);
        std::lock_guard lock(self->mutex);
        self->codes.push_back(code);
        self->changed.notify_all();
    }
    // Waits for the n-th report (bounded generously); -1 when none came.
    int Wait(std::size_t n = 1, std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, bound, [&] { return codes.size() >= n; });
        return codes.size() >= n ? codes[n - 1] : -1;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return codes.size();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<KWIKLET::WiFiNotificationCode> codes;
};

}  // namespace wlan::testing
