// Any bytes, read as UTF-8, the system code page or UTF-16, must convert and slice safely.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/string_data.h"

// The same bytes start one string in each of the three encodings, so malformed sequences reach
// every decoder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    // Halving drops an odd last byte and keeps data[2 * i + 1] in range: 5 bytes give 2 units, and
    // the highest index read is 3.
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    CZvqStringData forms[3];
    forms[0].InitWithUtf8(narrow.c_str());
    forms[1].InitWithSystemEncoding(narrow.c_str());
    forms[2].InitWithUnicode(wide.c_str());
    for (const CZvqStringData& s : forms) {
        CZvqStringData copy(s);
        (void)copy.GetPtrUtf8();
        (void)copy.GetPtrSystemEncoding();
        // Start plus count stays within n, for example 2 and 3 for n = 7.
        const std::size_t n = copy.GetLengthChar();
        (void)s.Mid(n / 3, n / 2);
        (void)s.GetLengthByteUnicode();
    }
    return 0;
}
