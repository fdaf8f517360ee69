/*
 * Implements events, semaphores, named mutexes and named events on Linux, with timeouts in
 * milliseconds where a negative value means no limit. The unnamed objects are eventfds: WaitAny
 * polls their descriptors for a hint, then calls TryAcquire, which is what really takes the
 * signal. The named objects are files, located by NamedObjectPath and opened by OpenNamedFile,
 * whose lock on byte 1 decides which handle initialises them. A named mutex then uses byte 0 as
 * its cross-process lock, while a named event maps the file and shares a pthread mutex and
 * condition variable in it.
 */
#include "platform/sync.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/folders.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left before deadline for poll(): -1 for no limit.
int RemainingMs(Clock::time_point deadline, bool infinite) {
    if (infinite)
        return -1;
    // Rounds up, so 0.4 ms left gives 1 and a wait does not end early. The cap of 1 << 30 ms,
    // about 12 days, keeps the cast to int in range; WaitAny loops and asks again if a longer wait
    // is still running.
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Polls with a zero timeout, so it does not block and leaves the eventfd's count alone.
// Manual-reset events rely on that.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

WaitResult Wait(Waitable& object, Millis timeout) {
    Waitable* one[] = {&object};
    return WaitAny(one, timeout).result;
}

// Takes at most one object per call. TryAcquire runs before the deadline is looked at, so a zero
// timeout still makes one attempt, and a signal arriving just as poll() times out is picked up on
// the next turn. The index has meaning only with Signalled.
WaitAnyResult WaitAny(std::span<Waitable* const> objects, Millis timeout) {
    if (objects.empty())
        return {WaitResult::Failed, 0};
    const bool infinite = timeout < Millis(0);
    const auto deadline = infinite ? Clock::time_point::max() : Clock::now() + timeout;
    std::vector<pollfd> fds(objects.size());
    for (;;) {
        // Try in index order first: the lowest signalled object wins.
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->TryAcquire())
                return {WaitResult::Signalled, i};
        const int ms = RemainingMs(deadline, infinite);
        if (ms == 0)
            return {WaitResult::TimedOut, 0};
        for (std::size_t i = 0; i < objects.size(); ++i)
            fds[i] = {objects[i]->PollDescriptor(), POLLIN, 0};
        const int n = poll(fds.data(), fds.size(), ms);
        // EINTR just goes round again; the time left comes from the fixed deadline, so repeated
        // signals do not stretch the wait.
        if (n < 0 && errno != EINTR)
            return {WaitResult::Failed, 0};
        // Readiness may be taken by another waiter before us; then we wait again.
    }
}

// ---- Event

Result<Event> Event::Create(ResetMode mode, InitialState initial) {
    // A non-zero count means set. EFD_NONBLOCK is essential, because TryAcquire and Reset read
    // events that may be unset and would otherwise hang.
    UniqueFd fd(eventfd(initial == InitialState::Signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd.valid())
        return LastSystemError();
    return Event(std::move(fd), mode);
}

// Two Sets make the count 2, which still just means set. If the counter is full the write fails,
// but then the event is set already.
void Event::Set() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd_.get(), &one, sizeof one);
}

void Event::Reset() {
    std::uint64_t value;
    [[maybe_unused]] auto n = read(fd_.get(), &value, sizeof value);
}

bool Event::IsSet() const {
    return fd_.valid() && Readable(fd_.get());
}

bool Event::TryAcquire() {
    if (!fd_.valid())
        return false;
    if (mode_ == ResetMode::Manual)
        return Readable(fd_.get());
    // Reading takes the whole count, so several Sets before a wait release one waiter.
    std::uint64_t value;
    return read(fd_.get(), &value, sizeof value) == sizeof value;
}

// ---- Semaphore

struct Semaphore::Counter {
    // Makes the maximum check and the addition in Release one step. TryAcquire does not take it,
    // which is why count is atomic.
    std::mutex mutex;
    // Mirrors the eventfd's count, which cannot be read without taking from it. It is raised
    // before the write and lowered after the read, so it may briefly be above the descriptor's
    // count but not below it.
    std::atomic<std::int32_t> count{0};
    std::int32_t maximum = 0;
};

