#include "ptp/packing.h"

#include <gtest/gtest.h>

#include <regex>

#include "ptp/device_info.h"

namespace {

using ptp::ByteReader;
using ptp::ByteWriter;
using ptp::CodecStatus;
using ptp::PtpString;
using Bytes = std::vector<std::uint8_t>;

Bytes Build(const PtpString& s) {
    Bytes out;
    ByteWriter w(out);
    s.Build(w);
    return out;
}

TEST(PtpStringTest, WireFormsParseAndBuildBack) {
    struct Case {
        const char* name;
        Bytes wire;
        CodecStatus status;
        std::u16string text;
    } cases[] = {
        {"count 0 is one byte", {0x00, 0xAA}, CodecStatus::kOk, u""},
        {"terminator only", {0x01, 0x00, 0x00}, CodecStatus::kOk, u""},
        {"two units", {0x03, 'h', 0, 0xE9, 0x00, 0, 0}, CodecStatus::kOk, u"h\u00e9"},
        {"count past the end", {0x03, 'h', 0, 'i', 0, 0}, CodecStatus::kTruncated, u""},
        {"no count", {}, CodecStatus::kTruncated, u""},
        {"odd byte short", {0x01, 0x00}, CodecStatus::kTruncated, u""},
    };
    for (const auto& c : cases) {
        PtpString s = PtpString::FromNarrow("kept");
        ByteReader in(c.wire);
        ASSERT_EQ(s.Parse(in), c.status) << c.name;
        if (c.status != CodecStatus::kOk) {
            EXPECT_EQ(s.ToNarrow(), "kept") << c.name;
            EXPECT_EQ(in.offset(), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(s.ToWide(), c.text) << c.name;
        EXPECT_EQ(in.offset(), s.Size()) << c.name;
        Bytes back = Build(s);
        EXPECT_EQ(back, Bytes(c.wire.begin(), c.wire.begin() + static_cast<long>(s.Size())))
            << c.name;
    }
}

TEST(PtpStringTest, ConstructionAndConversions) {
    PtpString narrow = PtpString::FromNarrow("AB");
    EXPECT_EQ(narrow.UnitCount(), 3u);
    EXPECT_EQ(narrow.At(2), 0);
    EXPECT_EQ(narrow, PtpString::FromWide(u"AB"));
    EXPECT_NE(narrow, PtpString::FromWide(u"AC"));
    EXPECT_EQ(PtpString::FromUtf8("caf\xc3\xa9").ToWide(), u"caf\u00e9");
    EXPECT_EQ(PtpString::FromWide(u"\u20ac1").ToNarrow(),
              "\xac"
              "1");  // low bytes
    EXPECT_EQ(PtpString::FromWide(u"\u20ac1").ToUtf8(),
              "\xe2\x82\xac"
              "1");

    // A text too long for the count byte is cut, never written with a wrapped count.
    std::u16string longText(300, u'x');
    PtpString cut = PtpString::FromWide(longText);
    EXPECT_EQ(cut.UnitCount(), PtpString::kMaxUnits);
    Bytes wire = Build(cut);
    EXPECT_EQ(wire.size(), cut.Size());
    EXPECT_EQ(wire[0], 255);
    PtpString back;
    ByteReader in(wire);
    ASSERT_EQ(back.Parse(in), CodecStatus::kOk);
    EXPECT_EQ(back.ToWide(), std::u16string(254, u'x'));
}

TEST(PtpStringTest, DateTimeNeedsSixteenUnits) {
    PtpString stamp = ptp::MakeDateTimeStamp();
    EXPECT_EQ(stamp.UnitCount(), ptp::kDateTimeUnits);
    EXPECT_TRUE(std::regex_match(stamp.ToNarrow(), std::regex("[0-9]{8}T[0-9]{6}")));
    Bytes wire = Build(stamp);
    PtpString read;
    ByteReader in(wire);
    ASSERT_EQ(ptp::ReadDateTime(in, read), CodecStatus::kOk);
    EXPECT_EQ(read, stamp);

    Bytes fifteen = Build(PtpString::FromNarrow("20260101T12000"));
    ASSERT_EQ(fifteen[0], 15);
    ByteReader in15(fifteen);
    EXPECT_EQ(ptp::ReadDateTime(in15, read), CodecStatus::kInvalid);
    EXPECT_EQ(read, stamp);
}

TEST(PtpCodecsTest, ArraysAndByteStringsCheckTheirCounts) {
    std::vector<std::uint16_t> values;
    Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0};
    ByteReader in(huge);
    EXPECT_EQ(ptp::ReadUint16Array(in, values), CodecStatus::kTruncated);
    EXPECT_EQ(in.offset(), 0u);
    std::vector<std::uint8_t> bytes{9};
    EXPECT_EQ(ptp::ReadByteString(in, bytes), CodecStatus::kTruncated);
    EXPECT_EQ(bytes, Bytes{9});

    Bytes empty = {0, 0, 0, 0};
    ByteReader e(empty);
    ASSERT_EQ(ptp::ReadByteString(e, bytes), CodecStatus::kOk);
    EXPECT_TRUE(bytes.empty());
    Bytes wire;
    ByteWriter w(wire);
    ptp::WriteByteString(w, bytes);
    EXPECT_EQ(wire, empty);  // a length-0 byte string is its 4 count bytes alone
}

ptp::DeviceInfo SampleInfo() {
    ptp::DeviceInfo info;
    info.StandardVersion = 100;
    info.VendorExtensionID = 0x0000000A;
    info.VendorExtensionVersion = 100;
    info.VendorExtensionDesc = PtpString::FromNarrow("vendor: 1.0");
    info.FunctionalMode = 0;
    info.OperationsSupported = {0x1001, 0x1002, 0x90C2, 0x90E8};
    info.EventsSupported = {0x4002};
    info.DevicePropertiesSupported = {};
    info.CaptureFormats = {0x3801};
    info.ImageFormats = {0x3801, 0x3000};
    info.Manufacturer = PtpString::FromNarrow("Zorvel");
    info.Model = PtpString::FromNarrow("LQ-M 2");
    info.DeviceVersion = PtpString::FromNarrow("1.02");
    info.SerialNumber = PtpString::FromNarrow("000123456");
    return info;
}

TEST(DeviceInfoTest, RoundTripsAndRejectsEveryCutRecord) {
    Bytes wire = ptp::BuildDeviceInfo(SampleInfo());
    ptp::DeviceInfo info;
    ASSERT_EQ(ptp::ParseDeviceInfo(wire, info), CodecStatus::kOk);
    EXPECT_EQ(ptp::BuildDeviceInfo(info), wire);
    EXPECT_EQ(info.Model.ToNarrow(), "LQ-M 2");
    EXPECT_TRUE(ptp::SupportsOperation(info, 0x90C2));
    EXPECT_FALSE(ptp::SupportsOperation(info, 0x90C3));

    // Every shorter record fails, cuts inside SerialNumber included, and the output stays.
    for (std::size_t n = 0; n < wire.size(); ++n) {
        ptp::DeviceInfo out;
        out.StandardVersion = 7;
        EXPECT_NE(ptp::ParseDeviceInfo(std::span(wire).first(n), out), CodecStatus::kOk) << n;
        EXPECT_EQ(out.StandardVersion, 7) << n;
    }
}

TEST(DeviceInfoTest, VendorReplies) {
    ptp::CommandFeatureReply feature;
    EXPECT_EQ(feature.Parse(Bytes{1, 0}), CodecStatus::kTruncated);
    ASSERT_EQ(feature.Parse(Bytes{0, 2, 3}), CodecStatus::kOk);
    EXPECT_FALSE(feature.First());
    EXPECT_FALSE(feature.Second());
    EXPECT_TRUE(feature.Third());

    ptp::PropDescUint8Reply desc;
    Bytes ok = {0x01, 0xD0, 0x02, 0x00, 0x01, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01, 0x02};
    ASSERT_EQ(desc.Parse(ok), CodecStatus::kOk);
    EXPECT_EQ(desc.PropertyCode, 0xD001);
    EXPECT_EQ(desc.CurrentValue, 1);
    EXPECT_EQ(desc.Values, (Bytes{0, 1, 2}));
    EXPECT_TRUE(desc.hasValue2);
    Bytes past = ok;
    past[8] = 4;  // four values announced, three present
    ptp::PropDescUint8Reply kept;
    EXPECT_EQ(kept.Parse(past), CodecStatus::kTruncated);
    EXPECT_TRUE(kept.Values.empty());
    EXPECT_EQ(kept.Parse(std::span(ok).first(11)), CodecStatus::kTruncated);
}

}  // namespace
