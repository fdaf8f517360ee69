// Free functions over CZvqStringData: concatenation, comparison, search,
// replacement, splitting, trimming, case change, formatting and number parsing.
// Positions and counts are UTF-16 code units; every result is a new value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/export.h"
#include "runtime/string_data.h"

ZVQ_API CZvqStringData ZvqStringDataCat(const CZvqStringData& a, const CZvqStringData& b);

// Sign as in the C library; the "i" forms ignore case, the "n" forms look at most n characters.
ZVQ_API int ZvqStringDataCmp(const CZvqStringData& a, const CZvqStringData& b);
ZVQ_API int ZvqStringDataCmpi(const CZvqStringData& a, const CZvqStringData& b);
ZVQ_API int ZvqStringDataCmpn(const CZvqStringData& a, const CZvqStringData& b, std::size_t n);
ZVQ_API int ZvqStringDataCmpni(const CZvqStringData& a, const CZvqStringData& b, std::size_t n);

// s from the first (Str, StrNoCase) or last (StrReverse) occurrence of t on; empty when none.
ZVQ_API CZvqStringData ZvqStringDataStr(const CZvqStringData& s, const CZvqStringData& t);
ZVQ_API CZvqStringData ZvqStringDataStrNoCase(const CZvqStringData& s, const CZvqStringData& t);
ZVQ_API CZvqStringData ZvqStringDataStrReverse(const CZvqStringData& s, const CZvqStringData& t);

// s without its first n characters; empty when s is shorter than n.
ZVQ_API CZvqStringData ZvqStringDataInc(const CZvqStringData& s, std::size_t n);

// Every occurrence of t, left to right and without overlap, replaced by r. An empty t changes
// nothing.
ZVQ_API CZvqStringData ZvqStringDataReplace(const CZvqStringData& s, const CZvqStringData& t,
                                            const CZvqStringData& r);

// The non-empty pieces of s between occurrences of sep; none when sep does not occur.
ZVQ_API void ZvqStringDataSplit(const CZvqStringData& s, const CZvqStringData& sep,
                                std::vector<CZvqStringData>* out);

namespace ZvqString {
// s without the characters of set at its start (left) and/or its end (right).
ZVQ_API CZvqStringData Trim(const CZvqStringData& s, const CZvqStringData& set, bool left,
                            bool right);
}  // namespace ZvqString

ZVQ_API CZvqStringData ZvqStringDataTrim(const CZvqStringData& s, const CZvqStringData& set);
ZVQ_API CZvqStringData ZvqStringDataTrimLeft(const CZvqStringData& s, const CZvqStringData& set);
ZVQ_API CZvqStringData ZvqStringDataTrimRight(const CZvqStringData& s, const CZvqStringData& set);

ZVQ_API CZvqStringData ZvqStringDataLower(const CZvqStringData& s);
ZVQ_API CZvqStringData ZvqStringDataUpper(const CZvqStringData& s);

// Wide printf-style formatting: %s and %ls take const char16_t*, %hs and %S const char*,
// %c a char16_t; numbers as in printf. A null format gives an empty string.
ZVQ_API CZvqStringData ZvqStringDataFormat(const ZvqCharPlatform* fmt, ...);
ZVQ_API CZvqStringData ZvqStringDataFormatW(const ZvqCharUnicode* fmt, ...);
// Narrow printf-style formatting in the system code page (%s takes const char*).
ZVQ_API CZvqStringData ZvqStringDataFormat(const CZvqStringData* fmt, ...);

// Leading blanks, then a number as the C library reads it; 0 when there is none.
ZVQ_API double ZvqStringDataToFloat(const ZvqCharPlatform& text);
// A 32-bit number; out of range gives the nearest limit.
ZVQ_API std::int32_t ZvqStringDataToNumber(const ZvqCharPlatform& text);
