// One PTP-IP TCP connection of the library: the socket and its traffic tap.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "packets.h"
#include "ptpip/ptpi.h"
#include "tcp_socket.h"
#include "traffic_tap.h"
#include "url.h"

namespace ptpip {

inline constexpr int kConnectTimeoutMs = 30000;
inline constexpr int kHandshakeTimeoutMs = 30000;
// No packet the library reads on the command or event connection outside a data
// payload is longer than this; Init Command Ack carries the longest, a name.
inline constexpr std::uint32_t kMaxControlPacket = 64 * 1024;

class Connection {
public:
    // Parses the URL, connects and opens the tap; nullptr on any failure.
    static std::unique_ptr<Connection> Open(std::u16string_view url,
                                            std::size_t hostBytes = kUrlHostBytes);
    static std::unique_ptr<Connection> Open(const Endpoint& to);
    ~Connection();  // close: tap record "closed", then the socket

    PTPI_HRESULT SendAll(const void* data, std::size_t size);
    PTPI_HRESULT SendAll(const std::vector<std::uint8_t>& bytes) {
        return SendAll(bytes.data(), bytes.size());
    }
    // A header and its (small) payload in one send.
    PTPI_HRESULT SendPacket(const std::vector<std::uint8_t>& header, const void* payload,
                            std::size_t size);
    PTPI_HRESULT ReceiveExactly(void* data, std::size_t size);
    // Header, then length - 8 body bytes into a buffer kept by the connection.
    // Lengths below 8 or above maxLength give a protocol error.
    PTPI_HRESULT ReadPacket(PacketView& out, std::uint32_t maxLength = kMaxControlPacket);
    // Discards count bytes of the stream.
    PTPI_HRESULT Discard(std::uint64_t count);
    bool Readable(int timeoutMs) { return socket_->Readable(timeoutMs); }
    PTPI_HRESULT SetTimeouts(int ms);
    PTPI_HRESULT SetSendTimeout(int ms);
    void Abort() { socket_->Abort(); }
    int socketId() const { return socket_->fd(); }
    bool tapped() const { return tap_.active(); }

private:
    explicit Connection(std::unique_ptr<TcpSocket> s) : socket_(std::move(s)) {}
    std::unique_ptr<TcpSocket> socket_;
    TrafficTap tap_;
    std::vector<std::uint8_t> buffer_;
    bool lost_ = false;
};

}  // namespace ptpip
