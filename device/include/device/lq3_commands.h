// The transmitter's vendor commands: each runs exactly one PTP transaction on
// the open device and reports its operation code when it completes.
#pragma once

#include <memory>
#include <string_view>

#include "device/camera.h"
#include "device/command_queue.h"
#include "device/device_command.h"

class ProfileDataset;
class ResponderConfig;

class LQ3Command : public ThreadCommand {
public:
    LQ3Command(ICamera* device, std::unique_ptr<DeviceCommand> transaction)
        : device_(device), transaction_(std::move(transaction)) {}
    ~LQ3Command() override;

    void Execute(std::int64_t parameter) override;
    bool Complete(std::int64_t parameter) override;

    const DeviceCommand& Transaction() const { return *transaction_; }
    DeviceCommand& Transaction() { return *transaction_; }
    std::uint16_t GetOperationCode() const { return transaction_->GetOperationCode(); }

private:
    ICamera* device_;
    std::unique_ptr<DeviceCommand> transaction_;
};

// Data-in transactions get this receive size.
inline constexpr std::uint32_t kVendorReadCapacity = 0x1400;

// Factories: null without a device.
struct WsAuthenticate {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::string_view password);
};
struct WsChangePassword {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::string_view oldPassword,
                                              std::string_view newPassword);
};
struct WsResetPassword {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsGetResponderCfg {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsSetResponderCfg {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, const ResponderConfig& config);
};
struct WsGetProfile {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::uint32_t slot);
};
struct WsReplaceProfile {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::uint32_t slot,
                                              std::vector<std::uint8_t> record);
};
struct WsAddProfile {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::uint32_t slot,
                                              std::vector<std::uint8_t> record);
};
struct WsDeleteProfile {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::uint32_t slot);
};
struct WsGetWizardMode {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsGetProfileMode {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsSetProfileMode {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::uint32_t mode);
};
struct WsCompleteParing {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, bool accept);
};
struct WsGetHardwareType {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsGetPossessionFaculty {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsGetSupportedProfileType {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsGetCommandFeature {
    static std::unique_ptr<LQ3Command> Create(ICamera* device);
};
struct WsGetDevicePropDesc {
    static std::unique_ptr<LQ3Command> Create(ICamera* device, std::uint16_t propertyCode);
};
