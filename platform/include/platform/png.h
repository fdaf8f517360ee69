// PNG encoding (libpng): 8-bit RGB images, only the IHDR, IDAT and IEND chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/result.h"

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

const std::error_category& PngCategory();
inline std::error_code make_error_code(PngStatus s) {
    return {static_cast<int>(s), PngCategory()};
}

// The PNG file of the image, or BadSize or Failed.
Result<std::vector<std::uint8_t>> EncodeRgb(const RgbImage& image);

}  // namespace platform::png

template <>
struct std::is_error_code_enum<platform::png::PngStatus> : std::true_type {};
