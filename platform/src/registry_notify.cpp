// Change notification: inotify on the hive folder wakes a watcher, and the
// hive's change log decides whether a change concerned it, so a notification
// is neither lost nor spurious. Writers log and wake only while some watcher
// holds the watch lock (see Hive::Begin).
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>

#include "registry_internal.h"

namespace platform {

namespace detail {

namespace {

// A safety net: the log is read at least this often while waiting.
constexpr auto kRecheck = std::chrono::milliseconds(1000);

bool IsBelow(const std::u16string& path, const std::u16string& top) {
    if (top.empty())
        return !path.empty();
    return path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
           path[top.size()] == u'\\';
}

}  // namespace

Watch::~Watch() {
    if (fd_ >= 0)
        ::close(fd_);
}

Watch::Source::~Source() {
    if (lockFd >= 0)
        ::close(lockFd);
}

Watch::Source::Source(Source&& o) noexcept
    : hive(std::move(o.hive)),
      baseline(o.baseline),
      lockFd(std::exchange(o.lockFd, -1)),
      version(o.version) {}

RegStatus Watch::Arm(std::vector<std::shared_ptr<Hive>> hives, std::u16string foldedPath,
                     bool subtree, std::uint32_t filter, std::unique_ptr<Watch>& out) {
    auto w = std::unique_ptr<Watch>(new Watch);
    w->fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w->fd_ < 0)
        return RegStatus::OutOfMemory;
    for (auto& hive : hives) {
        if (!hive->db)
            continue;
        // The folder, not the files: the WAL file comes and goes.
        if (::inotify_add_watch(
                w->fd_, hive->dir.c_str(),
                IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE) < 0)
            return RegStatus::RegistryIoFailed;
        Source source;
        // Read-only: closing a file opened for writing would wake other watchers.
        source.lockFd = ::open(hive->MarkerPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // Waits for a writer that began unlogged to commit; the baseline comes after.
        if (source.lockFd >= 0 && !LockByte(source.lockFd, Hive::kWatchLockByte, F_RDLCK, true)) {
            ::close(source.lockFd);
            source.lockFd = -1;
        }
        {
            std::lock_guard lock(hive->mu);
            source.baseline = hive->LastChange();
            source.version = hive->DataVersion();
        }
        source.hive = std::move(hive);
        w->sources_.push_back(std::move(source));
    }
    if (w->sources_.empty())
        return RegStatus::FileNotFound;
    w->path_ = std::move(foldedPath);
    w->subtree_ = subtree;
    w->filter_ = filter;
    w->lastCheck_ = std::chrono::steady_clock::now();
    out = std::move(w);
    return RegStatus::Success;
}

bool Watch::Drain() {
    alignas(inotify_event) char buf[4096];
    bool relevant = false;
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            if (ev->mask & IN_Q_OVERFLOW)
                relevant = true;
            for (const auto& source : sources_) {
                const std::string& file = source.hive->fileName;
                if (ev->len > 0 && std::string_view(ev->name).substr(0, file.size()) == file)
                    relevant = true;
            }
            p += sizeof(inotify_event) + ev->len;
        }
    }
    return relevant;
}

bool Watch::Matches(const std::u16string& path, std::int64_t filter) const {
    if (filter & kChangeDeletedTree)
        return path == path_ || IsBelow(path_, path);
    if (filter & kChangeDeletedBelow)
        return IsBelow(path_, path);
    if ((std::uint32_t(filter) & filter_) == 0)
        return false;
    return path == path_ || (subtree_ && IsBelow(path, path_));
}

bool Watch::CheckLog() {
    lastCheck_ = std::chrono::steady_clock::now();
    bool fired = false;
    // Every source moves its baseline, so one batch fires once.
    for (auto& source : sources_)
        fired = CheckLog(source) || fired;
    return fired;
}

