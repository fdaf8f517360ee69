/*
 * Checks the free functions that compare, search, replace, split, trim, join, format and parse
 * strings. Most tests run a table of named cases: U builds a string from UTF-16, the function
 * returns a new string, and W copies that out so texts are compared by content. The tables
 * concentrate on edges such as empty needles, overlapping matches and repeated separators. The
 * tests after them cover formatting, where wide and narrow formats read their arguments
 * differently, and number parsing with its limits.
 */
#include "runtime/string_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CZvqStringData U(const char16_t* text) {
    return CZvqStringData(ZvqCharPlatform(text));
}

std::u16string W(const CZvqStringData& s) {
    return s.GetPtrUnicode();
}

// Turns the pieces into plain texts, so that one vector comparison checks their number, order and
// content together.
std::vector<std::u16string> Words(const std::vector<CZvqStringData>& list) {
    std::vector<std::u16string> out;
    for (const auto& s : list)
        out.push_back(W(s));
    return out;
}

// Expected signs for the four comparisons. The limit n applies to cmpn and cmpni alone and may
// exceed both lengths, as in the BothEmpty row.
struct CompareCase {
    const char* name;
    std::u16string a, b;
    std::size_t n;
    int cmp, cmpi, cmpn, cmpni;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

class Compare : public testing::TestWithParam<CompareCase> {};

TEST_P(Compare, SignOfEachForm) {
    const CompareCase& c = GetParam();
    const CZvqStringData a = U(c.a.c_str()), b = U(c.b.c_str());
    EXPECT_EQ(ZvqStringDataCmp(a, b), c.cmp);
    // The case-blind result is reduced to its sign, so its size may vary. The other three are
    // compared as they are and must return exactly -1, 0 or 1.
    EXPECT_EQ(ZvqStringDataCmpi(a, b) < 0 ? -1 : ZvqStringDataCmpi(a, b) > 0 ? 1 : 0, c.cmpi);
    EXPECT_EQ(ZvqStringDataCmpn(a, b, c.n), c.cmpn);
    EXPECT_EQ(ZvqStringDataCmpni(a, b, c.n), c.cmpni);
}

// Units compare as unsigned: 0xFFFF ranks above 'a', whereas read as a signed 16-bit value it
// would be -1 and rank below. "ab" sorts before "abc" in full but equals it within n = 2.
INSTANTIATE_TEST_SUITE_P(Table, Compare,
                         testing::Values(CompareCase{"Equal", u"abc", u"abc", 3, 0, 0, 0, 0},
                                         CompareCase{"CaseOnly", u"ABC", u"abc", 3, -1, 0, -1, 0},
                                         CompareCase{"Prefix", u"ab", u"abc", 2, -1, -1, 0, 0},
                                         CompareCase{"BothEmpty", u"", u"", 5, 0, 0, 0, 0},
                                         CompareCase{"NonAsciiFolds", u"\u00C9t\u00E9",
                                                     u"\u00E9T\u00C9", 3, -1, 0, -1, 0},
                                         CompareCase{"UnsignedUnits", u"\uFFFF", u"a", 1, 1, 1, 1,
                                                     1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer must not depend on which encodings happen to be cached.
TEST(Compare, SameAnswerWhateverFormsAreCached) {
    const CZvqStringData a = U(u"\u00C9cole"), b = U(u"\u00E9COLE");
    const int before = ZvqStringDataCmpi(a, b);
    // The results are dropped on purpose: these calls are here to make both strings hold a system
    // form as well before the second comparison.
    a.GetPtrSystemEncoding();
    b.GetPtrSystemEncoding();
    EXPECT_EQ(ZvqStringDataCmpi(a, b), before);
    EXPECT_EQ(before, 0);
}

// The searches return the rest of s from the match onwards, not an index, and an empty string when
// nothing matches.
struct SearchCase {
    const char* name;
    std::u16string s, t;
    std::u16string str, strNoCase, strReverse;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class Search : public testing::TestWithParam<SearchCase> {};

TEST_P(Search, FirstNoCaseAndLast) {
    const SearchCase& c = GetParam();
    const CZvqStringData s = U(c.s.c_str()), t = U(c.t.c_str());
    EXPECT_EQ(W(ZvqStringDataStr(s, t)), c.str);
    EXPECT_EQ(W(ZvqStringDataStrNoCase(s, t)), c.strNoCase);
    EXPECT_EQ(W(ZvqStringDataStrReverse(s, t)), c.strReverse);
}

// The last match may overlap an earlier one: "aa" is last found in "aaa" at index 1, which leaves
// "aa". An empty needle matches at the start when searching forwards but gives an empty result in
// reverse.
INSTANTIATE_TEST_SUITE_P(
    Table, Search,
    testing::Values(SearchCase{"LastPeriod", u"a.b.c", u".", u".b.c", u".b.c", u".c"},
                    SearchCase{"Overlapping", u"aaa", u"aa", u"aaa", u"aaa", u"aa"},
                    SearchCase{"Missing", u"abc", u"x", u"", u"", u""},
                    SearchCase{"CaseDiffers", u"File.JPG", u".jpg", u"", u".JPG", u""},
                    SearchCase{"EmptyNeedle", u"abc", u"", u"abc", u"abc", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Dropping exactly the whole length and dropping more both read as empty, but differ inside: 3 of
// 3 leaves a UTF-16 form with no characters, while 4 of 3 gives a string without that form.
TEST(Inc, DropsLeadingCharacters) {
    EXPECT_EQ(W(ZvqStringDataInc(U(u"abc"), 1)), u"bc");
    const CZvqStringData all = ZvqStringDataInc(U(u"abc"), 3);
    EXPECT_TRUE(all.IsEmpty());
    EXPECT_TRUE(all.HasValueUnicode()) << "holds an empty text";
    const CZvqStringData beyond = ZvqStringDataInc(U(u"abc"), 4);
    EXPECT_TRUE(beyond.IsEmpty());
    EXPECT_FALSE(beyond.HasValueUnicode()) << "an empty string";
}

struct ReplaceCase {
    const char* name;
    std::u16string s, t, r, expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class Replace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, LeftToRightWithoutOverlap) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(W(ZvqStringDataReplace(U(c.s.c_str()), U(c.t.c_str()), U(c.r.c_str()))), c.expected);
}

// The search resumes after the matched text in s, not inside the replacement. In "aaa" the match
// takes units 0 and 1, the single 'a' left cannot match, and the result is "ba". Replacing "a" by
// "aa" therefore ends, and an empty needle leaves the text unchanged.
INSTANTIATE_TEST_SUITE_P(Table, Replace,
                         testing::Values(ReplaceCase{"Overlap", u"aaa", u"aa", u"b", u"ba"},
                                         ReplaceCase{"Every", u"a-b-c", u"-", u"+", u"a+b+c"},
                                         ReplaceCase{"ReplacementNotSearchedAgain", u"ab", u"a",
                                                     u"aa", u"aab"},
                                         ReplaceCase{"Remove", u"x1x2x", u"x", u"", u"12"},
                                         ReplaceCase{"EmptyNeedleEnds", u"abc", u"", u"z", u"abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    std::u16string s, sep;
    std::vector<std::u16string> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, DropsEmptyPieces) {
    const SplitCase& c = GetParam();
    // A leftover entry shows that the list is cleared even when a row yields no pieces.
    std::vector<CZvqStringData> out{U(u"stale")};
    ZvqStringDataSplit(U(c.s.c_str()), U(c.sep.c_str()), &out);
    EXPECT_EQ(Words(out), c.pieces);
    ZvqStringDataSplit(U(c.s.c_str()), U(c.sep.c_str()), nullptr);  // no output: nothing to do
}

// The text after the last separator is a piece, as "c" in "a::b::c", but a text with no separator
// gives an empty list instead of itself.
INSTANTIATE_TEST_SUITE_P(
    Table, Split,
    testing::Values(SplitCase{"TrailingSeparator", u"a\\b\\", u"\\", {u"a", u"b"}},
                    SplitCase{"NoSeparator", u"ab", u"\\", {}},
                    SplitCase{"Doubled", u"a,,b", u",", {u"a", u"b"}},
                    SplitCase{"Leading", u",a", u",", {u"a"}},
                    SplitCase{"OnlySeparators", u",,", u",", {}},
                    SplitCase{"LongSeparator", u"a::b::c", u"::", {u"a", u"b", u"c"}},
                    SplitCase{"EmptySeparator", u"abc", u"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The set field is a list of single characters to strip in any order, not a text to match as a
// whole.
struct TrimCase {
    const char* name;
    std::u16string s, set, both, left, right;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, EndsOnly) {
    const TrimCase& c = GetParam();
    const CZvqStringData s = U(c.s.c_str()), set = U(c.set.c_str());
    EXPECT_EQ(W(ZvqStringDataTrim(s, set)), c.both);
    EXPECT_EQ(W(ZvqStringDataTrimLeft(s, set)), c.left);
    EXPECT_EQ(W(ZvqStringDataTrimRight(s, set)), c.right);
}

// Trimming stops at the first character outside the set, so the tab and space inside "a\t b" stay
// even though both are in the set.
INSTANTIATE_TEST_SUITE_P(
    Table, Trim,
    testing::Values(TrimCase{"Spaces", u"  a b  ", u" ", u"a b", u"a b  ", u"  a b"},
                    TrimCase{"AllSetCharacters", u"xx", u"x", u"", u"", u""},
                    TrimCase{"EmptySet", u" a ", u"", u" a ", u" a ", u" a "},
                    TrimCase{"SeveralSetCharacters", u"\t a\t b \t", u" \t", u"a\t b", u"a\t b \t",
                             u"\t a\t b"},
                    TrimCase{"NothingToTrim", u"abc", u" ", u"abc", u"abc", u"abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Case, LowerAndUpper) {
    EXPECT_EQ(W(ZvqStringDataLower(U(u"Photo.JPG \u00C9"))), u"photo.jpg \u00E9");
    EXPECT_EQ(W(ZvqStringDataUpper(U(u"photo.jpg \u00E9"))), u"PHOTO.JPG \u00C9");
}

// The operands start in different encodings, UTF-8 and UTF-16, and must still join correctly. Two
// default strings join to an empty one.
TEST(Cat, JoinsTwoTexts) {
    CZvqStringData a(ZvqCharUtf8("caf\xC3\xA9"));
    EXPECT_EQ(W(ZvqStringDataCat(a, U(u" au lait"))), u"caf\u00E9 au lait");
    EXPECT_EQ(W(ZvqStringDataCat(CZvqStringData(), CZvqStringData())), u"");
}

TEST(Format, WideConversions) {
    // In a wide format %s and %c take UTF-16 arguments and %hs takes a narrow text. Arguments must
    // match their conversions in type, which is why the value for %lld is cast to long long before
    // the shift; 1 << 40 would not fit an int.
    const ZvqCharPlatform fmt(u"%s=%d [%5.1f] %-3s| %hs %c %04X %lld %%");
    const char16_t* name = u"\u00E9t\u00E9";
    const CZvqStringData out = ZvqStringDataFormat(&fmt, name, -42, 3.14159, u"ab", "nar", u'Z',
                                                   0xBEEFu, static_cast<long long>(1) << 40);
    EXPECT_EQ(W(out), u"\u00E9t\u00E9=-42 [  3.1] ab | nar Z BEEF 1099511627776 %");
}

TEST(Format, NullAndBadFormats) {
    // The casts pick an overload, as a bare nullptr would fit both pointer types.
    EXPECT_TRUE(ZvqStringDataFormat(static_cast<const ZvqCharPlatform*>(nullptr)).IsEmpty());
    EXPECT_TRUE(ZvqStringDataFormat(static_cast<const CZvqStringData*>(nullptr)).IsEmpty());
    // In the C library %n stores the count of characters written so far through its argument. Here
    // the format is refused as a whole: the result is empty and target keeps its 7.
    const ZvqCharPlatform writesThroughArgument(u"%n");
    int target = 7;
    EXPECT_TRUE(ZvqStringDataFormat(&writesThroughArgument, &target).IsEmpty());
    EXPECT_EQ(target, 7);
}

// The format's own encoding decides how arguments are read: from a system-encoded format, %s takes
// a narrow "x" and the result also starts in the system form.
TEST(Format, NarrowIsSystemEncoding) {
    CZvqStringData fmt;
    fmt.InitWithSystemEncoding("%04d-%s");
    const CZvqStringData out = ZvqStringDataFormat(&fmt, 7, "x");
    EXPECT_TRUE(out.HasValueSystemEncoding());
    EXPECT_STREQ(out.GetPtrUtf8(), "0007-x");
}

struct NumberCase {
    const char16_t* text;
    double real;
    std::int32_t whole;
};

// Both parsers skip leading spaces and stop at the first character they cannot use, giving 0 if
// nothing was read. They part at "1e3": the real parser takes the exponent and gives 1000, the
// integer one stops at 'e' and gives 1. Integers out of range are clamped to the 32-bit limits;
// the lowest is written as -2147483647 - 1 because 2147483648 does not fit an int.
TEST(Numbers, AsTheCLibraryReadsThem) {
    const NumberCase cases[] = {
        {u"  42abc", 42.0, 42},
        {u"-3.5", -3.5, -3},
        {u"1e3", 1000.0, 1},
        {u"x1", 0.0, 0},
        {u"", 0.0, 0},
        {u"+7", 7.0, 7},
        {u"99999999999", 99999999999.0, 2147483647},
        {u"-99999999999", -99999999999.0, -2147483647 - 1},
    };
    for (const NumberCase& c : cases) {
        EXPECT_DOUBLE_EQ(ZvqStringDataToFloat(ZvqCharPlatform(c.text)), c.real);
        EXPECT_EQ(ZvqStringDataToNumber(ZvqCharPlatform(c.text)), c.whole);
    }
}

}  // namespace
