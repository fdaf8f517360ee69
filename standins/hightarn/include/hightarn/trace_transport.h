// A transport that writes each container it moves to stderr (LW_HIGHTARN_TRACE):
// the header and the payload in hex, with the data phases that carry secrets
// (passwords, profiles with their keys) masked.
#pragma once

#include "ptp/engine.h"

namespace hightarn {

class TraceTransport : public ptp::Transport {
public:
    explicit TraceTransport(ptp::Transport& inner) : inner_(inner) {}

    ptp::EngineError Write(std::span<const std::uint8_t> container,
                           std::chrono::milliseconds timeout) override;
    ptp::EngineError Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                          std::chrono::milliseconds timeout) override;
    void Reset() override { inner_.Reset(); }

    static bool Enabled();

private:
    ptp::Transport& inner_;
};

// One trace line for a container; secrets masked.
std::string DescribeContainer(const char* direction, std::span<const std::uint8_t> container);

}  // namespace hightarn
