#include <cstddef>
#include <cstdint>
#include <vector>

#include "initiator.h"
#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    ptpstorage::NextObject next;
    (void)ptpstorage::ParseNextObject(bytes, next);
    ptpstorage::DeviceInfoFields info;
    if (ptpstorage::DeviceInfoLooksFilled(bytes))
        (void)ptpstorage::ParseDeviceInfo(bytes, info);
    std::uint16_t protection;
    (void)ptpstorage::ParseObjectInfo(bytes, protection);
    return 0;
}
