#include "tcp_socket.h"

#include <arpa/inet.h>

namespace ptpip {
namespace {

platform::Endpoint ToPlatform(const Endpoint& e) {
    return platform::Endpoint{platform::Ipv4{ntohl(e.address)}, e.port};
}

Endpoint FromPlatform(const platform::Endpoint& e) {
    return Endpoint{htonl(e.address.value), e.port};
}

std::span<const std::byte> Bytes(const void* data, std::size_t size) {
    return {static_cast<const std::byte*>(data), size};
}

}  // namespace

std::unique_ptr<TcpSocket> TcpSocket::Connect(const Endpoint& to, int timeoutMs) {
    auto s = platform::Socket::Create(platform::SocketKind::Tcp);
    if (!s || s->Connect(ToPlatform(to), platform::Millis(timeoutMs)) || s->EnableKeepAlive() ||
        s->DisableNagle() || s->ResetOnClose())
        return nullptr;
    return std::unique_ptr<TcpSocket>(new TcpSocket(std::move(*s)));
}

std::unique_ptr<TcpSocket> TcpSocket::Adopt(platform::Socket accepted) {
    if (!accepted.IsOpen())
        return nullptr;
    (void)accepted.DisableNagle();
    return std::unique_ptr<TcpSocket>(new TcpSocket(std::move(accepted)));
}

bool TcpSocket::SendAll(const void* data, std::size_t size) {
    return !socket_.SendAll(Bytes(data, size));
}

bool TcpSocket::SendAll(const void* first, std::size_t firstSize, const void* second,
                        std::size_t secondSize) {
    return SendAll(first, firstSize) && SendAll(second, secondSize);
}

bool TcpSocket::ReceiveExactly(void* data, std::size_t size) {
    return !socket_.ReceiveExactly({static_cast<std::byte*>(data), size});
}

bool TcpSocket::Readable(int timeoutMs) {
    // A zero wait is a plain readiness check (the timed wait gives up before looking).
    if (timeoutMs == 0)
        return socket_.TryAcquire();
    return socket_.WaitReadable(platform::Millis(timeoutMs));
}

bool TcpSocket::SetTimeouts(int sendMs, int receiveMs) {
    socket_.SetSendTimeout(platform::Millis(sendMs));
    socket_.SetReceiveTimeout(platform::Millis(receiveMs));
    return true;
}

bool TcpSocket::SetSendTimeout(int ms) {
    socket_.SetSendTimeout(platform::Millis(ms));
    return true;
}

void TcpSocket::Abort() {
    socket_.Close();
}

void TcpSocket::Shutdown() {
    (void)socket_.Shutdown(platform::ShutdownMode::Both);
}

bool TcpSocket::LocalAddress(Endpoint& out) const {
    auto e = socket_.LocalEndpoint();
    if (!e)
        return false;
    out = FromPlatform(*e);
    return true;
}

bool TcpSocket::RemoteAddress(Endpoint& out) const {
    auto e = socket_.PeerEndpoint();
    if (!e)
        return false;
    out = FromPlatform(*e);
    return true;
}

}  // namespace ptpip
