/*
 * Passes messages between threads, either posted and forgotten or sent and waited for. A
 * process-wide registry maps target handles to a handler and a queue, and thread ids to queues.
 * Each queue holds posted messages and sent ones apart, and the sent ones run first when its
 * thread peeks, gets, dispatches or pumps. A sender sleeps on its SentMessage until the receiving
 * side marks it done, the queue dies or a stop request withdraws it. Handlers are called with no
 * lock of this code held, so they may post, send or pump in turn.
 */
#include "platform/messages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// queue is set once, before the target is registered, so it is read without the mutex. handler can
// be replaced at any time and needs it.
struct TargetState {
    std::mutex mutex;
    std::shared_ptr<const MessageHandler> handler;
    std::shared_ptr<MessageQueue> queue;
};

// Process-wide tables, never destroyed: threads may post while the process ends.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<TargetState>> targets;
    // Weak, so that the table doesn't keep the queue of an ended thread alive.
    std::unordered_map<ThreadId, std::weak_ptr<MessageQueue>> threads;
    std::uint64_t nextTarget = 1;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::atomic<ThreadId> g_nextThreadId{1};
// Zero means that no id has been given out yet, which is why the counter starts at 1. A queue with
// thread id 0 belongs to no thread.
thread_local ThreadId t_threadId = 0;
thread_local std::shared_ptr<MessageQueue> t_queue;

// Returns shared ownership, so the state outlives a target that is destroyed while the caller
// still uses it. The registry lock is already released by then.
std::shared_ptr<TargetState> FindTarget(TargetHandle target) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(static_cast<std::uint64_t>(target));
    return it == r.targets.end() ? nullptr : it->second;
}

// A range of 0 to 0 lets each message through; otherwise both ends are included.
bool InRange(std::uint32_t m, std::uint32_t first, std::uint32_t last) {
    return (first == 0 && last == 0) || (m >= first && m <= last);
}

}  // namespace

namespace {

// One message of SendMessage, shared by the waiting sender and the queue.
struct SentMessage {
    // A message goes from Pending to Running to Done, or from Pending to Withdrawn. Once it runs
    // it can no longer be withdrawn, so a sender isn't told "cancelled" about work that has begun.
    enum class State { Pending, Running, Done, Withdrawn };
    Message message;
    std::thread::id sender;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Pending;
    bool delivered = false;
    // Tells the two reasons for Withdrawn apart: the queue was destroyed, or the sender asked to
    // stop.
    bool queueGone = false;
};

// The sent message this thread is handling now, the innermost one if handlers are nested.
// ReplyMessage and MessageSender refer to it.
thread_local SentMessage* t_handling = nullptr;

}  // namespace

// mutex guards the two message lists and hookMutex only the hook, so a running hook doesn't block
// access to the messages.
struct MessageQueue::Impl {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Message> messages;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::mutex hookMutex;
    std::function<void()> hook;
    // The thread that last pumped a queue of no thread, so that a send from
    // it runs at once instead of waiting for itself.
    std::atomic<std::thread::id> dispatcher{};
};

struct QueueAccess {
    static std::shared_ptr<MessageQueue> Make(ThreadId thread) {
        std::shared_ptr<MessageQueue> q(new MessageQueue(thread));
        q->impl_ = std::make_unique<MessageQueue::Impl>();
        return q;
    }
    static MessageQueue::Impl& ImplOf(MessageQueue& q) { return *q.impl_; }

    // Called after the queue's mutex is released, so a woken thread or the hook can read the queue
    // at once. The hook runs under hookMutex on the sending thread, so it must not push to the
    // same queue or replace itself.
    static void Wake(MessageQueue::Impl& impl) {
        impl.arrived.notify_all();
        std::lock_guard lock(impl.hookMutex);
        if (impl.hook)
            impl.hook();
    }

    // Unlike Push this has no limit, as each entry stands for a sender that waits.
    static void PushSent(MessageQueue& q, std::shared_ptr<SentMessage> m) {
        {
            std::lock_guard lock(q.impl_->mutex);
            q.impl_->sent.push_back(std::move(m));
        }
        Wake(*q.impl_);
    }

