#include <algorithm>
#include <ctime>
#include <limits>

#include "foundation/results.h"
#include "foundation/services.h"

namespace foundation {
namespace {

struct Fields {
    std::int64_t year, month, day, hour, minute, second;
};

constexpr std::int64_t kMaxYear = 0xFFFF;

bool IsLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::int64_t MonthDays(std::int64_t y, std::int64_t m) {
    static constexpr std::int64_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days of the years 0 .. y-1 (year 0 is leap).
std::int64_t DaysBeforeYear(std::int64_t y) {
    return 365 * y + (y + 3) / 4 - (y + 99) / 100 + (y + 399) / 400;
}

std::int64_t DaysBeforeMonth(std::int64_t y, std::int64_t m) {
    std::int64_t days = 0;
    for (std::int64_t i = 1; i < m; ++i)
        days += MonthDays(y, i);
    return days;
}

Fields Read(const std::uint8_t* d) {
    return {static_cast<std::int64_t>(d[0]) << 8 | d[1], d[2], d[3], d[4], d[5], d[6]};
}

void Write(const Fields& f, std::uint8_t* d) {
    d[0] = static_cast<std::uint8_t>(f.year >> 8);
    d[1] = static_cast<std::uint8_t>(f.year);
    d[2] = static_cast<std::uint8_t>(f.month);
    d[3] = static_cast<std::uint8_t>(f.day);
    d[4] = static_cast<std::uint8_t>(f.hour);
    d[5] = static_cast<std::uint8_t>(f.minute);
    d[6] = static_cast<std::uint8_t>(f.second);
}

// Seconds since 0000-01-01 00:00:00; out-of-range days and times roll over.
// Months must be 1 to 12.
std::int64_t ToSeconds(const Fields& f) {
    const std::int64_t days = DaysBeforeYear(f.year) + DaysBeforeMonth(f.year, f.month) + f.day - 1;
    return days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

bool FromSeconds(std::int64_t s, Fields& f) {
    if (s < 0)
        return false;
    std::int64_t days = s / 86400;
    std::int64_t rest = s % 86400;
    std::int64_t y = days / 366;
    while (DaysBeforeYear(y + 1) <= days)
        ++y;
    if (y > kMaxYear)
        return false;
    days -= DaysBeforeYear(y);
    std::int64_t m = 1;
    while (days >= MonthDays(y, m))
        days -= MonthDays(y, m++);
    f = {y, m, days + 1, rest / 3600, rest % 3600 / 60, rest % 60};
    return true;
}

bool ValidMonth(const Fields& f) {
    return f.month >= 1 && f.month <= 12;
}

bool Normalise(Fields& f) {
    return ValidMonth(f) && FromSeconds(ToSeconds(f), f);
}

std::int32_t Clamp(std::int64_t v, int* result) {
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    if (v > kLimit || v < -kLimit) {
        *result = kTooShort;
        return static_cast<std::int32_t>(v > 0 ? kLimit : -kLimit);
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace

void CDate::GetNow(int* result, std::uint8_t* out) {
    if (!result)
        return;
    *result = kOk;
    if (!out) {
        *result = kBadArgument;
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    Write({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}, out);
}

void CDate::Add(int* result, const std::uint8_t* date, std::int32_t unit, std::int32_t amount,
                std::uint8_t* out) {
    if (!result)
        return;
    *result = kOk;
    if (!date || !out) {
        *result = date ? kNoOutput : kBadArgument;
        return;
    }
    Fields f = Read(date);
    if (unit < kUnitYears || unit > kUnitSeconds) {
        *result = 323;
        return;
    }
    bool ok = ValidMonth(f);
    if (ok && unit == kUnitYears) {
        f.year += amount;
        ok = f.year >= 0 && f.year <= kMaxYear && Normalise(f);
    } else if (ok && unit == kUnitMonths) {
        // Past the year range after at most this many steps, so bound the walk.
        const std::int64_t steps = std::min<std::int64_t>(
            std::abs(static_cast<std::int64_t>(amount)), 12 * (kMaxYear + 2));
        for (std::int64_t i = 0; ok && i < steps; ++i) {
            f.month += amount > 0 ? 1 : -1;
            if (f.month > 12)
                f.month = 1, ++f.year;
            if (f.month < 1)
                f.month = 12, --f.year;
            ok = f.year >= 0 && f.year <= kMaxYear && Normalise(f);
            if (ok && f.day <= 28) {
                // No later step can roll this day over: take the rest at once.
                const std::int64_t rest = (steps - i - 1) * (amount > 0 ? 1 : -1);
                const std::int64_t months = f.year * 12 + (f.month - 1) + rest;
                f.year = months >= 0 ? months / 12 : -1;
                f.month = months >= 0 ? months % 12 + 1 : 1;
                ok = f.year >= 0 && f.year <= kMaxYear;
                break;
            }
        }
    } else if (ok) {
        static constexpr std::int64_t kScale[] = {0, 0, 0, 86400, 3600, 60, 1};
        ok = FromSeconds(ToSeconds(f) + kScale[unit] * amount, f);
    }
    if (!ok) {
        *result = kBadArgument;
        return;
    }
    Write(f, out);
}

void CDate::Difference(int* result, const std::uint8_t* first, const std::uint8_t* second,
                       std::int32_t unit, std::int32_t* out) {
    if (!result)
        return;
    *result = kOk;
    if (!first)
        return void(*result = kBadArgument);
    if (!second)
        return void(*result = kNoOutput);
    if (!out)
        return void(*result = kBadLength);
    if (unit < kUnitYears || unit > kUnitSeconds)
        return void(*result = kNoCount);
    const Fields a = Read(first), b = Read(second);
    if (!ValidMonth(a) || !ValidMonth(b))
        return void(*result = kBadArgument);
    const std::int64_t sa = ToSeconds(a), sb = ToSeconds(b);
    if (sa == sb) {
        *out = 0;
        return;
    }
    const std::int64_t sign = sb > sa ? 1 : -1;
    const Fields& e = sb > sa ? a : b;
    const Fields& l = sb > sa ? b : a;
    const std::int64_t days = (ToSeconds({l.year, l.month, l.day, 0, 0, 0}) -
                               ToSeconds({e.year, e.month, e.day, 0, 0, 0})) /
                              86400;
    const std::int64_t hours = 24 * days + l.hour - e.hour;
    std::int64_t v = 0;
    switch (unit) {
        case kUnitYears:
            v = l.year - e.year;
            break;
        case kUnitMonths:
            v = 12 * (l.year - e.year) + l.month - e.month;
            break;
        case kUnitDays:
            v = days;
            break;
        case kUnitHours:
            v = hours;
            break;
        case kUnitMinutes:
            v = 60 * hours + l.minute - e.minute;
            break;
        default:
            v = (sa > sb ? sa - sb : sb - sa);
            break;
    }
    *out = Clamp(sign * v, result);
}

void CDate::Split(int* result, const std::uint8_t* date, int* year, int* month, int* day, int* hour,
                  int* minute, int* second) {
    if (!result)
        return;
    *result = kOk;
    if (!date)
        return void(*result = kBadArgument);
    int* outs[] = {year, month, day, hour, minute, second};
    for (int i = 0; i < 6; ++i)
        if (!outs[i])
            return void(*result = kNoOutput + i);
    const Fields f = Read(date);
    *year = static_cast<int>(f.year);
    *month = static_cast<int>(f.month);
    *day = static_cast<int>(f.day);
    *hour = static_cast<int>(f.hour);
    *minute = static_cast<int>(f.minute);
    *second = static_cast<int>(f.second);
}

void CDate::Build(int* result, std::uint8_t* out, int year, int month, int day, int hour,
                  int minute, int second) {
    if (!result)
        return;
    *result = kOk;
    if (!out)
        return void(*result = kBadArgument);
    if (year < 1900 || year > 9999)
        return void(*result = kNoOutput);
    if (month < 1 || month > 12)
        return void(*result = kNoCount);
    if (day < 1 || day > 31)
        return void(*result = kBadLength);
    if (hour < 0 || hour > 23)
        return void(*result = kNoInput);
    if (minute < 0 || minute > 59)
        return void(*result = kNoDecryptLength);
    // A negative second is refused like one of 60 or more.
    if (second < 0 || second >= 60)
        return void(*result = 378);
    Write({year, month, day, hour, minute, second}, out);
}

void ConvertDateText(int* result, std::int32_t form, const char* text, std::uint8_t* out,
                     std::int32_t* outLength) {
    if (!result)
        return;
    *result = kOk;
    if (!outLength)
        return void(*result = kBadLength);
    const std::int32_t capacity = *outLength;
    *outLength = 0;
    if (form != 3 || !text)
        return void(*result = kBadArgument);
    int v[6] = {};
    static constexpr int kWidth[6] = {4, 2, 2, 2, 2, 2};
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < kWidth[i]; ++k, ++p) {
            if (*p < '0' || *p > '9')
                return void(*result = kBadArgument);
            v[i] = v[i] * 10 + (*p - '0');
        }
    }
    if (*p != '\0' || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 ||
        v[5] > 59)
        return void(*result = kBadArgument);
    if (!out || capacity < 7)
        return void(*result = kTooShort);
    Write({v[0], v[1], v[2], v[3], v[4], v[5]}, out);
    *outLength = 7;
}

}  // namespace foundation
