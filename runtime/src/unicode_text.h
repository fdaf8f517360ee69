// Helpers inside the library for working on the UTF-16 form of a string.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "runtime/string_data.h"

// The UTF-16 form as a view; empty when it cannot be had.
std::u16string_view ZvqText(const CZvqStringData& s);
// A UTF-16 string holding text (an empty text still gives a value).
CZvqStringData ZvqMakeString(std::u16string_view text);
CZvqStringData ZvqMakeUtf8String(std::string_view utf8);
std::string ZvqUtf8(const CZvqStringData& s);

// Simple case mapping of one UTF-16 code unit, independent of the process locale.
char16_t ZvqFoldLower(char16_t c);
char16_t ZvqFoldUpper(char16_t c);
std::u16string ZvqFoldedLower(std::u16string_view text);
bool ZvqEqualNoCase(std::u16string_view a, std::u16string_view b);

// printf-style formatting of a UTF-16 format; false on a malformed format.
bool ZvqFormatWide(const char16_t* format, va_list args, std::u16string& out);