Result<Semaphore> Semaphore::Create(std::int32_t initial, std::int32_t maximum) {
    if (maximum <= 0 || initial < 0 || initial > maximum)
        return MakeError(std::errc::invalid_argument);
    // With EFD_SEMAPHORE a read takes 1 instead of the whole count, so a semaphore holding 3 lets
    // three waits through.
    UniqueFd fd(
        eventfd(static_cast<unsigned>(initial), EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE));
    if (!fd.valid())
        return LastSystemError();
    auto counter = std::make_unique<Counter>();
    counter->count = initial;
    counter->maximum = maximum;
    return Semaphore(std::move(fd), std::move(counter));
}

Semaphore::Semaphore() = default;
Semaphore::Semaphore(UniqueFd fd, std::unique_ptr<Counter> counter)
    : fd_(std::move(fd)), counter_(std::move(counter)) {}
Semaphore::Semaphore(Semaphore&& other) noexcept = default;
Semaphore& Semaphore::operator=(Semaphore&& other) noexcept = default;
Semaphore::~Semaphore() = default;

// Returns the count from before the call. A release past the maximum is refused whole: with
// maximum 3 and count 2, Release(2) finds 2 > 3 - 2 and adds nothing. The subtraction avoids the
// overflow that before + count could cause.
Result<std::int32_t> Semaphore::Release(std::int32_t count) {
    if (!counter_ || count <= 0)
        return MakeError(std::errc::invalid_argument);
    std::lock_guard lock(counter_->mutex);
    const std::int32_t before = counter_->count.load();
    if (count > counter_->maximum - before)
        return MakeError(std::errc::value_too_large);
    // Raised first, because a waiter may read the eventfd and lower the count as soon as the write
    // lands. A failed write takes the addition back.
    counter_->count += count;
    const std::uint64_t add = static_cast<std::uint64_t>(count);
    if (write(fd_.get(), &add, sizeof add) != sizeof add) {
        counter_->count -= count;
        return LastSystemError();
    }
    return before;
}

bool Semaphore::TryAcquire() {
    if (!fd_.valid())
        return false;
    std::uint64_t one;
    if (read(fd_.get(), &one, sizeof one) != sizeof one)
        return false;
    counter_->count -= 1;
    return true;
}

// ---- Named objects

