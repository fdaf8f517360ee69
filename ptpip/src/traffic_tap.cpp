#include "traffic_tap.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ptp/packing.h"

namespace ptpip {
namespace {

constexpr int kWaitStepMs = 500;
constexpr std::uint64_t kUnixToFileTime = 11644473600ULL;

std::mutex g_timestampLock;
std::uint64_t g_lastTimestamp = 0;

// The hook counts only when it is a socket of ours: the tap never offers
// traffic to another user.
bool HookPresent(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

bool MakeAddress(const std::string& path, sockaddr_un& out) {
    if (path.size() >= sizeof out.sun_path)
        return false;
    out = sockaddr_un{};
    out.sun_family = AF_UNIX;
    std::memcpy(out.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool SendAnnouncement(const std::string& hook, const Endpoint& remote, const Endpoint& local,
                      const std::string& streamPath) {
    sockaddr_un addr;
    if (!MakeAddress(hook, addr))
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    std::vector<std::uint8_t> msg(kTapAnnouncementHeader, 0);
    // Addresses and ports in network byte order, as stored in the socket address.
    std::memcpy(&msg[0], &remote.address, 4);
    msg[4] = static_cast<std::uint8_t>(remote.port >> 8);
    msg[5] = static_cast<std::uint8_t>(remote.port);
    std::memcpy(&msg[8], &local.address, 4);
    msg[12] = static_cast<std::uint8_t>(local.port >> 8);
    msg[13] = static_cast<std::uint8_t>(local.port);
    msg.insert(msg.end(), streamPath.begin(), streamPath.end());
    msg.push_back(0);
    bool ok = sendto(fd, msg.data(), msg.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                     sizeof addr) == static_cast<ssize_t>(msg.size());
    close(fd);
    return ok;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Waits for the monitor in steps, giving up once the hook is gone.
int AcceptMonitor(int listener, const std::string& hook) {
    for (;;) {
        pollfd p{listener, POLLIN, 0};
        int n = poll(&p, 1, kWaitStepMs);
        if (n < 0 && errno != EINTR)
            return -1;
        if (n > 0) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && PeerIsSameUser(fd))
                return fd;
            if (fd >= 0)
                close(fd);
        }
        if (!HookPresent(hook))
            return -1;
    }
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    auto p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::uint64_t NextTapTimestamp() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::uint64_t now = (static_cast<std::uint64_t>(ts.tv_sec) + kUnixToFileTime) * 10000000ULL +
                        static_cast<std::uint64_t>(ts.tv_nsec) / 100;
    std::lock_guard<std::mutex> guard(g_timestampLock);
    g_lastTimestamp = now > g_lastTimestamp ? now : g_lastTimestamp + 1;
    return g_lastTimestamp;
}

std::string TrafficTap::Folder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && *dir ? std::string(dir) : std::string();
}

TrafficTap::~TrafficTap() {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
}

void TrafficTap::Open(int socketId, const Endpoint& remote, const Endpoint& local) {
    std::string folder = Folder();
    if (folder.empty())
        return;
    std::string hook = folder + "/" + kTapHookName;
    if (!HookPresent(hook))
        return;

    char name[64];
    std::snprintf(name, sizeof name, "/ptpip_pipe_%08x_%08x", static_cast<unsigned>(getpid()),
                  static_cast<unsigned>(socketId));
    std::string path = folder + name;
    sockaddr_un addr;
    if (!MakeAddress(path, addr))
        return;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    unlink(path.c_str());
    mode_t old = umask(0077);
    bool bound = bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    umask(old);
    int stream = -1;
    if (bound && listen(listener, 1) == 0 && SendAnnouncement(hook, remote, local, path))
        stream = AcceptMonitor(listener, hook);
    close(listener);
    unlink(path.c_str());
    if (stream < 0)
        return;

    {
        std::lock_guard<std::mutex> guard(lock_);
        stream_ = stream;
    }
    Write(TapRecord::Started, nullptr, 0);
}

void TrafficTap::Write(TapRecord kind, const void* data, std::size_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (stream_ < 0)
        return;
    ptp::ByteWriter w;
    w.WriteU32(static_cast<std::uint32_t>(kind));
    w.WriteU32(static_cast<std::uint32_t>(size));
    w.WriteU64(NextTapTimestamp());
    // A monitor that went away leaves the connection untapped from then on.
    if (!WriteAll(stream_, w.bytes().data(), w.bytes().size()) ||
        (size > 0 && !WriteAll(stream_, data, size)))
        CloseLocked();
}

void TrafficTap::Close(TapRecord kind) {
    Write(kind, nullptr, 0);
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
}

bool TrafficTap::active() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stream_ >= 0;
}

void TrafficTap::CloseLocked() {
    if (stream_ >= 0)
        close(stream_);
    stream_ = -1;
}

}  // namespace ptpip
