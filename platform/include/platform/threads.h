// Threads that can start suspended, be joined with a time-out and give an exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/result.h"
#include "platform/sync.h"

namespace platform {

// Our own thread number: never 0, never reused in a process; the address for
// PostThreadMessage (messages.h).
using ThreadId = std::uint32_t;
ThreadId CurrentThreadId();

// The exit code of a thread or process that has not ended.
inline constexpr std::uint32_t kStillActive = 259;

enum class StartMode { Running, Suspended };

class Thread final : public Waitable {
public:
    // The thread gets its message queue at once, so messages posted to id()
    // before it runs wait for it.
    static Result<Thread> Create(std::function<std::uint32_t()> body,
                                 StartMode mode = StartMode::Running);

    Thread();
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    // Waits without limit for a thread that was started; one never resumed ends
    // without running its body.
    ~Thread() override;

    ThreadId id() const;
    void Resume();
    // Signalled once the body has returned.
    WaitResult Join(Millis timeout = kInfinite);
    bool IsRunning() const;
    // kStillActive until the body has returned.
    std::uint32_t ExitCode() const;
    // Lets the thread run on alone; this object then holds nothing. A thread
    // never resumed ends without running its body.
    void Detach();

    int PollDescriptor() const override;
    bool TryAcquire() override;

private:
    struct State;
    explicit Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace platform
