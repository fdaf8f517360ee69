/*
 * Checks CZvqTime by filling it from digit texts, calendar fields and raw 64-bit values, then
 * reading it back as fields, text, Unix seconds or a tm. Every test runs on the TimeValue fixture,
 * which pins the zone before the body starts, so calendar input means Berlin time. Steps that
 * later checks build on use ASSERT and end the test when they fail.
 */
#include "runtime/time_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

CZvqStringData S(const char* utf8) {
    return CZvqStringData(ZvqCharUtf8(utf8));
}

// Local time is fixed to a zone with summer time so the offsets are known.
class TimeValue : public testing::Test {
protected:
    void SetUp() override {
        // The last argument replaces a TZ that is already set, and tzset makes the C library take
        // it up. The fixture does not restore the old zone, so the setting outlives the test.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

TEST_F(TimeValue, EmptyAndOrdering) {
    EXPECT_TRUE(CZvqTime().IsEmpty());
    // Neighbours across the 32-bit boundary: the lower half of low is all ones, that of high is
    // zero, so a comparison that began with the lower halves would order them wrongly.
    const CZvqTime low(std::uint64_t{0xFFFFFFFF}), high(std::uint64_t{1} << 32);
    EXPECT_FALSE(low.IsEmpty());
    EXPECT_LT(low, high);
    EXPECT_GT(high, low);
    EXPECT_NE(low, high);
    ZvqFileTime ft;
    // Just the upper half is set here; equality with 1 << 32 needs the lower half to start at
    // zero.
    ft.dwHighDateTime = 1;
    EXPECT_EQ(CZvqTime(ft), high);
}

TEST_F(TimeValue, DigitTextsInitialise) {
    // Rows for refused texts leave out the numbers, which are then zero and go unread.
    const struct {
        const char* text;
        ZvqResult result;
        std::uint32_t year, month, day, hour, minute, second, ms;
    } cases[] = {
        {"20240315", 0, 2024, 3, 15, 0, 0, 0, 0},
        {"2024-07-01 13:45:30.250", 0, 2024, 7, 1, 13, 45, 30, 250},
        {"20240229235959999", 0, 2024, 2, 29, 23, 59, 59, 999},
        {"202", ZvqResultCode::kInvalidArgument},
        {"20230229", ZvqResultCode::kInvalidArgument},  // no 29 February in 2023
        {"20241301", ZvqResultCode::kInvalidArgument},
        {"", ZvqResultCode::kInvalidArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CZvqTime t;
        ASSERT_EQ(t.Initialize(S(c.text)), c.result);
        if (c.result != 0)
            continue;
        std::uint32_t f[7];
        ASSERT_EQ(t.GetTime(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]), 0u);
        EXPECT_EQ(f[0], c.year);
        EXPECT_EQ(f[1], c.month);
        EXPECT_EQ(f[2], c.day);
        EXPECT_EQ(f[3], c.hour);
        EXPECT_EQ(f[4], c.minute);
        EXPECT_EQ(f[5], c.second);
        EXPECT_EQ(f[6], c.ms);
    }
}

// Each date takes its own offset: winter +1, summer +2 hours.
TEST_F(TimeValue, LocalFieldsUseTheOffsetOfThatDate) {
    CZvqTime winter, summer;
    ASSERT_EQ(winter.Initialize(2024, 1, 15, 12, 0, 0, 0), 0u);
    ASSERT_EQ(summer.Initialize(2024, 7, 15, 12, 0, 0, 0), 0u);
    EXPECT_EQ(winter.UnixSeconds(), 1705316400);  // 11:00 UTC
    EXPECT_EQ(summer.UnixSeconds(), 1721037600);  // 10:00 UTC
}

TEST_F(TimeValue, DigitFormRoundTripsToTheMillisecond) {
    CZvqTime t;
    // Summer time ends on this day and the hour from 02:00 occurs twice; 01:30 comes before it and
    // has one meaning.
    ASSERT_EQ(t.Initialize(2023, 10, 29, 1, 30, 15, 123), 0u);
    CZvqStringData text;
    ASSERT_EQ(t.ConvertToString(&text, false, true), 0u);
    EXPECT_STREQ(text.GetPtrUtf8(), "20231029013015123");
    CZvqTime back;
    ASSERT_EQ(back.Initialize(text), 0u);
    EXPECT_EQ(back, t);
}

TEST_F(TimeValue, UserFormatTextIsNotEmpty) {
    CZvqTime t;
    ASSERT_EQ(t.Initialize(2024, 3, 15, 8, 5, 0, 0), 0u);
    CZvqStringData dateOnly, both;
    ASSERT_EQ(t.ConvertToString(&dateOnly, true, false), 0u);
    ASSERT_EQ(t.ConvertToString(&both, false, false), 0u);
    EXPECT_FALSE(dateOnly.IsEmpty());
    EXPECT_GT(both.GetLengthChar(), dateOnly.GetLengthChar());
    EXPECT_EQ(t.ConvertToString(nullptr, false, true), 0u);
}

TEST_F(TimeValue, GetTimeWithNoPointersWritesNothing) {
    CZvqTime t;
    t.GetTickCount();
    EXPECT_EQ(t.GetTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_FALSE(t.IsEmpty());
}

TEST_F(TimeValue, LocalTm) {
    CZvqTime t;
    ASSERT_EQ(t.Initialize(2024, 7, 15, 12, 0, 0, 0), 0u);
    std::tm tm{};
    ASSERT_EQ(t.GetLocalTm(&tm), 0u);
    EXPECT_EQ(tm.tm_year, 124);
    EXPECT_EQ(tm.tm_hour, 12);
    EXPECT_EQ(tm.tm_isdst, 1);
    // Both dates below precede 1970 but end differently: 1950 is refused, 1700 succeeds with a
    // substitute.
    CZvqTime early;
    ASSERT_EQ(early.Initialize(1950, 1, 1, 0, 0, 0, 0), 0u);
    EXPECT_EQ(early.GetLocalTm(&tm), ZvqResultCode::kInvalidArgument);
    CZvqTime ancient;
    ASSERT_EQ(ancient.Initialize(1700, 1, 1, 0, 0, 0, 0), 0u);
    ASSERT_EQ(ancient.GetLocalTm(&tm), 0u);
    EXPECT_EQ(tm.tm_year, 70);  // stands for the epoch
}

}  // namespace
