// A TCP connection of the transport over the platform socket: whole sends
// and receives, the transport's socket settings, and an abort that wakes a
// thread blocked in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/net.h"
#include "url.h"

namespace ptpip {

class TcpSocket {
public:
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects within timeoutMs and sets keep-alive, no-delay and a zero linger,
    // so that closing resets the connection at once.
    static std::unique_ptr<TcpSocket> Connect(const Endpoint& to, int timeoutMs);
    // Takes over an accepted connection (the simulated responder's side).
    static std::unique_ptr<TcpSocket> Adopt(platform::Socket accepted);

    // Whole buffer or failure; a peer that closed is a failure.
    bool SendAll(const void* data, std::size_t size);
    // A packet's header and then its payload, uncopied (two sends).
    bool SendAll(const void* first, std::size_t firstSize, const void* second,
                 std::size_t secondSize);
    bool ReceiveExactly(void* data, std::size_t size);
    // True when data (or the peer's close) can be read within timeoutMs; never
    // after Abort.
    bool Readable(int timeoutMs);
    // Send and receive time-outs in milliseconds, 0 meaning none.
    bool SetTimeouts(int sendMs, int receiveMs);
    bool SetSendTimeout(int ms);

    // Wakes any blocked call; every later call fails.
    void Abort();
    // Both directions shut down.
    void Shutdown();

    // A number naming the connection while it is open.
    int fd() const { return id_; }
    bool LocalAddress(Endpoint& out) const;
    bool RemoteAddress(Endpoint& out) const;

private:
    explicit TcpSocket(platform::Socket s) : socket_(std::move(s)), id_(socket_.PollDescriptor()) {}
    platform::Socket socket_;
    int id_;
};

}  // namespace ptpip
