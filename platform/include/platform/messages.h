// Posted messages: message targets (the window handle's stand-in) and the
// per-thread message queues behind them.
//
// A target belongs to one queue, by default the queue of the thread that made
// it; posts to a target or to a thread go into that queue in order and are
// dispatched by whoever pumps it. To deliver into another event loop, make a
// free-standing queue, give it a wake hook that only schedules a call of
// DispatchPending() on that loop, and create the targets on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <system_error>
#include <thread>

#include "platform/sync.h"
#include "platform/threads.h"

namespace platform {

inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;

// Pointer-sized, as the system passes event pointers in them.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;

// A number naming a target; None (0) names none, and a number is never reused.
enum class TargetHandle : std::uint64_t { None = 0 };

struct Message {
    TargetHandle target = TargetHandle::None;  // None for a thread message
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

using MessageHandler = std::function<void(const Message&)>;

// Most messages one queue holds; a post beyond it fails (no_buffer_space).
inline constexpr std::size_t kMaxQueuedMessages = 10000;

// Posting never blocks and may come from any thread. It fails with
// invalid_argument for TargetHandle::None and not_connected for a destroyed
// target or a thread that has no queue.
std::error_code PostMessage(TargetHandle target, std::uint32_t message, WParam wParam,
                            LParam lParam);
std::error_code PostThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam,
                                  LParam lParam);
bool IsTarget(TargetHandle target);

enum class PeekMode { Keep, Remove };

class MessageQueue {
public:
    // The calling thread's queue, made on first use; ends with the thread.
    static std::shared_ptr<MessageQueue> ForCurrentThread();
    // A queue of no thread, for targets delivered through a wake hook.
    static std::shared_ptr<MessageQueue> Create();

    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // 0 for a free-standing queue.
    ThreadId threadId() const { return thread_; }

    // Called on the posting thread after every post (with no queue lock held);
    // it must only schedule delivery, never run handlers. Replacing it waits
    // for a call in progress.
    void SetWakeHook(std::function<void()> hook);

    // The oldest message whose number is within [first, last] (0, 0: any).
    bool Peek(Message& out, PeekMode mode, std::uint32_t first = 0, std::uint32_t last = 0);
    // Waits up to timeout for a message and removes it.
    WaitResult Get(Message& out, Millis timeout);
    // Runs every message queued now: target messages through their handlers
    // (messages of destroyed targets are dropped), thread messages through
    // onThreadMessage when given. Gives the number handled.
    std::size_t DispatchPending(const MessageHandler& onThreadMessage = {});
    std::size_t size() const;

    // Internal: adds a message (used by the post functions).
    std::error_code Push(const Message& message);

private:
    explicit MessageQueue(ThreadId thread);
    friend struct QueueAccess;
    struct Impl;
    ThreadId thread_;
    std::unique_ptr<Impl> impl_;
};

// Runs the handler of a target message on the calling thread; false for a
// thread message or a target that is gone.
bool DispatchMessage(const Message& message);

// Pumps the calling thread's queue until done() holds (checked before each
// wait) or timeout has passed; true when done() held. Without done() it pumps
// for the whole timeout.
bool PumpMessages(Millis timeout, const std::function<bool()>& done = {},
                  const MessageHandler& onThreadMessage = {});

class MessageTarget {
public:
    // On the calling thread's queue.
    explicit MessageTarget(MessageHandler handler = {});
    MessageTarget(MessageHandler handler, std::shared_ptr<MessageQueue> queue);
    // Posts fail from here on and messages still queued for it are dropped.
    // Destroy it on the thread that dispatches its messages.
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    TargetHandle handle() const { return handle_; }
    const std::shared_ptr<MessageQueue>& queue() const { return queue_; }
    void SetHandler(MessageHandler handler);
    std::error_code Post(std::uint32_t message, WParam wParam = 0, LParam lParam = 0) const {
        return PostMessage(handle_, message, wParam, lParam);
    }

private:
    TargetHandle handle_;
    std::shared_ptr<MessageQueue> queue_;
};

// Runs the target's handler with the message on the thread that dispatches
// the target's queue and waits until it returned (or ReplyMessage let the
// sender go). On that thread itself the handler runs at once. Every pump of a
// queue (DispatchPending, Get, Peek, PumpMessages) runs sent messages before
// posted ones. Fails with invalid_argument for None, not_connected when the
// target is or becomes gone, and operation_canceled when `stop` is requested
// before the message was dispatched (it is then withdrawn, never handled).
std::error_code SendMessage(TargetHandle target, std::uint32_t message, WParam wParam,
                            LParam lParam, std::stop_token stop = {});
// On a thread running the handler of a message that another thread sent: lets
// that sender go on now. False when no sent message is being handled here.
bool ReplyMessage();
// The sender of the sent message being handled on this thread (not yet let go),
// or a default id.
std::thread::id MessageSender();

namespace detail {
// For Thread::Create: the queue of a thread made before the thread runs.
std::shared_ptr<MessageQueue> CreateThreadQueue(ThreadId thread);
void AdoptThreadQueue(ThreadId thread, std::shared_ptr<MessageQueue> queue);
ThreadId NewThreadId();
}  // namespace detail

}  // namespace platform
