// PTPI_DEV: the phases of one transaction, cancel, identity and teardown.
#include "device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "ptp/packing.h"

namespace ptpip {
namespace {

using Guard = std::lock_guard<TransportLock>;

bool IsWaitingState(DevState s) {
    return s == DevState::DataOutExpected || s == DevState::AckExpected ||
           s == DevState::DataInExpected || s == DevState::ResponseReady;
}

PTPI_HRESULT EnterDeviceState(Device& d, DevState expected, DevState busy) {
    Guard guard(*d.lock);
    if (d.state == expected) {
        d.state = busy;
        return ptpi::kOk;
    }
    if (d.state == DevState::Closed)
        return ptpi::kConnectionLost;
    if (d.state == DevState::Cancelled)
        return ptpi::kCancelled;
    return ptpi::kWrongState;
}

// Reads packets until the responder acknowledges the cancel, or gives up.
DevState SendCancelAndDrain(Device& d, std::uint32_t id, DevState next) {
    bool current = id == d.currentId;
    if (current &&
        (next == DevState::Closed || next == DevState::Idle || next == DevState::ResponseReady))
        return next;
    Connection& c = *d.command;
    c.SetSendTimeout(kCancelTimeoutMs);
    PTPI_HRESULT sent = c.SendAll(BuildCancel(id));
    c.SetSendTimeout(0);
    if (sent != ptpi::kOk)
        return DevState::Closed;
    if (!current)
        return next;

    c.SetTimeouts(kCancelTimeoutMs);
    if (c.Discard(d.leftInPacket) != ptpi::kOk)
        return DevState::Closed;
    d.leftInPacket = 0;
    for (;;) {
        std::uint8_t head[kHeaderSize];
        Header h;
        if (c.ReceiveExactly(head, sizeof head) != ptpi::kOk || ParseHeader(head, h) != Parse::Ok)
            return DevState::Closed;
        std::uint64_t body = h.length - kHeaderSize;
        if (h.type != static_cast<std::uint32_t>(PacketType::OperationResponse)) {
            if (c.Discard(body) != ptpi::kOk)
                return DevState::Closed;
            continue;
        }
        if (h.length > 34)
            return DevState::Closed;
        std::uint8_t bytes[26];
        CodeAndParams r;
        if (c.ReceiveExactly(bytes, body) != ptpi::kOk)
            return DevState::Closed;
        if (ParseOperationResponse({h, {bytes, body}}, r) == Parse::Ok &&
            r.code == ptp::ToU16(ptp::ResponseCode::TransactionCancelled)) {
            c.SetTimeouts(0);
            return DevState::Cancelled;
        }
    }
}

void SetDeviceState(Device& d, DevState next) {
    std::optional<std::uint32_t> cancel;
    {
        Guard guard(*d.lock);
        cancel = d.pendingCancel;
        d.pendingCancel.reset();
    }
    if (cancel)
        next = SendCancelAndDrain(d, *cancel, next);
    Guard guard(*d.lock);
    d.state = next;
}

// Header first, then the body when the type and length are what we may read.
PTPI_HRESULT ReadResponseBody(Connection& c, const Header& h, CodeAndParams& out) {
    std::uint8_t body[26];
    std::size_t n = h.length - kHeaderSize;
    if (PTPI_HRESULT hr = c.ReceiveExactly(body, n); hr != ptpi::kOk)
        return hr;
    return ParseOperationResponse({h, {body, n}}, out) == Parse::Ok ? ptpi::kOk
                                                                    : ptpi::kProtocolError;
}

bool IsResponseHeader(const Header& h) {
    return h.type == static_cast<std::uint32_t>(PacketType::OperationResponse) &&
           IsOperationResponseLength(h.length);
}

PTPI_HRESULT ReceiveHeader(Connection& c, Header& h) {
    std::uint8_t head[kHeaderSize];
    if (PTPI_HRESULT hr = c.ReceiveExactly(head, sizeof head); hr != ptpi::kOk)
        return hr;
    return ParseHeader(head, h) == Parse::Ok ? ptpi::kOk : ptpi::kProtocolError;
}

std::uint32_t AddRef(PTPI_DEV* dev) {
    return ++Device::From(dev)->refs;
}

void Teardown(Device* d) {
    {
        Guard guard(*d->lock);
        d->eventState = EventReaderState::Closed;
        d->running = false;
    }
    if (d->command)
        d->command->Abort();
    if (d->event)
        d->event->Abort();
    if (d->eventThread.joinable())
        d->eventThread.join();
    d->command.reset();
    d->event.reset();
    {
        Guard guard(*d->lock);
        d->events.clear();
        d->state = DevState::Closed;
    }
    delete d;
}

std::uint32_t Release(PTPI_DEV* dev) {
    Device* d = Device::From(dev);
    std::uint32_t n = --d->refs;
    if (n == 0)
        Teardown(d);
    return n;
}

std::uint32_t NextTransactionId(const Device& d) {
    if (!d.sessionOpen)
        return 0;
    return d.currentId >= 0xFFFFFFFE ? 1 : d.currentId + 1;
}

PTPI_HRESULT SendCmd(PTPI_DEV* dev, PTPI_COMMAND* cmd) {
    if (!dev || !cmd || cmd->paramCount > kMaxParams)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    d.commandOutstanding = false;
    {
        Guard guard(*d.lock);
        if (d.state == DevState::Closed)
            return ptpi::kConnectionLost;
        if (d.state != DevState::Idle && d.state != DevState::Cancelled)
            return ptpi::kWrongState;
        d.state = DevState::SendingCommand;
        d.currentId = NextTransactionId(d);
        cmd->transactionId = d.currentId;
        d.currentOperation = cmd->operationCode;
        d.remaining = cmd->dataOutSize;
        d.dataOutPending = cmd->dataOutSize != 0;
        d.leftInPacket = 0;
        d.heldResponse.reset();
    }
    OperationRequest r;
    r.dataPhase = d.dataOutPending ? DataPhase::DataOut : DataPhase::NoDataOut;
    r.code = cmd->operationCode;
    r.transactionId = d.currentId;
    r.paramCount = cmd->paramCount;
    std::memcpy(r.params.data(), cmd->params, sizeof cmd->params);
    PTPI_HRESULT hr = d.command->SendAll(BuildOperationRequest(r));
    if (hr == ptpi::kOk && d.dataOutPending)
        hr = d.command->SendAll(BuildStartData(d.currentId, cmd->dataOutSize, d.responderVersion));
    if (hr == ptpi::kOk) {
        d.commandTick = NowMs();
        d.commandOutstanding = true;
    }
    SetDeviceState(d, hr != ptpi::kOk    ? DevState::Closed
                      : d.dataOutPending ? DevState::DataOutExpected
                                         : DevState::AckExpected);
    return hr;
}

PTPI_HRESULT WriteChunk(Device& d, const std::uint8_t* data, std::uint32_t size) {
    if (PTPI_HRESULT hr = EnterDeviceState(d, DevState::DataOutExpected, DevState::WritingData);
        hr != ptpi::kOk)
        return hr;
    bool unknown = d.remaining == ptpi::kUnknownLength;
    bool last = size == 0 || (!unknown && size >= d.remaining);
    PacketType type = d.usesEndData && last ? PacketType::EndData : PacketType::Data;
    PTPI_HRESULT hr = d.command->SendPacket(BuildDataHeader(type, d.currentId, size), data, size);
    if (size == 0)
        d.remaining = 0;
    else if (!unknown)
        d.remaining -= size;
    SetDeviceState(d, hr != ptpi::kOk   ? DevState::Closed
                      : d.remaining > 0 ? DevState::DataOutExpected
                                        : DevState::AckExpected);
    return hr;
}

PTPI_HRESULT WriteData(PTPI_DEV* dev, const void* data, std::uint64_t* count) {
    if (!dev || !data || !count)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    {
        Guard guard(*d.lock);
        if (*count > d.remaining)
            return ptpi::kInvalidArg;
    }
    auto p = static_cast<const std::uint8_t*>(data);
    std::uint64_t total = *count, sent = 0;
    PTPI_HRESULT hr = ptpi::kOk;
    do {
        auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(total - sent, kDataChunk));
        hr = WriteChunk(d, p + sent, chunk);
        if (hr != ptpi::kOk)
            break;
        sent += chunk;
    } while (sent < total);
    *count = sent;
    return hr;
}

PTPI_HRESULT WaitAck(PTPI_DEV* dev, std::uint32_t* length) {
    if (!dev || !length)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    if (PTPI_HRESULT hr = EnterDeviceState(d, DevState::AckExpected, DevState::WaitingAck);
        hr != ptpi::kOk)
        return hr;
    Header h;
    PTPI_HRESULT hr = ReceiveHeader(*d.command, h);
    DevState next = DevState::Closed;
    if (hr == ptpi::kOk && IsResponseHeader(h)) {
        CodeAndParams r;
        hr = ReadResponseBody(*d.command, h, r);
        if (hr == ptpi::kOk && r.transactionId == d.currentId) {
            d.heldResponse = r;
            d.remaining = 0;
            *length = 0;
            next = DevState::ResponseReady;
        } else if (hr == ptpi::kOk) {
            hr = ptpi::kProtocolError;
        }
    } else if (hr == ptpi::kOk && h.type == static_cast<std::uint32_t>(PacketType::StartData) &&
               !d.dataOutPending && h.length == StartDataLength(d.responderVersion)) {
        std::uint8_t body[12];
        StartData s;
        hr = d.command->ReceiveExactly(body, h.length - kHeaderSize);
        if (hr == ptpi::kOk &&
            ParseStartData({h, {body, h.length - kHeaderSize}}, d.responderVersion, s) ==
                Parse::Ok &&
            s.transactionId == d.currentId) {
            d.remaining = s.totalLength;
            d.leftInPacket = 0;
            *length = s.totalLength;
            next = s.totalLength > 0 ? DevState::DataInExpected : DevState::ResponseReady;
        } else if (hr == ptpi::kOk) {
            hr = ptpi::kProtocolError;
        }
    } else if (hr == ptpi::kOk) {
        hr = ptpi::kProtocolError;
    }
    SetDeviceState(d, next);
    return hr;
}

// Starts the next Data or End Data packet, or takes an early response.
PTPI_HRESULT BeginDataPacket(Device& d, bool& ended) {
    std::uint8_t head[kDataHeaderSize];
    if (PTPI_HRESULT hr = d.command->ReceiveExactly(head, kHeaderSize); hr != ptpi::kOk)
        return hr;
    Header h;
    if (ParseHeader(head, h) != Parse::Ok)
        return ptpi::kProtocolError;
    if (IsResponseHeader(h)) {
        CodeAndParams r;
        PTPI_HRESULT hr = ReadResponseBody(*d.command, h, r);
        if (hr != ptpi::kOk)
            return hr;
        if (r.transactionId != d.currentId)
            return ptpi::kProtocolError;
        d.heldResponse = r;
        d.remaining = 0;
        ended = true;
        return ptpi::kOk;
    }
    if (PTPI_HRESULT hr = d.command->ReceiveExactly(head + kHeaderSize, 4); hr != ptpi::kOk)
        return hr;
    DataHeader dh;
    if (ParseDataHeader(head, dh) != Parse::Ok || dh.transactionId != d.currentId)
        return ptpi::kProtocolError;
    bool unknown = d.remaining == ptpi::kUnknownLength;
    if (!unknown && dh.payloadLength > d.remaining)
        return ptpi::kProtocolError;
    d.leftInPacket = dh.payloadLength;
    if (dh.type == PacketType::EndData) {
        d.usesEndData = true;
        d.remaining = dh.payloadLength;
    } else if (dh.payloadLength == 0) {
        d.remaining = 0;
    }
    return ptpi::kOk;
}

// One step: reads from the current packet, starting a new one when it is used up.
PTPI_HRESULT ReadStep(Device& d, std::uint8_t* buffer, std::uint64_t want, std::uint64_t& got) {
    got = 0;
    if (PTPI_HRESULT hr = EnterDeviceState(d, DevState::DataInExpected, DevState::ReadingData);
        hr != ptpi::kOk)
        return hr;
    PTPI_HRESULT hr = ptpi::kOk;
    bool ended = false;
    if (d.leftInPacket == 0)
        hr = BeginDataPacket(d, ended);
    if (hr == ptpi::kOk && !ended) {
        auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(d.leftInPacket, want));
        hr = n > 0 ? d.command->ReceiveExactly(buffer, n) : ptpi::kOk;
        if (hr == ptpi::kOk) {
            got = n;
            d.leftInPacket -= n;
            if (d.remaining != ptpi::kUnknownLength)
                d.remaining -= n;
        }
    }
    SetDeviceState(d, hr != ptpi::kOk             ? DevState::Closed
                      : ended || d.remaining == 0 ? DevState::ResponseReady
                                                  : DevState::DataInExpected);
    return hr;
}

