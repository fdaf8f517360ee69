/*
 * Checks a string class that starts from one encoding, builds the others when they are asked for,
 * and shares the built forms between copies. Table tests compare the UTF-8, UTF-16 and system
 * forms and their lengths. Sharing tests compare returned pointers to prove that copies use one
 * payload, and compare live heap bytes before and after to prove that it is freed. The last group
 * covers Mid, which cuts by UTF-16 units. Tests that need the system encoding set the code page in
 * a fixture first.
 */
#include "runtime/string_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/allocations.h"
#include "platform/text.h"

namespace {

std::u16string Wide(const CZvqStringData& s) {
    return s.GetPtrUnicode();
}

TEST(StringDataEmpty, DefaultReadsAsEmptyTextsNeverNull) {
    CZvqStringData s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLengthByteUtf8(), 0u);
    EXPECT_EQ(s.GetLengthChar(), 0u);
    // The fatal form is needed here, because the next line reads through the pointer.
    ASSERT_NE(s.GetPtrPlatform(), nullptr);
    EXPECT_EQ(s.GetPtrPlatform()[0], u'\0');
    ASSERT_NE(s.GetPtrUtf8(), nullptr);
    EXPECT_STREQ(s.GetPtrUtf8(), "");
    ASSERT_NE(s.GetPtrSystemEncoding(), nullptr);
    // Asked again, since the reads above may build forms and an empty string must still report
    // itself as empty afterwards.
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringDataEmpty, NullTextIsInvalidArgumentAndReadsEmpty) {
    CZvqStringData s(ZvqCharUtf8("old"));
    // A failed init does not keep the old value: "old" is gone and the string reads as empty.
    EXPECT_EQ(s.InitWithUtf8(nullptr), ZvqResultCode::kInvalidArgument);
    EXPECT_TRUE(s.IsEmpty());
    ASSERT_NE(s.GetPtrUtf8(), nullptr);
    EXPECT_STREQ(s.GetPtrUtf8(), "");
    EXPECT_EQ(s.InitWithChar(ZvqCharPlatform(nullptr)), ZvqResultCode::kInvalidArgument);
    EXPECT_EQ(s.InitWithSystemEncoding(nullptr), ZvqResultCode::kInvalidArgument);
    EXPECT_EQ(Wide(s), u"");
    // An empty text is valid input and returns kOk, although the string ends up just as empty as
    // after a null one.
    EXPECT_EQ(s.InitWithChar(ZvqCharPlatform(u"")), ZvqResultCode::kOk);
    EXPECT_TRUE(s.IsEmpty());
}

enum class Origin { Utf8, Unicode, System };

// One row of the encoding table. Origin decides whether narrow or wide is the input; the other
// stays empty. The chars field counts UTF-16 units, so a character outside the BMP counts as 2.
struct FormCase {
    const char* name;
    Origin origin;
    std::string narrow;   // input for Utf8/System origins
    std::u16string wide;  // input for the Unicode origin
    std::u16string unicode;
    std::string utf8;
    std::size_t chars;
};

// GoogleTest finds this overload through the argument's type and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

CZvqStringData Make(const FormCase& c) {
    CZvqStringData s;
    ZvqResult r = 0;
    switch (c.origin) {
        case Origin::Utf8:
            r = s.InitWithUtf8(c.narrow.c_str());
            break;
        case Origin::System:
            r = s.InitWithSystemEncoding(c.narrow.c_str());
            break;
        case Origin::Unicode:
            r = s.InitWithChar(ZvqCharPlatform(c.wide.c_str()));
            break;
    }
    // ASSERT_EQ cannot be used here, because it returns without a value and this function returns
    // a string.
    EXPECT_EQ(r, ZvqResultCode::kOk);
    return s;
}

// Fixes the system code page before the test body builds any string, so that a byte such as 0xE9
// has one known meaning, and sets it again afterwards so the choice does not carry over into other
// tests.
class StringDataForms : public testing::TestWithParam<FormCase> {
protected:
    void SetUp() override { platform::SetSystemCodePage("WINDOWS-1252"); }
    void TearDown() override { platform::SetSystemCodePage(""); }
};

