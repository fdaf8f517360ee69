// Any bytes as a language file: parsed without a fault, every stored text
// readable through the string resource.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t n = LoadLanguageText(bytes, size > 0 && (data[0] & 1) ? "JP" : "", {});
    if (n > 0 && !LookupLanguageText("ZVLANG"))
        __builtin_trap();  // the header is always an entry
    CZvqStringResource s;
    s.LoadByKey("IDS_APP_TITLE");
    (void)s.Utf8();
    return 0;
}