PTPI_HRESULT ReadData(PTPI_DEV* dev, void* buffer, std::uint64_t* count) {
    if (!dev || !buffer || !count || *count == 0)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    {
        Guard guard(*d.lock);
        if (*count > d.remaining)
            return ptpi::kInvalidArg;
    }
    auto p = static_cast<std::uint8_t*>(buffer);
    std::uint64_t total = *count, read = 0, got = 0;
    PTPI_HRESULT hr = ptpi::kOk;
    bool phaseOver = false;
    do {
        hr = ReadStep(d, p + read, total - read, got);
        read += got;
        // An unknown length lets the caller ask beyond the phase's end.
        Guard guard(*d.lock);
        phaseOver = d.state != DevState::DataInExpected;
    } while (hr == ptpi::kOk && got > 0 && read < total && !phaseOver);
    *count = read;
    return hr;
}

PTPI_HRESULT GetRsp(PTPI_DEV* dev, PTPI_RESPONSE* out) {
    if (!dev || !out)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    if (PTPI_HRESULT hr = EnterDeviceState(d, DevState::ResponseReady, DevState::ReadingResponse);
        hr != ptpi::kOk)
        return hr;
    PTPI_HRESULT hr = ptpi::kOk;
    CodeAndParams r;
    if (d.heldResponse) {
        r = *d.heldResponse;
        d.heldResponse.reset();
    } else {
        Header h;
        hr = ReceiveHeader(*d.command, h);
        if (hr == ptpi::kOk)
            hr = IsResponseHeader(h) ? ReadResponseBody(*d.command, h, r) : ptpi::kProtocolError;
    }
    if (hr == ptpi::kOk && r.transactionId != d.currentId)
        hr = ptpi::kProtocolError;
    if (hr != ptpi::kOk) {
        SetDeviceState(d, DevState::Closed);
        return hr;
    }
    out->responseCode = r.code;
    out->transactionId = r.transactionId;
    out->paramCount = r.paramCount;
    std::memcpy(out->params, r.params.data(), r.paramCount * sizeof(std::uint32_t));
    if (r.code == ptp::ToU16(ptp::ResponseCode::OK) &&
        d.currentOperation == ptp::ToU16(ptp::OperationCode::OpenSession))
        d.sessionOpen = true;
    if (r.code == ptp::ToU16(ptp::ResponseCode::OK) &&
        d.currentOperation == ptp::ToU16(ptp::OperationCode::CloseSession))
        d.sessionOpen = false;
    d.commandOutstanding = false;
    SetDeviceState(d, DevState::Idle);
    return ptpi::kOk;
}

