// A TCP socket of the transport: RAII over the descriptor, no SIGPIPE, a
// bounded connect, and an abort that wakes a thread blocked in it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "url.h"

namespace ptpip {

class TcpSocket {
public:
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects within timeoutMs and sets keep-alive, no-delay and a zero linger,
    // so that closing resets the connection at once.
    static std::unique_ptr<TcpSocket> Connect(const Endpoint& to, int timeoutMs);
    // Takes over an accepted descriptor (the simulated responder's side).
    static std::unique_ptr<TcpSocket> Adopt(int fd);

    // Whole buffer or failure; a peer that closed is a failure.
    bool SendAll(const void* data, std::size_t size);
    // Two buffers as one send: a packet's header and its payload, uncopied.
    bool SendAll(const void* first, std::size_t firstSize, const void* second,
                 std::size_t secondSize);
    bool ReceiveExactly(void* data, std::size_t size);
    // True when data (or the peer's close) can be read within timeoutMs; never
    // after Abort.
    bool Readable(int timeoutMs);
    // Send and receive time-outs in milliseconds, 0 meaning none.
    bool SetTimeouts(int sendMs, int receiveMs);
    bool SetSendTimeout(int ms);

    // Wakes any blocked call; the descriptor stays until destruction.
    void Abort();
    // Both directions shut down; the descriptor stays until destruction.
    void Shutdown();

    int fd() const { return fd_; }
    bool LocalAddress(Endpoint& out) const;
    bool RemoteAddress(Endpoint& out) const;

private:
    explicit TcpSocket(int fd) : fd_(fd) {}
    int fd_;
    std::atomic<bool> aborted_{false};
};

}  // namespace ptpip
