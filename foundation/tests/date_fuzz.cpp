// Dates of any bytes through every operation of the date service.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 19)
        return 0;
    foundation::CDate date;
    std::uint8_t out[7];
    int result = 0, value = 0;
    std::int32_t amount;
    std::memcpy(&amount, data + 14, 4);
    const int unit = data[18] % 8;
    date.Add(&result, data, unit, amount, out);
    date.Difference(&result, data, data + 7, unit, &value);
    int y, mo, d, h, mi, s;
    date.Split(&result, data, &y, &mo, &d, &h, &mi, &s);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::int32_t length = 7;
    foundation::ConvertDateText(&result, 3, text.c_str(), out, &length);
    return 0;
}