PTPI_HRESULT CancelTransaction(PTPI_DEV* dev, std::uint32_t id) {
    if (!dev)
        return ptpi::kInvalidArg;
    Device& d = *Device::From(dev);
    std::unique_lock<TransportLock> guard(*d.lock);
    if (id == ptpi::kCurrentTransaction) {
        if (d.state == DevState::Idle || d.state == DevState::Cancelled) {
            d.commandOutstanding = false;
            return ptpi::kOk;
        }
        id = d.currentId;
    }
    d.pendingCancel = id;
    if (id == d.currentId && IsWaitingState(d.state)) {
        d.state = DevState::Cancelling;
        guard.unlock();
        DevState end = SendCancelAndDrain(d, id, DevState::Cancelled);
        guard.lock();
        d.state = end;
        d.pendingCancel.reset();
        if (d.responderVersion >= kProtocolVersion && d.event) {
            d.event->SetSendTimeout(kCancelTimeoutMs);
            d.event->SendAll(BuildCancel(id));
            d.event->SetSendTimeout(0);
        }
    }
    d.commandOutstanding = false;
    return ptpi::kOk;
}

PTPI_HRESULT GetTransport(PTPI_DEV* dev, PTPI_TRANSPORT** out) {
    if (!out)
        return ptpi::kInvalidArg;
    *out = nullptr;
    if (!dev)
        return ptpi::kInvalidArg;
    PTPI_TRANSPORT* t = &Device::From(dev)->transport->iface;
    t->vtbl->AddRef(t);
    *out = t;
    return ptpi::kOk;
}

