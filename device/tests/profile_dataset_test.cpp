#include "device/profile_dataset.h"

#include <gtest/gtest.h>

namespace {

using namespace std::literals;
using Bytes = std::vector<std::uint8_t>;
using ptp::CodecStatus;

// Writes record bytes field by field, apart from the code under test.
struct Rec {
    Bytes b;
    Rec& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Rec& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Rec& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Rec& str(std::u16string_view s) {  // PTP string; empty view: count 0
        if (s.empty())
            return u8(0);
        u8(static_cast<std::uint8_t>(s.size() + 1));
        for (char16_t c : s)
            u16(c);
        return u16(0);
    }
    Rec& bytes(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        for (char c : s)
            u8(static_cast<std::uint8_t>(c));
        return *this;
    }
};

Bytes Record(std::uint16_t version, std::string_view ssid = "net\x01", int hosts = 2) {
    Rec r;
    r.u16(version).str(u"Studio, \"A\"").str(u"20250102T030405").str(u"20260101T235959");
    r.u8(2).u8(3).u8(3);  // FTP, mode 3, wireless
    r.u32(0xC0A80164).u8(24).u32(0xC0A80101).u32(0x08080808).u8(0xC0);
    r.u8(2).u8(11).u8(0x5A).bytes(ssid);            // access point, channel 11, reserved
    r.u8(4).u8(4).bytes("0123456789abcdef").u8(1);  // WPA2-PSK, AES
    r.str(u"ftp.example").str(u"").u16(21).bytes("user").bytes("pa\0ss"sv).u8(0x91);
    r.str(u"proxy.example").u16(8080);
    r.u32(static_cast<std::uint32_t>(hosts));
    for (int h = 0; h < hosts; ++h) {
        for (int i = 0; i < 16; ++i)
            r.u8(static_cast<std::uint8_t>(i * 16 + h));
        r.str(h ? u"host-b" : u"\u00e9t\u00e9");
    }
    if (version >= 500)
        r.u8(1).bytes("ext1").u8(2).bytes("").bytes("x\0y"sv).u8(3);
    return r.b;
}

TEST(ProfileDatasetTest, EveryVersionParsesAndBuildsBackToTheSameBytes) {
    for (std::uint16_t version : {100, 300, 400, 500, 600}) {
        Bytes wire = Record(version);
        ProfileDataset p;
        ASSERT_EQ(p.Parse(wire, version), CodecStatus::kOk) << version;
        EXPECT_EQ(p.GetVersion(), version);
        EXPECT_EQ(p.Size(version), wire.size()) << version;
        Bytes back;
        p.Build(back, version);
        EXPECT_EQ(back, wire) << version;
    }
}

TEST(ProfileDatasetTest, FieldsReadAsTheirTextForms) {
    ProfileDataset p;
    ASSERT_EQ(p.Parse(Record(500), 100), CodecStatus::kOk);
    EXPECT_EQ(p.GetProfileName(), "Studio, \"A\"");
    EXPECT_EQ(p.GetCreationDate().ToNarrow(), "20250102T030405");
    EXPECT_EQ(p.GetIpAddressText(), "192.168.1.100");
    EXPECT_EQ(p.GetSubnetMaskText(), "255.255.255.0");
    EXPECT_EQ(p.GetGatewayText(), "192.168.1.1");
    EXPECT_EQ(p.GetDnsText(), "8.8.8.8");
    EXPECT_EQ(p.GetWlanChannelText(), "11");
    EXPECT_EQ(p.GetWlanReserved(), 0x5A);
    EXPECT_EQ(p.GetSsidText(), "net\x01");
    EXPECT_EQ(p.GetEncryptionKeyText(), "0123456789abcdef");
    EXPECT_EQ(p.GetFtpPortText(), "21");
    EXPECT_EQ(p.GetFtpPassword(), "pa");  // text up to the first zero byte
    EXPECT_EQ(p.GetFtpProxyServer(), "proxy.example");
    EXPECT_EQ(p.GetFtpProxyPortText(), "8080");
    ASSERT_EQ(p.GetHostList().size(), 2u);
    EXPECT_EQ(p.GetHostList()[0].hostName.ToUtf8(), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(p.GetFacultyMode(), 1);
    EXPECT_EQ(p.GetExtensionData3(), (Bytes{'x', 0, 'y'}));
}

TEST(ProfileDatasetTest, OldRecordsTakeTheVersionTheHardwareImplies) {
    ProfileDataset p;
    ASSERT_EQ(p.Parse(Record(400), 500), CodecStatus::kOk);
    EXPECT_EQ(p.GetVersion(), 500);
    Bytes back;
    p.Build(back, 500);
    Bytes expected = Record(400);
    expected[0] = 500 & 0xFF;
    expected[1] = 500 >> 8;
    Rec ext;
    ext.u8(0).bytes("").u8(0).bytes("").bytes("").u8(0);  // present and empty
    expected.insert(expected.end(), ext.b.begin(), ext.b.end());
    EXPECT_EQ(back, expected);

    // A 500 record built for 100 hardware drops the extension.
    ProfileDataset q;
    ASSERT_EQ(q.Parse(Record(500), 100), CodecStatus::kOk);
    back.clear();
    q.Build(back, 100);
    EXPECT_EQ(back.size(), q.Size(100));
    EXPECT_EQ(back.size(), Record(100).size());
}

TEST(ProfileDatasetTest, CutRecordsFailAndChangeNothing) {
    Bytes wire = Record(500);
    ProfileDataset reference;
    reference.SetProfileName("untouched");
    for (std::size_t n = 0; n < wire.size(); ++n) {
        ProfileDataset p = reference;
        ASSERT_NE(p.Parse(std::span(wire).first(n), 500), CodecStatus::kOk) << n;
        ASSERT_EQ(p, reference) << n;
    }
    Bytes badDate = Record(100);
    badDate[2 + 1 + 12 * 2] = 15;  // creation date count
    ProfileDataset p;
    EXPECT_EQ(p.Parse(badDate, 100), CodecStatus::kInvalid);
}

TEST(ProfileDatasetTest, HostListStopsEarlyWhenNoEntryFits) {
    // Count says 5, two entries follow, then the record ends.
    Bytes wire = Record(100);
    std::size_t countAt = Record(100, "net\x01", 0).size() - 4;
    ASSERT_EQ(wire[countAt], 2);
    wire[countAt] = 5;
    ProfileDataset p;
    ASSERT_EQ(p.Parse(wire, 100), CodecStatus::kOk);
    EXPECT_EQ(p.GetHostList().size(), 2u);
}

TEST(ProfileDatasetTest, LongSsidIsWrittenAsItsFirst32Bytes) {
    ProfileDataset p;
    p.SetSsid(std::string(40, 's'));
    Bytes wire;
    p.Build(wire, 300);
    EXPECT_EQ(wire.size(), p.Size(300));
    ProfileDataset back;
    ASSERT_EQ(back.Parse(wire, 300), CodecStatus::kOk);
    EXPECT_EQ(back.GetSsidText(), std::string(32, 's'));
}

TEST(ProfileDatasetTest, NewProfileDefaultsAndResetWireless) {
    ProfileDataset p(400);
    EXPECT_EQ(p.GetVersion(), 400);
    EXPECT_EQ(p.GetWlanChannel(), 1);
    EXPECT_EQ(p.GetKeyIndex(), 1);
    EXPECT_EQ(p.GetCreationDate().UnitCount(), 16u);
    EXPECT_TRUE(p.GetHostList().empty());
    p.SetWlanMode(2);
    p.SetSsid("x");
    p.SetEncryptionKey("secret");
    p.SetAuthType(4);
    p.SetKeyIndex(3);
    p.SetWlanReserved(9);
    p.ResetWireless();
    EXPECT_EQ(p.GetWlanMode(), 0);
    EXPECT_EQ(p.GetKeyIndex(), 1);
    EXPECT_EQ(p.GetAuthType(), 0);
    EXPECT_EQ(p.GetWlanReserved(), 0);
    EXPECT_TRUE(p.GetSsid().empty());
    EXPECT_TRUE(p.GetEncryptionKey().empty());
}

TEST(ProfileDatasetTest, DisplayTextKeys) {
    struct Case {
        std::uint8_t type, mode;
        int kind;
        const char* key;
    } modes[] = {
        {1, 1, 1, "IDS_COMPUTER_LAN"},
        {1, 1, 3, "IDS_PC_MODE"},
        {1, 2, 3, "IDS_IMAGE_TRANSFER"},
        {2, 3, 1, "IDS_TRANSFER_WAN"},
        {2, 3, 8, "IDS_FTP_UPLOAD"},
        {4, 7, 7, "IDS_HTTP_SERVER"},
        {3, 0, 3, ""},
    };
    ProfileDataset p;
    for (const auto& c : modes) {
        p.SetProfileType(c.type);
        p.SetConnectionMode(c.mode);
        EXPECT_EQ(p.GetModeTextKey(c.kind), c.key);
    }
    p.SetInterface(3);
    EXPECT_EQ(p.GetInterfaceTextKey(8), "IDS_WIRELESS_ONLY");
    EXPECT_EQ(p.GetInterfaceTextKey(3), "IDS_BOTH");
    p.SetAuthType(6);
    EXPECT_EQ(p.GetAuthTypeTextKey(0), "");
    EXPECT_EQ(p.GetAuthTypeTextKey(4), "IDS_WPA2_PSK_WPA3_SAE");
    p.SetEncryptionMode(5);
    EXPECT_EQ(p.GetEncryptionModeTextKey(), "");
    EXPECT_EQ(p.GetModeText(7, [](std::string_view k) { return "<" + std::string(k) + ">"; }), "");
    p.SetProfileType(4);
    EXPECT_EQ(p.GetModeText(7, [](std::string_view k) { return "<" + std::string(k) + ">"; }),
              "<IDS_HTTP_SERVER>");
}

}  // namespace