// Reads one value in every form. Text that started as UTF-8 comes back byte for byte even when
// malformed, while its UTF-16 form gets U+FFFD. The system form has no column in the table, so its
// length is checked against its own text.
TEST_P(StringDataForms, EveryFormAndLength) {
    const FormCase& c = GetParam();
    CZvqStringData s = Make(c);
    EXPECT_EQ(s.GetLengthChar(), c.chars);
    EXPECT_EQ(Wide(s), c.unicode);
    EXPECT_STREQ(s.GetPtrUtf8(), c.utf8.c_str());
    EXPECT_EQ(s.GetLengthByteUtf8(), c.utf8.size());
    EXPECT_EQ(s.GetLengthByteUnicode(), 2 * c.unicode.size());
    EXPECT_EQ(s.GetLengthByteSystemEncoding(), std::strlen(s.GetPtrSystemEncoding()));
    EXPECT_EQ(s.IsEmpty(), c.chars == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringDataForms,
    testing::Values(
        FormCase{"Utf8TwoByte", Origin::Utf8, "\xC3\xA9", u"", u"\u00E9", "\xC3\xA9", 1},
        FormCase{"Utf8OutsideBmpCountsTwo", Origin::Utf8, "\xF0\x9F\x93\xB7", u"", u"\U0001F4F7",
                 "\xF0\x9F\x93\xB7", 2},
        FormCase{"UnicodeOutsideBmpCountsTwo", Origin::Unicode, "", u"a\U0001F4F7", u"a\U0001F4F7",
                 "a\xF0\x9F\x93\xB7", 3},
        FormCase{"InvalidUtf8Replaced", Origin::Utf8, "a\xFF\xC0z", u"", u"a\uFFFD\uFFFDz",
                 "a\xFF\xC0z", 4},  // the origin bytes stay as given,
        FormCase{"TruncatedUtf8AtEnd", Origin::Utf8, "ab\xE2\x82", u"", u"ab\uFFFD", "ab\xE2\x82",
                 3},
        FormCase{"LoneSurrogateReplacedInUtf8", Origin::Unicode, "", u"x\xD800y", u"x\xD800y",
                 "x\xEF\xBF\xBDy", 3},
        FormCase{"SystemCodePage", Origin::System, "caf\xE9", u"", u"caf\u00E9", "caf\xC3\xA9", 4},
        FormCase{"EmptyUtf8", Origin::Utf8, "", u"", u"", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the fixture only for its code page. A TEST_F has no parameter, so GetParam must not be
// called here. The euro sign is 0x80 in this code page and the kana falls back to '?'.
TEST_F(StringDataForms, SystemFormGoesThroughUnicodeAndKeepsIt) {
    CZvqStringData s(
        ZvqCharUtf8("\xE2\x82\xAC\xE3\x81\x82"));  // euro sign, then a kana the code page lacks
    EXPECT_FALSE(s.HasValueUnicode());
    EXPECT_FALSE(s.HasValueSystemEncoding());
    EXPECT_STREQ(s.GetPtrSystemEncoding(), "\x80?");
    EXPECT_TRUE(s.HasValueUnicode());
    EXPECT_TRUE(s.HasValueUtf8());
}

TEST(StringDataSharing, CopiesShareOneBuiltForm) {
    CZvqStringData a(ZvqCharPlatform(u"shared"));
    CZvqStringData b(a);
    CZvqStringData c;
    c = b;
    // The form is built through the third sharer, and the first one must then have it at the same
    // address.
    const char* built = c.GetPtrUtf8();
    EXPECT_TRUE(a.HasValueUtf8());
    EXPECT_EQ(a.GetPtrUtf8(), built);
    EXPECT_EQ(b.GetPtrUnicode(), a.GetPtrUnicode());
}

// The strings live on the heap so that the test decides the order in which they go. The creator is
// deleted before the third string, which must still read "v" because the payload belongs to
// whichever sharers remain.
TEST(StringDataSharing, LastOfThreeSharersFreesThePayload) {
    const std::size_t before = platform::testing::LiveBytes();
    auto* first = new CZvqStringData(ZvqCharUtf8("v"));
    auto* second = new CZvqStringData(*first);
    auto* third = new CZvqStringData(*second);
    EXPECT_EQ(first->GetPtrUtf8(), third->GetPtrUtf8()) << "one payload";
    second->Clear();
    EXPECT_TRUE(second->IsEmpty());
    EXPECT_EQ(first->GetPtrUtf8(), third->GetPtrUtf8());
    delete second;
    delete first;
    EXPECT_STREQ(third->GetPtrUtf8(), "v");
    delete third;
    EXPECT_EQ(platform::testing::LiveBytes(), before) << "the payload went with the last sharer";
}

// Init on a shared string has to move to a payload of its own; overwriting the shared one would
// change a as well.
TEST(StringDataSharing, InitLeavesOtherSharersAlone) {
    CZvqStringData a(ZvqCharUtf8("one"));
    CZvqStringData b(a);
    EXPECT_EQ(b.InitWithUtf8("two"), ZvqResultCode::kOk);
    EXPECT_STREQ(a.GetPtrUtf8(), "one");
    EXPECT_STREQ(b.GetPtrUtf8(), "two");
}

TEST(StringDataSharing, SelfAssignmentKeepsTheValue) {
    CZvqStringData a(ZvqCharUtf8("self"));
    const char* before = a.GetPtrUtf8();
    CZvqStringData& alias = a;
    // Both sides are the same object. An assignment that released the old payload before taking
    // the new one would free the text here, as there is no other sharer.
    a = alias;
    EXPECT_EQ(a.GetPtrUtf8(), before);
    EXPECT_STREQ(a.GetPtrUtf8(), "self");
}

// Copies of one value are made, read and dropped on many threads at once; every
// thread must see the same texts, each form built once, nothing leaked.
TEST(StringDataSharing, CopiesUsedFromManyThreadsAtOnce) {
    const std::size_t before = platform::testing::LiveBytes();
    {
        // In UTF-8 this is 7 bytes up to the euro sign, 3 for the sign and 8 after it, the 18
        // checked in the loop. It starts without a UTF-16 form, so the threads have to build it.
        CZvqStringData origin(ZvqCharUtf8("Zorvel \xE2\x82\xAC profile"));
        constexpr int kThreads = 8;
        std::vector<CZvqStringData> seeds(kThreads, origin);
        std::vector<const char16_t*> seen(kThreads);
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it while the thread runs.
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Spins until all 8 threads have started, so that their first reads of the missing
                // UTF-16 form come as close together as possible.
                while (ready.load() < kThreads) {
                }
                // Each thread writes its own slot, so no lock is needed; the slots are compared
                // after the joins.
                seen[t] = seeds[t].GetPtrUnicode();
                for (int i = 0; i < 2000; ++i) {
                    CZvqStringData copy(seeds[t]);
                    CZvqStringData other;
                    other = copy;
                    if (std::u16string(other.GetPtrPlatform()) != u"Zorvel \u20AC profile")
                        wrong.fetch_add(1);
                    if (copy.GetLengthByteUtf8() != 18)
                        wrong.fetch_add(1);
                    // Every third round drops its share by Clear while other still holds one; in
                    // the remaining rounds the destructor does it.
                    if (i % 3 == 0)
                        copy.Clear();
                }
            });
        }
        // The threads use the locals of this block by reference, so they must end before the
        // results are read and the block closes.
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(wrong.load(), 0);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t], seen[0]);
    }
    EXPECT_EQ(platform::testing::LiveBytes(), before) << "nothing leaked";
}

