// Fuzzes the TXT record parser and the instance-name decoding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "txt_record.h"

// Both decoders get the same raw bytes. A device id over 39 characters traps whatever the parser
// returned; the decoded name is only exercised.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    TxtValues values;
    (void)ParseTxtRecord(std::span(data, size), values);
    if (values.deviceId.size() > 39)
        __builtin_trap();
    (void)DecodeInstanceName(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