PTPI_HRESULT GetResponderGuid(PTPI_DEV* dev, const char16_t** out) {
    if (!out)
        return ptpi::kInvalidArg;
    *out = nullptr;
    if (!dev)
        return ptpi::kInvalidArg;
    *out = Device::From(dev)->responderGuid.c_str();
    return ptpi::kOk;
}

PTPI_HRESULT GetResponderName(PTPI_DEV* dev, const char16_t** out) {
    if (!out)
        return ptpi::kInvalidArg;
    *out = nullptr;
    if (!dev)
        return ptpi::kInvalidArg;
    *out = Device::From(dev)->responderName.c_str();
    return ptpi::kOk;
}

const PTPI_DEV_VTBL kTable = {AddRef,          Release,      SendCmd,      WriteData,
                              WaitAck,         ReadData,     GetRsp,       CancelTransaction,
                              GetEvt,          CancelGetEvt, GetTransport, GetResponderGuid,
                              GetResponderName};

}  // namespace

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PTPI_HRESULT OpenDevice(PTPI_TRANSPORT* t, const char16_t* url, std::uint32_t /*reserved*/,
                        PTPI_DEV** out) {
    if (!out)
        return ptpi::kInvalidArg;
    *out = nullptr;
    if (!t || !url)
        return ptpi::kInvalidArg;
    Transport* transport = Transport::From(t);
    auto* d = new (std::nothrow) Device;
    if (!d)
        return ptpi::kOutOfMemory;
    d->iface.vtbl = &kTable;
    d->lock = &transport->lock;
    d->transport = transport;
    if (PTPI_HRESULT hr = ConnectDevice(*d, url, *transport->host); hr != ptpi::kOk) {
        Teardown(d);
        return hr;
    }
    try {
        d->eventThread = std::thread(DeviceEventThread, d);
    } catch (...) {
        Teardown(d);
        return ptpi::kOutOfMemory;
    }
    *out = &d->iface;
    return ptpi::kOk;
}

}  // namespace ptpip
