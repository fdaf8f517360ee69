// The request text, the bounded readers of items 1130 and 1780, and the
// main class's reading of entries, without a server.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "foundation/feedback_log.h"
#include "foundation/foundation.h"
#include "glog.h"
#include "item_packets.h"
#include "platform/testing/scratch.h"
#include "send_feedback.h"
#include "settings.h"
#include "worker_slots.h"

namespace {

using lwtest::Bytes;

// The length matches one record's text in item 1130: the reader tests below build each record as a
// type byte plus these 64 characters, 65 bytes in all.
std::string Digits(char c) {
    return std::string(64, c);
}

TEST(ItemReaders, DigestSetIsReadOnlyAsFarAsItReaches) {
    struct Case {
        const char* what;
        Bytes item;
        std::vector<std::pair<int, std::string>> expected;
    };
    auto digest = [](std::uint8_t type, char c) {
        Bytes b{type};
        const std::string d = Digits(c);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    };
    // Lays the parts end to end. A bare {2} passed here becomes a vector holding the single byte
    // 2, not two zero bytes, because brace initialisation prefers the element list.
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The leading count is an upper bound, not a promise. Reading ends at the count, at three
    // records or where the bytes run out, whichever comes first: a count of 3 over 65 further
    // bytes gives one record, a count of 200 over four records gives three, and a record with two
    // of its 64 characters is dropped whole.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"count 0", {0}, {}},
        {"two", join({{2}, digest(1, 'a'), digest(3, 'b')}), {{1, Digits('a')}, {3, Digits('b')}}},
        {"count beyond the bytes", join({{3}, digest(1, 'a')}), {{1, Digits('a')}}},
        {"last one cut short", join({{2}, digest(1, 'a'), Bytes{2, 'x', 'y'}}), {{1, Digits('a')}}},
        {"count above three",
         join({{200}, digest(1, 'a'), digest(2, 'b'), digest(3, 'c'), digest(4, 'd')}),
         {{1, Digits('a')}, {2, Digits('b')}, {3, Digits('c')}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, std::string>> got;
        for (const auto& d : uploader::ParseDigestSet(c.item.data(), c.item.size()))
            got.emplace_back(d.type, d.text);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(ItemReaders, NameTextsAreReadOnlyAsFarAsTheyReach) {
    struct Case {
        const char* what;
        Bytes item;
        bool haveFirst;
        std::string first;
        bool haveSecond;
        std::string second;
    };
    // Layout: a count byte, then for each text a length byte and that many characters. {2, 1, 'a',
    // 3, 'x', 'y', 'z'} reads as count 2, length 1 "a", length 3 "xyz". A length of 200 with two
    // bytes left makes that text absent instead of shortened, while a zero inside a complete text
    // ends it early, so 'a', 0, 'b' gives "a".
    const std::vector<Case> cases = {
        {"empty", {}, false, "", false, ""},
        {"count 0", {0, 2, 'a', 'b'}, false, "", false, ""},
        {"one", {1, 2, 'a', 'b'}, true, "ab", false, ""},
        {"two", {2, 1, 'a', 3, 'x', 'y', 'z'}, true, "a", true, "xyz"},
        {"count 2, second missing", {2, 1, 'a'}, true, "a", false, ""},
        {"first runs past the end", {1, 200, 'a', 'b'}, false, "", false, ""},
        {"second runs past the end", {2, 1, 'a', 9, 'x'}, true, "a", false, ""},
        {"text with a zero inside", {1, 3, 'a', 0, 'b'}, true, "a", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = uploader::ParseNameTexts(c.item.data(), c.item.size());
        // The flags are compared as well as the texts because an absent text also reads as an
        // empty one; the text alone could not tell the two apart.
        EXPECT_EQ(n.haveFirst, c.haveFirst);
        EXPECT_EQ(n.first, c.first);
        EXPECT_EQ(n.haveSecond, c.haveSecond);
        EXPECT_EQ(n.second, c.second);
    }
}

class Request : public testing::Test {
protected:
    // Registers the program's own texts before each test body, since the request is filled from
    // them as well as from the entry. The assertion stops a test whose registration failed.
    void SetUp() override {
        int r = 0;
        uploader::RegisterProgramTexts(&r);
        ASSERT_EQ(r, 0);
    }
    platform::testing::ScratchDir scratch_;
};

TEST_F(Request, ThirtyEightSegmentsWithEscapedAndRawValues) {
    // Counts the percent signs in the template, one for each place that gets a value. Adding or
    // removing a mark means changing this number together with the values BuildRequest supplies.
    std::size_t marks = 0;
    for (const char* p = uploader::RequestTemplate(); *p; ++p)
        marks += *p == '%';
    EXPECT_EQ(marks, 38u);

    // 513 is 0x0201, so its two bytes differ: reading them in the wrong order would show 258 in
    // the id attribute.
    Bytes entry = lwtest::EntryRecord(513);
    // Unterminated fields: the operation ends them itself (this one at byte 535).
    std::memset(&entry[528], 'V', 16);
    // These 14 characters include all five that XML reserves: less-than, ampersand, double quote,
    // apostrophe and greater-than. The literal's own zero is not copied.
    std::memcpy(&entry[640], "a<b & \"c\" 'd'>", 14);
    int r = 0;
    // The size 12 counts the 11 characters and the closing zero. The ampersand shows that values
    // taken from data items are escaped like those from the entry.
    foundation::SetDataItem(&r, 1310, "Link&wright", 12);
    int status = -1;
    const std::string text =
        uploader::BuildRequest(&status, 92, entry.data(), "<![CDATA[\nAQAA\n]]>");
    ASSERT_EQ(status, 0);
    EXPECT_NE(text.find("<product>Link&amp;wright</product>"), std::string::npos);
    EXPECT_NE(text.find("<kind>92</kind>"), std::string::npos);
    EXPECT_NE(text.find(" name=\"a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;\" "),
              std::string::npos);
    EXPECT_NE(text.find(" id=\"513\" "), std::string::npos);
    EXPECT_NE(text.find(" vendor=\"" + std::string(7, 'V') + "\" "), std::string::npos);
    EXPECT_NE(text.find("<data><![CDATA[\nAQAA\n]]></data>\n</feedback>\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "</feedback>\n") << "nothing behind the last mark";
    EXPECT_NE(text.find("<digest type=\"\"></digest>"), std::string::npos) << "no item 1130";
}

TEST_F(Request, WithoutBodyTheEntrysFeedbackRecordIsCarried) {
    Bytes entry = lwtest::EntryRecord(5);
    int status = -1;
    // A null body selects the other source for the data element: the feedback record of the
    // entry's id, here 5.
    const std::string text = uploader::BuildRequest(&status, 1, entry.data(), nullptr);
    ASSERT_EQ(status, 0);
    std::int32_t n = 0;
    int r = 0;
    // Called twice: with a null buffer it gives just the size in n, then it fills a buffer of that
    // size. Comparing through c_str() below leaves out a closing zero that the size may count.
    foundation::WriteFeedbackRecord(&r, 5, nullptr, &n);
    ASSERT_EQ(r, 0);
    std::string record(static_cast<std::size_t>(n), '\0');
    foundation::WriteFeedbackRecord(&r, 5, record.data(), &n);
    EXPECT_NE(text.find("<data>" + std::string(record.c_str()) + "</data>"), std::string::npos);
}

TEST(UploaderEntries, AnEntryNeverTakesTheItemsOfTheOneBefore) {
    platform::testing::ScratchDir scratch;
    // Entries 3 and 5 stand on either side of entry 4, which has no items. If values read for
    // entry 3 were still held when entry 4 is read, entry 4 would be listed with the name "first"
    // and three entries would come out.
    lwtest::AddPending({.id = 3, .name = "first", .flag = 10});
    // Stored without any items of its own.
    int r = 0;
    foundation::AddLogEntry(&r, lwtest::EntryRecord(4).data());
    lwtest::AddPending({.id = 5, .name = "third", .flag = 9});
    // Flag -1 must keep this entry off the list, so of the four stored just 3 and 5 are loaded.
    lwtest::AddPending({.id = 6, .name = "noflag", .flag = -1});
    uploader::CGLog log;
    EXPECT_EQ(log.LoadEntries(), 0);
    ASSERT_EQ(log.entries().size(), 2u);
    const auto& a = log.entries()[0];
    const auto& b = log.entries()[1];
    EXPECT_EQ(a[832], 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(&a[640]), "first");
    // Bytes 834 and 835 hold the kind, low byte first. The shift binds tighter than the or, so 92
    // and 0 give 92 + 0 * 256 = 92.
    EXPECT_EQ(a[834] | a[835] << 8, 92) << "flag 10";
    EXPECT_EQ(b[832], 5);
    EXPECT_EQ(b[834] | b[835] << 8, 91) << "flag 9";
}

TEST(UploaderEntries, EntryDateFromItsNamedText) {
    platform::testing::ScratchDir scratch;
    struct Case {
        const char* text;  // null: none stored
        bool ok;
    };
    // Accepted is a text of exactly 14 digits that forms a real date. 13 and 15 digits, month 13
    // and letters are refused, and so is a missing text.
    const std::vector<Case> cases = {
        {"20260305142233", true},   {nullptr, false},          {"2026030514223", false},
        {"202603051422334", false}, {"20261305142233", false}, {"abcdefghijklmn", false},
    };
    uploader::CGLog log;
    uploader::LogEntry entry;
    // The entry stays the same for every case; just the text stored under its id 8 changes.
    const Bytes record = lwtest::EntryRecord(8);
    std::copy(record.begin(), record.end(), entry.begin());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "none");
        int r = 0;
        // Removes what the case before stored. The case without a text follows a valid one, so a
        // leftover would make it succeed.
        foundation::DeleteLogEntry(&r, 8);
        // The text is stored between opening and closing the item table of entry 8, and
        // BuildEntryName runs after the close.
        foundation::ItemTableOpen(&r, 8);
        if (c.text)
            foundation::ItemTableStoreText(&r, 8, "VLD_1_12_305", c.text);
        foundation::ItemTableClose(&r, 8);
        std::uint8_t date[7] = {};
        EXPECT_EQ(log.BuildEntryName(entry, date) == 0, c.ok);
        if (c.ok) {
            // The year takes two bytes, high byte first: 2026 is 0x07ea. One byte each follows for
            // month, day, hour, minute and second. The date is not compared for refused texts.
            EXPECT_EQ(Bytes(date, date + 7), (Bytes{0x07, 0xea, 3, 5, 14, 22, 33}));
        }
    }
}

TEST(UploaderEntries, NoEntryIsStartedOnceTheStopFlagIsSet) {
    platform::testing::ScratchDir scratch;
    lwtest::StoreSetting(1);
    lwtest::AddPending({.id = 3});
    lwtest::WriteSettingsFile("UploadAddress=https://127.0.0.1:9/\n");
    uploader::CGLog log;
    log.LoadEntries();
    ASSERT_EQ(log.entries().size(), 1u);
    // Set after loading, so the list holds its entry and UploadEntries alone has to obey the flag.
    uploader::g_stopFlag = true;
    std::int32_t code = -1;
    log.UploadEntries(&code);
    // Code 2 with Result1 still reading -99, the value that shows no result was stored, means the
    // entry was not even tried. It therefore stays pending.
    EXPECT_EQ(code, 2);
    EXPECT_EQ(lwtest::StoredNumber("Result1"), -99);
    EXPECT_EQ(lwtest::StoredText("SendDate").size(), 14u) << "the run is still recorded";
    EXPECT_EQ(lwtest::PendingIds().size(), 1u);
}

TEST(UploaderSettings, FileValues) {
    struct Case {
        const char* text;
        const char* address;
        std::int32_t timeout;
    };
    // A missing or unusable value leaves its default, 30000 ms for the time-out. Numbers must be
    // valid as a whole: 12x is not taken as 12, and -5 is refused. Lines starting with # are
    // skipped, and blanks around name and value are dropped, including the carriage return of a
    // CRLF line end.
    const std::vector<Case> cases = {
        {"", "", 30000},
        {"UploadAddress=https://a.example/x\nTimeoutMs=1500\n", "https://a.example/x", 1500},
        {"# UploadAddress=https://b/\n  UploadAddress = https://c/ \r\n", "https://c/", 30000},
        {"TimeoutMs=-5\nTimeoutMs=12x\nother=1\n", "", 30000},
    };
    for (const auto& c : cases) {
        const auto s = uploader::ParseUploadSettings(c.text);
        EXPECT_EQ(s.address, c.address) << c.text;
        EXPECT_EQ(s.timeoutMs, c.timeout) << c.text;
    }
}

}  // namespace

namespace {

TEST(UploaderSettings, ValueTableSettingsNeedTheLoadedTable) {
    platform::testing::ScratchDir scratch;
    int status = -1;
    // Both setters run before the table of id 0 is loaded and must leave nothing behind, so the
    // read that follows reports 104, the code also given below for a name that is not there.
    uploader::SetSettingValue(&status, "", 1);
    uploader::SetSendDate(&status, "20261231101112");
    std::int32_t value = -1;
    uploader::GetSettingValue(&status, &value);
    EXPECT_EQ(status, 104) << "nothing set before the table was loaded";

    foundation::ItemTableOpen(&status, 0);
    ASSERT_EQ(status, 0);
    uploader::SetSettingValue(&status, "", 1);
    uploader::SetSendDate(&status, "20261231101112");
    uploader::GetSettingValue(&status, &value);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 1);
    // Closing comes before the check because StoredText looks at the stored data, not at the open
    // table.
    foundation::ItemTableClose(&status, 0);
    EXPECT_EQ(lwtest::StoredText("SendDate"), "20261231101112");

    // An unnamed setting record without value bytes.
    foundation::ValueTableSet(&status, 0, 1, "", 4, nullptr, 0);
    // The record exists but has no value bytes, which gives 372, distinct from the 104 of a record
    // that is missing.
    uploader::GetSettingValue(&status, &value);
    EXPECT_EQ(status, 372);

    foundation::ValueTableLoad(&status, 7);
    foundation::ValueTableSet(&status, 7, uploader::kTextListGroup, "names", 1, "abc", 4);
    std::int32_t length = 0;
    // With a null buffer just the length is reported. It is 4 because "abc" was stored with its
    // closing zero.
    uploader::GetTextListItem(&status, 7, "names", nullptr, &length);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 4);
    char text[4];
    length = 3;
    uploader::GetTextListItem(&status, 7, "names", text, &length);
    EXPECT_EQ(status, 105) << "a short buffer";
    // The length is passed in as the buffer's size and handed back as the text's, so it is set
    // again before each call that copies.
    length = 4;
    uploader::GetTextListItem(&status, 7, "names", text, &length);
    EXPECT_STREQ(text, "abc");
    uploader::GetTextListItem(&status, 7, "other", nullptr, &length);
    EXPECT_EQ(status, 104);
}

}  // namespace
