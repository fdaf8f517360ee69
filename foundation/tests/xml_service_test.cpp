/*
 * Checks CXML::ReadRecord through its results and the bytes it leaves in a fixed-size record. Read
 * runs one source through a fresh CXML, and Field picks a text out of the record by byte offset.
 * The source may be the XML text itself or the path of a file holding it, and both must give the
 * same record. The other tests cover absent nodes, sources that do not load, and the argument
 * checks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "foundation/services.h"
#include "platform/testing/scratch.h"

namespace {

using foundation::CXML;
using foundation::kXmlRecordSize;

// Builds the string up to the first zero byte, so a field must be terminated inside the record for
// this to stop in the right place.
std::string Field(const std::uint8_t* record, int offset) {
    return reinterpret_cast<const char*>(record + offset);
}

// The result starts at -1, so a call that never sets it cannot pass for the 0 of success.
int Read(const std::string& source, std::uint8_t* record) {
    CXML xml;
    int result = -1;
    // The 0x55 filling makes bytes that ReadRecord leaves alone visible: a record it only partly
    // wrote would not compare as zero.
    std::memset(record, 0x55, kXmlRecordSize);
    xml.ReadRecord(&result, record, static_cast<std::int32_t>(source.size()), source.c_str());
    return result;
}

constexpr const char* kAnswer =
    "<?xml version=\"1.0\"?>\n<answer><status>accepted</status><date>20240307090501</date>"
    "<client>0123456789abcdefXYZ</client><error></error><result>0000</result>"
    "<detail>d</detail><count>42</count></answer>";

TEST(CXML, CopiesTheSelectedTextsFromTextOrFile) {
    std::uint8_t record[kXmlRecordSize];
    ASSERT_EQ(Read(kAnswer, record), 0);
    EXPECT_EQ(Field(record, 0), "accepted");
    EXPECT_EQ(Field(record, 32), "20240307090501");
    EXPECT_EQ(Field(record, 48), "0123456789abcde");  // cut to the field less one byte
    EXPECT_EQ(Field(record, 64), "");
    EXPECT_EQ(Field(record, 96), "0000");
    EXPECT_EQ(Field(record, 112), "d");
    EXPECT_EQ(Field(record, 128), "42");

    platform::testing::ScratchDir scratch;
    const auto path = (scratch / "answer.xml").string();
    std::ofstream(path) << kAnswer;
    std::uint8_t fromFile[kXmlRecordSize];
    ASSERT_EQ(Read(path, fromFile), 0);
    // Comparing whole records also covers the bytes behind each terminator, which Field never
    // looks at.
    EXPECT_EQ(std::memcmp(record, fromFile, kXmlRecordSize), 0);
}

TEST(CXML, MissingNodesGiveAZeroRecord) {
    std::uint8_t record[kXmlRecordSize];
    // Well-formed XML without the wanted nodes is a success, not an error, and the 0x55 filling
    // must be gone from every byte.
    ASSERT_EQ(Read("<other><x/></other>", record), 0);
    for (int i = 0; i < kXmlRecordSize; ++i)
        ASSERT_EQ(record[i], 0) << i;
}

TEST(CXML, BadSourcesAreRefused) {
    std::uint8_t record[kXmlRecordSize];
    for (const char* bad :
         {"<answer><status>open", "<a></b>", "not xml at all", "/no/such/file.xml",
          "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"}) {
        const int result = Read(bad, record);
        // Two outcomes pass for the entity document: it loads with an empty first field, or it is
        // refused with 211 like the rest.
        if (std::string(bad).find("ENTITY") != std::string::npos && result == 0) {
            EXPECT_EQ(Field(record, 0), "");  // the entity stays unread
        } else {
            EXPECT_EQ(result, 211) << bad;
        }
    }
    CXML xml;
    int result = -1;
    xml.ReadRecord(&result, record, 0, kAnswer);
    EXPECT_EQ(result, 371);
    xml.ReadRecord(&result, nullptr, 5, kAnswer);
    EXPECT_EQ(result, 372);
    xml.ReadRecord(nullptr, record, 5, kAnswer);  // does nothing
    // The length bounds the text read: a cut document does not load.
    xml.ReadRecord(&result, record, 20, kAnswer);
    // The XML declaration alone is 21 characters long, so 20 cuts it just before its closing
    // bracket.
    EXPECT_EQ(result, 211);
}

}  // namespace