struct MidCase {
    const char* name;
    std::u16string text;
    std::size_t start, count;
    std::u16string expected;
};

void PrintTo(const MidCase& c, std::ostream* os) {
    *os << c.name;
}

class StringDataMid : public testing::TestWithParam<MidCase> {};

TEST_P(StringDataMid, Slices) {
    const MidCase& c = GetParam();
    CZvqStringData s(ZvqCharPlatform(c.text.c_str()));
    CZvqStringData part = s.Mid(c.start, c.count);
    EXPECT_EQ(Wide(part), c.expected);
    EXPECT_EQ(part.IsEmpty(), c.expected.empty());
}

// A count may run past the end, but not exceed the whole length: on 6 units, start 2 with count 5
// is cut to "cdef", while count 7 gives an empty string even though the start is valid.
INSTANTIATE_TEST_SUITE_P(Table, StringDataMid,
                         testing::Values(MidCase{"Whole", u"abcdef", 0, 6, u"abcdef"},
                                         MidCase{"CutAtEnd", u"abcdef", 2, 5, u"cdef"},
                                         MidCase{"CountAboveLength", u"abcdef", 2, 7, u""},
                                         MidCase{"StartAtLength", u"abcdef", 6, 1, u""},
                                         MidCase{"WholePlusOne", u"abcdef", 0, 7, u""},
                                         MidCase{"Middle", u"abcdef", 1, 2, u"bc"},
                                         MidCase{"OfEmpty", u"", 0, 0, u""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A slice starts from UTF-16 even when its source was UTF-8. The two form checks come before
// GetPtrUtf8, because that call builds the form they expect to be absent.
TEST(StringDataMid, ResultIsUnicodeOrigin) {
    CZvqStringData s(ZvqCharUtf8("hello"));
    CZvqStringData part = s.Mid(1, 3);
    EXPECT_TRUE(part.HasValueUnicode());
    EXPECT_FALSE(part.HasValueUtf8());
    EXPECT_STREQ(part.GetPtrUtf8(), "ell");
}

}  // namespace
