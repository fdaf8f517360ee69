#include "worker_slots.h"

#include <time.h>

#include <memory>
#include <mutex>

namespace uploader {
namespace {

struct Slot {
    SlotProcedure procedure = nullptr;
    std::intptr_t parameter = 0;
    std::intptr_t extra = 0;
    pthread_t thread{};
    bool busy = false;
};

constexpr int kSlots = 5;
std::mutex g_slotsLock;
Slot g_slots[kSlots];

struct Launch {
    int slot;
    SlotProcedure procedure;
    std::intptr_t parameter;
};

// No catch here: a cancelled thread unwinds through it.
void* RunSlot(void* raw) {
    const Launch launch = *static_cast<Launch*>(raw);
    delete static_cast<Launch*>(raw);
    launch.procedure(launch.parameter);
    if (launch.slot > 0) {
        std::lock_guard lock(g_slotsLock);
        Slot& s = g_slots[launch.slot];
        if (s.busy && pthread_equal(s.thread, pthread_self())) {
            // Nobody will join it now: let it go on its own.
            pthread_detach(s.thread);
            s.busy = false;
            s.procedure = nullptr;
        }
    }
    return nullptr;
}

std::unique_ptr<CThread> g_watchdog;

}  // namespace

std::atomic<bool> g_stopFlag{false};
std::atomic<bool> g_timeoutMark{false};

std::uintptr_t CThread::Start(int slot, SlotProcedure procedure, std::intptr_t parameter,
                              std::intptr_t extra) {
    if (slot < 0 || slot >= kSlots || !procedure)
        return 0;
    std::unique_lock lock(g_slotsLock);
    Slot& s = g_slots[slot];
    if (slot > 0 && s.busy)
        return 0;  // a busy slot is refused: its thread stays the one that can be stopped
    auto* launch = new Launch{slot, procedure, slot == 0 ? 0 : parameter};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RunSlot, launch) != 0) {
        delete launch;
        return 0;
    }
    if (slot == 0) {
        s.procedure = procedure;
        pthread_detach(thread);
    } else {
        s = {procedure, parameter, extra, thread, true};
    }
    return static_cast<std::uintptr_t>(thread);
}

void CThread::Stop(int slot) {
    if (slot < 1 || slot >= kSlots)
        return;
    pthread_t thread;
    {
        std::lock_guard lock(g_slotsLock);
        Slot& s = g_slots[slot];
        if (!s.busy)
            return;
        thread = s.thread;
        s.busy = false;
        s.procedure = nullptr;
    }
    pthread_cancel(thread);
    pthread_join(thread, nullptr);
}

void CThread::Sleep(std::int32_t milliseconds) {
    if (milliseconds <= 0)
        return;
    timespec t{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

bool CThread::SlotBusy(int slot) {
    if (slot < 1 || slot >= kSlots)
        return false;
    std::lock_guard lock(g_slotsLock);
    return g_slots[slot].busy;
}

void WatchdogProcedure(std::intptr_t) {
    CThread().Sleep(kWatchdogMs);
    g_stopFlag = true;
    g_timeoutMark = true;
}

void CreateWatchdog(int* status) {
    if (!status)
        return;
    *status = 0;
    if (!g_watchdog)
        g_watchdog = std::make_unique<CThread>();
}

void StartWatchdog(int* status) {
    if (!status)
        return;
    *status = 0;
    if (g_watchdog)
        g_watchdog->Start(1, WatchdogProcedure, 0, 0);
}

void StopWatchdog(int* status) {
    if (!status)
        return;
    *status = 0;
    if (g_watchdog)
        g_watchdog->Stop(1);
}

void DeleteWatchdog(int* status) {
    if (!status)
        return;
    *status = 0;
    g_watchdog.reset();
}

void WatchdogWait(int* status) {
    if (!status)
        return;
    *status = 0;
    if (g_watchdog)
        g_watchdog->Sleep(kWatchdogMs);
}

}  // namespace uploader
