// The PTP DeviceInfo data set and the two small vendor replies read beside it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ptp/packing.h"

namespace ptp {

struct DeviceInfo {
    std::uint16_t StandardVersion = 0;
    std::uint32_t VendorExtensionID = 0;
    std::uint16_t VendorExtensionVersion = 0;
    PtpString VendorExtensionDesc;
    std::uint16_t FunctionalMode = 0;
    std::vector<std::uint16_t> OperationsSupported;
    std::vector<std::uint16_t> EventsSupported;
    std::vector<std::uint16_t> DevicePropertiesSupported;
    std::vector<std::uint16_t> CaptureFormats;
    std::vector<std::uint16_t> ImageFormats;
    PtpString Manufacturer;
    PtpString Model;
    PtpString DeviceVersion;
    PtpString SerialNumber;
};

// `out` is written only when the whole data set parses.
[[nodiscard]] CodecStatus ParseDeviceInfo(std::span<const std::uint8_t> bytes, DeviceInfo& out);
std::vector<std::uint8_t> BuildDeviceInfo(const DeviceInfo& info);
bool SupportsOperation(const DeviceInfo& info, std::uint16_t code);

// Data of the command-feature query: three bytes, bit 0 of each is a feature.
struct CommandFeatureReply {
    static constexpr std::size_t kSize = 3;
    std::uint8_t bytes[3] = {0, 0, 0};

    [[nodiscard]] CodecStatus Parse(std::span<const std::uint8_t> data);
    bool First() const { return (bytes[0] & 1) != 0; }
    bool Second() const { return (bytes[1] & 1) != 0; }
    bool Third() const { return (bytes[2] & 1) != 0; }
};

// DevicePropDesc of a UINT8 property in enumeration form.
struct PropDescUint8Reply {
    static constexpr std::size_t kSize = 12;
    std::uint16_t PropertyCode = 0;
    std::uint16_t DataType = 0;
    std::uint8_t GetSet = 0;
    std::uint8_t FactoryDefaultValue = 0;
    std::uint8_t CurrentValue = 0;
    std::uint8_t FormFlag = 0;
    std::vector<std::uint8_t> Values;
    bool hasValue2 = false;  // one of the enumerated values is 2

    [[nodiscard]] CodecStatus Parse(std::span<const std::uint8_t> data);
};

}  // namespace ptp
