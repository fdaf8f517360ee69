/*
 * Bridges the library's string class and standard UTF-16 and UTF-8 strings, folds case one code
 * unit at a time, and runs a printf-style formatter over UTF-16 formats. The folding functions all
 * lead to Mapped, which uses a fixed locale shared by the process, so results don't follow
 * setlocale. The formatter parses each conversion itself, handing numbers and pointers to snprintf
 * through a rebuilt narrow spec and placing text and characters directly. Its output is appended
 * to the caller's string as it goes.
 */
#include "unicode_text.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwctype>

#include "platform/text.h"

std::u16string_view ZvqText(const CZvqStringData& s) {
    // The view borrows the string's buffer and must not outlive it. Its length is found by
    // scanning for the terminator, so it ends at the first zero unit.
    const char16_t* text = s.GetPtrUnicode();
    return text ? std::u16string_view(text) : std::u16string_view();
}

CZvqStringData ZvqMakeString(std::u16string_view text) {
    // A view need not end in a zero, while InitWithUnicode receives only a pointer; the copy
    // supplies the terminator.
    const std::u16string copy(text);
    CZvqStringData s;
    s.InitWithUnicode(copy.c_str());
    return s;
}

CZvqStringData ZvqMakeUtf8String(std::string_view utf8) {
    // Copied for its terminator, as in ZvqMakeString.
    const std::string copy(utf8);
    CZvqStringData s;
    s.InitWithUtf8(copy.c_str());
    return s;
}

std::string ZvqUtf8(const CZvqStringData& s) {
    const char* text = s.GetPtrUtf8();
    return text ? std::string(text) : std::string();
}

namespace {

// C.UTF-8 maps case for all of Unicode the same way in every process.
locale_t CaseLocale() {
    // Built once, on first use, and kept for the life of the process; initialising a local static
    // is thread-safe. It is null if both locales fail, which Mapped checks for.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}

bool IsSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

char16_t Mapped(char16_t c, bool upper) {
    // ASCII is mapped by arithmetic, without the locale: 'a' (97) becomes 'A' (65).
    if (c < 0x80) {
        if (upper)
            return c >= u'a' && c <= u'z' ? c - 32 : c;
        return c >= u'A' && c <= u'Z' ? c + 32 : c;
    }
    // Half of a surrogate pair is not a character by itself, so it passes through unchanged, and
    // letters outside the 16-bit range keep their case.
    if (IsSurrogate(c) || !CaseLocale())
        return c;
    const wint_t m = upper ? towupper_l(c, CaseLocale()) : towlower_l(c, CaseLocale());
    // A mapping that does not fit in one code unit is discarded in favour of the original, so
    // folding never changes a string's length.
    return m <= 0xFFFF && !IsSurrogate(static_cast<char16_t>(m)) ? static_cast<char16_t>(m) : c;
}

}  // namespace

char16_t ZvqFoldLower(char16_t c) {
    return Mapped(c, false);
}

char16_t ZvqFoldUpper(char16_t c) {
    return Mapped(c, true);
}

std::u16string ZvqFoldedLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = ZvqFoldLower(c);
    return out;
}

bool ZvqEqualNoCase(std::u16string_view a, std::u16string_view b) {
    // Comparing lengths first is valid because folding maps one unit to one unit.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ZvqFoldLower(a[i]) != ZvqFoldLower(b[i]))
            return false;
    return true;
}

namespace {

void AppendAscii(std::u16string& out, const char* text) {
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended to 0xFFxx.
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
}

void AppendPadded(std::u16string& out, std::u16string_view text, bool leftAlign, int width) {
    // Width is a minimum: "ab" in width 5 gets three spaces, while longer text is left whole. A
    // zero or negative width means no padding.
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > text.size()
                                ? static_cast<std::size_t>(width) - text.size()
                                : 0;
    if (!leftAlign)
        out.append(pad, u' ');
    out.append(text);
    if (leftAlign)
        out.append(pad, u' ');
}

enum class Length { None, hh, h, l, ll, j, z, t, L };

}  // namespace

