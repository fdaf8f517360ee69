#include "device/device_command.h"

#include <algorithm>

std::uint32_t TransportErrorFromResult(std::int32_t hresult) {
    if (hresult >= 0)
        return 0;
    const auto value = static_cast<std::uint32_t>(hresult);
    // Results that wrap a system error number give that number back.
    if ((value & 0xFFFF0000u) == 0x80070000u)
        return value & 0xFFFFu;
    return static_cast<std::uint32_t>(TransportError::GenFailure);
}

void DeviceCommand::SetData(std::vector<std::uint8_t> bytes) {
    data_ = std::move(bytes);
    dataLength_ = static_cast<std::uint32_t>(data_.size());
}

void DeviceCommand::SetData(std::uint32_t length, const std::uint8_t* bytes) {
    if (!bytes)
        length = 0;
    data_.assign(bytes, bytes + length);
    dataLength_ = length;
}

void DeviceCommand::SetDataCapacity(std::uint32_t capacity) {
    data_.clear();
    dataLength_ = capacity;
}

void DeviceCommand::SetParams(std::uint8_t count, const std::uint32_t* values) {
    paramCount_ = std::min<std::uint8_t>(count, 5);
    for (std::uint8_t i = 0; i < paramCount_; ++i)
        params_[i] = values ? values[i] : 0;
}

bool IsCommandSuccessful(const IDeviceCommand& command) {
    return command.GetError() == 0 &&
           command.GetResponseCode() == ptp::ToU16(ptp::ResponseCode::OK);
}
