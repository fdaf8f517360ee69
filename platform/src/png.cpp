#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <limits>

namespace platform::png {
namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp; keep its messages off stderr.
void SilentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void SilentWarning(png_structp, png_const_charp) {}

}  // namespace

Result<std::vector<std::uint8_t>> EncodeRgb(const RgbImage& image) {
    if (image.width == 0 || image.height == 0 || image.width > 0x7FFFFFFFu / 3 ||
        image.height > 0x7FFFFFFFu)
        return PngStatus::BadSize;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    if (image.pixels.size() / rowBytes < image.height ||
        image.pixels.size() != rowBytes * image.height)
        return PngStatus::BadSize;

    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (!png)
        return PngStatus::Failed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return PngStatus::Failed;
    }
    std::vector<std::uint8_t> encoded;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return PngStatus::Failed;
    }
    png_set_write_fn(png, &encoded, AppendToVector, NoFlush);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (image.order == PixelOrder::Bgr)
        png_set_bgr(png);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // libpng takes a non-const row but does not change it.
        auto* row = const_cast<png_bytep>(image.pixels.data() + y * rowBytes);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return encoded;
}

}  // namespace platform::png
