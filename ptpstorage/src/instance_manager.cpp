#include "instance_manager.h"

#include "platform/text.h"

namespace ptpstorage {

using platform::Millis;
using platform::WaitResult;

namespace {
constexpr Millis kAcquireRound{1000};
constexpr Millis kRunRound{100};
}  // namespace

bool VLInstanceManagerWin::Register(const std::u16string& deviceId) {
    deviceId_ = deviceId;
    // The platform escapes object names, so a device id from the network
    // names an object and nothing else.
    const std::string id = platform::Utf16ToUtf8(deviceId);
    auto event =
        platform::NamedEvent::Create(programName_ + "Event" + id, platform::ResetMode::Manual);
    auto mutex = platform::NamedMutex::Create(programName_ + "Mutex" + id);
    if (event)
        request_ = std::move(*event);
    if (mutex)
        device_ = std::move(*mutex);
    return request_ && device_;
}

bool VLInstanceManagerWin::Acquire() {
    if (!request_ || !device_)
        return false;
    for (;;) {
        const WaitResult r = device_->Lock(kAcquireRound);
        if (r == WaitResult::Signalled || r == WaitResult::Abandoned)
            break;
        if (r == WaitResult::Failed)
            return false;
        request_->Set();
    }
    owned_ = true;
    request_->Reset();
    return true;
}

void VLInstanceManagerWin::Poll() {
    if (!request_ || !device_ || !owned_ || request_->Wait(Millis(0)) != WaitResult::Signalled)
        return;
    if (handOver_)
        handOver_();
    owned_ = false;
    device_->Unlock();
}

VLThread::VLThread() {
    auto event = platform::Event::Create(platform::ResetMode::Manual);
    if (event)
        stop_ = std::move(*event);
}

VLThread::~VLThread() {
    EndThread();
}

void VLThread::EndThread() {
    stop_.Set();
    if (thread_) {
        (void)thread_->Join();
        thread_.reset();
    }
}

void VLThread::Start() {
    stop_.Reset();
    auto t = platform::Thread::Create([this] {
        Run();
        return 0u;
    });
    if (t)
        thread_ = std::move(*t);
}

bool VLThread::IsStopped(Millis ms) {
    return stop_.Wait(ms) == WaitResult::Signalled;
}

bool VLThread::Join(Millis ms) {
    if (!thread_)
        return true;
    if (thread_->Join(ms) != WaitResult::Signalled)
        return false;
    thread_.reset();
    return true;
}

bool VLThread::Running() const {
    return thread_ && thread_->IsRunning();
}

void VLThread::Run() {
    while (!IsStopped(kRunRound)) {
    }
}

}  // namespace ptpstorage
