// Text conversion between UTF-8, UTF-16 (char16_t) and the system code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The value of one hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

// A whole number as the C run-time's atoi reads it: blanks, a sign, decimal
// digits up to the first other character; 0 without digits; beyond 32 bits
// the nearest limit.
std::int32_t DecimalValueOf(std::string_view text);

// U+FFFD, put in place of every invalid sequence.
inline constexpr char16_t kReplacementChar = 0xFFFD;

// Number of UTF-16 units the UTF-8 text converts to (invalid sequences count as one each).
std::size_t Utf16LengthOfUtf8(std::string_view utf8);
// Number of UTF-8 bytes the UTF-16 text converts to (lone surrogates count as U+FFFD).
std::size_t Utf8LengthOfUtf16(std::u16string_view utf16);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The system code page: the locale's codeset, or the one named by the
// environment variable ZORVEL_CODEPAGE (an iconv name such as "WINDOWS-1252"
// or "SHIFT_JIS"), read once; SetSystemCodePage overrides both.
std::string SystemCodePage();
void SetSystemCodePage(std::string_view iconvName);

// Characters the code page cannot hold become '?'; bytes it cannot decode become U+FFFD.
std::string Utf16ToSystem(std::u16string_view utf16);
std::u16string SystemToUtf16(std::string_view system);

// The same, through an explicitly named code page.
std::string Utf16ToCodePage(std::u16string_view utf16, std::string_view iconvName);
std::u16string CodePageToUtf16(std::string_view bytes, std::string_view iconvName);

}  // namespace platform
