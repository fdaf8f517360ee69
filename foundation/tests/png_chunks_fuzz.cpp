// PNG chunk compaction over any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> png(data, data + size);
    foundation::KeepCriticalChunks(png);
    if (png.size() > size)
        __builtin_trap();
    return 0;
}
