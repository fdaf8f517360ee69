// One storage host per device: a new host asks the running one to let go of
// the device and waits until it has.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/sync.h"
#include "platform/threads.h"

namespace ptpstorage {

class VLInstanceManager {
public:
    virtual ~VLInstanceManager() = default;
    virtual bool Register(const std::u16string& deviceId) = 0;
    virtual bool Acquire() = 0;
    virtual void Poll() = 0;
};

class VLInstanceManagerWin final : public VLInstanceManager {
public:
    using HandOver = std::function<void()>;
    // programName: the running program's name without folder and extension.
    explicit VLInstanceManagerWin(std::string programName) : programName_(std::move(programName)) {}

    void SetHandOverCallback(HandOver callback) { handOver_ = std::move(callback); }
    // The named event and mutex of this device; true when both exist.
    bool Register(const std::u16string& deviceId) override;
    // Waits for the device in rounds of a second, asking the holder to let go
    // after each round.
    bool Acquire() override;
    // Lets go of the device when another host asked for it.
    void Poll() override;

private:
    std::string programName_;
    std::u16string deviceId_;
    HandOver handOver_;
    std::optional<platform::NamedEvent> request_;
    std::optional<platform::NamedMutex> device_;
    bool owned_ = false;
};

// A thread object with a stop event: the base of the initiator and the server.
class VLThread {
public:
    VLThread();
    virtual ~VLThread();
    VLThread(const VLThread&) = delete;
    VLThread& operator=(const VLThread&) = delete;

    void Start();
    void RequestStop() { stop_.Set(); }
    // Waits up to ms for the stop event; true when it is set.
    bool IsStopped(platform::Millis ms = platform::Millis(0));
    // True when there is no thread or it ended within the time.
    bool Join(platform::Millis ms = platform::kInfinite);
    bool Running() const;
    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }

protected:
    virtual void Run();
    // Derived destructors end the thread before their members go.
    void EndThread();

private:
    platform::Event stop_;
    platform::RecursiveLock lock_;
    std::optional<platform::Thread> thread_;
};

}  // namespace ptpstorage
