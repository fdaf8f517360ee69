/*
 * Converts between calendar fields, digit text, Unix time and one stored count of 100 ns ticks
 * since 1601 UTC. The setters here all end in FromUnix, which shifts the 1970 epoch to 1601; the
 * calendar getters go through ToLocalTm, which undoes the shift and applies the process's time
 * zone. Calendar fields are therefore local time both on the way in and on the way out, while the
 * stored count does not depend on the zone. The digit form written by ConvertToString uses the
 * same field order that the text Initialize cuts up.
 */
#include "runtime/time_value.h"

#include <langinfo.h>

#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "runtime/string_functions.h"
#include "unicode_text.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kEpochDifference = 11'644'473'600;  // seconds from 1601 to 1970

bool IsLeap(unsigned y) {
    // Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysIn(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Fails when localtime_r cannot express the time. The millisecond comes from the tick remainder
// because std::tm has no such field; callers that don't need it pass null.
bool ToLocalTm(const CZvqTime& t, std::tm& local, std::uint32_t* millisecond) {
    const std::int64_t seconds = t.UnixSeconds();
    const time_t tt = static_cast<time_t>(seconds);
    if (!localtime_r(&tt, &local))
        return false;
    if (millisecond)
        *millisecond = t.UnixNanoseconds() / 1'000'000;
    return true;
}

}  // namespace

CZvqTime CZvqTime::FromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    // Unix time 0 becomes 116,444,736,000,000,000 ticks. The division drops anything finer than
    // 100 ns, and a moment before 1601 is clamped to 0 because the stored count is unsigned.
    const std::int64_t ticks = (seconds + kEpochDifference) * kTicksPerSecond + nanoseconds / 100;
    return CZvqTime(static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks));
}

std::int64_t CZvqTime::UnixSeconds() const {
    // The subtraction is done after the cast to signed, so times before 1970 come out negative; a
    // count of 0 gives -11,644,473,600.
    return static_cast<std::int64_t>(std::uint64_t(*this) / kTicksPerSecond) - kEpochDifference;
}

std::uint32_t CZvqTime::UnixNanoseconds() const {
    // Counts forward from UnixSeconds, so it is not negative even before 1970. It is a multiple of
    // 100: 1,234,567 ns put into FromUnix reads back as 1,234,500.
    return static_cast<std::uint32_t>(std::uint64_t(*this) % kTicksPerSecond) * 100;
}

ZvqResult CZvqTime::Initialize(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                               std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                               std::uint32_t millisecond) {
    ZvqSystemTime st;
    st.wYear = static_cast<std::uint16_t>(year);
    st.wMonth = static_cast<std::uint16_t>(month);
    st.wDay = static_cast<std::uint16_t>(day);
    st.wHour = static_cast<std::uint16_t>(hour);
    st.wMinute = static_cast<std::uint16_t>(minute);
    st.wSecond = static_cast<std::uint16_t>(second);
    st.wMilliseconds = static_cast<std::uint16_t>(millisecond);
    return Initialize(st);
}

ZvqResult CZvqTime::Initialize(const ZvqSystemTime& f) {
    // The month must be checked before DaysIn, which uses month - 1 as an array index; the
    // short-circuit order guarantees that. The day of the week is not looked at. 29 February
    // passes for 2024 and is refused for 2023.
    if (f.wYear < 1601 || f.wYear > 30827 || f.wMonth < 1 || f.wMonth > 12 || f.wDay < 1 ||
        f.wDay > DaysIn(f.wYear, f.wMonth) || f.wHour > 23 || f.wMinute > 59 || f.wSecond > 59 ||
        f.wMilliseconds > 999)
        return ZvqResultCode::kInvalidArgument;
    std::tm local{};
    local.tm_year = f.wYear - 1900;
    local.tm_mon = f.wMonth - 1;
    local.tm_mday = f.wDay;
    local.tm_hour = f.wHour;
    local.tm_min = f.wMinute;
    local.tm_sec = f.wSecond;
    local.tm_isdst = -1;  // the offset of that date, summer time included
    // mktime returns -1 both on failure and for the valid moment one second before 1970 UTC.
    // Clearing errno first lets the test below tell the two apart.
    errno = 0;
    const time_t t = mktime(&local);
    if (t == static_cast<time_t>(-1) && errno != 0)
        return ZvqResultCode::kInvalidArgument;
    *this = FromUnix(t, f.wMilliseconds * 1'000'000u);
    return ZvqResultCode::kOk;
}

