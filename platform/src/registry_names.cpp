// Key and value names: case folding, path splitting, stored byte forms.
#include "registry_internal.h"

namespace platform::detail {

namespace {

// Pairs where the even unit is upper case and the odd one lower case.
bool InEvenOddPairs(char16_t c) {
    return (c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) ||
           (c >= 0x014A && c <= 0x0177) || (c >= 0x0460 && c <= 0x0481) ||
           (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x04FF);
}

// Pairs where the odd unit is upper case and the even one lower case.
bool InOddEvenPairs(char16_t c) {
    return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E) ||
           (c >= 0x04C1 && c <= 0x04CE);
}

}  // namespace

char16_t FoldUnit(char16_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    if ((c >= 0x00E0 && c <= 0x00FE && c != 0x00F7))
        return char16_t(c - 0x20);
    if (c == 0x00FF)
        return 0x0178;
    if (InEvenOddPairs(c))
        return char16_t(c & ~1u);
    if (InOddEvenPairs(c))
        return (c & 1u) ? c : char16_t(c - 1);
    if ((c >= 0x03B1 && c <= 0x03C1) || (c >= 0x03C3 && c <= 0x03CB))
        return char16_t(c - 0x20);
    if (c == 0x03AC)
        return 0x0386;
    if (c >= 0x03AD && c <= 0x03AF)
        return char16_t(c - 0x25);
    if (c == 0x03CC)
        return 0x038C;
    if (c == 0x03CD || c == 0x03CE)
        return char16_t(c - 0x3F);
    if (c >= 0x0430 && c <= 0x044F)
        return char16_t(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F)
        return char16_t(c - 0x50);
    if (c >= 0x0561 && c <= 0x0586)
        return char16_t(c - 0x30);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return char16_t(c - 0x20);
    return c;
}

std::u16string Fold(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        c = FoldUnit(c);
    return out;
}

RegStatus SplitPath(std::u16string_view path, std::vector<std::u16string_view>& parts) {
    parts.clear();
    if (path.empty())
        return RegStatus::Success;
    if (path.front() == u'\\')
        return RegStatus::BadPathname;
    if (path.back() == u'\\')
        path.remove_suffix(1);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        std::u16string_view part = path.substr(start, end - start);
        if (part.empty())
            return RegStatus::BadPathname;
        if (part.size() > kRegMaxKeyNameLength)
            return RegStatus::InvalidParameter;
        parts.push_back(part);
        if (parts.size() > kRegMaxKeyDepth)
            return RegStatus::InvalidParameter;
        start = end + 1;
    }
    return RegStatus::Success;
}

std::string BlobBE(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        out.push_back(char(c >> 8));
        out.push_back(char(c & 0xFF));
    }
    return out;
}

std::string BlobLE(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}

std::u16string FromBlobLE(const void* data, int bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::u16string out;
    if (!p || bytes <= 0)
        return out;
    out.reserve(std::size_t(bytes) / 2);
    for (int i = 0; i + 1 < bytes; i += 2)
        out.push_back(char16_t(p[i] | (p[i + 1] << 8)));
    return out;
}

}  // namespace platform::detail
