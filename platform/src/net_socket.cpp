#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/net.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in ToSockaddr(Endpoint e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(e.port);
    sa.sin_addr.s_addr = htonl(e.address.value);
    return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
    return {Ipv4{ntohl(sa.sin_addr.s_addr)}, ntohs(sa.sin_port)};
}

std::error_code SetInt(int fd, int level, int name, int value) {
    if (setsockopt(fd, level, name, &value, sizeof value) != 0)
        return LastSystemError();
    return {};
}

}  // namespace

std::optional<Ipv4> Ipv4::Parse(std::string_view text) {
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        // A leading zero would read as octal to some parsers: refuse the ambiguity.
        if (digits == 0 || digits > 3 || (digits > 1 && text[0] == '0'))
            return std::nullopt;
        unsigned n = 0;
        std::from_chars(text.data(), text.data() + digits, n);
        if (n > 255)
            return std::nullopt;
        value = (value << 8) | n;
        text.remove_prefix(digits);
    }
    if (!text.empty())
        return std::nullopt;
    return Ipv4{value};
}

std::string Ipv4::ToString() const {
    return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 255) + "." +
           std::to_string((value >> 8) & 255) + "." + std::to_string(value & 255);
}

Ipv4 PrefixMask(unsigned prefixLength) {
    if (prefixLength == 0)
        return Ipv4{0};
    if (prefixLength >= 32)
        return Ipv4{0xFFFFFFFF};
    return Ipv4{~((1u << (32 - prefixLength)) - 1)};
}

struct Socket::Impl {
    int fd = -1;
    int wake = -1;  // eventfd, readable once Close was asked
    std::atomic<int> users{0};
    std::atomic<bool> closing{false};
    std::atomic<bool> finalized{false};
    std::atomic<long long> receiveTimeoutMs{0};
    std::atomic<long long> sendTimeoutMs{0};
    std::mutex leaving;

    ~Impl() { Finalize(); }

    void Finalize() {
        if (finalized.exchange(true))
            return;
        if (fd >= 0)
            close(fd);
        if (wake >= 0)
            close(wake);
    }

    // Every call that uses fd is bracketed by Enter and Leave, so Close from
    // another thread never closes a descriptor still in use (or reused).
    bool Enter() {
        users.fetch_add(1);
        if (closing.load()) {
            Leave();
            return false;
        }
        return true;
    }
    void Leave() {
        // The unlock is the last touch of this state: CloseAndDrain takes the
        // lock before it lets the state go.
        std::lock_guard lock(leaving);
        if (users.fetch_sub(1) == 1 && closing.load())
            Finalize();
    }

    Millis Resolve(Millis timeout, const std::atomic<long long>& fallback) const {
        if (timeout != kSocketTimeout)
            return timeout;
        const long long ms = fallback.load();
        return ms == 0 ? kInfinite : Millis(ms);
    }

    // Waits until fd is ready for events: {} when ready, else the reason.
    std::error_code WaitFor(short events, Clock::time_point deadline, bool infinite) {
        // Polls at least once, so a zero time-out still sees a socket that is ready.
        for (bool first = true;; first = false) {
            int ms = -1;
            if (!infinite) {
                const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
                if (left <= 0 && !first)
                    return MakeError(std::errc::timed_out);
                ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
            }
            pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
            const int n = poll(p, 2, ms);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return LastSystemError();
            if (p[1].revents)
                return MakeError(std::errc::operation_canceled);
            if (p[0].revents)
                return {};
            if (ms == 0)
                return MakeError(std::errc::timed_out);
        }
    }

    // Runs op (a non-blocking call returning ssize_t) until it stops saying "again".
    template <typename Op>
    Result<std::size_t> Retry(short events, Millis timeout, Op op) {
        if (!Enter())
            return MakeError(std::errc::operation_canceled);
        const bool infinite = timeout < Millis(0);
        const auto deadline = infinite ? Clock::time_point::max() : Clock::now() + timeout;
        Result<std::size_t> result = MakeError(std::errc::io_error);
        for (;;) {
            const ssize_t n = op();
            if (n >= 0) {
                result = static_cast<std::size_t>(n);
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                result = LastSystemError();
                break;
            }
            if (auto ec = WaitFor(events, deadline, infinite)) {
                result = ec;
                break;
            }
        }
        Leave();
        return result;
    }
};

