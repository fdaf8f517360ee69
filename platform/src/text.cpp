/*
 * Converts text between UTF-8, UTF-16 and named code pages, and parses decimal numbers.
 * Conversions go one code point at a time through a decoder and an appender, and malformed UTF
 * input becomes U+FFFD instead of an error. Code pages are reached through iconv with UTF-8 as the
 * middle step, falling back to plain UTF-8 when iconv does not know the name. The system code page
 * is worked out on first use and kept in a global under a mutex.
 */
#include "platform/text.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8 at pos, advancing pos; invalid input yields
// U+FFFD and advances by the maximal invalid prefix (at least one byte).
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int need;
    char32_t cp;
    // These limits hold for the first continuation byte and are widened after it; the narrowed
    // ones shut out overlong forms and values above U+10FFFF. E2 82 AC takes cp from 2 to 0x82 to
    // 0x20AC. In E2 82 41 decoding stops at 41, giving one U+FFFD and then 'A'.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;  // no encoded surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        ++pos;
        return kReplacement;
    }
    std::size_t p = pos + 1;
    for (int i = 0; i < need; ++i, ++p) {
        if (p >= s.size()) {
            pos = p;
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(s[p]);
        if (b < lo || b > hi) {
            pos = p;
            return kReplacement;
        }
        lo = 0x80, hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    pos = p;
    return cp;
}

// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate consumes just
// itself, so the unit after it is decoded on its own.
char32_t DecodeUtf16(std::u16string_view s, std::size_t& pos) {
    const char16_t u = s[pos++];
    if (u < 0xD800 || u > 0xDFFF)
        return u;
    if (u <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        const char16_t l = s[pos++];
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (l - 0xDC00);
    }
    return kReplacement;
}

// Must agree with the branches of AppendUtf8, as Utf8LengthOfUtf16 counts with it.
std::size_t Utf8Size(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // 0x1F600 leaves 0xF600 here: the upper bits 0x3D give D83D and the low ten bits 0x200
        // give DE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

std::mutex g_codePageMutex;
// Empty means not worked out yet. Guarded by g_codePageMutex.
std::string g_codePage;

std::string DefaultCodePage() {
    if (const char* env = std::getenv("ZORVEL_CODEPAGE"); env && *env)
        return env;
    // nl_langinfo answers for the current C locale; ask for the user's without
    // changing the process-wide locale.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // Stands when newlocale fails, for instance because the user's locale is not installed.
    std::string codeset = "UTF-8";
    if (loc) {
        // Copied before freelocale, since the string may belong to the locale object.
        if (const char* cs = nl_langinfo_l(CODESET, loc); cs && *cs)
            codeset = cs;
        freelocale(loc);
    }
    // The plain C locale reports ASCII; treat it as UTF-8, which contains it.
    if (codeset == "ANSI_X3.4-1968")
        codeset = "UTF-8";
    return codeset;
}

bool IsUtf8Name(std::string_view name) {
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

class Iconv {
public:
    Iconv(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    // A copy would close the same conversion descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

std::size_t Utf16LengthOfUtf8(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < utf8.size();)
        n += DecodeUtf8(utf8, pos) >= 0x10000 ? 2 : 1;
    return n;
}

std::size_t Utf8LengthOfUtf16(std::u16string_view utf16) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < utf16.size();)
        n += Utf8Size(DecodeUtf16(utf16, pos));
    return n;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Measures with the same decoder first, so the reserved size is exact at the price of decoding
    // twice.
    out.reserve(Utf16LengthOfUtf8(utf8));
    for (std::size_t pos = 0; pos < utf8.size();)
        AppendUtf16(out, DecodeUtf8(utf8, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(Utf8LengthOfUtf16(utf16));
    for (std::size_t pos = 0; pos < utf16.size();)
        AppendUtf8(out, DecodeUtf16(utf16, pos));
    return out;
}

// Returns a copy, as the global may change once the lock is released.
std::string SystemCodePage() {
    std::lock_guard lock(g_codePageMutex);
    if (g_codePage.empty())
        g_codePage = DefaultCodePage();
    return g_codePage;
}

// An empty name goes back to the default, looked up afresh. The name is not checked here; one that
// iconv does not know shows up later as the UTF-8 fallback in the conversions.
void SetSystemCodePage(std::string_view iconvName) {
    std::lock_guard lock(g_codePageMutex);
    g_codePage = iconvName.empty() ? DefaultCodePage() : std::string(iconvName);
}

std::string Utf16ToCodePage(std::u16string_view utf16, std::string_view iconvName) {
    if (IsUtf8Name(iconvName))
        return Utf16ToUtf8(utf16);
    Iconv cd(std::string(iconvName), "UTF-8");
    if (!cd.ok())
        return Utf16ToUtf8(utf16);
    // One character at a time, so that one the code page lacks becomes '?'
    // without losing the rest.
    std::string out;
    std::string ch;
    char buf[16];
    for (std::size_t pos = 0; pos < utf16.size();) {
        ch.clear();
        AppendUtf8(ch, DecodeUtf16(utf16, pos));
        char* in = ch.data();
        std::size_t inLeft = ch.size();
        char* o = buf;
        std::size_t outLeft = sizeof buf;
        if (iconv(cd.get(), &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            out += '?';
            continue;
        }
        out.append(buf, o - buf);
    }
    // Flush any shift state of stateful encodings.
    char* o = buf;
    std::size_t outLeft = sizeof buf;
    // Without input, iconv writes whatever returns the output to its initial state, such as the
    // escape back to ASCII in ISO-2022-JP.
    iconv(cd.get(), nullptr, nullptr, &o, &outLeft);
    out.append(buf, o - buf);
    return out;
}

std::u16string CodePageToUtf16(std::string_view bytes, std::string_view iconvName) {
    if (IsUtf8Name(iconvName))
        return Utf8ToUtf16(bytes);
    Iconv cd("UTF-8", std::string(iconvName));
    if (!cd.ok())
        return Utf8ToUtf16(bytes);
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    char buf[4096];
    // iconv takes a non-const pointer but does not write through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(cd.get(), &in, &inLeft, &o, &outLeft);
        // Output made before a stop is kept first, so a replacement character lands in the right
        // place. On E2BIG, in has already moved past what was converted and the loop resumes
        // there.
        utf8.append(buf, o - buf);
        if (r != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (truncated): replace one byte and go on.
        AppendUtf8(utf8, kReplacement);
        // Skipping a byte guarantees progress, so bad input cannot keep the loop running.
        ++in;
        --inLeft;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return Utf8ToUtf16(utf8);
}

std::string Utf16ToSystem(std::u16string_view utf16) {
    return Utf16ToCodePage(utf16, SystemCodePage());
}

std::u16string SystemToUtf16(std::string_view system) {
    return CodePageToUtf16(system, SystemCodePage());
}

// Skips leading white space, takes one optional sign and stops at the first non-digit: "  -42abc"
// gives -42, and text without digits gives 0.
std::int32_t DecimalValueOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // 2147483648, where the value sticks, so a long run of digits cannot overflow the 64-bit sum.
    // "-2147483648" reaches it and correctly gives INT32_MIN, while "99999999999" gives INT32_MAX.
    constexpr std::int64_t kBeyond = std::int64_t(INT32_MAX) + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < kBeyond; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kBeyond);
    if (negative)
        return value >= kBeyond ? INT32_MIN : std::int32_t(-value);
    return value >= kBeyond ? INT32_MAX : std::int32_t(value);
}

}  // namespace platform
