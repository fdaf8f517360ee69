// The event connection's reader: queues events, answers and sends probes.
#include <chrono>

#include "device.h"

namespace ptpip {
namespace {

constexpr std::int64_t kProbeAfterMs = 5000;
constexpr std::int64_t kLostAfterMs = 10000;
constexpr int kReadWaitMs = 100;

using Guard = std::lock_guard<TransportLock>;

struct Health {
    std::int64_t lastContact = 0;
    bool probeOutstanding = false;
    bool wasWaiting = false;
};

// False when the connection is to be given up.
bool CheckHealth(Device& d, Health& h) {
    std::int64_t now = NowMs();
    if (d.commandOutstanding && now - d.commandTick >= kProbeAfterMs) {
        h.wasWaiting = true;
        if (!h.probeOutstanding && now - h.lastContact >= kProbeAfterMs) {
            if (d.event->SendAll(BuildProbeRequest()) != ptpi::kOk)
                return false;
            h.probeOutstanding = true;
            h.lastContact = now;
        } else if (now - h.lastContact >= kLostAfterMs) {
            return false;
        }
    } else if (h.wasWaiting) {
        h = Health{};
    }
    return true;
}

void QueueEvent(Device& d, const CodeAndParams& e) {
    Guard guard(*d.lock);
    if (d.events.size() >= kMaxQueuedEvents)
        return;
    PTPI_EVENT entry{};
    entry.eventCode = e.code;
    entry.transactionId = e.transactionId;
    entry.paramCount = e.paramCount;
    for (std::uint32_t i = 0; i < e.paramCount && i < kMaxEventParams; ++i)
        entry.params[i] = e.params[i];
    d.events.push_back(entry);
    d.queued.release();
}

// One packet from the event connection; false ends the thread.
bool HandlePacket(Device& d, Health& health) {
    std::uint8_t head[kHeaderSize];
    Header h;
    if (d.event->ReceiveExactly(head, sizeof head) != ptpi::kOk ||
        ParseHeader(head, h) != Parse::Ok)
        return false;
    switch (static_cast<PacketType>(h.type)) {
        case PacketType::Event: {
            if (!IsEventLength(h.length))
                return false;
            std::uint8_t body[18];
            std::size_t n = h.length - kHeaderSize;
            CodeAndParams e;
            if (d.event->ReceiveExactly(body, n) != ptpi::kOk ||
                ParseEvent({h, {body, n}}, e) != Parse::Ok)
                return false;
            QueueEvent(d, e);
            return true;
        }
        case PacketType::ProbeResponse:
            if (h.length != kHeaderSize)
                return false;
            health.probeOutstanding = false;
            health.lastContact = NowMs();
            return true;
        case PacketType::ProbeRequest:
            if (h.length != kHeaderSize)
                return false;
            return d.event->SendAll(BuildProbeResponse()) == ptpi::kOk;
        default:
            return false;
    }
}

}  // namespace

void DeviceEventThread(Device* d) {
    Health health;
    bool alive = true;
    while (alive && d->running) {
        alive = CheckHealth(*d, health);
        while (alive && d->event->Readable(kReadWaitMs) && d->running)
            alive = HandlePacket(*d, health);
    }
    // Wake whoever waits: blocked command calls fail, a waiting GetEvt finds the queue empty.
    d->command->Abort();
    d->event->Abort();
    d->queued.release();
}

PTPI_HRESULT GetEvt(PTPI_DEV* dev, PTPI_EVENT* out) {
    if (!dev || !out)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    {
        Guard guard(*d.lock);
        if (d.eventState == EventReaderState::Closed)
            return ptpi::kConnectionLost;
        if (d.eventState != EventReaderState::Idle)
            return ptpi::kWrongState;
        d.eventState = EventReaderState::Waiting;
    }
    while (!d.queued.try_acquire_for(std::chrono::milliseconds(kReadWaitMs))) {
        Guard guard(*d.lock);
        if (d.eventState == EventReaderState::CancelRequested) {
            d.eventState = EventReaderState::Idle;
            return ptpi::kCancelled;
        }
        if (d.eventState == EventReaderState::Closed)
            return ptpi::kConnectionLost;
    }
    Guard guard(*d.lock);
    if (d.events.empty()) {
        d.eventState = EventReaderState::Closed;
        return ptpi::kConnectionLost;
    }
    *out = d.events.front();
    d.events.pop_front();
    d.eventState = EventReaderState::Idle;
    return ptpi::kOk;
}

PTPI_HRESULT CancelGetEvt(PTPI_DEV* dev) {
    if (!dev)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    Guard guard(*d.lock);
    if (d.eventState == EventReaderState::Waiting)
        d.eventState = EventReaderState::CancelRequested;
    return ptpi::kOk;
}

}  // namespace ptpip