Socket::Socket() = default;
Socket::Socket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Socket::Socket(Socket&& other) noexcept = default;
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        CloseAndDrain();
        impl_ = std::move(other.impl_);
    }
    return *this;
}
Socket::~Socket() {
    CloseAndDrain();
}

// Close wakes every call still inside; they leave at once, and only then may
// the state they use go away.
void Socket::CloseAndDrain() {
    Close();
    if (!impl_)
        return;
    for (;;) {
        {
            std::lock_guard lock(impl_->leaving);
            if (impl_->users.load() == 0)
                return;
        }
        std::this_thread::yield();
    }
}

Result<Socket> Socket::Create(SocketKind kind) {
    const int type =
        (kind == SocketKind::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK;
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return LastSystemError();
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int err = errno;
        close(fd);
        return LastSystemError(err);
    }
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    impl->wake = wake;
    return Socket(std::move(impl));
}

bool Socket::IsOpen() const {
    return impl_ && !impl_->closing.load();
}

std::error_code Socket::Bind(Endpoint local) {
    if (!impl_ || !impl_->Enter())
        return MakeError(std::errc::bad_file_descriptor);
    const sockaddr_in sa = ToSockaddr(local);
    const int rc = bind(impl_->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    const std::error_code ec = rc == 0 ? std::error_code() : LastSystemError();
    impl_->Leave();
    return ec;
}

std::error_code Socket::Listen(int backlog) {
    if (!impl_ || !impl_->Enter())
        return MakeError(std::errc::bad_file_descriptor);
    const std::error_code ec =
        listen(impl_->fd, backlog) == 0 ? std::error_code() : LastSystemError();
    impl_->Leave();
    return ec;
}

Result<Socket> Socket::Accept(Millis timeout, Endpoint* peer) {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    auto r = impl_->Retry(POLLIN, timeout, [&] {
        len = sizeof sa;
        return static_cast<ssize_t>(accept4(impl_->fd, reinterpret_cast<sockaddr*>(&sa), &len,
                                            SOCK_CLOEXEC | SOCK_NONBLOCK));
    });
    if (!r)
        return r.error();
    const int fd = static_cast<int>(*r);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int err = errno;
        close(fd);
        return LastSystemError(err);
    }
    if (peer)
        *peer = FromSockaddr(sa);
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    impl->wake = wake;
    return Socket(std::move(impl));
}

std::error_code Socket::Connect(Endpoint remote, Millis timeout) {
    if (!impl_ || !impl_->Enter())
        return MakeError(std::errc::operation_canceled);
    const sockaddr_in sa = ToSockaddr(remote);
    std::error_code ec;
    int rc;
    do {
        rc = connect(impl_->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINPROGRESS) {
        ec = LastSystemError();
    } else if (rc != 0) {
        const bool infinite = timeout < Millis(0);
        const auto deadline = infinite ? Clock::time_point::max() : Clock::now() + timeout;
        ec = impl_->WaitFor(POLLOUT, deadline, infinite);
        if (!ec) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(impl_->fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0)
                ec = LastSystemError(err);
        }
    }
    impl_->Leave();
    return ec;
}

Result<std::size_t> Socket::Send(std::span<const std::byte> data, Millis timeout) {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    return impl_->Retry(POLLOUT, impl_->Resolve(timeout, impl_->sendTimeoutMs),
                        [&] { return send(impl_->fd, data.data(), data.size(), MSG_NOSIGNAL); });
}

std::error_code Socket::SendAll(std::span<const std::byte> data, Millis timeout) {
    while (!data.empty()) {
        auto n = Send(data, timeout);
        if (!n)
            return n.error();
        if (*n == 0)
            return MakeError(std::errc::broken_pipe);
        data = data.subspan(*n);
    }
    return {};
}

Result<std::size_t> Socket::Receive(std::span<std::byte> buffer, Millis timeout) {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    return impl_->Retry(POLLIN, impl_->Resolve(timeout, impl_->receiveTimeoutMs),
                        [&] { return recv(impl_->fd, buffer.data(), buffer.size(), 0); });
}

