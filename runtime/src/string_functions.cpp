// The functions always work on the UTF-16 forms, so that a result never depends
// on which other forms happen to be cached.
#include "runtime/string_functions.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "unicode_text.h"

CZvqStringData ZvqStringDataCat(const CZvqStringData& a, const CZvqStringData& b) {
    std::u16string joined(ZvqText(a));
    joined += ZvqText(b);
    return ZvqMakeString(joined);
}

namespace {

int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Compares at most n code units; fold lower-cases both before comparing.
int Compare(std::u16string_view a, std::u16string_view b, std::size_t n, bool fold) {
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t ca = i < a.size() ? a[i] : 0, cb = i < b.size() ? b[i] : 0;
        const char16_t la = fold ? ZvqFoldLower(ca) : ca, lb = fold ? ZvqFoldLower(cb) : cb;
        if (la != lb)
            return la < lb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// s from position pos on, as the library's slice gives it.
CZvqStringData From(const CZvqStringData& s, std::size_t pos) {
    return ZvqMakeString(ZvqText(s).substr(pos));
}

}  // namespace

int ZvqStringDataCmp(const CZvqStringData& a, const CZvqStringData& b) {
    return Compare(ZvqText(a), ZvqText(b), kAll, false);
}
int ZvqStringDataCmpi(const CZvqStringData& a, const CZvqStringData& b) {
    return Compare(ZvqText(a), ZvqText(b), kAll, true);
}
int ZvqStringDataCmpn(const CZvqStringData& a, const CZvqStringData& b, std::size_t n) {
    return Sign(Compare(ZvqText(a), ZvqText(b), n, false));
}
int ZvqStringDataCmpni(const CZvqStringData& a, const CZvqStringData& b, std::size_t n) {
    return Sign(Compare(ZvqText(a), ZvqText(b), n, true));
}

CZvqStringData ZvqStringDataStr(const CZvqStringData& s, const CZvqStringData& t) {
    const std::size_t at = ZvqText(s).find(ZvqText(t));
    return at == std::u16string_view::npos ? CZvqStringData() : From(s, at);
}

CZvqStringData ZvqStringDataStrNoCase(const CZvqStringData& s, const CZvqStringData& t) {
    const std::size_t at = ZvqFoldedLower(ZvqText(s)).find(ZvqFoldedLower(ZvqText(t)));
    return at == std::u16string::npos ? CZvqStringData() : From(s, at);
}

CZvqStringData ZvqStringDataStrReverse(const CZvqStringData& s, const CZvqStringData& t) {
    const std::u16string_view needle = ZvqText(t);
    if (needle.empty())
        return {};
    const std::size_t at = ZvqText(s).rfind(needle);
    return at == std::u16string_view::npos ? CZvqStringData() : From(s, at);
}

CZvqStringData ZvqStringDataInc(const CZvqStringData& s, std::size_t n) {
    const std::u16string_view text = ZvqText(s);
    if (text.size() < n)
        return {};
    return ZvqMakeString(text.substr(n));
}

CZvqStringData ZvqStringDataReplace(const CZvqStringData& s, const CZvqStringData& t,
                                    const CZvqStringData& r) {
    const std::u16string_view text = ZvqText(s), find = ZvqText(t), with = ZvqText(r);
    if (find.empty())
        return s;
    std::u16string out;
    std::size_t pos = 0;
    for (std::size_t at; (at = text.find(find, pos)) != std::u16string_view::npos;
         pos = at + find.size()) {
        out.append(text.substr(pos, at - pos));
        out.append(with);
    }
    out.append(text.substr(pos));
    return ZvqMakeString(out);
}

void ZvqStringDataSplit(const CZvqStringData& s, const CZvqStringData& sep,
                        std::vector<CZvqStringData>* out) {
    if (!out)
        return;
    out->clear();
    const std::u16string_view text = ZvqText(s), separator = ZvqText(sep);
    if (separator.empty())
        return;
    std::size_t pos = 0;
    bool foundAny = false;
    for (std::size_t at; (at = text.find(separator, pos)) != std::u16string_view::npos;
         pos = at + separator.size()) {
        foundAny = true;
        if (at > pos)
            out->push_back(ZvqMakeString(text.substr(pos, at - pos)));
    }
    if (foundAny && pos < text.size())
        out->push_back(ZvqMakeString(text.substr(pos)));
}

CZvqStringData ZvqString::Trim(const CZvqStringData& s, const CZvqStringData& set, bool left,
                               bool right) {
    const std::u16string_view chars = ZvqText(set);
    if (chars.empty() || (!left && !right))
        return s;
    const std::u16string_view text = ZvqText(s);
    std::size_t start = 0, end = text.size();
    if (left)
        while (start < end && chars.find(text[start]) != std::u16string_view::npos)
            ++start;
    if (right)
        while (end > start && chars.find(text[end - 1]) != std::u16string_view::npos)
            --end;
    if (start == 0 && end == text.size())
        return s;
    return ZvqMakeString(text.substr(start, end - start));
}

CZvqStringData ZvqStringDataTrim(const CZvqStringData& s, const CZvqStringData& set) {
    return ZvqString::Trim(s, set, true, true);
}
CZvqStringData ZvqStringDataTrimLeft(const CZvqStringData& s, const CZvqStringData& set) {
    return ZvqString::Trim(s, set, true, false);
}
CZvqStringData ZvqStringDataTrimRight(const CZvqStringData& s, const CZvqStringData& set) {
    return ZvqString::Trim(s, set, false, true);
}

CZvqStringData ZvqStringDataLower(const CZvqStringData& s) {
    return ZvqMakeString(ZvqFoldedLower(ZvqText(s)));
}

CZvqStringData ZvqStringDataUpper(const CZvqStringData& s) {
    std::u16string text(ZvqText(s));
    for (char16_t& c : text)
        c = ZvqFoldUpper(c);
    return ZvqMakeString(text);
}

CZvqStringData ZvqStringDataFormat(const ZvqCharPlatform* fmt, ...) {
    if (!fmt || !fmt->Get())
        return {};
    va_list args;
    va_start(args, fmt);
    std::u16string out;
    const bool ok = ZvqFormatWide(fmt->Get(), args, out);
    va_end(args);
    return ok ? ZvqMakeString(out) : CZvqStringData();
}

CZvqStringData ZvqStringDataFormatW(const ZvqCharUnicode* fmt, ...) {
    if (!fmt || !fmt->Get())
        return {};
    va_list args;
    va_start(args, fmt);
    std::u16string out;
    const bool ok = ZvqFormatWide(fmt->Get(), args, out);
    va_end(args);
    return ok ? ZvqMakeString(out) : CZvqStringData();
}

CZvqStringData ZvqStringDataFormat(const CZvqStringData* fmt, ...) {
    if (!fmt)
        return {};
    const char* format = fmt->GetPtrSystemEncoding();
    if (!format)
        return {};
    va_list args, measure;
    va_start(args, fmt);
    va_copy(measure, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (needed >= 0) {
        text.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(needed));
    }
#pragma GCC diagnostic pop
    va_end(args);
    if (needed < 0)
        return {};
    CZvqStringData result;
    result.InitWithSystemEncoding(text.c_str());
    return result;
}

namespace {

// The leading number of a text, as the C library reads it in the "C" locale.
std::string AsciiPrefix(const ZvqCharPlatform& text) {
    std::string ascii;
    const char16_t* p = text.Get();
    for (; p && *p && *p < 0x80; ++p)
        ascii += static_cast<char>(*p);
    return ascii;
}

}  // namespace

double ZvqStringDataToFloat(const ZvqCharPlatform& text) {
    const std::string ascii = AsciiPrefix(text);
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c ? strtod_l(ascii.c_str(), nullptr, c) : std::strtod(ascii.c_str(), nullptr);
}

std::int32_t ZvqStringDataToNumber(const ZvqCharPlatform& text) {
    const std::string ascii = AsciiPrefix(text);
    const long long v = std::strtoll(ascii.c_str(), nullptr, 10);
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
