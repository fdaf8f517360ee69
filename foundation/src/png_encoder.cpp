#include <cstring>
#include <vector>

#include "chunks.h"
#include "foundation/results.h"
#include "foundation/services.h"
#include "platform/png.h"

namespace foundation {
namespace {
constexpr std::uint32_t kMaxPngWidth = 1000000;
}  // namespace

void CPNG::Encode(int* result, const std::uint8_t* data, std::int32_t length, std::uint8_t* out,
                  std::int32_t* outLength) {
    if (!result)
        return;
    *result = kOk;
    if (!outLength) {
        *result = kBadLength;
        return;
    }
    if (length <= 0 || !data) {
        *outLength = 0;
        *result = kNoData;
        return;
    }
    // The original kept the pixels in B, G, R order and the receiving side
    // decodes them so: the bytes go in as they stand, three a pixel.
    const auto width = static_cast<std::uint32_t>((static_cast<std::int64_t>(length) + 2) / 3);
    if (width > kMaxPngWidth) {  // libpng refuses wider rows
        *result = kOutOfMemory;
        return;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3, 0);
    std::memcpy(row.data(), data, static_cast<std::size_t>(length));
    const platform::png::RgbImage image{width, 1, platform::png::PixelOrder::Bgr, row};
    auto encoded = platform::png::EncodeRgb(image);
    if (!encoded) {
        *result = kOutOfMemory;
        return;
    }
    std::vector<std::uint8_t>& png = *encoded;
    KeepCriticalChunks(png);
    const auto size = static_cast<std::int32_t>(png.size());
    if (out) {
        if (*outLength < size) {
            *outLength = size;
            *result = kTooShort;
            return;
        }
        std::memcpy(out, png.data(), png.size());
    }
    *outLength = size;
}

}  // namespace foundation