bool ZvqFormatWide(const char16_t* format, va_list args, std::u16string& out) {
    va_list ap;
    // Arguments are taken from a copy, so the caller's list is not advanced. Each va_arg below
    // must match the type the caller passed, since one wrong type shifts everything after it.
    va_copy(ap, args);
    bool ok = true;
    for (const char16_t* p = format; *p && ok; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == u'%') {
            out += u'%';
            continue;
        }
        // Rebuilds the conversion for snprintf with its size prefix normalised: "%08I64x" becomes
        // "%08llx".
        std::string spec = "%";
        bool leftAlign = false;
        for (; *p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0'; ++p) {
            leftAlign |= *p == u'-';
            spec += static_cast<char>(*p);
        }
        int width = -1, precision = -1;
        if (*p == u'*') {
            width = va_arg(ap, int);
            // As in standard printf, a negative width argument means left alignment: -8 acts as
            // "-" with width 8.
            if (width < 0) {
                leftAlign = true;
                spec += '-';
                width = -width;
            }
            ++p;
        } else {
            for (width = 0; *p >= u'0' && *p <= u'9'; ++p)
                width = width * 10 + (*p - u'0');
        }
        if (width > 0)
            spec += std::to_string(width);
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                // A negative precision argument counts as none given, so nothing is added to the
                // spec. A bare "." gives precision 0.
                precision = va_arg(ap, int);
                ++p;
            } else {
                for (precision = 0; *p >= u'0' && *p <= u'9'; ++p)
                    precision = precision * 10 + (*p - u'0');
            }
            if (precision >= 0)
                spec += "." + std::to_string(precision);
        }
        Length length = Length::None;
        bool narrowText = false, wideText = false;
        // Longer prefixes are tested before their shorter forms; otherwise "hh" would be taken as
        // "h", and "I64" as a bare "I" followed by the digits.
        if (p[0] == u'h' && p[1] == u'h') {
            length = Length::hh, p += 2;
        } else if (*p == u'h') {
            length = Length::h, narrowText = true, ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            length = Length::ll, p += 2;
        } else if (*p == u'l' || *p == u'w') {
            // Also recorded for text: h forces %s and %c narrow, while l or w keeps %S and %C
            // wide.
            length = Length::l, wideText = true, ++p;
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            length = Length::ll, p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'j') {
            length = Length::j, ++p;
        } else if (*p == u'z' || *p == u'I') {
            length = Length::z, ++p;
        } else if (*p == u't') {
            length = Length::t, ++p;
        } else if (*p == u'L') {
            length = Length::L, ++p;
        }
        const char16_t conv = *p;
        char buf[512];
        int n = 0;
        switch (conv) {
            case u'd':
            case u'i':
            case u'u':
            case u'o':
            case u'x':
            case u'X': {
                const bool isSigned = conv == u'd' || conv == u'i';
                // Every integer is widened to long long below, so one size prefix serves all
                // lengths.
                spec += "ll";
                spec += static_cast<char>(conv);
                long long value;
                switch (length) {
                    case Length::ll:
                        value = va_arg(ap, long long);
                        break;
                    case Length::l:
                        value = va_arg(ap, long);
                        break;
                    case Length::j:
                        value = va_arg(ap, intmax_t);
                        break;
                    case Length::z:
                        value = static_cast<long long>(va_arg(ap, std::size_t));
                        break;
                    case Length::t:
                        value = va_arg(ap, std::ptrdiff_t);
                        break;
                    default: {
                        // char and short arrive promoted to int, so they are read as int and cut
                        // back: 200 under %hhd prints -56, under %hhu 200. Without a prefix, -1
                        // under %x goes through unsigned and prints ffffffff, not sixteen f's.
                        const int v = va_arg(ap, int);
                        if (length == Length::hh)
                            value = isSigned ? static_cast<signed char>(v)
                                             : static_cast<unsigned char>(v);
                        else if (length == Length::h)
                            value =
                                isSigned ? static_cast<short>(v) : static_cast<unsigned short>(v);
                        else
                            value = isSigned ? v : static_cast<long long>(static_cast<unsigned>(v));
                    }
                }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
                break;
            }
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                if (length == Length::L) {
                    spec += 'L';
                    spec += static_cast<char>(conv);
                    n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, long double));
                } else {
                    spec += static_cast<char>(conv);
                    n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, double));
                }
                break;
            case u'p':
                spec += 'p';
                n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, void*));
                break;
#pragma GCC diagnostic pop
            case u's':
            case u'S': {
                // In a wide format %s is wide text and %S narrow, as the system's formatter has it.
                const bool narrow = narrowText || (conv == u'S' && !wideText);
                std::u16string text;
                if (narrow) {
                    const char* s = va_arg(ap, const char*);
                    text = s ? platform::SystemToUtf16(s) : u"(null)";
                } else {
                    const char16_t* s = va_arg(ap, const char16_t*);
                    text = s ? s : u"(null)";
                }
                // The precision limits UTF-16 units and is applied before padding, so "%5.3s" with
                // "abcdef" gives two spaces and "abc".
                if (precision >= 0 && static_cast<std::size_t>(precision) < text.size())
                    text.resize(static_cast<std::size_t>(precision));
                AppendPadded(out, text, leftAlign, width);
                continue;
            }
            case u'c':
            case u'C': {
                const int v = va_arg(ap, int);
                const bool narrow = narrowText || (conv == u'C' && !wideText);
                // The view passed on has an explicit length of 1, so a zero character is still
                // written.
                const char16_t c = narrow ? static_cast<char16_t>(static_cast<unsigned char>(v))
                                          : static_cast<char16_t>(v);
                AppendPadded(out, std::u16string_view(&c, 1), leftAlign, width);
                continue;
            }
            default:
                // Includes %n: writing through an argument is never done.
                ok = false;
                continue;
        }
        if (n < 0) {
            ok = false;
        } else {
            // snprintf returns the length it wanted, not what it stored, so "%600d" reports 600
            // while buf holds 511 characters. Such output is cut to the buffer.
            if (static_cast<std::size_t>(n) >= sizeof buf)
                n = sizeof buf - 1;
            buf[n] = 0;
            AppendAscii(out, buf);
        }
    }
    va_end(ap);
    return ok;
}
