#include "netcfg/wlan_profile_document.h"

#include <gtest/gtest.h>

#include <string>

namespace netcfg {
namespace {

TEST(WlanProfileDocument, WrittenByteForByte) {
    EXPECT_EQ(WriteWlanProfileDocument("Cam&1", "ab<c>"),
              "<?xml version=\"1.0\"?><WLANProfile "
              "xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">"
              "  <name>Cam&amp;1-adhoc</name>  <SSIDConfig>    <SSID>      <name>Cam&amp;1</name>"
              "</SSID></SSIDConfig>  <connectionType>IBSS</connectionType>  <MSM>    <security>"
              "      <authEncryption>        <authentication>open</authentication>"
              "        <encryption>WEP</encryption>        <useOneX>false</useOneX>"
              "</authEncryption>      <sharedKey>        <keyType>networkKey</keyType>"
              "        <protected>false</protected>        <keyMaterial>ab&lt;c&gt;</keyMaterial>"
              "</sharedKey>      <keyIndex>0</keyIndex></security></MSM></WLANProfile>");
    EXPECT_EQ(WriteWzcProfileDocument("Cam", "12345"),
              "<?xml version=\"1.0\"?><WirelessProfile "
              "xmlns=\"http://www.microsoft.com/provisioning/WirelessProfile/2004\"><version>1"
              "</version><ssid>Cam</ssid><connectionType>IBSS</connectionType><authentication>"
              "Open</authentication><encryption>WEP</encryption><networkKey>12345</networkKey>"
              "<keyProvidedAutomatically>false</keyProvidedAutomatically><IEEE802.1XEnabled>"
              "false</IEEE802.1XEnabled></WirelessProfile>");
}

// What the wizard writes reads back as it was meant, for every kind of SSID and key.
TEST(WlanProfileDocument, SsidsAndKeysRoundTrip) {
    struct Case {
        std::string ssid, key;
        int cipher;
        bool keyKept;
    } cases[] = {
        {"camera", "12345", 1, true},
        {"Kamera-\xC3\xBC\xE2\x82\xAC", "1234567890123", 2, true},  // UTF-8
        {std::string(32, 'S'), "0123456789", 1, true},
        {std::string(33, 'S'), "0123456789abcdef0123456789", 2, true},
        {"", "", 1, false},
        {"a&b<c>", "abcdefg", 1, false},  // a WEP key of 7 characters is no WEP key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ssid);
        std::string doc = WriteWlanProfileDocument(c.ssid, c.key);
        EXPECT_EQ(FindTextByPath(doc, "/WLANProfile/name/#text").value_or("?"), c.ssid + "-adhoc");
        EXPECT_EQ(FindTextByPath(doc, "/WLANProfile/SSIDConfig/SSID/name/#text").value_or(""),
                  c.ssid);
        WlanProfileEntry e;
        ASSERT_TRUE(ReadWlanProfileDocument(doc, e));
        EXPECT_EQ(e.bssCode, 1);
        EXPECT_EQ(e.authCode, 0);
        EXPECT_EQ(e.cipherCode, c.cipher);
        EXPECT_EQ(e.keyIndex, 1u);
        EXPECT_EQ(std::string(e.key.begin(), e.key.end()), c.keyKept ? c.key : "");
    }
}

// The service must refuse what cannot go on the air.
TEST(WlanProfileDocument, SettingsRefuseSsidsThatDoNotFit) {
    const std::string euros7 =
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    for (const auto& [ssid, ok] : std::initializer_list<std::pair<std::string, bool>>{
             {"a", true},
             {std::string(32, 'x'), true},
             {std::string(33, 'x'), false},
             {std::string(11, 'x') + euros7, true},   // 18 characters, 32 bytes
             {std::string(12, 'x') + euros7, false},  // 19 characters, 33 bytes
             {"", false}}) {
        SCOPED_TRACE(ssid);
        platform::nm::Settings s;
        std::string why;
        EXPECT_EQ(platform::nm::SettingsFromProfileDocument(WriteWlanProfileDocument(ssid, "12345"),
                                                            s, why),
                  ok)
            << why;
    }
}

TEST(WlanProfileDocument, StoredProfilesGiveTheirCodes) {
    auto doc = [](const std::string& auth, const std::string& enc, const std::string& extra) {
        return "<?xml version=\"1.0\"?><WLANProfile xmlns=\"" + std::string(kWlanProfileNamespace) +
               "\"><name>n</name><connectionType>ESS</connectionType><MSM><security>"
               "<authEncryption><authentication>" +
               auth + "</authentication><encryption>" + enc + "</encryption></authEncryption>" +
               extra + "</security></MSM></WLANProfile>";
    };
    struct Case {
        std::string text;
        int auth, cipher;
        std::string key;
        unsigned keyIndex;
    } cases[] = {
        {doc("WPA2PSK", "AES",
             "<sharedKey><protected>false</protected><keyMaterial>secret12"
             "</keyMaterial></sharedKey>"),
         4, 4, "", 1},
        {doc("open", "WEP",
             "<sharedKey><protected>false</protected><keyMaterial>" + std::string(26, 'A') +
                 "</keyMaterial></sharedKey>"
                 "<keyIndex>2</keyIndex>"),
         0, 2, std::string(26, 'A'), 3},
        {doc("WPA2", "AES", ""), -1, 4, "", 1},
        {doc("WPA3SAE", "AES", ""), 5, 4, "", 1},
        {doc("WPA2PSK/WPA3SAE", "AES", ""), 6, 4, "", 1},
        {doc("open", "WEP", "<sharedKey><protected>true</protected></sharedKey>"), 0, 1, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WlanProfileEntry e;
        ASSERT_TRUE(ReadWlanProfileDocument(c.text, e));
        EXPECT_EQ(e.bssCode, 0);
        EXPECT_EQ(e.authCode, c.auth);
        EXPECT_EQ(e.cipherCode, c.cipher);
        EXPECT_EQ(std::string(e.key.begin(), e.key.end()), c.key);
        EXPECT_EQ(e.keyIndex, c.keyIndex);
    }
}

TEST(WlanProfileDocument, PathsMatchOnlyTextChildren) {
    std::string doc =
        "<WLANProfile><connectionType><!-- none --></connectionType><x>a<y>b</y></x></WLANProfile>";
    EXPECT_FALSE(FindTextByPath(doc, "/WLANProfile/connectionType/#text"));
    EXPECT_EQ(FindTextByPath(doc, "/WLANProfile/x/#text").value_or(""), "a");
    EXPECT_FALSE(FindTextByPath(doc, "/WLANProfile/X/#text"));
    EXPECT_FALSE(FindTextByPath(doc, "/Other/x/#text"));
    WlanProfileEntry e;
    ASSERT_TRUE(ReadWlanProfileDocument(doc, e));
    EXPECT_EQ(e.bssCode, 3);
}

TEST(WlanProfileDocument, BadDocumentsAreRefusedAndLeaveTheEntry) {
    std::string good = WriteWlanProfileDocument("cam", "12345");
    std::string cases[] = {
        good.substr(0, good.size() / 2),  // truncated
        "not xml at all",
        "",
        "<?xml version=\"1.0\"?><!DOCTYPE WLANProfile [<!ENTITY k \"12345\">]>"
        "<WLANProfile><connectionType>IBSS</connectionType></WLANProfile>",
        "<?xml version=\"1.0\"?><!DOCTYPE WLANProfile SYSTEM \"file:///etc/passwd\">"
        "<WLANProfile/>",
        "<WLANProfile>" + std::string(kMaxProfileDocumentBytes, ' ') + "</WLANProfile>",
    };
    for (const auto& text : cases) {
        WlanProfileEntry e;
        e.name = "kept";
        e.bssCode = 7;
        EXPECT_FALSE(ReadWlanProfileDocument(text, e)) << text.substr(0, 60);
        EXPECT_EQ(e.name, "kept");
        EXPECT_EQ(e.bssCode, 7);
    }
}

TEST(WlanProfileEntry, KeyLengthIsBoundByItsBuffer) {
    std::uint8_t buffer[4] = {'a', 'b', 'c', 'd'};
    WlanProfileEntry e;
    e.SetKeyMaterial(200, buffer, sizeof buffer);
    EXPECT_EQ(e.KeyLength(), 4u);
    e.SetKeyMaterial(2, buffer, sizeof buffer);
    EXPECT_EQ(std::string(e.key.begin(), e.key.end()), "ab");
}

}  // namespace
}  // namespace netcfg
