#include "hightarn/trace_transport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hightarn {
namespace {

bool CarriesSecret(std::uint16_t code) {
    switch (static_cast<ptp::OperationCode>(code)) {
        case ptp::OperationCode::Authenticate:
        case ptp::OperationCode::ChangePassword:
        case ptp::OperationCode::GetProfile:
        case ptp::OperationCode::SetProfile:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TraceTransport::Enabled() {
    const char* v = std::getenv("LW_HIGHTARN_TRACE");
    return v && *v && std::string(v) != "0";
}

std::string DescribeContainer(const char* direction, std::span<const std::uint8_t> container) {
    ptp::ContainerHeader h;
    std::span<const std::uint8_t> payload;
    char head[96];
    if (!ptp::ParseContainer(container, h, payload)) {
        std::snprintf(head, sizeof head, "%s malformed container, %zu bytes", direction,
                      container.size());
        return head;
    }
    std::snprintf(head, sizeof head, "%s type %u code 0x%04X id %u, %zu bytes", direction,
                  static_cast<unsigned>(h.type), h.code, h.transactionId, payload.size());
    std::string line = head;
    if (payload.empty())
        return line;
    if (h.type == ptp::ContainerType::Data && CarriesSecret(h.code))
        return line + ": <masked>";
    line += ":";
    char byte[4];
    for (std::size_t i = 0; i < payload.size() && i < 64; ++i) {
        std::snprintf(byte, sizeof byte, " %02x", payload[i]);
        line += byte;
    }
    if (payload.size() > 64)
        line += " ...";
    return line;
}

ptp::EngineError TraceTransport::Write(std::span<const std::uint8_t> container,
                                       std::chrono::milliseconds timeout) {
    std::fprintf(stderr, "hightarn: %s\n", DescribeContainer("out", container).c_str());
    return inner_.Write(container, timeout);
}

ptp::EngineError TraceTransport::Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                                      std::chrono::milliseconds timeout) {
    ptp::EngineError e = inner_.Read(container, maxBytes, timeout);
    if (e == ptp::EngineError::None)
        std::fprintf(stderr, "hightarn: %s\n", DescribeContainer("in", container).c_str());
    else
        std::fprintf(stderr, "hightarn: in %s\n", ptp::EngineErrorName(e));
    return e;
}

}  // namespace hightarn
