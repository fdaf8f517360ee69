#include "platform/messages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct TargetState {
    std::mutex mutex;
    std::shared_ptr<const MessageHandler> handler;
    std::shared_ptr<MessageQueue> queue;
};

// Process-wide tables, never destroyed: threads may post while the process ends.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<TargetState>> targets;
    std::unordered_map<ThreadId, std::weak_ptr<MessageQueue>> threads;
    std::uint64_t nextTarget = 1;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::atomic<ThreadId> g_nextThreadId{1};
thread_local ThreadId t_threadId = 0;
thread_local std::shared_ptr<MessageQueue> t_queue;

std::shared_ptr<TargetState> FindTarget(TargetHandle target) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(static_cast<std::uint64_t>(target));
    return it == r.targets.end() ? nullptr : it->second;
}

bool InRange(std::uint32_t m, std::uint32_t first, std::uint32_t last) {
    return (first == 0 && last == 0) || (m >= first && m <= last);
}

}  // namespace

struct MessageQueue::Impl {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Message> messages;
    std::mutex hookMutex;
    std::function<void()> hook;
};

struct QueueAccess {
    static std::shared_ptr<MessageQueue> Make(ThreadId thread) {
        std::shared_ptr<MessageQueue> q(new MessageQueue(thread));
        q->impl_ = std::make_unique<MessageQueue::Impl>();
        return q;
    }
};

namespace detail {

ThreadId NewThreadId() {
    return g_nextThreadId.fetch_add(1);
}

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
    if (thread_ == 0)
        return;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.threads.find(thread_);
    if (it != r.threads.end() && it->second.expired())
        r.threads.erase(it);
}

void MessageQueue::SetWakeHook(std::function<void()> hook) {
    std::lock_guard lock(impl_->hookMutex);
    impl_->hook = std::move(hook);
}

std::error_code MessageQueue::Push(const Message& message) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->messages.size() >= kMaxQueuedMessages)
            return MakeError(std::errc::no_buffer_space);
        impl_->messages.push_back(message);
    }
    impl_->arrived.notify_all();
    std::lock_guard lock(impl_->hookMutex);
    if (impl_->hook)
        impl_->hook();
    return {};
}

bool MessageQueue::Peek(Message& out, PeekMode mode, std::uint32_t first, std::uint32_t last) {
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

WaitResult MessageQueue::Get(Message& out, Millis timeout) {
    std::unique_lock lock(impl_->mutex);
    auto ready = [&] { return !impl_->messages.empty(); };
    if (timeout < Millis(0)) {
        impl_->arrived.wait(lock, ready);
    } else if (!impl_->arrived.wait_for(lock, timeout, ready)) {
        return WaitResult::TimedOut;
    }
    out = impl_->messages.front();
    impl_->messages.pop_front();
    return WaitResult::Signalled;
}

std::size_t MessageQueue::size() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->messages.size();
}

std::size_t MessageQueue::DispatchPending(const MessageHandler& onThreadMessage) {
    std::deque<Message> batch;
    {
        std::lock_guard lock(impl_->mutex);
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

bool DispatchMessage(const Message& message) {
    if (message.target == TargetHandle::None)
        return false;
    auto target = FindTarget(message.target);
    if (!target)
        return false;
    std::shared_ptr<const MessageHandler> handler;
    {
        std::lock_guard lock(target->mutex);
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

bool IsTarget(TargetHandle target) {
    return FindTarget(target) != nullptr;
}

bool PumpMessages(Millis timeout, const std::function<bool()>& done,
                  const MessageHandler& onThreadMessage) {
    auto queue = MessageQueue::ForCurrentThread();
    const auto deadline = Clock::now() + std::max(timeout, Millis(0));
    for (;;) {
        if (done && done())
            return true;
        const auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
        if (left <= Millis(0))
            return false;
        Message m;
        if (queue->Get(m, left) != WaitResult::Signalled)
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
    auto state = std::make_shared<TargetState>();
    state->handler = std::make_shared<const MessageHandler>(std::move(handler));
    state->queue = queue_;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    handle_ = static_cast<TargetHandle>(r.nextTarget++);
    r.targets.emplace(static_cast<std::uint64_t>(handle_), std::move(state));
}

MessageTarget::~MessageTarget() {
    std::shared_ptr<TargetState> gone;  // released after the registry lock
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(static_cast<std::uint64_t>(handle_));
    if (it == r.targets.end())
        return;
    gone = std::move(it->second);
    r.targets.erase(it);
}

void MessageTarget::SetHandler(MessageHandler handler) {
    auto state = FindTarget(handle_);
    if (!state)
        return;
    std::lock_guard lock(state->mutex);
    state->handler = std::make_shared<const MessageHandler>(std::move(handler));
}

}  // namespace platform
