// The download module's handling of server answers: pure functions over text,
// so they can be fuzzed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grabwell {

// The agent text as UTF-8 with every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string EscapeAgent(std::u16string_view agent);

// The local name for a URL: its last path segment, without query or fragment;
// nullopt for an empty name, ".", "..", a separator or control character, or a
// name too long to carry the temporary prefix.
std::optional<std::string> FileNameOfUrl(const std::string& url);

// A Content-Length value: decimal digits only, at most 2^62.
std::optional<std::int64_t> ParseContentLength(std::string_view value);

struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t complete = -1;  // -1 for "*"
};
// "bytes first-last/complete".
std::optional<ContentRange> ParseContentRange(std::string_view value);

}  // namespace grabwell
