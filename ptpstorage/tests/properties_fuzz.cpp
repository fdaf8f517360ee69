#include <cstddef>
#include <cstdint>
#include <string_view>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ptpstorage::ParseProperties(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
