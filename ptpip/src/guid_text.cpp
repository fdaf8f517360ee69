#include "guid_text.h"

#include <array>

#include "platform/text.h"

namespace ptpip {
namespace {

// Byte index shown at each pair of digits; '-' positions come between groups.
constexpr std::array<int, 16> kOrder = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::array<int, 4> kDashAfter = {4, 6, 8, 10};  // after this many bytes

bool DashAfter(std::size_t n) {
    for (int d : kDashAfter)
        if (static_cast<std::size_t>(d) == n)
            return true;
    return false;
}

}  // namespace

std::u16string FormatGuidText(const Guid& g) {
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string out = u"{";
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        if (DashAfter(i))
            out.push_back(u'-');
        std::uint8_t b = g[static_cast<std::size_t>(kOrder[i])];
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    out.push_back(u'}');
    return out;
}

std::optional<Guid> ParseGuidText(std::u16string_view text) {
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return std::nullopt;
    Guid g{};
    std::size_t pos = 1;
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        if (DashAfter(i) && text[pos++] != u'-')
            return std::nullopt;
        int hi = platform::HexDigitValue(text[pos]), lo = platform::HexDigitValue(text[pos + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        g[static_cast<std::size_t>(kOrder[i])] = static_cast<std::uint8_t>(hi << 4 | lo);
        pos += 2;
    }
    return g;
}

}  // namespace ptpip