    // Runs the sent messages queued now, in order.
    static void RunSent(MessageQueue& q) {
        auto& impl = *q.impl_;
        if (q.threadId() == 0)
            impl.dispatcher.store(std::this_thread::get_id());
        // Takes one message at a time and looks again after each, so those that arrive during a
        // handler run as well.
        for (;;) {
            std::shared_ptr<SentMessage> m;
            {
                std::lock_guard lock(impl.mutex);
                if (impl.sent.empty())
                    return;
                m = std::move(impl.sent.front());
                impl.sent.pop_front();
            }
            {
                std::lock_guard lock(m->mutex);
                // A sender that gave up leaves its entry in the queue, and it is passed over here.
                if (m->state != SentMessage::State::Pending)
                    continue;
                m->state = SentMessage::State::Running;
            }
            // A handler may pump messages and get back here, so the outer message is kept and put
            // back afterwards.
            SentMessage* outer = std::exchange(t_handling, m.get());
            const bool delivered = DispatchMessage(m->message);
            t_handling = outer;
            {
                std::lock_guard lock(m->mutex);
                m->delivered = delivered;
                // ReplyMessage may have set Done already while the handler was running.
                if (m->state == SentMessage::State::Running)
                    m->state = SentMessage::State::Done;
            }
            m->changed.notify_all();
        }
    }

    // Waits up to `timeout` for a message: true with a posted one taken out,
    // false after running sent ones or when the time is up.
    static bool Next(MessageQueue& q, Message& out, Millis timeout) {
        auto& impl = *q.impl_;
        std::unique_lock lock(impl.mutex);
        if (!impl.arrived.wait_for(lock, timeout,
                                   [&] { return !impl.messages.empty() || !impl.sent.empty(); }))
            return false;
        if (!impl.sent.empty()) {
            // RunSent takes the same mutex, so it must be free by then. Returning false afterwards
            // lets PumpMessages test its condition again.
            lock.unlock();
            RunSent(q);
            return false;
        }
        out = impl.messages.front();
        impl.messages.pop_front();
        return true;
    }

    // Says whether a send to this queue would wait for the calling thread itself. A queue of no
    // thread counts the thread that last ran its sent messages.
    static bool IsDispatcher(MessageQueue& q) {
        if (q.threadId() != 0)
            return t_queue.get() == &q;
        return q.impl_->dispatcher.load() == std::this_thread::get_id();
    }
};

namespace detail {

ThreadId NewThreadId() {
    return g_nextThreadId.fetch_add(1);
}

// Registers the queue under the id at once, so others can post to it even before its thread has
// called AdoptThreadQueue.
std::shared_ptr<MessageQueue> CreateThreadQueue(ThreadId thread) {
    auto q = QueueAccess::Make(thread);
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.threads[thread] = q;
    return q;
}

void AdoptThreadQueue(ThreadId thread, std::shared_ptr<MessageQueue> queue) {
    t_threadId = thread;
    t_queue = std::move(queue);
}

}  // namespace detail

ThreadId CurrentThreadId() {
    if (t_threadId == 0)
        t_threadId = detail::NewThreadId();
    return t_threadId;
}

// Made on first use. The thread's own reference goes when the thread ends, but targets bound to
// the queue can keep it longer.
std::shared_ptr<MessageQueue> MessageQueue::ForCurrentThread() {
    if (!t_queue)
        t_queue = detail::CreateThreadQueue(CurrentThreadId());
    return t_queue;
}

MessageQueue::MessageQueue(ThreadId thread) : thread_(thread) {}

std::shared_ptr<MessageQueue> MessageQueue::Create() {
    return QueueAccess::Make(0);
}

MessageQueue::~MessageQueue() {
    // Senders still waiting on this queue learn that nobody will handle them.
    for (auto& m : impl_->sent) {
        {
            std::lock_guard lock(m->mutex);
            // Only waiting messages are withdrawn, as one that has been answered must keep its
            // result.
            if (m->state != SentMessage::State::Pending)
                continue;
            m->queueGone = true;
            m->state = SentMessage::State::Withdrawn;
        }
        m->changed.notify_all();
    }
    if (thread_ == 0)
        return;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.threads.find(thread_);
    // Our own entry has expired by now. One that hasn't belongs to a newer queue under the same id
    // and must stay.
    if (it != r.threads.end() && it->second.expired())
        r.threads.erase(it);
}

void MessageQueue::SetWakeHook(std::function<void()> hook) {
    std::lock_guard lock(impl_->hookMutex);
    impl_->hook = std::move(hook);
}

// Fails with no_buffer_space when the queue is full, so a receiver that has stopped reading can't
// make it grow without end. The message is then not queued.
std::error_code MessageQueue::Push(const Message& message) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->messages.size() >= kMaxQueuedMessages)
            return MakeError(std::errc::no_buffer_space);
        impl_->messages.push_back(message);
    }
    QueueAccess::Wake(*impl_);
    return {};
}

