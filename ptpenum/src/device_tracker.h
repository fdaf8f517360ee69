// The enumerator's list of known devices and the check, on a worker thread
// each, that a new device is paired and reachable before its handler starts.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lhm_ptpi.h"
#include "module_list.h"

namespace ptpenum {

enum class DeviceState {
    New = 0,
    Idle = 1,  // present, not paired or not reachable
    HandlerStarted = 2,
    Checking = 3,
    GoneWhileChecking = 4,
    BackWhileChecking = 5,
};

class DeviceTracker {
public:
    struct Hooks {
        std::function<bool(const std::u16string& deviceId)> isPaired;
        std::function<std::optional<HandlerRecord>(const DeviceTexts&)> findHandler;
        // Whether the device answers; may wait (for a busy device) but returns
        // false once the enumerator stops.
        std::function<bool(const DeviceTexts&)> probe;
        // Starts (arrival) or ends (removal) a handler; called under the list lock.
        std::function<void(const DeviceTexts&, const HandlerRecord&, bool arrival)> launch;
    };

    explicit DeviceTracker(Hooks hooks) : hooks_(std::move(hooks)) {}
    ~DeviceTracker() { Shutdown(); }
    DeviceTracker(const DeviceTracker&) = delete;
    DeviceTracker& operator=(const DeviceTracker&) = delete;

    // A report from the library (any thread).
    void OnReport(const char16_t* devicePath, const LhmDeviceReport* report);
    // After an update: idle devices now paired are checked, started ones no
    // longer paired are ended.
    void Recheck();
    // Ends handlers, waits for every worker and empties the list.
    void Shutdown();

    // For tests and logs: each device id with its state.
    std::vector<std::pair<std::u16string, DeviceState>> Snapshot() const;
    // Waits until no worker runs.
    void WaitForWorkers();

private:
    struct Entry {
        DeviceTexts texts;
        std::unique_ptr<HandlerRecord> handler;
        DeviceState state = DeviceState::New;
    };
    Entry* Find(const std::u16string& deviceId);
    void StartWorker(Entry& entry);
    void Work(Entry* entry);
    void Remove(Entry* entry);

    Hooks hooks_;
    mutable std::mutex lock_;
    std::list<Entry> devices_;
    std::mutex workerLock_;
    std::condition_variable workersDone_;
    int workers_ = 0;
};

// The texts of a report, with the device id made safe and the defaults the
// library leaves out filled in.
DeviceTexts TextsFromReport(const char16_t* devicePath, const LhmDeviceReport& report);

}  // namespace ptpenum