std::error_code Socket::ReceiveExactly(std::span<std::byte> buffer, Millis timeout) {
    while (!buffer.empty()) {
        auto n = Receive(buffer, timeout);
        if (!n)
            return n.error();
        if (*n == 0)
            return MakeError(std::errc::connection_aborted);
        buffer = buffer.subspan(*n);
    }
    return {};
}

Result<std::size_t> Socket::SendTo(std::span<const std::byte> data, Endpoint to) {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    const sockaddr_in sa = ToSockaddr(to);
    return impl_->Retry(POLLOUT, impl_->Resolve(kSocketTimeout, impl_->sendTimeoutMs), [&] {
        return sendto(impl_->fd, data.data(), data.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    });
}

Result<std::size_t> Socket::ReceiveFrom(std::span<std::byte> buffer, Endpoint& from,
                                        Millis timeout) {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    sockaddr_in sa{};
    auto r = impl_->Retry(POLLIN, impl_->Resolve(timeout, impl_->receiveTimeoutMs), [&] {
        socklen_t len = sizeof sa;
        return recvfrom(impl_->fd, buffer.data(), buffer.size(), 0,
                        reinterpret_cast<sockaddr*>(&sa), &len);
    });
    if (r)
        from = FromSockaddr(sa);
    return r;
}

bool Socket::WaitReadable(Millis timeout) {
    if (!impl_ || !impl_->Enter())
        return false;
    const bool infinite = timeout < Millis(0);
    const auto deadline = infinite ? Clock::time_point::max() : Clock::now() + timeout;
    const bool ready = !impl_->WaitFor(POLLIN, deadline, infinite);
    impl_->Leave();
    return ready;
}

void Socket::SetReceiveTimeout(Millis timeout) {
    if (impl_)
        impl_->receiveTimeoutMs = std::max<long long>(timeout.count(), 0);
}
void Socket::SetSendTimeout(Millis timeout) {
    if (impl_)
        impl_->sendTimeoutMs = std::max<long long>(timeout.count(), 0);
}

std::error_code Socket::EnableKeepAlive() {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    return SetInt(impl_->fd, SOL_SOCKET, SO_KEEPALIVE, 1);
}
std::error_code Socket::DisableNagle() {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    return SetInt(impl_->fd, IPPROTO_TCP, TCP_NODELAY, 1);
}
std::error_code Socket::EnableAddressReuse() {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    return SetInt(impl_->fd, SOL_SOCKET, SO_REUSEADDR, 1);
}
std::error_code Socket::EnableBroadcast() {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    return SetInt(impl_->fd, SOL_SOCKET, SO_BROADCAST, 1);
}
std::error_code Socket::ResetOnClose() {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    linger l{1, 0};
    if (setsockopt(impl_->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
        return LastSystemError();
    return {};
}

Result<Endpoint> Socket::LocalEndpoint() const {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return LastSystemError();
    return FromSockaddr(sa);
}

Result<Endpoint> Socket::PeerEndpoint() const {
    if (!impl_)
        return MakeError(std::errc::bad_file_descriptor);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getpeername(impl_->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return LastSystemError();
    return FromSockaddr(sa);
}

std::error_code Socket::Shutdown(ShutdownMode mode) {
    if (!impl_ || !impl_->Enter())
        return MakeError(std::errc::bad_file_descriptor);
    const int how = mode == ShutdownMode::Receive ? SHUT_RD
                    : mode == ShutdownMode::Send  ? SHUT_WR
                                                  : SHUT_RDWR;
    const std::error_code ec =
        shutdown(impl_->fd, how) == 0 ? std::error_code() : LastSystemError();
    impl_->Leave();
    return ec;
}

void Socket::Close() {
    if (!impl_)
        return;
    // Close counts as a user itself, so a call leaving meanwhile cannot close
    // the wake descriptor under our write; the last one out closes both.
    impl_->users.fetch_add(1);
    if (!impl_->closing.exchange(true)) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(impl_->wake, &one, sizeof one);
    }
    impl_->Leave();
}

int Socket::PollDescriptor() const {
    return impl_ ? impl_->fd : -1;
}

bool Socket::TryAcquire() {
    if (!impl_ || !impl_->Enter())
        return false;
    pollfd p{impl_->fd, POLLIN, 0};
    const bool ready = poll(&p, 1, 0) == 1;
    impl_->Leave();
    return ready;
}

}  // namespace platform
