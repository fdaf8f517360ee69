/*
 * Decodes and encodes the DeviceInfo block and decodes two small replies, all from byte spans.
 * ParseDeviceInfo and BuildDeviceInfo walk the same fields in the same order; the bytes carry no
 * field names, so a field moved in one must move in the other. The three parsers leave their
 * target alone on failure and ignore bytes left over after the last field. SupportsOperation
 * searches the list that a parse filled.
 */
#include "ptp/device_info.h"

#include <algorithm>

namespace ptp {

CodecStatus ParseDeviceInfo(std::span<const std::uint8_t> bytes, DeviceInfo& out) {
    if (bytes.size() < 2)
        return CodecStatus::kTruncated;
    ByteReader in(bytes);
    DeviceInfo info;
    if (!in.ReadU16(info.StandardVersion) || !in.ReadU32(info.VendorExtensionID) ||
        !in.ReadU16(info.VendorExtensionVersion))
        return CodecStatus::kTruncated;
    CodecStatus s = info.VendorExtensionDesc.Parse(in);
    if (s != CodecStatus::kOk)
        return s;
    if (!in.ReadU16(info.FunctionalMode))
        return CodecStatus::kTruncated;
    // Each array carries its own 32-bit count, so an empty one still takes four bytes and the next
    // starts right behind it.
    for (auto* array :
         {&info.OperationsSupported, &info.EventsSupported, &info.DevicePropertiesSupported,
          &info.CaptureFormats, &info.ImageFormats}) {
        s = ReadUint16Array(in, *array);
        if (s != CodecStatus::kOk)
            return s;
    }
    for (auto* text : {&info.Manufacturer, &info.Model, &info.DeviceVersion, &info.SerialNumber}) {
        s = text->Parse(in);
        if (s != CodecStatus::kOk)
            return s;
    }
    // Reached only once the last string was read, so the caller's DeviceInfo is never left half
    // filled.
    out = std::move(info);
    return CodecStatus::kOk;
}

std::vector<std::uint8_t> BuildDeviceInfo(const DeviceInfo& info) {
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    out.WriteU16(info.StandardVersion);
    out.WriteU32(info.VendorExtensionID);
    out.WriteU16(info.VendorExtensionVersion);
    info.VendorExtensionDesc.Build(out);
    out.WriteU16(info.FunctionalMode);
    for (const auto* array :
         {&info.OperationsSupported, &info.EventsSupported, &info.DevicePropertiesSupported,
          &info.CaptureFormats, &info.ImageFormats})
        WriteUint16Array(out, *array);
    for (const auto* text :
         {&info.Manufacturer, &info.Model, &info.DeviceVersion, &info.SerialNumber})
        text->Build(out);
    return bytes;
}

bool SupportsOperation(const DeviceInfo& info, std::uint16_t code) {
    return std::find(info.OperationsSupported.begin(), info.OperationsSupported.end(), code) !=
           info.OperationsSupported.end();
}

CodecStatus CommandFeatureReply::Parse(std::span<const std::uint8_t> data) {
    if (data.size() < kSize)
        return CodecStatus::kTruncated;
    std::copy_n(data.begin(), kSize, bytes);
    return CodecStatus::kOk;
}

CodecStatus PropDescUint8Reply::Parse(std::span<const std::uint8_t> data) {
    if (data.size() < kSize)
        return CodecStatus::kTruncated;
    ByteReader in(data);
    PropDescUint8Reply r;
    std::uint16_t count = 0;
    (void)(in.ReadU16(r.PropertyCode) && in.ReadU16(r.DataType) && in.ReadU8(r.GetSet) &&
           in.ReadU8(r.FactoryDefaultValue) && in.ReadU8(r.CurrentValue) && in.ReadU8(r.FormFlag) &&
           in.ReadU16(count));
    // The count is in one-byte values: a count of 3 with two bytes left gives kTruncated, and
    // *this keeps its old contents because r is moved in only afterwards.
    if (!in.ReadBytes(count, r.Values))
        return CodecStatus::kTruncated;
    // Derived from the list, not read from the bytes: values {0, 2} set it, an empty list clears
    // it.
    r.hasValue2 = std::find(r.Values.begin(), r.Values.end(), 2) != r.Values.end();
    *this = std::move(r);
    return CodecStatus::kOk;
}

}  // namespace ptp
