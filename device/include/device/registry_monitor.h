// Watching the PTP-IP enumerator's registry key for the network pairing
// pages, and the few values of it this program reads and writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/threads.h"

inline constexpr const char* kEnumListKey =
    "SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}\\EnumList";

// Error set by a second start of a running monitor.
inline constexpr std::uint32_t ERROR_NOTIFY_ALREADY_START = 100001;

class CChangeMonitor {
public:
    virtual ~CChangeMonitor();
    // Starts a thread that posts WMU_REGISTRY_CHANGED to the window on each change.
    bool StartMoniter(platform::TargetHandle window);
    // Stops the thread (500 ms, then it is left to end alone) and forgets the window.
    virtual int EndMoniter();
    void SendNotify(std::uint32_t message);
    std::uint32_t LastError() const { return lastError_; }

protected:
    virtual bool CallNextMoniter() = 0;
    virtual bool IsChangeSignalled() = 0;
    bool StartThread(platform::TargetHandle window);
    void ResumeThread() { thread_.Resume(); }

    std::uint32_t lastError_ = 0;

private:
    std::uint32_t Loop();
    platform::Thread thread_;
    bool hasThread_ = false;
    platform::TargetHandle window_ = platform::TargetHandle::None;
};

class CRegistryMonitor : public CChangeMonitor {
public:
    ~CRegistryMonitor() override;
    bool StartMoniter(platform::TargetHandle window, platform::RegHive root,
                      const std::string& subKey, platform::RegNotifyFilter filter);
    int EndMoniter() override;

protected:
    bool CallNextMoniter() override;
    bool IsChangeSignalled() override;

private:
    platform::RegKey key_;
    platform::RegChangeNotification notification_;
    platform::RegNotifyFilter filter_{};
};

namespace EnumList {
// STATE of the enumerator key; 0 when key or value cannot be read.
std::uint32_t ReadState();
void WriteState(std::uint32_t state);
}  // namespace EnumList

// True when a device listed under the enumerator key has appProtocol "PAIR" (any case).
bool IsPairingRequested();
