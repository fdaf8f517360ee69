// One PTP transaction as the camera object runs it: operation code, up to five
// parameters, an optional data phase, the response code and parameters, and
// the transport's error apart from the device's answer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ptp/codes.h"

// Transport results kept in a transaction's error field: 0, the two block
// failures, or a system error number. Never a PTP response code.
enum class TransportError : std::uint32_t {
    None = 0,
    FirstBlock = 1,   // the command block could not be had
    SecondBlock = 2,  // the response block could not be had
    InvalidData = 13,
    GenFailure = 31,
    NotSupported = 50,
    ModuleNotFound = 126,  // device-manager library not loaded
    ProcNotFound = 127,    // an entry missing from it
    DeviceNotConnected = 1167,
    Timeout = 1460,
};

// The library's result as a transport error: the one translation between them.
std::uint32_t TransportErrorFromResult(std::int32_t hresult);

enum class DataPhaseKind { None, In, Out };

class IDeviceCommand {
public:
    virtual std::uint16_t GetOperationCode() const = 0;
    virtual std::uint8_t GetParamCount() const = 0;
    virtual const std::uint32_t* GetParams() const = 0;
    virtual std::uint32_t GetDataSize() const = 0;
    virtual const std::uint8_t* GetData() const = 0;
    virtual std::uint32_t GetResponseParamCount() const = 0;
    virtual std::uint32_t* GetResponseParams() = 0;
    virtual std::uint32_t GetResponseCode() const = 0;
    virtual void SetResponseCode(std::uint32_t code) = 0;
    virtual void SetError(std::uint32_t error) = 0;
    virtual std::uint32_t GetError() const = 0;
    virtual std::uint32_t GetResponseParam(std::uint32_t index) const = 0;
    virtual void SetResponseParamCount(std::uint32_t count) = 0;
    virtual ~IDeviceCommand() = default;
};

class DeviceCommand : public IDeviceCommand {
public:
    explicit DeviceCommand(std::uint16_t operationCode, DataPhaseKind phase)
        : operationCode_(operationCode), phase_(phase) {}

    std::uint16_t GetOperationCode() const override { return operationCode_; }
    std::uint8_t GetParamCount() const override { return paramCount_; }
    const std::uint32_t* GetParams() const override { return params_.data(); }
    std::uint32_t GetDataSize() const override { return dataLength_; }
    const std::uint8_t* GetData() const override { return data_.empty() ? nullptr : data_.data(); }
    std::uint32_t GetResponseParamCount() const override { return responseParamCount_; }
    std::uint32_t* GetResponseParams() override { return responseParams_.data(); }
    std::uint32_t GetResponseCode() const override { return responseCode_; }
    void SetResponseCode(std::uint32_t code) override { responseCode_ = code; }
    void SetError(std::uint32_t error) override { error_ = error; }
    std::uint32_t GetError() const override { return error_; }
    std::uint32_t GetResponseParam(std::uint32_t index) const override {
        return index < responseParams_.size() ? responseParams_[index] : 0;
    }
    void SetResponseParamCount(std::uint32_t count) override {
        responseParamCount_ = count > 5 ? 5 : count;
    }

    // The buffer is the transaction's own either way; a moved-in buffer is taken over.
    void SetData(std::vector<std::uint8_t> bytes);
    void SetData(std::uint32_t length, const std::uint8_t* bytes);
    // Read capacity before a data-in transaction; the bytes received after it.
    void SetDataCapacity(std::uint32_t capacity);
    void SetParams(std::uint8_t count, const std::uint32_t* values);
    void SetParamCount(std::uint8_t count) { paramCount_ = count > 5 ? 5 : count; }
    void SetParam(std::uint8_t index, std::uint32_t value) {
        if (index < params_.size())
            params_[index] = value;
    }

    DataPhaseKind Phase() const { return phase_; }
    std::vector<std::uint8_t>& DataBuffer() { return data_; }
    void SetDataLength(std::uint32_t n) { dataLength_ = n; }

private:
    std::uint16_t operationCode_;
    DataPhaseKind phase_;
    std::uint8_t paramCount_ = 0;
    std::array<std::uint32_t, 5> params_{};
    std::uint32_t dataLength_ = 0;
    std::vector<std::uint8_t> data_;
    std::uint32_t responseParamCount_ = 0;
    std::array<std::uint32_t, 5> responseParams_{};
    std::uint32_t responseCode_ = 0;
    std::uint32_t error_ = 0;
};

class DataReadCommand : public DeviceCommand {
public:
    explicit DataReadCommand(std::uint16_t code) : DeviceCommand(code, DataPhaseKind::In) {}
};

class DataWriteCommand : public DeviceCommand {
public:
    explicit DataWriteCommand(std::uint16_t code) : DeviceCommand(code, DataPhaseKind::Out) {}
};

class ExecuteCommand : public DeviceCommand {
public:
    explicit ExecuteCommand(std::uint16_t code) : DeviceCommand(code, DataPhaseKind::None) {}
};

// Error 0 and response 0x2001: the one success test every caller uses.
bool IsCommandSuccessful(const IDeviceCommand& command);
