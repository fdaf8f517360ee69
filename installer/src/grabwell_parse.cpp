/*
 * Turns the texts a download deals with into checked values: the agent for a request header, a
 * local file name from an address, and lengths and ranges from answer headers. Both header parsers
 * go through Number, and anything malformed comes back as nullopt rather than as a partial value.
 */
#include "grabwell_parse.h"

#include <charconv>

#include "platform/http.h"
#include "platform/text.h"

namespace grabwell {
namespace {

constexpr std::int64_t kMaxLength = std::int64_t{1} << 62;
constexpr std::size_t kMaxNameBytes = 255 - 4;  // room for "_tmp"

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Digits only: the loop refuses the minus sign that from_chars would accept. Nineteen digits can
// still overflow 64 bits, as 9999999999999999999 does, and from_chars reports that through ec.
std::optional<std::int64_t> Number(std::string_view s) {
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : s)
        if (c < '0' || c > '9')
            return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v > kMaxLength)
        return std::nullopt;
    return v;
}

}  // namespace

std::string EscapeAgent(std::u16string_view agent) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Works on UTF-8 bytes, unsigned so that the shift gives an index from 0 to 15. A space
    // becomes %20 and é becomes %C3%A9.
    for (unsigned char c : platform::Utf16ToUtf8(agent)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> FileNameOfUrl(const std::string& url) {
    const auto parts = platform::http::ParseUrl(url);
    if (!parts)
        return std::nullopt;
    const std::string& path = parts->path;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken.
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes)
        return std::nullopt;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/')
            return std::nullopt;
    return name;
}

std::optional<std::int64_t> ParseContentLength(std::string_view value) {
    return Number(Trim(value));
}

// "bytes 500-999/1000" gives first 500, last 999 and complete 1000. Spaces around the value are
// dropped, but one inside a number refuses it.
std::optional<ContentRange> ParseContentRange(std::string_view value) {
    value = Trim(value);
    constexpr std::string_view kUnit = "bytes ";
    if (value.substr(0, kUnit.size()) != kUnit)
        return std::nullopt;
    value.remove_prefix(kUnit.size());
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    ContentRange r;
    const auto first = Number(value.substr(0, dash));
    const auto last = Number(value.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first)
        return std::nullopt;
    r.first = *first;
    r.last = *last;
    const std::string_view complete = value.substr(slash + 1);
    if (complete != "*") {
        const auto c = Number(complete);
        // Positions count from 0, so the complete size must be above the last one: 999 goes with
        // 1000 or more.
        if (!c || *c <= r.last)
            return std::nullopt;
        r.complete = *c;
    }
    return r;
}

}  // namespace grabwell
