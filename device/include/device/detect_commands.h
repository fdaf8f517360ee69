// Commands that are not vendor operations: finding and opening the maker's
// USB device, releasing it, and asking the enumerator whether a network
// device waits for pairing.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "device/camera.h"
#include "device/command_queue.h"

class DetectVx1Command : public ThreadCommand {
public:
    static constexpr std::chrono::milliseconds kSearchLimit{3000};

    // Loads the device-manager library into the process-wide handle.
    static std::unique_ptr<DetectVx1Command> Create(int singlePass);
    explicit DetectVx1Command(int singlePass);

    void Execute(std::int64_t parameter) override;
    bool Complete(std::int64_t parameter) override;

    // The controller takes the device over when it handles the event.
    std::unique_ptr<ICamera> TakeFoundDevice() { return std::move(found_); }
    bool HasFoundDevice() const { return found_ != nullptr; }
    // Set when no device was found and one was held by another program.
    const std::optional<DeviceHeld>& Held() const { return held_; }
    std::optional<std::uint32_t> Backend() const { return backend_; }

private:
    std::unique_ptr<ICamera> found_;
    std::optional<DeviceHeld> held_;
    std::optional<std::uint32_t> backend_;
    int singlePass_;
};

class ReleaseVx1Command : public ThreadCommand {
public:
    static std::unique_ptr<ReleaseVx1Command> Create(std::unique_ptr<ICamera> device);
    explicit ReleaseVx1Command(std::unique_ptr<ICamera> device) : device_(std::move(device)) {}

    void Execute(std::int64_t parameter) override;
    bool Complete(std::int64_t parameter) override;

private:
    std::unique_ptr<ICamera> device_;
};

class WirelessPairingModeCommand : public ThreadCommand {
public:
    static std::unique_ptr<WirelessPairingModeCommand> Create();

    void Execute(std::int64_t parameter) override;
    bool Complete(std::int64_t parameter) override;
    bool TalksToDevice() const override { return false; }  // a registry read
    int GetResult() const { return result_; }

private:
    int result_ = 0;
};
