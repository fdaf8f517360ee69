// A point in time: 100-nanosecond intervals since 1601-01-01 UTC, 0 meaning unset.
#pragma once

#include <cstdint>
#include <ctime>

#include "runtime/export.h"
#include "runtime/result.h"
#include "runtime/string_data.h"

// The 64-bit value split in two halves, low first.
struct ZvqFileTime {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

// Calendar fields.
struct ZvqSystemTime {
    std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    std::uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

class ZVQ_API CZvqTime {
public:
    CZvqTime() = default;
    CZvqTime(const CZvqTime&) = default;
    CZvqTime(const ZvqFileTime& ft) { value_ = ft; }
    CZvqTime(const std::uint64_t& v) { *this = v; }
    CZvqTime& operator=(const CZvqTime&) = default;
    CZvqTime& operator=(const ZvqFileTime& ft) {
        value_ = ft;
        return *this;
    }
    CZvqTime& operator=(const std::uint64_t& v) {
        value_.dwLowDateTime = static_cast<std::uint32_t>(v);
        value_.dwHighDateTime = static_cast<std::uint32_t>(v >> 32);
        return *this;
    }

    operator std::uint64_t() const {
        return (std::uint64_t(value_.dwHighDateTime) << 32) | value_.dwLowDateTime;
    }
    operator ZvqFileTime*() { return &value_; }
    operator const ZvqFileTime*() const { return &value_; }
    bool operator==(const CZvqTime& o) const { return std::uint64_t(*this) == std::uint64_t(o); }
    bool operator!=(const CZvqTime& o) const { return !(*this == o); }
    bool operator<(const CZvqTime& o) const { return std::uint64_t(*this) < std::uint64_t(o); }
    bool operator<=(const CZvqTime& o) const { return std::uint64_t(*this) <= std::uint64_t(o); }
    bool operator>(const CZvqTime& o) const { return std::uint64_t(*this) > std::uint64_t(o); }
    bool operator>=(const CZvqTime& o) const { return std::uint64_t(*this) >= std::uint64_t(o); }

    bool IsEmpty() const { return std::uint64_t(*this) == 0; }

    // Local calendar fields become the value, with the time-zone offset in force on that date.
    ZvqResult Initialize(const ZvqSystemTime& local);
    ZvqResult Initialize(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                         std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                         std::uint32_t millisecond);
    // The digits of the text read as YYYYMMDDhhmmssmmm (other characters skipped).
    ZvqResult Initialize(const CZvqStringData& digits);

    // Local calendar fields; a null pointer is skipped.
    ZvqResult GetTime(std::uint32_t* year, std::uint32_t* month, std::uint32_t* day,
                      std::uint32_t* hour, std::uint32_t* minute, std::uint32_t* second,
                      std::uint32_t* millisecond) const;
    ZvqSystemTime GetLocalSYSTEMTIME() const;
    // The local time as the C library's struct tm; a year before 1900 reads as time 0,
    // 1900-1969 are refused (0x1008).
    ZvqResult GetLocalTm(std::tm* out) const;

    // The user's short date (and time unless dateOnly) or, with digits, the 17-digit form.
    ZvqResult ConvertToString(CZvqStringData* out, bool dateOnly, bool digits) const;

    // Sets the value to now; returns 0.
    ZvqResult GetTickCount();

    // Seconds and nanoseconds since 1970 and back.
    static CZvqTime FromUnix(std::int64_t seconds, std::uint32_t nanoseconds);
    std::int64_t UnixSeconds() const;
    std::uint32_t UnixNanoseconds() const;

private:
    ZvqFileTime value_;
};
