// The device manager's side of the cable to a simulated device: the PTP
// core's transport over the device's own byte interface.
#pragma once

#include "hightarn/sim_device.h"
#include "ptp/engine.h"

namespace hightarn {

class SimTransport : public ptp::Transport {
public:
    explicit SimTransport(SimulatedDevice& device) : device_(device) {}

    ptp::EngineError Write(std::span<const std::uint8_t> container,
                           std::chrono::milliseconds timeout) override;
    ptp::EngineError Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                          std::chrono::milliseconds timeout) override;
    void Reset() override { device_.Reset(); }

private:
    SimulatedDevice& device_;
};

}  // namespace hightarn
