// DeviceInfo, PTP strings and the small vendor replies from arbitrary bytes.
#include <cstdlib>

#include "ptp/device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    ptp::DeviceInfo info;
    if (ptp::ParseDeviceInfo(bytes, info) == ptp::CodecStatus::kOk) {
        // What parsed builds back to the bytes it came from.
        std::vector<std::uint8_t> built = ptp::BuildDeviceInfo(info);
        if (built.size() > size || !std::equal(built.begin(), built.end(), data))
            std::abort();
    }
    ptp::ByteReader in(bytes);
    ptp::PtpString s;
    if (s.Parse(in) == ptp::CodecStatus::kOk && in.offset() != s.Size())
        std::abort();
    ptp::ByteReader dateIn(bytes);
    (void)ptp::ReadDateTime(dateIn, s);
    ptp::CommandFeatureReply feature;
    (void)feature.Parse(bytes);
    ptp::PropDescUint8Reply desc;
    (void)desc.Parse(bytes);
    return 0;
}
