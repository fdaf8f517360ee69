/*
 * Builds length-prefixed packets and moves them over a socket. Read takes the fixed header first,
 * and the length in it decides how much body to wait for.
 */
#include "wire.h"

#include <algorithm>

namespace ptpipcam::wire {

Bytes Frame(std::uint32_t type, std::span<const std::uint8_t> body) {
    Writer w;
    // The length counts the header too, so an empty body gives 8.
    w.U32(static_cast<std::uint32_t>(8 + body.size()));
    w.U32(type);
    w.Put(body);
    return w.Take();
}

Bytes CodeAndParams(std::uint32_t type, std::uint16_t code, std::uint32_t tid,
                    const std::vector<std::uint32_t>& params, std::size_t max) {
    Writer body;
    body.U16(code);
    body.U32(tid);
    for (std::size_t i = 0; i < std::min(params.size(), max); ++i)
        body.U32(params[i]);
    return Frame(type, body.bytes);
}

bool Conn::Send(std::span<const std::uint8_t> bytes) {
    return !socket_.SendAll(std::as_bytes(bytes));
}

bool Conn::Read(Packet& out) {
    std::uint8_t head[8];
    if (socket_.ReceiveExactly(std::as_writable_bytes(std::span(head))))
        return false;
    std::uint32_t length = Get32(head, 0);
    // Checked before the resize: a length under 8 would wrap in the subtraction, and the upper
    // bound limits the allocation.
    if (length < 8 || length > kMaxPacket)
        return false;
    out.type = Get32(head, 4);
    out.body.resize(length - 8);
    return out.body.empty() || !socket_.ReceiveExactly(std::as_writable_bytes(std::span(out.body)));
}

}  // namespace ptpipcam::wire
