#include "device/lq3_commands.h"

#include "device/device_session.h"
#include "device/device_trace.h"
#include "device/responder_config.h"
#include "platform/crypto.h"
#include "ptp/packing.h"

namespace {

using ptp::OperationCode;

std::unique_ptr<LQ3Command> Make(ICamera* device, std::unique_ptr<DeviceCommand> t,
                                 std::initializer_list<std::uint32_t> params,
                                 std::uint32_t responseParams = 0) {
    if (!device)
        return nullptr;
    std::vector<std::uint32_t> values(params);
    t->SetParams(static_cast<std::uint8_t>(values.size()), values.data());
    t->SetResponseParamCount(responseParams);
    if (t->Phase() == DataPhaseKind::In)
        t->SetDataCapacity(kVendorReadCapacity);
    return std::make_unique<LQ3Command>(device, std::move(t));
}

std::unique_ptr<LQ3Command> Execute(ICamera* device, OperationCode code,
                                    std::initializer_list<std::uint32_t> params = {},
                                    std::uint32_t responseParams = 0) {
    return Make(device, std::make_unique<ExecuteCommand>(ptp::ToU16(code)), params, responseParams);
}

std::unique_ptr<LQ3Command> Read(ICamera* device, OperationCode code,
                                 std::initializer_list<std::uint32_t> params = {}) {
    return Make(device, std::make_unique<DataReadCommand>(ptp::ToU16(code)), params);
}

std::unique_ptr<LQ3Command> Write(ICamera* device, OperationCode code,
                                  std::vector<std::uint8_t> data,
                                  std::initializer_list<std::uint32_t> params = {}) {
    if (!device)
        return nullptr;
    auto t = std::make_unique<DataWriteCommand>(ptp::ToU16(code));
    t->SetData(std::move(data));
    return Make(device, std::move(t), params);
}

std::vector<std::uint8_t> PasswordStrings(std::initializer_list<std::string_view> texts) {
    std::vector<std::uint8_t> bytes;
    ptp::ByteWriter out(bytes);
    for (auto text : texts)
        ptp::PtpString::FromUtf8(text).Build(out);
    return bytes;
}

bool CarriesSecret(std::uint16_t code) {
    return code == ptp::ToU16(OperationCode::Authenticate) ||
           code == ptp::ToU16(OperationCode::ChangePassword) ||
           code == ptp::ToU16(OperationCode::SetProfile);
}

}  // namespace

LQ3Command::~LQ3Command() {
    device_ = nullptr;
    // Passwords and keys leave memory with the command.
    if (transaction_ && CarriesSecret(transaction_->GetOperationCode()))
        platform::crypto::SecureZero(transaction_->DataBuffer());
}

void LQ3Command::Execute(std::int64_t) {
    if (!device_)
        return;
    device_->Run(*transaction_);
    DeviceTrace("operation 0x%04X: response 0x%04X, transport %u", transaction_->GetOperationCode(),
                transaction_->GetResponseCode(), transaction_->GetError());
}

bool LQ3Command::Complete(std::int64_t) {
    return DeviceSession::Instance().PostCommandEvent(this, transaction_->GetOperationCode());
}

std::unique_ptr<LQ3Command> WsAuthenticate::Create(ICamera* d, std::string_view password) {
    return Write(d, OperationCode::Authenticate, PasswordStrings({password}));
}
std::unique_ptr<LQ3Command> WsChangePassword::Create(ICamera* d, std::string_view oldPassword,
                                                     std::string_view newPassword) {
    return Write(d, OperationCode::ChangePassword, PasswordStrings({oldPassword, newPassword}));
}
std::unique_ptr<LQ3Command> WsResetPassword::Create(ICamera* d) {
    return Execute(d, OperationCode::ResetPassword);
}
std::unique_ptr<LQ3Command> WsGetResponderCfg::Create(ICamera* d) {
    return Read(d, OperationCode::GetResponderCfg);
}
std::unique_ptr<LQ3Command> WsSetResponderCfg::Create(ICamera* d, const ResponderConfig& config) {
    return Write(d, OperationCode::SetResponderCfg, config.Build());
}
std::unique_ptr<LQ3Command> WsGetProfile::Create(ICamera* d, std::uint32_t slot) {
    return Read(d, OperationCode::GetProfile, {slot});
}
std::unique_ptr<LQ3Command> WsReplaceProfile::Create(ICamera* d, std::uint32_t slot,
                                                     std::vector<std::uint8_t> record) {
    return Write(d, OperationCode::SetProfile, std::move(record), {slot, 0});
}
std::unique_ptr<LQ3Command> WsAddProfile::Create(ICamera* d, std::uint32_t slot,
                                                 std::vector<std::uint8_t> record) {
    return Write(d, OperationCode::SetProfile, std::move(record), {slot, 1});
}
std::unique_ptr<LQ3Command> WsDeleteProfile::Create(ICamera* d, std::uint32_t slot) {
    return Execute(d, OperationCode::DeleteProfile, {slot});
}
std::unique_ptr<LQ3Command> WsGetWizardMode::Create(ICamera* d) {
    return Execute(d, OperationCode::GetWizardMode, {}, 1);
}
std::unique_ptr<LQ3Command> WsGetProfileMode::Create(ICamera* d) {
    return Execute(d, OperationCode::GetProfileMode);
}
std::unique_ptr<LQ3Command> WsSetProfileMode::Create(ICamera* d, std::uint32_t mode) {
    return Execute(d, OperationCode::SetProfileMode, {mode});
}
std::unique_ptr<LQ3Command> WsCompleteParing::Create(ICamera* d, bool accept) {
    return Execute(d, OperationCode::CompleteParing,
                   {static_cast<std::uint32_t>(accept ? ptp::PairingAnswer::Accept
                                                      : ptp::PairingAnswer::Refuse)});
}
std::unique_ptr<LQ3Command> WsGetHardwareType::Create(ICamera* d) {
    return Execute(d, OperationCode::GetHardwareType, {}, 1);
}
std::unique_ptr<LQ3Command> WsGetPossessionFaculty::Create(ICamera* d) {
    return Execute(d, OperationCode::GetPossessionFaculty, {}, 1);
}
std::unique_ptr<LQ3Command> WsGetSupportedProfileType::Create(ICamera* d) {
    return Execute(d, OperationCode::GetSupportedProfileType, {}, 1);
}
std::unique_ptr<LQ3Command> WsGetCommandFeature::Create(ICamera* d) {
    return Read(d, OperationCode::GetCommandFeature, {ptp::ToU16(OperationCode::GetProfile), 0});
}
std::unique_ptr<LQ3Command> WsGetDevicePropDesc::Create(ICamera* d, std::uint16_t propertyCode) {
    return Read(d, OperationCode::GetDevicePropDesc, {propertyCode});
}
