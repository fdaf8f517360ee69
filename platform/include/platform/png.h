// PNG encoding (libpng): 8-bit RGB images, only the IHDR, IDAT and IEND chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::png {

// Byte order of each 3-byte pixel in the caller's rows. Bgr is swapped to the
// file's R, G, B while writing.
enum class PixelOrder { Rgb, Bgr };

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelOrder order = PixelOrder::Rgb;
    // height rows of width * 3 bytes, top row first, no row padding.
    std::span<const std::uint8_t> pixels;
};

enum class PngStatus { Ok, BadSize, Failed };

// Encodes the image into `out` (replaced); nothing is written on failure.
PngStatus EncodeRgb(const RgbImage& image, std::vector<std::uint8_t>& out);

}  // namespace platform::png
