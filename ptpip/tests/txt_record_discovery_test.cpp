// TXT records and instance names as the DNS-SD module reads them.
#include <gtest/gtest.h>

#include "txt_record.h"

namespace ptpip {
namespace {

// Writes each entry as one length byte followed by its text, so "vid=1" becomes 5, 'v', 'i', 'd',
// '=', '1'. The length is cast to a byte, so an entry must not exceed 255 characters.
std::vector<std::uint8_t> Txt(std::initializer_list<std::string> entries) {
    std::vector<std::uint8_t> out;
    for (const auto& e : entries) {
        out.push_back(static_cast<std::uint8_t>(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// The expected values are positional: guid, vid, pid, seq, ver, then the list of apps.
struct TxtCase {
    const char* what;
    std::vector<std::uint8_t> record;
    TxtParse result;
    TxtValues values;
};

TEST(TxtRecordTest, Cases) {
    std::vector<std::uint8_t> twentyTwo = Txt({"guid=0123456789abcdef"});  // 1 + 21 bytes
    ASSERT_EQ(twentyTwo.size(), 22u);
    std::vector<std::uint8_t> cut = Txt({"vid=1", "pid=2"});
    // Turns the second entry into "pid=x", which reads as 0. The length 40 that follows has a
    // single byte behind it, so only vid keeps a value.
    cut.back() = 'x';
    cut.push_back(40);  // an entry longer than what is left
    cut.push_back('z');
    std::string longGuid(200, 'a');
    std::vector<std::uint8_t> longEntry;
    // The length 200 covers "guid=" and 195 letters. The id keeps the opening brace and 38
    // letters, 39 characters in all, which leaves no room for a closing brace.
    longEntry.push_back(200);
    std::string entry = "guid=" + std::string(195, 'b');
    longEntry.insert(longEntry.end(), entry.begin(), entry.end());

    // Numbers are hexadecimal with or without 0x, so "seq=10" is expected as 0x10. The literal
    // with the zero byte is split because "\034" would be read as one octal escape; its explicit
    // size of 9 keeps the bytes after the zero.
    const TxtCase cases[] = {
        {"ids in hex, upper-cased guid",
         Txt({"guid=01234567-89ab-cdef-0123-456789abcdef", "vid=c2d", "pid=0x1a2", "seq=10",
              "ver=ff"}),
         TxtParse::Ok,
         {u"{01234567-89AB-CDEF-0123-456789ABCDEF}", 0xC2D, 0x1A2, 0x10, 0xFF, {}}},
        {"apps split, empty items skipped, several entries collected",
         Txt({"apps=PAIR,,LQ3T", "apps=X"}),
         TxtParse::Ok,
         {u"", 0, 0, 0, 0, {u"PAIR", u"LQ3T", u"X"}}},
        {"last of a repeated key wins; keys are case-sensitive",
         Txt({"vid=1", "vid=2", "VID=3", "pid", "x"}),
         TxtParse::Ok,
         {u"", 2, 0, 0, 0, {}}},
        {"exactly 22 bytes are not parsed", twentyTwo, TxtParse::NotParsed, {}},
        {"empty record", {}, TxtParse::NotParsed, {}},
        {"entry past the end keeps what came before",
         cut,
         TxtParse::Truncated,
         {u"", 1, 0, 0, 0, {}}},
        {"an entry is read up to 127 bytes; the id to 39 characters",
         longEntry,
         TxtParse::Ok,
         {u"{" + std::u16string(38, u'B'), 0, 0, 0, 0, {}}},
        {"a zero byte ends an entry",
         Txt({std::string("vid=12\0"
                          "34",
                          9)}),
         TxtParse::Ok,
         {u"", 0x12, 0, 0, 0, {}}},
        {"bytes above 0x7F widen one by one",
         Txt({"apps=\xC3\xA9"}),
         TxtParse::Ok,
         {u"", 0, 0, 0, 0, {u"\u00C3\u00A9"}}},
        {"numbers too large saturate; junk reads 0",
         Txt({"vid=123456789", "pid=zz", "seq=-1"}),
         TxtParse::Ok,
         {u"", 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, {}}},
    };
    for (const TxtCase& c : cases) {
        TxtValues got;
        // No row expects 77, so a parser that returned early without resetting its output would
        // fail the NotParsed rows as well.
        got.vendorId = 77;  // replaced in every case
        EXPECT_EQ(ParseTxtRecord(c.record, got), c.result) << c.what;
        EXPECT_EQ(got, c.values) << c.what;
    }
}

TEST(TxtRecordTest, InstanceNameDecoding) {
    // In the four-byte row, F0 9F 98 is taken as a three-byte sequence: 0 from the lead, 0x1F
    // shifted left by 6 and 0x18 make 0x07D8, and the remaining 80 is skipped as stray. The
    // literal before "b" is split because the hex escape would otherwise swallow that letter.
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"Camera", u"Camera"},
        {"Cam\xC3\xA9ra \xE2\x82\xAC", u"Cam\u00E9ra \u20AC"},
        {"a\x80\xBF"
         "b",
         u"ab"},                            // stray continuation bytes skipped
        {"\xF0\x9F\x98\x80", u"\u07D8"},    // a four-byte lead read as three; the rest is stray
        {"ab\xE2\x82", u"ab"},              // a sequence cut by the end
        {std::string("ab\0cd", 5), u"ab"},  // the zero ends the name
        {std::string(50, 'n'), std::u16string(39, u'n')},  // at most 39 characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeInstanceName(c.utf8), c.expected) << c.utf8;
}

}  // namespace
}  // namespace ptpip