// Runs the sent messages first, whatever the range, then looks for the oldest posted message
// within it. Doesn't wait. Unless mode is Remove, the message stays queued and the next call finds
// it again.
bool MessageQueue::Peek(Message& out, PeekMode mode, std::uint32_t first, std::uint32_t last) {
    QueueAccess::RunSent(*this);
    std::lock_guard lock(impl_->mutex);
    for (auto it = impl_->messages.begin(); it != impl_->messages.end(); ++it) {
        if (!InRange(it->message, first, last))
            continue;
        out = *it;
        if (mode == PeekMode::Remove)
            impl_->messages.erase(it);
        return true;
    }
    return false;
}

// A negative timeout waits without limit, and zero only looks. Sent messages are run along the way
// but don't end the wait; only a posted one or the deadline does.
WaitResult MessageQueue::Get(Message& out, Millis timeout) {
    const auto deadline = Clock::now() + std::max(timeout, Millis(0));
    std::unique_lock lock(impl_->mutex);
    auto ready = [&] { return !impl_->messages.empty() || !impl_->sent.empty(); };
    for (;;) {
        if (!impl_->sent.empty()) {
            // Unlocked while handlers run, as they may post to this queue. Both lists are then
            // examined afresh.
            lock.unlock();
            QueueAccess::RunSent(*this);
            lock.lock();
            continue;
        }
        if (!impl_->messages.empty())
            break;
        if (timeout < Millis(0)) {
            impl_->arrived.wait(lock, ready);
        } else if (!impl_->arrived.wait_until(lock, deadline, ready)) {
            return WaitResult::TimedOut;
        }
    }
    out = impl_->messages.front();
    impl_->messages.pop_front();
    return WaitResult::Signalled;
}

// Counts posted messages only, not the sent ones.
std::size_t MessageQueue::size() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->messages.size();
}

std::size_t MessageQueue::DispatchPending(const MessageHandler& onThreadMessage) {
    QueueAccess::RunSent(*this);
    std::deque<Message> batch;
    {
        std::lock_guard lock(impl_->mutex);
        // The waiting messages are taken out in one go. What a handler posts meanwhile waits for
        // the next call, so a handler that posts to itself cannot keep this loop running for ever.
        batch.swap(impl_->messages);
    }
    std::size_t handled = 0;
    for (const Message& m : batch) {
        if (m.target == TargetHandle::None) {
            if (onThreadMessage) {
                onThreadMessage(m);
                ++handled;
            }
        } else if (DispatchMessage(m)) {
            ++handled;
        }
    }
    return handled;
}

// Calls the handler on the current thread, whichever that is. False means that the target is gone
// or has no handler.
bool DispatchMessage(const Message& message) {
    if (message.target == TargetHandle::None)
        return false;
    auto target = FindTarget(message.target);
    if (!target)
        return false;
    std::shared_ptr<const MessageHandler> handler;
    {
        std::lock_guard lock(target->mutex);
        // Copied under the lock but called outside it, so a handler may replace itself or destroy
        // its target. The copy keeps it alive until it returns; it may thus still be running after
        // its target is gone.
        handler = target->handler;
    }
    if (!handler || !*handler)
        return false;
    (*handler)(message);
    return true;
}

std::error_code PostMessage(TargetHandle target, std::uint32_t message, WParam wParam,
                            LParam lParam) {
    if (target == TargetHandle::None)
        return MakeError(std::errc::invalid_argument);
    auto state = FindTarget(target);
    if (!state)
        return MakeError(std::errc::not_connected);
    return state->queue->Push(Message{target, message, wParam, lParam});
}

std::error_code PostThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam,
                                  LParam lParam) {
    // Declared outside the locked block on purpose. If this turns out to be the last reference,
    // the queue's destructor locks the registry, which would block if the lock were still held.
    std::shared_ptr<MessageQueue> queue;
    {
        auto& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.threads.find(thread);
        if (it != r.threads.end())
            queue = it->second.lock();
    }
    if (!queue)
        return MakeError(std::errc::not_connected);
    return queue->Push(Message{TargetHandle::None, message, wParam, lParam});
}

