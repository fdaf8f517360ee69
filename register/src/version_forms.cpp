#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/text.h"
#include "store.h"

std::string JDLNormalizeVersion(std::string_view text) {
    if (text.size() != 3 && text.size() != 4)
        return std::string(text);
    // Each character as a digit, whatever it is: "1.3" becomes "1.-2.3".
    auto digit = [&](std::size_t i) { return int(static_cast<signed char>(text[i])) - '0'; };
    char out[48];
    std::snprintf(out, sizeof out, "%d.%d.%d", digit(0), digit(1), digit(2));
    return out;
}

void JDLSplitVersion(std::string_view text, std::string& major, std::string& minor,
                     std::string& patch) {
    major.clear();
    minor.clear();
    patch.clear();
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos)
        return;
    major = text.substr(0, first);
    const std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos)
        return;
    minor = text.substr(first + 1, second - first - 1);
    patch = text.substr(second + 1);
}

std::string JDLCompactVersion(std::string_view text) {
    std::string parts[3];
    JDLSplitVersion(text, parts[0], parts[1], parts[2]);
    std::string out;
    for (const std::string& p : parts)
        out += char(static_cast<unsigned char>(std::int64_t(platform::DecimalValueOf(p)) + '0'));
    out += ' ';
    return out;
}
