// Stored profile documents reach the reader from the network service.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "profile_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KWIKLET::WiFiProfile p;
    KWIKLET::ProfileParser(std::string_view(reinterpret_cast<const char*>(data), size), p);
    return 0;
}
