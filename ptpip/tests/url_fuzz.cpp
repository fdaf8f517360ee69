// Fuzzes the device URL and GUID text parsers with UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "guid_text.h"
#include "url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    if (auto e = ptpip::ParsePtpUrl(text); e && e->port == 0)
        __builtin_trap();
    if (auto g = ptpip::ParseGuidText(text); g && ptpip::FormatGuidText(*g).size() != 38)
        __builtin_trap();
    return 0;
}
