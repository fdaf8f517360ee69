// Server-controlled text through the download module's parsers: URLs and
// Location values (file names), Content-Length and Content-Range values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grabwell_parse.h"
#include "platform/http.h"

// Feeds the same arbitrary bytes to each parser and traps when an accepted result breaks a rule
// that callers depend on. Refusing the input is always a valid outcome, so only returned values
// are checked. File names are tried twice, from the raw text and from the text resolved against a
// base URL as a redirect would be. The escaping call is run only to provoke crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto name = grabwell::FileNameOfUrl(text)) {
        if (name->empty() || *name == "." || *name == ".." ||
            name->find_first_of("/\\") != std::string::npos || name->size() > 251)
            __builtin_trap();
    }
    const std::string resolved = platform::http::ResolveUrl("https://example.invalid/a/b", text);
    if (const auto name = grabwell::FileNameOfUrl(resolved)) {
        if (name->find_first_of("/\\") != std::string::npos)
            __builtin_trap();
    }
    if (const auto n = grabwell::ParseContentLength(text); n && *n < 0)
        __builtin_trap();
    if (const auto r = grabwell::ParseContentRange(text)) {
        if (r->first < 0 || r->last < r->first || (r->complete != -1 && r->complete <= r->last))
            __builtin_trap();
    }
    (void)grabwell::EscapeAgent(std::u16string(text.begin(), text.end()));
    return 0;
}
