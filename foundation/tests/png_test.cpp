#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chunks.h"
#include "foundation/foundation.h"
#include "foundation/services.h"
#include "test_util.h"

namespace {

using foundation::CPNG;
using lwtest::Bytes;

struct Decoded {
    std::uint32_t width = 0, height = 0;
    int colorType = -1, bitDepth = 0;
    Bytes rgb;
};

struct Reader {
    const Bytes* data;
    std::size_t pos;
};

void ReadFromVector(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->pos + n > r->data->size())
        png_error(png, "short");
    std::memcpy(out, r->data->data() + r->pos, n);
    r->pos += n;
}

// Decodes with libpng's own reader.
bool Decode(const Bytes& file, Decoded& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromVector);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.colorType = png_get_color_type(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.rgb.assign(static_cast<std::size_t>(out.width) * 3 * out.height, 0);
    for (std::uint32_t y = 0; y < out.height; ++y)
        png_read_row(png, out.rgb.data() + y * out.width * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::vector<std::string> ChunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t n =
            png[pos] << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
        types.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        pos += 12 + n;
    }
    return types;
}

Bytes Encode(const Bytes& data) {
    CPNG encoder;
    int result = -1;
    std::int32_t size = 0;
    encoder.Encode(&result, data.data(), static_cast<std::int32_t>(data.size()), nullptr, &size);
    EXPECT_EQ(result, 0);
    Bytes out(static_cast<std::size_t>(size));
    encoder.Encode(&result, data.data(), static_cast<std::int32_t>(data.size()), out.data(), &size);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(static_cast<std::size_t>(size), out.size());
    return out;
}

class PngLengths : public testing::TestWithParam<int> {};

// The pixels go in as B, G, R: a decoder's R, G, B of pixel i are bytes 3i+2, 3i+1, 3i.
TEST_P(PngLengths, IndependentDecoderGivesTheBytesBack) {
    const int length = GetParam();
    Bytes data(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37 + 11);
    const Bytes png = Encode(data);
    EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    Decoded d;
    ASSERT_TRUE(Decode(png, d));
    EXPECT_EQ(d.width, static_cast<std::uint32_t>((length + 2) / 3));
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(d.bitDepth, 8);
    Bytes back(d.rgb.size());
    for (std::size_t p = 0; p < d.rgb.size(); p += 3) {
        back[p] = d.rgb[p + 2];
        back[p + 1] = d.rgb[p + 1];
        back[p + 2] = d.rgb[p];
    }
    Bytes expected = data;
    expected.resize(back.size(), 0);  // the rest of the last pixel is zero
    EXPECT_EQ(back, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PngLengths, testing::Values(1, 3, 4, 5, 48496));

TEST(CPNG, RefusesEmptyInputAndShortOutput) {
    CPNG encoder;
    const Bytes data{1, 2, 3, 4};
    int result = -1;
    std::int32_t size = 99;
    encoder.Encode(&result, data.data(), 0, nullptr, &size);
    EXPECT_EQ(result, 371);
    EXPECT_EQ(size, 0);
    encoder.Encode(&result, data.data(), -5, nullptr, &size);
    EXPECT_EQ(result, 371);
    Bytes out(8);
    size = 8;
    encoder.Encode(&result, data.data(), 4, out.data(), &size);
    EXPECT_EQ(result, 105);
    EXPECT_GT(size, 8);
    encoder.Encode(nullptr, data.data(), 4, out.data(), &size);  // does nothing
    encoder.Encode(&result, data.data(), 0x7FFFFFFF, nullptr, &size);
    EXPECT_EQ(result, 301);  // wider than any PNG reader takes
}

TEST(KeepCriticalChunks, DropsOtherChunksAndStopsAtABrokenLength) {
    Bytes png = Encode({9, 8, 7});
    // A tEXt chunk between IHDR (8 + 25 bytes) and IDAT.
    const Bytes text{0, 0, 0, 1, 't', 'E', 'X', 't', 'x', 0, 0, 0, 0};
    png.insert(png.begin() + 33, text.begin(), text.end());
    Bytes compact = png;
    foundation::KeepCriticalChunks(compact);
    EXPECT_EQ(compact, Encode({9, 8, 7}));
    Bytes broken(png.begin(), png.begin() + 33);
    broken.insert(broken.end(), {0xFF, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T', 0, 0, 0, 0});
    foundation::KeepCriticalChunks(broken);
    EXPECT_EQ(broken.size(), 33u);
}

}  // namespace
