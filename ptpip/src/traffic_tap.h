// Copies a connection's traffic to a monitor of the same user. A monitor asks
// for it by binding the datagram socket "ptpip_hook2" in $XDG_RUNTIME_DIR; each
// connection then offers a stream socket there, announces it on the hook and
// waits for the monitor to connect. Without the hook nothing happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "url.h"

namespace ptpip {

enum class TapRecord : std::uint32_t {
    Received = 1,
    Sent = 2,
    Lost = 5,
    Closed = 6,
    Started = 8,
};

inline constexpr const char* kTapHookName = "ptpip_hook2";
inline constexpr std::size_t kTapRecordHeader = 16;
inline constexpr std::size_t kTapAnnouncementHeader = 16;

// 100-nanosecond units since 1601-01-01 UTC, strictly increasing in the process.
std::uint64_t NextTapTimestamp();

class TrafficTap {
public:
    TrafficTap() = default;
    ~TrafficTap();
    TrafficTap(const TrafficTap&) = delete;
    TrafficTap& operator=(const TrafficTap&) = delete;

    // Runs while the connection is made; socketId names the stream socket.
    void Open(int socketId, const Endpoint& remote, const Endpoint& local);
    void Write(TapRecord kind, const void* data, std::size_t size);
    // Writes the closing record (Lost or Closed) and ends the tap.
    void Close(TapRecord kind);
    bool active() const;

    // The folder that holds the hook and the offered sockets; empty when unset.
    static std::string Folder();

private:
    void CloseLocked();
    mutable std::mutex lock_;
    int stream_ = -1;
};

}  // namespace ptpip