Result<std::string> NamedObjectPath(std::string_view name, std::string_view suffix) {
    // A "Local\X" name is the session's own X, which every name here already is.
    constexpr std::string_view kLocal = "Local\\";
    if (name.substr(0, kLocal.size()) == kLocal)
        name.remove_prefix(kLocal.size());
    if (name.empty())
        return MakeError(std::errc::invalid_argument);
    std::string file;
    // Escaping yields one file name and keeps distinct names distinct: "My App" becomes
    // "My%20App", and '%' itself is escaped too. A '/' becomes %2F, so a name cannot reach into
    // another folder, and a leading '.' becomes %2E. The byte is unsigned because isalnum and the
    // hex index need a non-negative value.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !file.empty())) {
            file += static_cast<char>(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    file += suffix;
    if (file.size() > 250)
        return MakeError(std::errc::filename_too_long);
    LW_TRY_ASSIGN(const auto runtime, FolderPath(Folder::Runtime));
    LW_TRY_ASSIGN(const auto dir, EnsurePrivateFolder(runtime / "zorvel-sync"));
    return (dir / file).string();
}

namespace {

// Byte ranges of the lock file: the owner's lock and the handles' shared marks.
constexpr off_t kOwnerByte = 0;
constexpr off_t kHandleByte = 1;

// Returns 0 or an errno value. The lock belongs to the open file description, so two handles
// opened separately in one process exclude each other, while threads sharing a descriptor do not.
// It is advisory and does not stop reads or writes of the byte.
int OfdLock(int fd, short type, off_t start, bool wait) {
    // Zeroing matters: the F_OFD_ commands require l_pid to be 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// Opens (creating) the file of a named object and marks this handle open. The
// first handle (nobody else has it open) gets to initialise it, with the
// handle byte held exclusively while init runs.
template <typename Init>
Result<UniqueFd> OpenNamedFile(const std::string& path, NameState& state, Init init) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return LastSystemError();
    // Succeeds only while no other handle holds a lock on this byte, and open handles keep a
    // shared one. It must not wait, since a refusal is the answer that the object already exists.
    const int err = OfdLock(fd.get(), F_WRLCK, kHandleByte, false);
    if (err == 0) {
        state = NameState::Created;
        if (!init(fd.get())) {
            const int saved = errno;
            return LastSystemError(saved ? saved : EIO);
        }
        // Converting to a shared mark is atomic: no one can slip in between.
        if (OfdLock(fd.get(), F_RDLCK, kHandleByte, false) == 0)
            return fd;
    } else if (err == EAGAIN || err == EACCES) {
        state = NameState::AlreadyExisted;
        // Waits while a first handle is still initialising.
        if (OfdLock(fd.get(), F_RDLCK, kHandleByte, true) == 0)
            return fd;
    }
    return LastSystemError();
}

std::thread::id NoThread() {
    return std::thread::id();
}

}  // namespace

struct NamedMutex::State {
    UniqueFd fd;  // closing it drops both locks
    NameState nameState = NameState::Created;
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner = NoThread();
    unsigned depth = 0;

    // Destroying a mutex that is still owned counts as a normal release. The mark is cleared while
    // the file lock is still held, as fd closes after this body, so the next owner does not see
    // Abandoned.
    ~State() {
        if (owner != NoThread() && fd.valid()) {
            const char free = 0;
            [[maybe_unused]] auto n = pwrite(fd.get(), &free, 1, 0);
        }
    }
};

Result<NamedMutex> NamedMutex::Create(std::string_view name) {
    // Every allocation on the way (the path, the state) fails as a result, and
    // the descriptor, already owned, is closed.
    try {
        auto path = NamedObjectPath(name, ".mutex");
        if (!path)
            return path.error();
        NameState nameState = NameState::Created;
        // The held mark at byte 0 tells a later owner that the last one died holding it;
        // a first handle clears what a dead process left behind.
        auto fd = OpenNamedFile(*path, nameState, [](int f) {
            const char free = 0;
            return pwrite(f, &free, 1, 0) == 1;
        });
        if (!fd)
            return fd.error();
        auto s = std::make_unique<State>();
        s->fd = std::move(*fd);
        s->nameState = nameState;
        return NamedMutex(std::move(s));
    } catch (const std::bad_alloc&) {
        return MakeError(std::errc::not_enough_memory);
    }
}

NamedMutex::NamedMutex() = default;
NamedMutex::NamedMutex(std::unique_ptr<State> state) : state_(std::move(state)) {}
NamedMutex::NamedMutex(NamedMutex&& other) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept = default;
NamedMutex::~NamedMutex() = default;

NameState NamedMutex::state() const {
    return state_ ? state_->nameState : NameState::Created;
}

// Takes two locks in turn under one deadline: owner settles it among this process's threads, then
// the file lock against other handles. A repeated call by the owner only raises depth and needs
// its own Unlock.
WaitResult NamedMutex::Lock(Millis timeout) {
    if (!state_)
        return WaitResult::Failed;
    const bool infinite = timeout < Millis(0);
    const auto deadline = infinite ? Clock::time_point::max() : Clock::now() + timeout;
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(state_->mutex);
    if (state_->owner == me) {
        ++state_->depth;
        return WaitResult::Signalled;
    }
    // Threads of this process share the one file description: they queue here.
    while (state_->owner != NoThread()) {
        if (infinite) {
            state_->released.wait(lock);
        } else if (state_->released.wait_until(lock, deadline) == std::cv_status::timeout &&
                   state_->owner != NoThread()) {
            return WaitResult::TimedOut;
        }
    }
    // Claimed before the file lock, because the kernel would grant a second thread's request on
    // the same descriptor. The in-process mutex is released meanwhile, so queued threads can still
    // time out.
    state_->owner = me;
    lock.unlock();

    // Other processes and handles: poll the owner lock until the deadline.
    int err;
    auto pause = Millis(1);
    for (;;) {
        // With no limit the kernel does the blocking. fcntl has no timed form, so with a deadline
        // this retries after 1, 2, 4, 8 and then every 10 ms, cut to the time left.
        err = OfdLock(state_->fd.get(), F_WRLCK, kOwnerByte, infinite);
        if (err != EAGAIN && err != EACCES)
            break;
        const int ms = RemainingMs(deadline, infinite);
        if (ms == 0)
            break;
        std::this_thread::sleep_for(std::min(pause, Millis(ms)));
        pause = std::min(pause * 2, Millis(10));
    }
    if (err != 0) {
        // Hands the claim back and wakes a queued thread to make its own attempt; otherwise the
        // queue would stall.
        lock.lock();
        state_->owner = NoThread();
        state_->released.notify_one();
        return (err == EAGAIN || err == EACCES) ? WaitResult::TimedOut : WaitResult::Failed;
    }
    char held = 0;
    // When a holder is killed, the kernel drops its lock but the 1 it wrote stays, so the next
    // owner reads it and gets Abandoned. That owner does hold the mutex and must unlock it.
    const bool abandoned = pread(state_->fd.get(), &held, 1, 0) == 1 && held == 1;
    held = 1;
    [[maybe_unused]] auto n = pwrite(state_->fd.get(), &held, 1, 0);
    lock.lock();
    state_->depth = 1;
    return abandoned ? WaitResult::Abandoned : WaitResult::Signalled;
}

bool NamedMutex::Unlock() {
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    if (state_->owner != std::this_thread::get_id())
        return false;
    if (--state_->depth > 0)
        return true;
    // The order matters. The mark is cleared before the file lock goes, or the next owner could
    // wrongly report Abandoned; owner is cleared last, so a queued thread does not ask for the
    // file lock while this one still has it.
    const char free = 0;
    [[maybe_unused]] auto n = pwrite(state_->fd.get(), &free, 1, 0);
    OfdLock(state_->fd.get(), F_UNLCK, kOwnerByte, false);
    state_->owner = NoThread();
    state_->released.notify_one();
    return true;
}

// ---- Named event

namespace {

struct SharedEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    // Set by the first handle. A later Create does not apply its own mode and initial arguments
    // but follows what is stored here.
    std::uint32_t manual;
    std::uint32_t signalled;
};

// Locks the shared mutex; a holder that died leaves consistent data (every
// change is one store), so the lock is simply taken over.
bool LockShared(SharedEvent* e) {
    const int rc = pthread_mutex_lock(&e->mutex);
    if (rc == EOWNERDEAD) {
        // Without this call, the next unlock would make the mutex permanently unusable for every
        // process.
        pthread_mutex_consistent(&e->mutex);
        return true;
    }
    return rc == 0;
}

}  // namespace

