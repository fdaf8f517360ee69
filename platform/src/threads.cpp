#include "platform/threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/messages.h"

namespace platform {

struct Thread::State {
    ThreadId id = 0;
    Event done;  // manual-reset, set when the body has returned
    std::mutex mutex;
    std::condition_variable gate;
    enum class Gate { Closed, Open, Cancelled } gateState = Gate::Closed;
    std::atomic<std::uint32_t> exitCode{kStillActive};
    std::thread thread;
    std::shared_ptr<MessageQueue> queue;  // handed to the thread when it starts
};

Result<Thread> Thread::Create(std::function<std::uint32_t()> body, StartMode mode) {
    if (!body)
        return MakeError(std::errc::invalid_argument);
    auto done = Event::Create(ResetMode::Manual);
    if (!done)
        return done.error();
    auto state = std::make_shared<State>();
    state->done = std::move(*done);
    state->id = detail::NewThreadId();
    state->queue = detail::CreateThreadQueue(state->id);
    state->gateState = mode == StartMode::Running ? State::Gate::Open : State::Gate::Closed;
    try {
        // The thread holds the state too, so Detach leaves it valid.
        state->thread = std::thread([state, body = std::move(body)]() {
            detail::AdoptThreadQueue(state->id, std::move(state->queue));
            bool run;
            {
                std::unique_lock lock(state->mutex);
                state->gate.wait(lock, [&] { return state->gateState != State::Gate::Closed; });
                run = state->gateState == State::Gate::Open;
            }
            state->exitCode = run ? body() : 0;
            state->done.Set();
        });
    } catch (const std::system_error& e) {
        return e.code();
    }
    return Thread(std::move(state));
}

Thread::Thread() = default;
Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        this->~Thread();
        new (this) Thread(std::move(other));
    }
    return *this;
}

Thread::~Thread() {
    if (!state_ || !state_->thread.joinable())
        return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->gateState == State::Gate::Closed)
            state_->gateState = State::Gate::Cancelled;
    }
    state_->gate.notify_all();
    state_->thread.join();
}

ThreadId Thread::id() const {
    return state_ ? state_->id : 0;
}

void Thread::Resume() {
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->gateState == State::Gate::Closed)
            state_->gateState = State::Gate::Open;
    }
    state_->gate.notify_all();
}

WaitResult Thread::Join(Millis timeout) {
    if (!state_)
        return WaitResult::Signalled;
    const WaitResult r = state_->done.Wait(timeout);
    if (r == WaitResult::Signalled && state_->thread.joinable())
        state_->thread.join();
    return r;
}

bool Thread::IsRunning() const {
    return state_ && !state_->done.IsSet();
}

std::uint32_t Thread::ExitCode() const {
    return state_ ? state_->exitCode.load() : 0;
}

void Thread::Detach() {
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->gateState == State::Gate::Closed)
            state_->gateState = State::Gate::Cancelled;
    }
    state_->gate.notify_all();
    if (state_->thread.joinable())
        state_->thread.detach();
    state_.reset();
}

int Thread::PollDescriptor() const {
    return state_ ? state_->done.PollDescriptor() : -1;
}

bool Thread::TryAcquire() {
    return state_ && state_->done.TryAcquire();
}

}  // namespace platform
