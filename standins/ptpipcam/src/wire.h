// The camera's own PTP-IP framing and byte order, written apart from the
// transport library's packet code on purpose: tests that run the library
// against the camera then check one against the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/net.h"

namespace ptpipcam::wire {

using Bytes = std::vector<std::uint8_t>;

// Packet types.
inline constexpr std::uint32_t kInitCommandRequest = 1;
inline constexpr std::uint32_t kInitCommandAck = 2;
inline constexpr std::uint32_t kInitEventRequest = 3;
inline constexpr std::uint32_t kInitEventAck = 4;
inline constexpr std::uint32_t kInitFail = 5;
inline constexpr std::uint32_t kOperationRequest = 6;
inline constexpr std::uint32_t kOperationResponse = 7;
inline constexpr std::uint32_t kEvent = 8;
inline constexpr std::uint32_t kStartData = 9;
inline constexpr std::uint32_t kData = 10;
inline constexpr std::uint32_t kCancel = 11;
inline constexpr std::uint32_t kEndData = 12;
inline constexpr std::uint32_t kProbeRequest = 13;
inline constexpr std::uint32_t kProbeResponse = 14;

// The largest packet the camera takes in; anything longer ends the connection.
inline constexpr std::uint32_t kMaxPacket = 64 * 1024 * 1024;

struct Writer {
    Bytes bytes;
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Put(std::span<const std::uint8_t> b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    // UTF-16LE and its zero unit.
    void Name(const std::u16string& text) {
        for (char16_t c : text)
            U16(static_cast<std::uint16_t>(c));
        U16(0);
    }
    Bytes Take() { return std::move(bytes); }
};

// Callers check the length before they read.
inline std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
    return Get16(b, at) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}
inline std::uint64_t Get64(std::span<const std::uint8_t> b, std::size_t at) {
    return Get32(b, at) | static_cast<std::uint64_t>(Get32(b, at + 4)) << 32;
}

// An 8-byte header (length, type) before the body.
Bytes Frame(std::uint32_t type, std::span<const std::uint8_t> body = {});
// Code, transaction id and up to `max` parameters: responses and events.
Bytes CodeAndParams(std::uint32_t type, std::uint16_t code, std::uint32_t tid,
                    const std::vector<std::uint32_t>& params, std::size_t max);

struct Packet {
    std::uint32_t type = 0;
    Bytes body;  // without the header
};

// The camera's side of one TCP connection.
class Conn {
public:
    explicit Conn(platform::Socket s) : socket_(std::move(s)) {}
    bool Send(std::span<const std::uint8_t> bytes);
    // Reads one whole packet; false on a closed, failed or malformed stream.
    bool Read(Packet& out);
    // Data waiting now (or the peer closed).
    bool ReadableNow() { return socket_.TryAcquire(); }
    bool Readable(int ms) { return socket_.WaitReadable(platform::Millis(ms)); }
    // Wakes a thread blocked in it; every later call fails.
    void Close() { socket_.Close(); }

private:
    platform::Socket socket_;
};

}  // namespace ptpipcam::wire
