#include "tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace ptpip {
namespace {

bool SetOption(int fd, int level, int name, const void* value, socklen_t size) {
    return setsockopt(fd, level, name, value, size) == 0;
}

bool SetInt(int fd, int level, int name, int value) {
    return SetOption(fd, level, name, &value, sizeof value);
}

bool WaitConnected(int fd, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n != 1)
        return false;
    int error = 0;
    socklen_t len = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

timeval ToTimeval(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

bool ToEndpoint(const sockaddr_in& a, Endpoint& out) {
    out.address = a.sin_addr.s_addr;
    out.port = ntohs(a.sin_port);
    return true;
}

}  // namespace

TcpSocket::~TcpSocket() {
    if (fd_ >= 0)
        close(fd_);
}

std::unique_ptr<TcpSocket> TcpSocket::Connect(const Endpoint& to, int timeoutMs) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<TcpSocket> s(new TcpSocket(fd));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = to.address;
    addr.sin_port = htons(to.port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS || !WaitConnected(fd, timeoutMs))
            return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return nullptr;
    linger l{1, 0};
    if (!SetInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1) || !SetInt(fd, IPPROTO_TCP, TCP_NODELAY, 1) ||
        !SetOption(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l))
        return nullptr;
    return s;
}

std::unique_ptr<TcpSocket> TcpSocket::Adopt(int fd) {
    if (fd < 0)
        return nullptr;
    SetInt(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    return std::unique_ptr<TcpSocket>(new TcpSocket(fd));
}

bool TcpSocket::SendAll(const void* data, std::size_t size) {
    auto p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        if (aborted_.load())
            return false;
        ssize_t n = send(fd_, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TcpSocket::SendAll(const void* first, std::size_t firstSize, const void* second,
                        std::size_t secondSize) {
    iovec parts[2] = {{const_cast<void*>(first), firstSize},
                      {const_cast<void*>(second), secondSize}};
    iovec* next = parts;
    int count = 2;
    while (count > 0) {
        if (aborted_.load())
            return false;
        msghdr m{};
        m.msg_iov = next;
        m.msg_iovlen = static_cast<std::size_t>(count);
        ssize_t n = sendmsg(fd_, &m, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        auto done = static_cast<std::size_t>(n);
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

bool TcpSocket::ReceiveExactly(void* data, std::size_t size) {
    auto p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        if (aborted_.load())
            return false;
        ssize_t n = recv(fd_, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TcpSocket::Readable(int timeoutMs) {
    if (aborted_.load())
        return false;  // an aborted socket has nothing more to give
    pollfd p{fd_, POLLIN, 0};
    int n = poll(&p, 1, timeoutMs);
    return n > 0;
}

bool TcpSocket::SetTimeouts(int sendMs, int receiveMs) {
    timeval s = ToTimeval(sendMs), r = ToTimeval(receiveMs);
    return SetOption(fd_, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s) &&
           SetOption(fd_, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
}

bool TcpSocket::SetSendTimeout(int ms) {
    timeval s = ToTimeval(ms);
    return SetOption(fd_, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s);
}

void TcpSocket::Abort() {
    aborted_.store(true);
    // shutdown, not close: it wakes blocked calls and keeps the number from being reused.
    shutdown(fd_, SHUT_RDWR);
}

void TcpSocket::Shutdown() {
    shutdown(fd_, SHUT_RDWR);
}

bool TcpSocket::LocalAddress(Endpoint& out) const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0 && ToEndpoint(a, out);
}

bool TcpSocket::RemoteAddress(Endpoint& out) const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0 && ToEndpoint(a, out);
}

}  // namespace ptpip
