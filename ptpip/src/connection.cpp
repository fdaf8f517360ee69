#include "connection.h"

#include <algorithm>

namespace ptpip {

std::unique_ptr<Connection> Connection::Open(std::u16string_view url, std::size_t hostBytes) {
    auto endpoint = ParsePtpUrl(url, hostBytes);
    if (!endpoint)
        return nullptr;
    return Open(*endpoint);
}

std::unique_ptr<Connection> Connection::Open(const Endpoint& to) {
    auto socket = TcpSocket::Connect(to, kConnectTimeoutMs);
    if (!socket)
        return nullptr;
    std::unique_ptr<Connection> c(new Connection(std::move(socket)));
    Endpoint local;
    if (!c->socket_->LocalAddress(local))
        local = Endpoint{};
    c->tap_.Open(c->socket_->fd(), to, local);
    return c;
}

Connection::~Connection() {
    socket_->Shutdown();
    if (!lost_)
        tap_.Close(TapRecord::Closed);
}

PTPI_HRESULT Connection::SendAll(const void* data, std::size_t size) {
    if (!socket_->SendAll(data, size))
        return ptpi::kConnectionLost;
    tap_.Write(TapRecord::Sent, data, size);
    return ptpi::kOk;
}

PTPI_HRESULT Connection::SendPacket(const std::vector<std::uint8_t>& header, const void* payload,
                                    std::size_t size) {
    // A data chunk is small: one buffer keeps each packet in one send.
    std::vector<std::uint8_t> whole(header);
    auto p = static_cast<const std::uint8_t*>(payload);
    whole.insert(whole.end(), p, p + size);
    return SendAll(whole);
}

PTPI_HRESULT Connection::ReceiveExactly(void* data, std::size_t size) {
    if (!socket_->ReceiveExactly(data, size)) {
        if (!lost_)
            tap_.Close(TapRecord::Lost);
        lost_ = true;
        return ptpi::kConnectionLost;
    }
    tap_.Write(TapRecord::Received, data, size);
    return ptpi::kOk;
}

PTPI_HRESULT Connection::ReadPacket(PacketView& out, std::uint32_t maxLength) {
    std::uint8_t head[kHeaderSize];
    if (PTPI_HRESULT hr = ReceiveExactly(head, sizeof head); hr != ptpi::kOk)
        return hr;
    Header h;
    if (ParseHeader(head, h) != Parse::Ok || h.length > maxLength)
        return ptpi::kProtocolError;
    std::size_t body = h.length - kHeaderSize;
    if (buffer_.size() < body)
        buffer_.resize(body);
    if (body > 0)
        if (PTPI_HRESULT hr = ReceiveExactly(buffer_.data(), body); hr != ptpi::kOk)
            return hr;
    out = PacketView{h, std::span<const std::uint8_t>(buffer_.data(), body)};
    return ptpi::kOk;
}

PTPI_HRESULT Connection::Discard(std::uint64_t count) {
    std::uint8_t scratch[4096];
    while (count > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
        if (PTPI_HRESULT hr = ReceiveExactly(scratch, n); hr != ptpi::kOk)
            return hr;
        count -= n;
    }
    return ptpi::kOk;
}

PTPI_HRESULT Connection::SetTimeouts(int ms) {
    return socket_->SetTimeouts(ms, ms) ? ptpi::kOk : ptpi::kFail;
}

PTPI_HRESULT Connection::SetSendTimeout(int ms) {
    return socket_->SetSendTimeout(ms) ? ptpi::kOk : ptpi::kFail;
}

}  // namespace ptpip
