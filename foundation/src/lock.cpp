#include <optional>

#include "foundation/results.h"
#include "foundation/services.h"
#include "platform/sync.h"

namespace foundation {

struct CLock::Held {
    platform::NamedMutex mutex;
};

CLock::CLock() = default;
CLock::~CLock() {
    int r = 0;
    Release(&r);
}

void CLock::Acquire(int* result, const char* name) {
    if (!result)
        return;
    *result = kOk;
    if (!name)
        return void(*result = kBadArgument);
    if (held_)
        return void(*result = kLockHeld);
    auto mutex = platform::NamedMutex::Create(name);
    // Memory running out is not another holder.
    if (!mutex && mutex.error() == std::errc::not_enough_memory)
        return void(*result = kOutOfMemory);
    // Another holder anywhere is refused, not waited for; the caller retries.
    if (!mutex || mutex->state() == platform::NameState::AlreadyExisted)
        return void(*result = kLockHeld);
    const auto got = mutex->TryLock();
    if (got != platform::WaitResult::Signalled && got != platform::WaitResult::Abandoned)
        return void(*result = kLockHeld);
    held_ = std::make_unique<Held>(Held{std::move(*mutex)});
}

void CLock::Release(int* result) {
    if (!result)
        return;
    *result = kOk;
    if (!held_)
        return;
    held_->mutex.Unlock();
    held_.reset();
}

void CLock::Pause(int* result, std::int32_t milliseconds) {
    if (!result)
        return;
    *result = kOk;
    if (milliseconds > 0)
        platform::Sleep(platform::Millis(milliseconds));
}

}  // namespace foundation