bool Watch::CheckLog(Source& source) {
    Hive& hive = *source.hive;
    std::lock_guard lock(hive.mu);
    if (!hive.db)
        return false;
    if (source.lockFd < 0) {
        // Unseen by writers, so their changes may be unlogged: any commit fires.
        source.baseline = hive.LastChange();  // a read, which brings the version up to date
        const std::uint64_t version = hive.DataVersion();
        const bool changed = version != source.version;
        source.version = version;
        if (changed)
            return true;
    }
    const std::int64_t newest = hive.LastChange();
    if (newest <= source.baseline)
        return false;
    bool fired = false;
    Stmt oldest(hive, "SELECT min(seq) FROM changes");
    // Rows pruned before we read them: fire rather than miss one.
    if (oldest.Step() == SQLITE_ROW && oldest.Int(0) > source.baseline + 1)
        fired = true;
    Stmt rows(hive, "SELECT path, filter FROM changes WHERE seq > ? AND seq <= ?");
    rows.Bind(1, source.baseline).Bind(2, newest);
    while (!fired && rows.Step() == SQLITE_ROW) {
        std::string_view blob = rows.Blob(0);
        std::u16string path;
        path.reserve(blob.size() / 2);
        for (std::size_t i = 0; i + 1 < blob.size(); i += 2)
            path.push_back(char16_t((std::uint8_t(blob[i]) << 8) | std::uint8_t(blob[i + 1])));
        fired = Matches(path, rows.Int(1));
    }
    source.baseline = newest;
    return fired;
}

bool Watch::Wait(std::chrono::milliseconds timeout, int stopFd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (Drain())
            dirty_ = true;
        if (dirty_ || Clock::now() - lastCheck_ >= kRecheck) {
            dirty_ = false;
            if (CheckLog())
                return true;
        }
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                             kRecheck);
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int n = ::poll(fds, stopFd >= 0 ? 2 : 1, int(wait.count()) + 1);
        if (n > 0 && stopFd >= 0 && (fds[1].revents & POLLIN))
            return false;
    }
}

}  // namespace detail

RegChangeNotification::RegChangeNotification() = default;
RegChangeNotification::~RegChangeNotification() = default;
RegChangeNotification::RegChangeNotification(RegChangeNotification&&) noexcept = default;
RegChangeNotification& RegChangeNotification::operator=(RegChangeNotification&&) noexcept = default;

bool RegChangeNotification::Wait(std::chrono::milliseconds timeout) {
    return watch_ && watch_->Wait(timeout);
}

int RegChangeNotification::PollFd() const {
    return watch_ ? watch_->fd() : -1;
}

RegNotifyResult RegKey::NotifyChange(RegSubtree subtree, RegNotifyFilter filter) const {
    RegNotifyResult r;
    if (!hive_)
        return r;
    if (!HasAll(access_, RegAccess::Notify)) {
        r.status = RegStatus::AccessDenied;
        return r;
    }
    std::vector<std::shared_ptr<detail::Hive>> hives{hive_};
    if (base_)
        hives.push_back(base_);  // a write by root to the machine hive shows too
    r.status = detail::Watch::Arm(std::move(hives), fold_, subtree == RegSubtree::WithSubtree,
                                  std::uint32_t(filter), r.notification.watch_);
    return r;
}

struct RegChangeSubscription::State {
    std::unique_ptr<detail::Watch> watch;
    std::function<void()> onChange;
    int stopFd = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
    ~State() {
        if (stopFd >= 0)
            ::close(stopFd);
    }
};

RegChangeSubscription::RegChangeSubscription() = default;
RegChangeSubscription::~RegChangeSubscription() {
    Stop();
}
RegChangeSubscription::RegChangeSubscription(RegChangeSubscription&&) noexcept = default;
RegChangeSubscription& RegChangeSubscription::operator=(RegChangeSubscription&& other) noexcept {
    if (this != &other) {
        Stop();
        state_ = std::move(other.state_);
    }
    return *this;
}

void RegChangeSubscription::Stop() {
    auto state = std::move(state_);
    if (!state)
        return;
    state->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(state->stopFd, &one, sizeof one);
    if (state->thread.get_id() == std::this_thread::get_id())
        state->thread.detach();
    else if (state->thread.joinable())
        state->thread.join();
}

RegChangeSubscription RegKey::Subscribe(RegSubtree subtree, RegNotifyFilter filter,
                                        std::function<void()> onChange, RegStatus* status) const {
    RegChangeSubscription sub;
    RegNotifyResult armed = NotifyChange(subtree, filter);
    if (status)
        *status = armed.status;
    if (!armed)
        return sub;
    auto state = std::make_shared<RegChangeSubscription::State>();
    state->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->stopFd < 0) {
        if (status)
            *status = RegStatus::OutOfMemory;
        return sub;
    }
    state->watch = std::move(armed.notification.watch_);
    state->onChange = std::move(onChange);
    state->thread = std::thread([s = state] {
        while (!s->stopping) {
            if (s->watch->Wait(std::chrono::hours(1), s->stopFd) && !s->stopping)
                s->onChange();
        }
    });
    sub.state_ = std::move(state);
    return sub;
}

}  // namespace platform