struct NamedEvent::State {
    UniqueFd fd;
    NameState nameState = NameState::Created;
    SharedEvent* shared = nullptr;  // mapped from fd

    ~State() {
        // The pthread objects are not destroyed, because other handles may still be using them.
        if (shared)
            munmap(shared, sizeof(SharedEvent));
    }
};

Result<NamedEvent> NamedEvent::Create(std::string_view name, ResetMode mode, InitialState initial) {
    // Every allocation on the way (the path, the state) fails as a result, and
    // the descriptor, already owned, is closed.
    try {
        auto path = NamedObjectPath(name, ".event");
        if (!path)
            return path.error();
        NameState nameState = NameState::Created;
        auto fd = OpenNamedFile(*path, nameState, [&](int f) {
            // The page beyond byte 1's lock is ours to rewrite: nobody else has it open.
            if (ftruncate(f, 0) != 0 || ftruncate(f, sizeof(SharedEvent) + 8) != 0)
                return false;
            void* map =
                mmap(nullptr, sizeof(SharedEvent), PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
            if (map == MAP_FAILED)
                return false;
            auto* e = static_cast<SharedEvent*>(map);
            pthread_mutexattr_t ma;
            pthread_mutexattr_init(&ma);
            pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
            // A robust mutex reports EOWNERDEAD when its holder dies, where a plain one would
            // leave later lockers blocked.
            pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
            pthread_mutex_init(&e->mutex, &ma);
            pthread_mutexattr_destroy(&ma);
            pthread_condattr_t ca;
            pthread_condattr_init(&ca);
            pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
            // Must match the clock that Wait uses for its deadline; the default is the wall clock,
            // which can jump.
            pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
            pthread_cond_init(&e->cond, &ca);
            pthread_condattr_destroy(&ca);
            e->manual = mode == ResetMode::Manual ? 1 : 0;
            e->signalled = initial == InitialState::Signalled ? 1 : 0;
            munmap(map, sizeof(SharedEvent));
            return true;
        });
        if (!fd)
            return fd.error();
        auto s = std::make_unique<State>();
        s->fd = std::move(*fd);
        s->nameState = nameState;
        // A file shorter than the structure must not be used: touching a mapped page beyond its
        // end raises SIGBUS.
        struct stat st {};
        void* map = MAP_FAILED;
        if (fstat(s->fd.get(), &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(SharedEvent)))
            map = mmap(nullptr, sizeof(SharedEvent), PROT_READ | PROT_WRITE, MAP_SHARED,
                       s->fd.get(), 0);
        if (map == MAP_FAILED)
            return MakeError(std::errc::io_error);
        s->shared = static_cast<SharedEvent*>(map);
        return NamedEvent(std::move(s));
    } catch (const std::bad_alloc&) {
        return MakeError(std::errc::not_enough_memory);
    }
}

NamedEvent::NamedEvent() = default;
NamedEvent::NamedEvent(std::unique_ptr<State> state) : state_(std::move(state)) {}
NamedEvent::NamedEvent(NamedEvent&& other) noexcept = default;
NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept = default;
NamedEvent::~NamedEvent() = default;

NameState NamedEvent::state() const {
    return state_ ? state_->nameState : NameState::Created;
}

// The flag stays set, so a Set with nobody waiting is kept for the next Wait. Broadcasting suits
// both modes: with auto-reset, the first thread to get the mutex clears the flag and the others
// wait again.
void NamedEvent::Set() {
    if (!state_ || !LockShared(state_->shared))
        return;
    state_->shared->signalled = 1;
    pthread_cond_broadcast(&state_->shared->cond);
    pthread_mutex_unlock(&state_->shared->mutex);
}

void NamedEvent::Reset() {
    if (!state_ || !LockShared(state_->shared))
        return;
    state_->shared->signalled = 0;
    pthread_mutex_unlock(&state_->shared->mutex);
}

WaitResult NamedEvent::Wait(Millis timeout) {
    if (!state_)
        return WaitResult::Failed;
    SharedEvent* e = state_->shared;
    // An absolute deadline, so spurious wakeups do not extend it. For 2500 ms with tv_nsec at
    // 700,000,000, ns is 1,200,000,000: tv_sec grows by 2 + 1 and tv_nsec becomes 200,000,000,
    // below the one second that timedwait requires.
    timespec until{};
    if (timeout >= Millis(0)) {
        clock_gettime(CLOCK_MONOTONIC, &until);
        const long long ns = until.tv_nsec + (timeout.count() % 1000) * 1000000LL;
        until.tv_sec += static_cast<time_t>(timeout.count() / 1000 + ns / 1000000000LL);
        until.tv_nsec = static_cast<long>(ns % 1000000000LL);
    }
    if (!LockShared(e))
        return WaitResult::Failed;
    while (!e->signalled) {
        const int rc = timeout < Millis(0) ? pthread_cond_wait(&e->cond, &e->mutex)
                                           : pthread_cond_timedwait(&e->cond, &e->mutex, &until);
        if (rc == EOWNERDEAD)
            pthread_mutex_consistent(&e->mutex);
        if (rc == ETIMEDOUT)
            break;
    }
    // Read again even after a timeout, so a Set that came in right at the deadline still counts.
    // Auto-reset clears the flag under the same lock, which lets one waiter through.
    const bool got = e->signalled != 0;
    if (got && !e->manual)
        e->signalled = 0;
    pthread_mutex_unlock(&e->mutex);
    return got ? WaitResult::Signalled : WaitResult::TimedOut;
}

// ---- Time

void Sleep(Millis duration) {
    if (duration > Millis(0))
        std::this_thread::sleep_for(duration);
}

// Uses the steady clock, so changing the date does not move it. Its starting point is unspecified,
// so compare differences.
std::uint64_t TickCount64() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<Millis>(Clock::now().time_since_epoch()).count());
}

}  // namespace platform
