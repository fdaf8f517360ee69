#include <gtest/gtest.h>

#include <array>

#include "foundation/services.h"

namespace {

using namespace foundation;
using Date7 = std::array<std::uint8_t, 7>;

Date7 Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {static_cast<std::uint8_t>(y >> 8), static_cast<std::uint8_t>(y),
            static_cast<std::uint8_t>(mo),     static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),      static_cast<std::uint8_t>(mi),
            static_cast<std::uint8_t>(s)};
}

TEST(CDate, BuildThenSplitGivesTheNumbersBack) {
    CDate date;
    EXPECT_EQ(date.GetSize(), 7);
    for (const auto& f : {std::array{2024, 2, 29, 23, 59, 59}, std::array{1900, 1, 1, 0, 0, 0},
                          std::array{9999, 2, 31, 12, 30, 1}}) {
        Date7 d{};
        int result = -1;
        date.Build(&result, d.data(), f[0], f[1], f[2], f[3], f[4], f[5]);
        ASSERT_EQ(result, 0);
        int out[6];
        date.Split(&result, d.data(), &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(std::vector<int>(out, out + 6), std::vector<int>(f.begin(), f.end()));
    }
}

TEST(CDate, BuildAndSplitRefuseEachFieldWithItsNumber) {
    CDate date;
    Date7 d{};
    struct Case {
        std::array<int, 6> f;
        int code;
    };
    for (const Case& c : {Case{{1899, 1, 1, 0, 0, 0}, 373}, Case{{10000, 1, 1, 0, 0, 0}, 373},
                          Case{{2000, 0, 1, 0, 0, 0}, 374}, Case{{2000, 13, 1, 0, 0, 0}, 374},
                          Case{{2000, 1, 0, 0, 0, 0}, 375}, Case{{2000, 1, 32, 0, 0, 0}, 375},
                          Case{{2000, 1, 1, 24, 0, 0}, 376}, Case{{2000, 1, 1, 0, 60, 0}, 377},
                          Case{{2000, 1, 1, 0, 0, 60}, 378}, Case{{2000, 1, 1, 0, 0, -1}, 378}}) {
        int result = -1;
        date.Build(&result, d.data(), c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5]);
        EXPECT_EQ(result, c.code) << c.f[0] << "-" << c.f[1] << "-" << c.f[2];
    }
    int result = -1;
    date.Build(&result, nullptr, 2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(result, 372);
    int v[6];
    for (int missing = 0; missing < 6; ++missing) {
        int* p[6] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
        p[missing] = nullptr;
        date.Split(&result, d.data(), p[0], p[1], p[2], p[3], p[4], p[5]);
        EXPECT_EQ(result, 373 + missing);
    }
    date.Split(&result, nullptr, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ(result, 372);
}

struct AddCase {
    Date7 from;
    int unit, amount;
    Date7 to;
};

class DateAdd : public testing::TestWithParam<AddCase> {};

TEST_P(DateAdd, NormalisesThroughSeconds) {
    const auto& c = GetParam();
    CDate date;
    Date7 out{};
    int result = -1;
    date.Add(&result, c.from.data(), c.unit, c.amount, out.data());
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out, c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DateAdd,
    testing::Values(AddCase{Make(2020, 1, 15), kUnitMonths, -1, Make(2019, 12, 15)},
                    AddCase{Make(2020, 2, 29), kUnitYears, 1, Make(2021, 3, 1)},
                    AddCase{Make(2021, 1, 31), kUnitMonths, 1, Make(2021, 3, 3)},
                    AddCase{Make(2020, 1, 31), kUnitMonths, 1, Make(2020, 3, 2)},
                    AddCase{Make(2021, 1, 31), kUnitMonths, 13, Make(2022, 3, 3)},
                    AddCase{Make(2021, 3, 31), kUnitMonths, -25, Make(2019, 3, 3)},
                    AddCase{Make(2023, 12, 31, 23, 59, 59), kUnitSeconds, 1, Make(2024, 1, 1)},
                    AddCase{Make(2024, 3, 1), kUnitDays, -1, Make(2024, 2, 29)},
                    AddCase{Make(2024, 1, 1), kUnitHours, -25, Make(2023, 12, 30, 23)},
                    AddCase{Make(2000, 1, 1), kUnitMinutes, 1441, Make(2000, 1, 2, 0, 1)},
                    AddCase{Make(2000, 6, 31), kUnitDays, 0, Make(2000, 7, 1)}));

TEST(CDate, AddRefusesUnknownUnitsAndResultsOutOfRange) {
    CDate date;
    Date7 out{};
    const Date7 d = Make(2020, 1, 1);
    int result = -1;
    date.Add(&result, d.data(), 7, 1, out.data());
    EXPECT_EQ(result, 323);
    date.Add(&result, d.data(), kUnitYears, 2147483647, out.data());
    EXPECT_EQ(result, 372);
    date.Add(&result, d.data(), kUnitMonths, -2147483647, out.data());
    EXPECT_EQ(result, 372);
    const Date7 badMonth = Make(2020, 13, 1);
    date.Add(&result, badMonth.data(), kUnitDays, 1, out.data());
    EXPECT_EQ(result, 372);
}

TEST(CDate, DifferenceCountsCalendarUnits) {
    CDate date;
    const Date7 a = Make(2023, 12, 31, 23), b = Make(2024, 1, 1, 1);
    struct Case {
        int unit;
        int expected;
    };
    for (const Case& c : {Case{kUnitYears, 1}, Case{kUnitMonths, 1}, Case{kUnitDays, 1},
                          Case{kUnitHours, 2}, Case{kUnitMinutes, 120}, Case{kUnitSeconds, 7200}}) {
        int result = -1, out = 0;
        date.Difference(&result, a.data(), b.data(), c.unit, &out);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, c.expected) << c.unit;
        date.Difference(&result, b.data(), a.data(), c.unit, &out);
        EXPECT_EQ(out, -c.expected) << c.unit;
    }
    int result = -1, out = 5;
    date.Difference(&result, a.data(), a.data(), kUnitDays, &out);
    EXPECT_EQ(out, 0);
    const Date7 far = Make(9999, 1, 1), early = Make(0, 1, 1);
    date.Difference(&result, early.data(), far.data(), kUnitSeconds, &out);
    EXPECT_EQ(result, 105);
    EXPECT_EQ(out, 2147483647);
    date.Difference(&result, far.data(), early.data(), kUnitMinutes, &out);
    EXPECT_EQ(result, 105);
    EXPECT_EQ(out, -2147483647);
    for (const auto& [first, second, o, unit, code] :
         {std::tuple{false, true, true, 3, 372}, std::tuple{true, false, true, 3, 373},
          std::tuple{true, true, false, 3, 375}, std::tuple{true, true, true, 0, 374}}) {
        date.Difference(&result, first ? a.data() : nullptr, second ? b.data() : nullptr, unit,
                        o ? &out : nullptr);
        EXPECT_EQ(result, code);
    }
}

TEST(ConvertDateText, FourteenDigitsBecomeTheSevenByteDate) {
    Date7 out{};
    int result = -1;
    std::int32_t length = 7;
    ConvertDateText(&result, 3, "20240307090501", out.data(), &length);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(out, Make(2024, 3, 7, 9, 5, 1));
    for (const char* bad : {"2024030709050", "202403070905011", "2024130709050x", "20241307090501",
                            "20240307250501", ""}) {
        length = 7;
        ConvertDateText(&result, 3, bad, out.data(), &length);
        EXPECT_EQ(result, 372) << bad;
        EXPECT_EQ(length, 0) << bad;
    }
    length = 7;
    ConvertDateText(&result, 2, "20240307090501", out.data(), &length);
    EXPECT_EQ(result, 372);
    length = 6;
    ConvertDateText(&result, 3, "20240307090501", out.data(), &length);
    EXPECT_EQ(result, 105);
}

TEST(CDate, NowIsAPlausibleUtcDate) {
    CDate date;
    Date7 now{};
    int result = -1;
    date.GetNow(&result, now.data());
    ASSERT_EQ(result, 0);
    const int year = now[0] << 8 | now[1];
    EXPECT_GE(year, 2024);
    EXPECT_GE(now[2], 1);
    EXPECT_LE(now[2], 12);
    date.GetNow(&result, nullptr);
    EXPECT_EQ(result, 372);
}

}  // namespace
