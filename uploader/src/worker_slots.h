// Worker slots: up to five procedures, each on a thread of its own, and the
// uploader's 30-second watchdog on slot 1.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace uploader {

using SlotProcedure = void (*)(std::intptr_t parameter);

class IThread {
public:
    virtual ~IThread() = default;
    // Slot 0 to 4; the new thread's handle, 0 when nothing was started.
    virtual std::uintptr_t Start(int slot, SlotProcedure procedure, std::intptr_t parameter,
                                 std::intptr_t extra) = 0;
    // Ends the slot's thread at once (slots 1 to 4; others are ignored).
    virtual void Stop(int slot) = 0;
    virtual void Sleep(std::int32_t milliseconds) = 0;
};

// Slot state is process-wide, shared by every CThread object.
class CThread : public IThread {
public:
    std::uintptr_t Start(int slot, SlotProcedure procedure, std::intptr_t parameter,
                         std::intptr_t extra) override;
    void Stop(int slot) override;
    void Sleep(std::int32_t milliseconds) override;

    // Whether slot 1 to 4 has a running thread.
    static bool SlotBusy(int slot);
};

// Set by the watchdog; checked before each entry is uploaded.
extern std::atomic<bool> g_stopFlag;
// Set by the watchdog; cleared when the upload of one entry starts.
extern std::atomic<bool> g_timeoutMark;

inline constexpr std::int32_t kWatchdogMs = 30000;

void WatchdogProcedure(std::intptr_t parameter);

// The watchdog operations: each clears the status and does nothing without the
// program's CThread object (made by CreateWatchdog).
void CreateWatchdog(int* status);
void StartWatchdog(int* status);
void StopWatchdog(int* status);
void DeleteWatchdog(int* status);
void WatchdogWait(int* status);

}  // namespace uploader
