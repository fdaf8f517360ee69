// The storage host's PTP initiator: one device opened through the transport
// library, and the transactions the storage server runs on it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instance_manager.h"
#include "platform/dynlib.h"
#include "ptp/codes.h"
#include "ptpip/ptpi.h"

namespace ptpstorage {

// Little-endian dataset reading; any read past the end fails the whole parse.
class DatasetReader {
public:
    explicit DatasetReader(const std::vector<std::uint8_t>& data) : data_(data) {}
    bool U8(std::uint8_t& v);
    bool U16(std::uint16_t& v);
    bool U32(std::uint32_t& v);
    bool U64(std::uint64_t& v);
    bool U16Array(std::vector<std::uint16_t>& v);
    bool String(std::u16string& v);  // count byte with the NUL, then UTF-16 units
    bool Skip(std::size_t n);

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t at_ = 0;
};

struct DeviceInfoFields {
    std::u16string model, serialNumber;
};
bool ParseDeviceInfo(const std::vector<std::uint8_t>& data, DeviceInfoFields& out);
// The ProtectionStatus of an ObjectInfo dataset.
bool ParseObjectInfo(const std::vector<std::uint8_t>& data, std::uint16_t& protectionStatus);

struct NextObject {
    std::uint8_t kind = 1;  // 1 none, 2 an object follows
    std::uint32_t handle = 0;
    std::u16string name;
    std::uint32_t size = 0;
    std::u16string second, third;
};
bool ParseNextObject(const std::vector<std::uint8_t>& data, NextObject& out);

// Whether a DeviceInfo is worth parsing: a non-zero byte in each of the three
// 32-byte windows at 32, 64 and 96 (never reading past a short dataset).
bool DeviceInfoLooksFilled(const std::vector<std::uint8_t>& data);

class VLPTPEventListener final : public VLThread {
public:
    explicit VLPTPEventListener(PTPI_DEV* device) : device_(device) {}
    ~VLPTPEventListener() override;
    bool IsEmpty();
    bool Pop(PTPI_EVENT& out);

protected:
    void Run() override;

private:
    PTPI_DEV* device_;
    std::deque<PTPI_EVENT> queue_;
};

class VLPTPInitiator : public VLThread {
public:
    VLPTPInitiator() = default;
    ~VLPTPInitiator() override;

    void SetTransportName(std::u16string name) { transportName_ = std::move(name); }
    void SetDevicePath(const std::u16string& path) {
        if (devicePath_.empty())
            devicePath_ = path;
    }
    PTPI_HRESULT Connect();
    PTPI_HRESULT Transaction(PTPI_COMMAND& command, PTPI_RESPONSE& response,
                             const std::vector<std::uint8_t>* dataOut,
                             std::vector<std::uint8_t>* dataIn);
    PTPI_HRESULT GetDeviceInfo(std::uint16_t& response, DeviceInfoFields& info);
    PTPI_HRESULT OpenSession(std::uint16_t& response);
    PTPI_HRESULT CloseSession(std::uint16_t& response);
    PTPI_HRESULT GetObjectInfo(std::uint32_t handle, std::uint16_t& response,
                               std::uint16_t& protectionStatus);
    PTPI_HRESULT GetPartialObject(std::uint32_t handle, std::uint32_t offset, std::uint32_t max,
                                  std::uint16_t& response, std::vector<std::uint8_t>& bytes);
    PTPI_HRESULT NextObjectRequest(std::uint16_t resultCode, std::uint16_t& response,
                                   std::vector<std::uint8_t>& data);
    // From another thread: cancels a blocked transaction, stops and waits.
    void Stop();
    void Teardown();
    PTPI_HRESULT status() const { return status_; }

protected:
    void Run() override;
    PTPI_HRESULT status_ = 0;
    std::u16string devicePath_;
    bool sessionOpen_ = false;
    std::uint32_t transactionId_ = 0;

private:
    std::u16string transportName_;
    PTPI_TRANSPORT* transport_ = nullptr;
    PTPI_DEV* device_ = nullptr;
};

}  // namespace ptpstorage