// Waits until the handler has returned or replied. not_connected means that nobody handled the
// message, and operation_canceled that it was withdrawn before it began.
std::error_code SendMessage(TargetHandle target, std::uint32_t message, WParam wParam,
                            LParam lParam, std::stop_token stop) {
    if (target == TargetHandle::None)
        return MakeError(std::errc::invalid_argument);
    auto state = FindTarget(target);
    if (!state)
        return MakeError(std::errc::not_connected);
    const Message m{target, message, wParam, lParam};
    // Queued to ourselves, the message would wait for a thread that is busy waiting, so it is
    // handled directly.
    if (QueueAccess::IsDispatcher(*state->queue))
        return DispatchMessage(m) ? std::error_code{} : MakeError(std::errc::not_connected);
    if (stop.stop_requested())
        return MakeError(std::errc::operation_canceled);
    auto sent = std::make_shared<SentMessage>();
    sent->message = m;
    sent->sender = std::this_thread::get_id();
    // Made before the lock below: it runs at once when stop is already requested.
    std::stop_callback withdraw(stop, [&sent] {
        {
            std::lock_guard lock(sent->mutex);
            // A stop that comes after the handler has begun changes nothing, and the sender waits
            // on for the result.
            if (sent->state == SentMessage::State::Pending)
                sent->state = SentMessage::State::Withdrawn;
        }
        sent->changed.notify_all();
    });
    QueueAccess::PushSent(*state->queue, sent);
    // Drops our hold on the queue while we wait. Otherwise the sender could keep it alive, and its
    // destructor, which is what releases waiting senders, would not run.
    state.reset();
    // Declared after the stop callback and therefore released before it. The callback's destructor
    // waits for a running callback, which needs this mutex.
    std::unique_lock lock(sent->mutex);
    sent->changed.wait(lock, [&] {
        return sent->state == SentMessage::State::Done ||
               sent->state == SentMessage::State::Withdrawn;
    });
    if (sent->state == SentMessage::State::Withdrawn)
        return MakeError(sent->queueGone ? std::errc::not_connected
                                         : std::errc::operation_canceled);
    return sent->delivered ? std::error_code{} : MakeError(std::errc::not_connected);
}

// Lets the sender go on while the handler is still working. Returns false outside a sent message
// and on a second call, when the sender has already been released.
bool ReplyMessage() {
    SentMessage* m = t_handling;
    if (!m)
        return false;
    {
        std::lock_guard lock(m->mutex);
        if (m->state != SentMessage::State::Running)
            return false;
        m->delivered = true;
        m->state = SentMessage::State::Done;
    }
    m->changed.notify_all();
    return true;
}

std::thread::id MessageSender() {
    SentMessage* m = t_handling;
    if (!m)
        return {};
    std::lock_guard lock(m->mutex);
    // After a reply the sender no longer waits, so an empty id is returned as if there were none.
    return m->state == SentMessage::State::Running ? m->sender : std::thread::id{};
}

bool IsTarget(TargetHandle target) {
    return FindTarget(target) != nullptr;
}

// Handles this thread's messages until done() is true, and returns false if the time runs out
// first. The condition is tested before the clock, so even a zero timeout succeeds if it already
// holds.
bool PumpMessages(Millis timeout, const std::function<bool()>& done,
                  const MessageHandler& onThreadMessage) {
    auto queue = MessageQueue::ForCurrentThread();
    const auto deadline = Clock::now() + std::max(timeout, Millis(0));
    for (;;) {
        if (done && done())
            return true;
        // Rounded up, as 0.4 ms cut down to 0 would end the wait too early.
        const auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
        if (left <= Millis(0))
            return false;
        Message m;
        if (!QueueAccess::Next(*queue, m, left))
            continue;
        if (m.target == TargetHandle::None) {
            if (onThreadMessage)
                onThreadMessage(m);
        } else {
            DispatchMessage(m);
        }
    }
}

MessageTarget::MessageTarget(MessageHandler handler)
    : MessageTarget(std::move(handler), MessageQueue::ForCurrentThread()) {}

MessageTarget::MessageTarget(MessageHandler handler, std::shared_ptr<MessageQueue> queue)
    : queue_(std::move(queue)) {
    // The state is complete before it enters the registry, so nobody can find a target without its
    // handler or queue.
    auto state = std::make_shared<TargetState>();
    state->handler = std::make_shared<const MessageHandler>(std::move(handler));
    state->queue = queue_;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    handle_ = static_cast<TargetHandle>(r.nextTarget++);
    r.targets.emplace(static_cast<std::uint64_t>(handle_), std::move(state));
}

MessageTarget::~MessageTarget() {
    // Releasing the state can destroy the handler and what it captured. If that includes another
    // target, its destructor locks the registry too.
    std::shared_ptr<TargetState> gone;  // released after the registry lock
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(static_cast<std::uint64_t>(handle_));
    if (it == r.targets.end())
        return;
    gone = std::move(it->second);
    r.targets.erase(it);
}

// Applies to messages dispatched from now on. A call already in progress finishes with the old
// handler, and this doesn't wait for it.
void MessageTarget::SetHandler(MessageHandler handler) {
    auto state = FindTarget(handle_);
    if (!state)
        return;
    std::lock_guard lock(state->mutex);
    state->handler = std::make_shared<const MessageHandler>(std::move(handler));
}

}  // namespace platform
