#include "foundation/feedback_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "platform/testing/scratch.h"
#include "test_util.h"

namespace {

using namespace foundation;
using lwtest::Bytes;

// One packed entry: key (LE), type, [date], values, closing NUL.
Bytes Entry(std::int32_t key, std::uint8_t type, const std::vector<std::string>& values,
            const Bytes& date = {}) {
    const auto k = static_cast<std::uint32_t>(key);
    Bytes out{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
              static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 24), type};
    out.insert(out.end(), date.begin(), date.end());
    for (const auto& v : values) {
        out.insert(out.end(), v.begin(), v.end());
        out.push_back(0);
    }
    if (values.empty())
        out.push_back(0);
    out.push_back(0);
    return out;
}

Bytes Date(int year, int month, int day, int hour, int minute, int second) {
    return {static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(year),
            static_cast<std::uint8_t>(month),     static_cast<std::uint8_t>(day),
            static_cast<std::uint8_t>(hour),      static_cast<std::uint8_t>(minute),
            static_cast<std::uint8_t>(second)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(LW_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FeedbackLog : public testing::Test {
protected:
    void SetUp() override {
        int result = 0;
        LibraryTerminate(&result);  // each case starts with empty items
    }
    void Put(std::int32_t id, const Bytes& bytes) {
        int result = -1;
        SetDataItem(&result, id, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        ASSERT_EQ(result, 0);
    }
    std::string Build(std::int32_t* lengthOut = nullptr) {
        int result = -1;
        std::int32_t length = 0;
        BuildFeedbackLog(&result, 1, nullptr, &length);
        EXPECT_EQ(result, 0);
        std::string text(static_cast<std::size_t>(length), '\0');
        BuildFeedbackLog(&result, 1, text.data(), &length);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text.back(), '\0');
        if (lengthOut)
            *lengthOut = length;
        text.pop_back();
        return text;
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(FeedbackLog, KeyBlocksFollowFirstAppearanceOfEachKey) {
    Put(kItemFeedbackKeys, Join({Entry(5, 1, {"first"}), Entry(3, 2, {"1f", "ffffffff"}),
                                 Entry(5, 1, {"second", "x<y"}), Entry(4, 1, {})}));
    EXPECT_EQ(Build(), Fixture("feedback_keys_order.txt"));
}

TEST_F(FeedbackLog, LogBlocksCarryTheDateAndEscapedValuesThenTheTail) {
    Put(kItemFeedbackKeys, Entry(-2, 3, {"000000000000f03f"}));
    Put(kItemFeedbackLogs,
        Join({Entry(7, 1, {"tab\there", "\"a&b' > \xe9%"}, Date(2024, 3, 7, 9, 5, 1)),
              Entry(9, 3, {"00000000000004c0"}, Date(1999, 12, 31, 23, 59, 59)),
              Entry(8, 1, {}, Date(2024, 1, 1, 0, 0, 0)),
              Entry(7, 2, {"a"}, Date(2024, 3, 7, 9, 5, 2))}));
    Put(kItemFeedbackTail, lwtest::Text("TAIL\r\n"));
    EXPECT_EQ(Build(), Fixture("feedback_logs_escapes.txt"));
}

TEST_F(FeedbackLog, EmptyItemsLeaveTheTailAlone) {
    Put(kItemFeedbackKeys, {});
    Put(kItemFeedbackLogs, {});
    Put(kItemFeedbackTail, lwtest::Text("abc"));
    std::int32_t length = 0;
    EXPECT_EQ(Build(&length), "abc");
    EXPECT_EQ(length, 4);
}

TEST_F(FeedbackLog, MissingKeyItemGivesTheTailAndKeepsTheResult) {
    Put(kItemFeedbackLogs, Entry(7, 1, {"ignored"}, Date(2024, 1, 1, 0, 0, 0)));
    Put(kItemFeedbackTail, lwtest::Text("tail"));
    EXPECT_EQ(Build(), "tail");
}

TEST_F(FeedbackLog, ParsingStopsAtBadTypesAndTruncatedLists) {
    const Bytes good = Entry(1, 1, {"kept"});
    struct Case {
        const char* name;
        Bytes item;
        std::size_t entries;
    };
    Bytes truncated = Join({good, Entry(2, 1, {"cut"})});
    truncated.resize(truncated.size() - 1);
    Bytes badType = Join({good, Entry(3, 4, {"x"}), Entry(4, 1, {"never"})});
    for (const Case& c : {Case{"truncated list", truncated, 1}, Case{"bad type", badType, 1},
                          Case{"short header", Bytes{1, 0, 0}, 0}, Case{"empty", Bytes{}, 0}}) {
        const auto parsed = ParseFeedbackEntries(c.item.data(), c.item.size(), false, 1);
        ASSERT_EQ(parsed.size(), c.entries) << c.name;
        if (c.entries) {
            EXPECT_EQ(parsed[0].values, std::vector<std::string>{"kept"}) << c.name;
        }
    }
}

TEST_F(FeedbackLog, ShortBufferAndClearing) {
    Put(kItemFeedbackKeys, Entry(1, 1, {"v"}));
    int result = -1;
    std::int32_t length = 5;
    char small[5];
    BuildFeedbackLog(&result, 1, small, &length);
    EXPECT_EQ(result, 105);
    EXPECT_GT(length, 5);
    ClearFeedbackItems(&result);
    EXPECT_EQ(result, 0);
    std::int32_t cleared = 0;
    EXPECT_EQ(Build(&cleared), "");
    EXPECT_EQ(cleared, 1);
    BuildFeedbackLog(nullptr, 1, nullptr, &length);  // does nothing
}

}  // namespace
