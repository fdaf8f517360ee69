// The device object behind PTPI_DEV: one command and one event connection to
// a responder, the transaction state machine and the event queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>

#include "connection.h"
#include "packets.h"
#include "ptp/codes.h"
#include "transport.h"

namespace ptpip {

enum class DevState : std::uint32_t {
    Closed = 0,
    Idle = 1,
    SendingCommand = 2,
    DataOutExpected = 3,
    WritingData = 4,
    AckExpected = 5,
    WaitingAck = 6,
    DataInExpected = 7,
    ReadingData = 8,
    ResponseReady = 9,
    ReadingResponse = 10,
    Cancelling = 11,
    Cancelled = 12,
};

enum class EventReaderState : std::uint32_t {
    Closed = 0,
    Idle = 1,
    Waiting = 2,
    CancelRequested = 3
};

inline constexpr std::size_t kMaxQueuedEvents = 256;
inline constexpr std::size_t kResponderNameChars = 63;
inline constexpr std::uint32_t kDataChunk = 4096;
inline constexpr int kCancelTimeoutMs = 10000;

struct Device {
    PTPI_DEV iface;  // first: callers hold its address
    std::atomic<std::uint32_t> refs{1};
    DevState state = DevState::Closed;
    EventReaderState eventState = EventReaderState::Closed;
    // A transaction id of 0 is a real one outside a session, so "none" is apart.
    std::optional<std::uint32_t> pendingCancel;
    std::unique_ptr<Connection> command;
    std::unique_ptr<Connection> event;
    std::uint32_t currentId = 0;
    std::uint16_t currentOperation = 0;
    bool sessionOpen = false;
    bool dataOutPending = false;
    std::uint32_t remaining = 0;
    std::uint32_t leftInPacket = 0;
    std::optional<CodeAndParams> heldResponse;  // read by WaitAck or ReadData for GetRsp
    TransportLock* lock = nullptr;
    std::deque<PTPI_EVENT> events;
    std::counting_semaphore<0x7FFFFFFF> queued{0};
    std::atomic<bool> commandOutstanding{false};
    std::atomic<std::int64_t> commandTick{0};
    std::thread eventThread;
    std::atomic<bool> running{true};
    bool usesEndData = false;
    Transport* transport = nullptr;
    std::u16string responderGuid;
    std::u16string responderName;
    std::uint32_t responderVersion = 0;

    static Device* From(PTPI_DEV* d) { return reinterpret_cast<Device*>(d); }
};

std::int64_t NowMs();

// Both handshakes; on success both states become Idle.
PTPI_HRESULT ConnectDevice(Device& d, std::u16string_view url, const HostIdentity& host);
void DeviceEventThread(Device* d);

// The device table's event operations.
PTPI_HRESULT GetEvt(PTPI_DEV* dev, PTPI_EVENT* event);
PTPI_HRESULT CancelGetEvt(PTPI_DEV* dev);

}  // namespace ptpip
