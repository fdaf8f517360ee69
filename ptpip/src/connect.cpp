// The two Init handshakes of a device, and PingDev.
#include "device.h"
#include "guid_text.h"

namespace ptpip {
namespace {

constexpr int kPingAttempts = 4;
constexpr std::uint32_t kReasonRejected = 1;
constexpr std::uint32_t kReasonBusy = 2;

PTPI_HRESULT MapInitFail(const PacketView& p) {
    std::uint32_t reason = 0;
    if (ParseInitFail(p, reason) != Parse::Ok)
        return ptpi::kProtocolError;
    return reason == kReasonRejected ? ptpi::kAccessDenied : ptpi::kBusy;
}

// Reads the answer to an Init request; a refusal comes back as its result.
PTPI_HRESULT ReadInitAnswer(Connection& c, PacketView& p) {
    if (PTPI_HRESULT hr = c.ReadPacket(p); hr != ptpi::kOk)
        return hr;
    return IsType(p, PacketType::InitFail) ? MapInitFail(p) : ptpi::kOk;
}

PTPI_HRESULT SendInitCommand(Connection& c, const HostIdentity& host) {
    InitCommandRequest r;
    r.guid = host.guid;
    r.name = host.name;
    return c.SendAll(BuildInitCommandRequest(r));
}

PTPI_HRESULT CommandHandshake(Device& d, Connection& c, const HostIdentity& host,
                              std::uint32_t& connectionNumber) {
    if (PTPI_HRESULT hr = SendInitCommand(c, host); hr != ptpi::kOk)
        return hr;
    PacketView p;
    if (PTPI_HRESULT hr = ReadInitAnswer(c, p); hr != ptpi::kOk)
        return hr;
    InitCommandAck ack;
    if (ParseInitCommandAck(p, ack) != Parse::Ok)
        return ptpi::kProtocolError;
    connectionNumber = ack.connectionNumber;
    d.responderGuid = FormatGuidText(ack.guid);
    d.responderName = ack.name.substr(0, kResponderNameChars);
    d.responderVersion = ack.version;
    return ptpi::kOk;
}

PTPI_HRESULT EventHandshake(Connection& c, std::uint32_t connectionNumber) {
    if (PTPI_HRESULT hr = c.SendAll(BuildInitEventRequest(connectionNumber)); hr != ptpi::kOk)
        return hr;
    PacketView p;
    if (PTPI_HRESULT hr = ReadInitAnswer(c, p); hr != ptpi::kOk)
        return hr;
    return ParseInitEventAck(p) == Parse::Ok ? ptpi::kOk : ptpi::kProtocolError;
}

}  // namespace

PTPI_HRESULT ConnectDevice(Device& d, std::u16string_view url, const HostIdentity& host) {
    auto command = Connection::Open(url);
    if (!command)
        return ptpi::kFail;
    std::uint32_t connectionNumber = 0;
    PTPI_HRESULT hr = command->SetTimeouts(kHandshakeTimeoutMs);
    if (hr == ptpi::kOk)
        hr = CommandHandshake(d, *command, host, connectionNumber);
    if (hr != ptpi::kOk)
        return hr;

    auto event = Connection::Open(url);
    if (!event)
        return ptpi::kFail;
    hr = event->SetTimeouts(kHandshakeTimeoutMs);
    if (hr == ptpi::kOk)
        hr = EventHandshake(*event, connectionNumber);
    if (hr == ptpi::kOk)
        hr = command->SetTimeouts(0);
    if (hr == ptpi::kOk)
        hr = event->SetTimeouts(0);
    if (hr != ptpi::kOk)
        return hr;

    d.command = std::move(command);
    d.event = std::move(event);
    std::lock_guard<TransportLock> guard(*d.lock);
    d.state = DevState::Idle;
    d.eventState = EventReaderState::Idle;
    return ptpi::kOk;
}

PTPI_HRESULT PingDev(PTPI_TRANSPORT* t, const char16_t* url) {
    if (!t || !url || !*url)
        return ptpi::kInvalidArg;
    auto c = Connection::Open(std::u16string_view(url));
    if (!c)
        return ptpi::kConnectionLost;
    if (PTPI_HRESULT hr = c->SetTimeouts(kHandshakeTimeoutMs); hr != ptpi::kOk)
        return hr;
    const HostIdentity& host = *Transport::From(t)->host;
    PTPI_HRESULT result = ptpi::kOk;
    for (int attempt = 0; attempt < kPingAttempts; ++attempt) {
        if (PTPI_HRESULT hr = SendInitCommand(*c, host); hr != ptpi::kOk)
            return hr;
        PacketView p;
        if (PTPI_HRESULT hr = c->ReadPacket(p); hr != ptpi::kOk)
            return hr;
        std::uint32_t reason = 0;
        if (IsType(p, PacketType::InitFail)) {
            if (p.header.length != 12 || ParseInitFail(p, reason) != Parse::Ok)
                return ptpi::kProtocolError;
            if (reason == kReasonRejected) {
                result = ptpi::kAccessDenied;
                continue;
            }
            if (reason == kReasonBusy) {
                result = ptpi::kBusy;
                continue;
            }
            return ptpi::kOk;
        }
        InitCommandAck ack;
        return ParseInitCommandAck(p, ack) == Parse::Ok ? ptpi::kOk : ptpi::kProtocolError;
    }
    return result;
}

}  // namespace ptpip