ZvqResult CZvqTime::Initialize(const CZvqStringData& text) {
    if (text.IsEmpty())
        return ZvqResultCode::kInvalidArgument;
    // Separators are dropped, so the fields are found by digit position alone and must be
    // zero-padded: "2024-05-01" works, but "2024-5-1" becomes 202451 and is refused for month 51.
    std::string digits;
    for (const char* p = text.GetPtrSystemEncoding(); p && *p; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    // Slices as the library's Mid takes them: a count beyond the whole length reads as nothing.
    const auto slice = [&](std::size_t start, std::size_t count) -> std::uint32_t {
        if (start >= digits.size() || count > digits.size())
            return 0;
        return static_cast<std::uint32_t>(std::atol(digits.substr(start, count).c_str()));
    };
    // Missing trailing fields read as 0, so "20240501" means local midnight. A missing month or
    // day also reads as 0, which the range check refuses.
    return Initialize(slice(0, 4), slice(4, 2), slice(6, 2), slice(8, 2), slice(10, 2),
                      slice(12, 2), slice(14, 3));
}

ZvqResult CZvqTime::GetTime(std::uint32_t* year, std::uint32_t* month, std::uint32_t* day,
                            std::uint32_t* hour, std::uint32_t* minute, std::uint32_t* second,
                            std::uint32_t* millisecond) const {
    if (!year && !month && !day && !hour && !minute && !second && !millisecond)
        return ZvqResultCode::kOk;
    const ZvqSystemTime st = GetLocalSYSTEMTIME();
    if (year)
        *year = st.wYear;
    if (month)
        *month = st.wMonth;
    if (day)
        *day = st.wDay;
    if (hour)
        *hour = st.wHour;
    if (minute)
        *minute = st.wMinute;
    if (second)
        *second = st.wSecond;
    if (millisecond)
        *millisecond = st.wMilliseconds;
    return ZvqResultCode::kOk;
}

ZvqSystemTime CZvqTime::GetLocalSYSTEMTIME() const {
    ZvqSystemTime st;
    std::tm local{};
    std::uint32_t ms = 0;
    // On failure the caller gets the structure just as its default construction left it.
    if (!ToLocalTm(*this, local, &ms))
        return st;
    st.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
    st.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
    st.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    st.wDay = static_cast<std::uint16_t>(local.tm_mday);
    st.wHour = static_cast<std::uint16_t>(local.tm_hour);
    st.wMinute = static_cast<std::uint16_t>(local.tm_min);
    st.wSecond = static_cast<std::uint16_t>(local.tm_sec);
    st.wMilliseconds = static_cast<std::uint16_t>(ms);
    return st;
}

ZvqResult CZvqTime::GetLocalTm(std::tm* out) const {
    if (!out)
        return ZvqResultCode::kInvalidArgument;
    std::tm local{};
    if (!ToLocalTm(*this, local, nullptr))
        return ZvqResultCode::kInvalidArgument;
    // A local year before 1900 is replaced by the Unix epoch in local time, while 1900 to 1969 is
    // refused; out is written only on success.
    if (local.tm_year < 0) {
        const time_t zero = 0;
        localtime_r(&zero, &local);
    } else if (local.tm_year < 70) {
        return ZvqResultCode::kInvalidArgument;
    }
    *out = local;
    return ZvqResultCode::kOk;
}

ZvqResult CZvqTime::ConvertToString(CZvqStringData* out, bool dateOnly, bool digits) const {
    if (digits) {
        // The digit form ignores dateOnly and has 17 digits for a four-digit year, such as
        // 20240501093005007 for 09:30:05.007 on 1 May 2024.
        const ZvqSystemTime st = GetLocalSYSTEMTIME();
        CZvqStringData format;
        format.InitWithSystemEncoding("%04d%02d%02d%02d%02d%02d%03d");
        CZvqStringData text = ZvqStringDataFormat(&format, st.wYear, st.wMonth, st.wDay, st.wHour,
                                                  st.wMinute, st.wSecond, st.wMilliseconds);
        if (out)
            *out = text;
        return ZvqResultCode::kOk;
    }
    std::tm local{};
    if (!ToLocalTm(*this, local, nullptr))
        return ZvqResultCode::kInvalidArgument;
    // The user's own date and time formats, from the environment's locale.
    locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // An environment naming a locale that is not installed makes newlocale fail, so the "C"
    // formats stand in.
    if (!loc)
        loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    if (!loc)
        return ZvqResultCode::kInvalidArgument;
    char date[128] = {}, time[128] = {};
    strftime_l(date, sizeof date, "%x", &local, loc);
    if (!dateOnly)
        strftime_l(time, sizeof time, "%X", &local, loc);
    // The name is copied into a string before freelocale, since the returned pointer may belong to
    // the locale. It tells in which encoding strftime_l wrote its bytes.
    const std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    std::string text = date;
    if (!dateOnly && *time) {
        if (!text.empty())
            text += ' ';
        text += time;
    }
    // ANSI_X3.4-1968 is glibc's name for plain ASCII, which UTF-8 contains unchanged.
    const std::u16string wide = platform::CodePageToUtf16(
        text, codeset == "ANSI_X3.4-1968" ? std::string("UTF-8") : codeset);
    CZvqStringData result = ZvqMakeString(wide);
    if (out)
        *out = result;
    return ZvqResultCode::kOk;
}

ZvqResult CZvqTime::GetTickCount() {
    // Reads the wall clock, not the time since boot, so the value can jump when the system clock
    // is set.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *this = FromUnix(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec));
    return ZvqResultCode::kOk;
}
