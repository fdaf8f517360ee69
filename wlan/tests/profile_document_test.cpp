/*
 * Checks the path from a WiFiProfile's texts through ProfileValues to the XML document, and the
 * way back through ProfileParser. Make and Generate build the input and run the two writing steps
 * in their required order, parsing before generating. The tests then look at the exact text, at
 * single elements, at the SSID length limit, at refused input and at what survives reading back. A
 * last test covers the Win32 result mapping.
 */
#include "profile_document.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace KWIKLET {
namespace {

WiFiProfile Make(std::u16string ssid, std::u16string type, int security, std::u16string auth,
                 std::u16string enc) {
    // The key is left empty here; Generate takes it separately, because ProfileValues has no field
    // for it.
    WiFiProfile p;
    p.name = p.ssid = std::move(ssid);
    p.connectionType = std::move(type);
    p.security = security;
    p.authentication = std::move(auth);
    p.encryption = std::move(enc);
    return p;
}

std::string Generate(const WiFiProfile& p, std::u16string key) {
    ProfileValues v;
    // A refused profile is recorded as a failure but does not stop the helper, which goes on with
    // whatever v holds.
    EXPECT_EQ(KwikletWifiParseProfileValues(p, v), 0);
    std::string doc;
    EXPECT_EQ(ProfileGenerator(v, key, doc), 0);
    return doc;
}

TEST(KwikletProfileDocument, WrittenAsTheServiceReadsIt) {
    // The whole text is compared, so element order and the absence of whitespace count as well.
    // The 12-character key is written as a passPhrase.
    EXPECT_EQ(Generate(Make(u"cam", u"Infrastructure", 1, u"WPA2PSK", u"AES"), u"secret123456"),
              "<?xml version=\"1.0\"?><WLANProfile "
              "xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\"><name>cam</name>"
              "<SSIDConfig><SSID><name>cam</name></SSID></SSIDConfig><connectionType>ESS"
              "</connectionType><connectionMode>auto</connectionMode><MSM><security>"
              "<authEncryption><authentication>WPA2PSK</authentication><encryption>AES"
              "</encryption><useOneX>false</useOneX></authEncryption><sharedKey><keyType>"
              "passPhrase</keyType><protected>false</protected><keyMaterial>secret123456"
              "</keyMaterial></sharedKey></security></MSM></WLANProfile>");
}

TEST(KwikletProfileDocument, ElementsFollowTheValues) {
    // Each row changes what decides an element. A 64-character WPA2PSK key becomes a networkKey,
    // and WEP adds a keyIndex. With security 0 the given WEP text and key are ignored: encryption
    // is none and there is no sharedKey. Independent becomes IBSS with manual connection, and
    // markup characters in names and keys are escaped.
    struct Case {
        WiFiProfile p;
        std::u16string key;
        std::vector<std::string> present, absent;
    } cases[] = {
        {Make(u"c", u"Infrastructure", 1, u"WPA2PSK", u"AES"),
         std::u16string(64, u'a'),
         {"<keyType>networkKey</keyType>"},
         {"<keyIndex>"}},
        {Make(u"c", u"Infrastructure", 1, u"open", u"WEP"),
         u"12345",
         {"<encryption>WEP</encryption>", "<keyType>networkKey</keyType>",
          "<keyIndex>0</keyIndex>"},
         {}},
        {Make(u"c", u"Infrastructure", 0, u"open", u"WEP"),
         u"12345",
         {"<encryption>none</encryption>"},
         {"<sharedKey>", "<keyIndex>"}},
        {Make(u"c", u"Independent", 0, u"open", u"none"),
         u"",
         {"<connectionType>IBSS</connectionType>", "<connectionMode>manual</connectionMode>"},
         {}},
        {Make(u"a&b", u"Infrastructure", 1, u"WPAPSK", u"TKIP"),
         u"<k&y>",
         {"<name>a&amp;b</name>", "<keyMaterial>&lt;k&amp;y&gt;</keyMaterial>"},
         {}},
    };
    for (const auto& c : cases) {
        std::string doc = Generate(c.p, c.key);
        for (const auto& s : c.present)
            EXPECT_NE(doc.find(s), std::string::npos) << s << " in " << doc;
        for (const auto& s : c.absent)
            EXPECT_EQ(doc.find(s), std::string::npos) << s << " in " << doc;
    }
}

// The SSID counts in bytes, as it goes on the air.
TEST(KwikletProfileDocument, SsidByteCountIsChecked) {
    // The euro sign takes three bytes in UTF-8, so ten of them plus "ab" just fit, and eleven are
    // one byte too long.
    std::u16string euro11(11, u'\u20AC');  // 11 characters, 33 bytes
    struct Case {
        std::u16string ssid;
        int result;
    } cases[] = {{u"cam", 0},
                 {std::u16string(32, u'x'), 0},
                 {std::u16string(33, u'x'), -87},
                 {std::u16string(10, u'\u20AC') + u"ab", 0},  // 32 bytes
                 {euro11, -87},
                 {u"", -87}};
    for (const auto& c : cases) {
        ProfileValues v;
        EXPECT_EQ(
            KwikletWifiParseProfileValues(Make(c.ssid, u"Infrastructure", 0, u"open", u""), v),
            c.result);
        // The length is looked at only on success; it must be the UTF-8 size, 32 for the ten euro
        // signs with "ab", not the 12 characters.
        if (c.result == 0) {
            EXPECT_EQ(v.ssidLength, platform::Utf16ToUtf8(c.ssid).size());
        }
    }
}

TEST(KwikletProfileDocument, UnknownTextsAreRefused) {
    ProfileValues v;
    EXPECT_EQ(KwikletWifiParseProfileValues(Make(u"c", u"Mesh", 0, u"open", u""), v), -87);
    EXPECT_EQ(KwikletWifiParseProfileValues(Make(u"c", u"Infrastructure", 0, u"WPA3SAE", u""), v),
              -87);
    // Texts match by case: "wep" is refused where "WEP" is accepted.
    EXPECT_EQ(KwikletWifiParseProfileValues(Make(u"c", u"Infrastructure", 1, u"open", u"wep"), v),
              -87);
    // Security off: the encryption text does not count.
    EXPECT_EQ(KwikletWifiParseProfileValues(Make(u"c", u"Infrastructure", 0, u"open", u"?"), v), 0);
    // v holds the values of the successful parse just above, so this number is the only reason for
    // the generator to refuse, and the document must then stay empty.
    v.authAlgorithm = 5;  // WPA-None
    std::string doc;
    EXPECT_EQ(ProfileGenerator(v, u"", doc), -1);
    EXPECT_TRUE(doc.empty());
}

TEST(KwikletProfileDocument, ReadBack) {
    WiFiProfile p;
    // The profile goes in secured with WEP and a key, but comes back with security 0 and no key,
    // so a round trip does not restore everything.
    ASSERT_EQ(
        ProfileParser(Generate(Make(u"cam", u"Independent", 1, u"open", u"WEP"), u"12345"), p), 0);
    EXPECT_EQ(p.name, u"cam");
    EXPECT_EQ(p.ssid, u"cam");
    EXPECT_EQ(p.connectionType, u"Independent");
    EXPECT_EQ(p.security, 0);  // open counts as unsecured when read back
    EXPECT_TRUE(p.key.empty());

    // Missing elements are no error: the fields they would fill stay empty and security stays 0.
    WiFiProfile q;
    ASSERT_EQ(ProfileParser("<WLANProfile><name>n</name><connectionType>ESS</connectionType>"
                            "</WLANProfile>",
                            q),
              0);
    EXPECT_TRUE(q.authentication.empty() && q.encryption.empty());
    EXPECT_EQ(q.security, 0);

    // A document cut off in the middle, text that is not XML, and a document type declaration with
    // an entity, refused even though its root element is the expected one.
    for (std::string bad : {std::string("<WLANProfile><name>"), std::string("junk"),
                            std::string("<!DOCTYPE x [<!ENTITY e \"v\">]><WLANProfile/>")}) {
        WiFiProfile r;
        // Set beforehand, so the check below shows that a failed parse leaves the caller's profile
        // alone.
        r.name = u"kept";
        EXPECT_EQ(ProfileParser(bad, r), -1);
        EXPECT_EQ(r.name, u"kept");
    }
}

TEST(KwikletResults, Win32Mapping) {
    // The last two pairs cover the fallback: 2 is not a listed code, and -5 is not taken as an
    // already converted 5.
    for (auto [code, result] : std::initializer_list<std::pair<std::int64_t, std::int32_t>>{
             {0, 0}, {5, -5}, {87, -87}, {1206, -1206}, {5023, -5023}, {2, -1}, {-5, -1}})
        EXPECT_EQ(KwikletWifiResultFromWin32(code), result);
}

}  // namespace
}  // namespace KWIKLET
