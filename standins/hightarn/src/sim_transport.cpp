#include "hightarn/sim_transport.h"

namespace hightarn {
namespace {

ptp::EngineError FromLink(Link link) {
    switch (link) {
        case Link::Ok:
            return ptp::EngineError::None;
        case Link::Timeout:
            return ptp::EngineError::Timeout;
        case Link::Gone:
            return ptp::EngineError::Disconnected;
        case Link::Refused:
            return ptp::EngineError::Io;
    }
    return ptp::EngineError::Io;
}

}  // namespace

ptp::EngineError SimTransport::Write(std::span<const std::uint8_t> container,
                                     std::chrono::milliseconds) {
    return FromLink(device_.Write(container));
}

ptp::EngineError SimTransport::Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                                    std::chrono::milliseconds timeout) {
    return FromLink(device_.Read(container, maxBytes, timeout));
}

}  // namespace hightarn
