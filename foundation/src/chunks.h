// PNG chunk walking shared by the encoder and its tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace foundation {

// Keeps the signature and the IHDR, IDAT and IEND chunks, in their order.
// A chunk whose length runs past the end ends the walk; what follows is dropped.
inline void KeepCriticalChunks(std::vector<std::uint8_t>& png) {
    if (png.size() < 8)
        return;
    std::vector<std::uint8_t> kept(png.begin(), png.begin() + 8);
    std::size_t pos = 8;
    while (png.size() - pos >= 12) {
        const std::uint32_t n = static_cast<std::uint32_t>(png[pos]) << 24 |
                                static_cast<std::uint32_t>(png[pos + 1]) << 16 |
                                static_cast<std::uint32_t>(png[pos + 2]) << 8 | png[pos + 3];
        if (n > png.size() - pos - 12)
            break;
        const char* type = reinterpret_cast<const char*>(&png[pos + 4]);
        const std::size_t total = 12 + static_cast<std::size_t>(n);
        if (!std::memcmp(type, "IHDR", 4) || !std::memcmp(type, "IDAT", 4) ||
            !std::memcmp(type, "IEND", 4))
            kept.insert(kept.end(), png.begin() + static_cast<std::ptrdiff_t>(pos),
                        png.begin() + static_cast<std::ptrdiff_t>(pos + total));
        pos += total;
    }
    png.swap(kept);
}

}  // namespace foundation
