// Synchronisation: events, semaphores and recursive locks within the process;
// named mutexes and events shared between processes; sleeping and ticks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/result.h"

namespace platform {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kInfinite{-1};

enum class WaitResult {
    Signalled,
    TimedOut,
    Abandoned,  // a named mutex whose holder ended while holding it; the caller owns it now
    Failed,
};

// Something a thread can wait for; every kind is backed by a descriptor that
// polls readable while it is signalled, so any mix can be waited for at once.
class Waitable {
public:
    virtual ~Waitable() = default;
    virtual int PollDescriptor() const = 0;
    // Takes the signal when the object is signalled now (an auto-reset event or
    // a semaphore count is consumed); false when it is not.
    virtual bool TryAcquire() = 0;
};

WaitResult Wait(Waitable& object, Millis timeout);

struct WaitAnyResult {
    WaitResult result;
    std::size_t index;  // of the object that ended the wait (the lowest when several are)
};
// Waits until one of the objects is signalled and takes that one only.
WaitAnyResult WaitAny(std::span<Waitable* const> objects, Millis timeout);

enum class ResetMode { Auto, Manual };
enum class InitialState { Unsignalled, Signalled };

class Event final : public Waitable {
public:
    static Result<Event> Create(ResetMode mode, InitialState initial = InitialState::Unsignalled);

    Event() = default;
    Event(Event&& other) noexcept = default;
    Event& operator=(Event&& other) noexcept = default;

    // Auto-reset: lets exactly one waiter through (now or later). Manual: all until Reset.
    void Set();
    void Reset();
    WaitResult Wait(Millis timeout) { return platform::Wait(*this, timeout); }
    // Whether a manual-reset event is set; does not consume anything.
    bool IsSet() const;

    int PollDescriptor() const override { return fd_.get(); }
    bool TryAcquire() override;

private:
    Event(UniqueFd fd, ResetMode mode) : fd_(std::move(fd)), mode_(mode) {}
    UniqueFd fd_;
    ResetMode mode_ = ResetMode::Auto;
};

class Semaphore final : public Waitable {
public:
    static Result<Semaphore> Create(std::int32_t initial, std::int32_t maximum);

    Semaphore();
    Semaphore(Semaphore&& other) noexcept;
    Semaphore& operator=(Semaphore&& other) noexcept;
    ~Semaphore() override;

    // Adds count; fails (value_too_large) and adds nothing when the maximum would be passed.
    // Gives the count before.
    Result<std::int32_t> Release(std::int32_t count = 1);
    WaitResult Wait(Millis timeout) { return platform::Wait(*this, timeout); }

    int PollDescriptor() const override { return fd_.get(); }
    bool TryAcquire() override;

private:
    struct Counter;
    Semaphore(UniqueFd fd, std::unique_ptr<Counter> counter);
    UniqueFd fd_;
    std::unique_ptr<Counter> counter_;
};

// A lock the owning thread may take again; each Lock needs its Unlock.
class RecursiveLock {
public:
    void Lock() { mutex_.lock(); }
    bool TryLock() { return mutex_.try_lock(); }
    void Unlock() { mutex_.unlock(); }
    // For std::lock_guard and std::unique_lock.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Whether other handles to a named object were open when this one was made.
enum class NameState { Created, AlreadyExisted };

// A mutex shared by name between the processes of one user. Backed by
// open-file-description locks on a file in the runtime folder, so the kernel
// frees it when its holder ends, however it ends. The owning thread may lock
// it again; two handles to one name exclude each other even in one process.
class NamedMutex {
public:
    static Result<NamedMutex> Create(std::string_view name);

    NamedMutex();
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    ~NamedMutex();

    NameState state() const;
    // Signalled or Abandoned: the calling thread owns the mutex.
    WaitResult Lock(Millis timeout);
    WaitResult TryLock() { return Lock(Millis(0)); }
    // False when the calling thread does not own it.
    bool Unlock();

private:
    struct State;
    explicit NamedMutex(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// An event shared by name between the processes of one user: a process-shared
// robust mutex and condition in a small mapped file of the runtime folder. The
// first handle decides the reset mode and initial state; when the last handle
// closes the object is gone, as a fresh Create starts it anew.
class NamedEvent {
public:
    static Result<NamedEvent> Create(std::string_view name, ResetMode mode,
                                     InitialState initial = InitialState::Unsignalled);

    NamedEvent();
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    ~NamedEvent();

    NameState state() const;
    void Set();
    void Reset();
    WaitResult Wait(Millis timeout);

private:
    struct State;
    explicit NamedEvent(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The file that stands for a named object ("<runtime>/zorvel-sync/<escaped name><suffix>").
// Names are per user; a "Local\" prefix names the same object as the bare name.
Result<std::string> NamedObjectPath(std::string_view name, std::string_view suffix);

void Sleep(Millis duration);
// Milliseconds of a steady clock; the 32-bit form wraps as the system's tick count does.
std::uint64_t TickCount64();
inline std::uint32_t TickCount() {
    return static_cast<std::uint32_t>(TickCount64());
}

}  // namespace platform
