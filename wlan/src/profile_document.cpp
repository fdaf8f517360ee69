#include "profile_document.h"

#include <cstring>

#include "log.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace KWIKLET {

namespace {

constexpr const char* kNamespace = "http://www.microsoft.com/networking/WLAN/profile/v1";
constexpr std::size_t kMaxDocumentBytes = 64 * 1024;

// The first element of that name among the descendants, in document order.
platform::XmlNode Descendant(platform::XmlNode node, std::string_view name) {
    for (auto c = node ? node.FirstChild() : platform::XmlNode(); c; c = c.NextSibling()) {
        if (c.Name() == name)
            return c;
        if (auto d = Descendant(c, name))
            return d;
    }
    return {};
}

std::u16string FirstChildText(platform::XmlNode node) {
    return node ? platform::Utf8ToUtf16(node.FirstTextChild().value_or("")) : std::u16string();
}

}  // namespace

std::int32_t KwikletWifiParseProfileValues(const WiFiProfile& p, ProfileValues& v) {
    v = ProfileValues{};
    v.name = p.name;
    // The byte count on the air, not the character count.
    std::string ssid = platform::Utf16ToUtf8(p.ssid);
    if (ssid.empty() || ssid.size() > sizeof v.ssid) {
        KwikletWifiLog("[WiFi] The network name must be 1 to 32 bytes (it has %zu).", ssid.size());
        return -87;
    }
    v.ssidLength = static_cast<std::uint32_t>(ssid.size());
    std::memcpy(v.ssid, ssid.data(), ssid.size());
    if (p.connectionType == u"Infrastructure")
        v.bssType = 1;
    else if (p.connectionType == u"Independent")
        v.bssType = 2;
    else
        return -87;
    v.securityEnabled = p.security != 0;
    static const std::pair<const char16_t*, std::uint32_t> auths[] = {
        {u"open", 1}, {u"shared", 2}, {u"WPA", 3}, {u"WPAPSK", 4}, {u"WPA2", 6}, {u"WPA2PSK", 7}};
    v.authAlgorithm = 0;
    for (auto [text, value] : auths)
        if (p.authentication == text)
            v.authAlgorithm = value;
    if (!v.authAlgorithm)
        return -87;
    if (!v.securityEnabled)
        return 0;
    static const std::pair<const char16_t*, std::uint32_t> ciphers[] = {
        {u"none", 0}, {u"WEP", 0x101}, {u"WEP40", 1}, {u"WEP104", 5}, {u"TKIP", 2}, {u"AES", 4}};
    for (auto [text, value] : ciphers)
        if (p.encryption == text) {
            v.cipherAlgorithm = value;
            return 0;
        }
    return -87;
}

std::int32_t ProfileGenerator(const ProfileValues& v, std::u16string_view key,
                              std::string& document) {
    const char* auth = nullptr;
    switch (v.authAlgorithm) {
        case 1:
            auth = "open";
            break;
        case 2:
            auth = "shared";
            break;
        case 3:
            auth = "WPA";
            break;
        case 4:
            auth = "WPAPSK";
            break;
        case 6:
            auth = "WPA2";
            break;
        case 7:
            auth = "WPA2PSK";
            break;
    }
    const char* cipher = nullptr;
    switch (v.cipherAlgorithm) {
        case 0:
            cipher = "none";
            break;
        case 1:
        case 5:
        case 0x101:
            cipher = "WEP";
            break;
        case 2:
            cipher = "TKIP";
            break;
        case 4:
            cipher = "AES";
            break;
    }
    if (v.bssType < 1 || v.bssType > 3)
        return -1;
    if (!auth) {
        KwikletWifiLog("[WiFi] CreateProfile unknown dot11DefaultAuthAlgorithm");
        return -1;
    }
    if (!cipher) {
        KwikletWifiLog("[WiFi] CreateProfile unknown dot11DefaultCipherAlgorithm");
        return -1;
    }
    auto doc = platform::XmlDocument::Create("WLANProfile", kNamespace);
    auto root = doc.Root();
    root.AppendChild("name").SetText(platform::Utf16ToUtf8(v.name));
    root.AppendChild("SSIDConfig")
        .AppendChild("SSID")
        .AppendChild("name")
        .SetText(std::string(reinterpret_cast<const char*>(v.ssid), v.ssidLength));
    root.AppendChild("connectionType").SetText(v.bssType == 1 ? "ESS" : "IBSS");
    root.AppendChild("connectionMode").SetText(v.bssType == 1 ? "auto" : "manual");
    auto security = root.AppendChild("MSM").AppendChild("security");
    auto authEnc = security.AppendChild("authEncryption");
    authEnc.AppendChild("authentication").SetText(auth);
    authEnc.AppendChild("encryption").SetText(cipher);
    authEnc.AppendChild("useOneX").SetText("false");
    bool openOrShared = v.authAlgorithm == 1 || v.authAlgorithm == 2;
    if (v.cipherAlgorithm != 0) {
        auto shared = security.AppendChild("sharedKey");
        shared.AppendChild("keyType").SetText(openOrShared || key.size() == 64 ? "networkKey"
                                                                               : "passPhrase");
        shared.AppendChild("protected").SetText("false");
        shared.AppendChild("keyMaterial").SetText(platform::Utf16ToUtf8(key));
        if (openOrShared)
            security.AppendChild("keyIndex").SetText("0");
    }
    std::string body =
        doc.ToText(platform::XmlSaveFormat::kCompact, platform::XmlDeclaration::kWithout);
    while (!body.empty() && body.back() == '\n')
        body.pop_back();
    document = "<?xml version=\"1.0\"?>" + body;
    return 0;
}

std::int32_t ProfileParser(std::string_view text, WiFiProfile& p) {
    platform::XmlDocument doc;
    if (text.size() > kMaxDocumentBytes || text.find("<!DOCTYPE") != text.npos ||
        platform::XmlDocument::LoadText(text, doc) != platform::XmlError::kNone) {
        KwikletWifiLog("[WiFi] ProfileParser: Faild to loadXML (%d)", -1);
        return -1;
    }
    auto root = doc.Root();
    p.name = FirstChildText(Descendant(root, "name"));
    p.ssid = FirstChildText(Descendant(Descendant(Descendant(root, "SSIDConfig"), "SSID"), "name"));
    std::u16string type = FirstChildText(Descendant(root, "connectionType"));
    p.connectionType = type == u"ESS" ? u"Infrastructure" : type == u"IBSS" ? u"Independent" : u"";
    auto authEnc = Descendant(Descendant(Descendant(root, "MSM"), "security"), "authEncryption");
    p.authentication = FirstChildText(Descendant(authEnc, "authentication"));
    p.encryption = FirstChildText(Descendant(authEnc, "encryption"));
    p.security = 0;
    if (authEnc && p.authentication != u"open" && p.encryption != u"none")
        p.security = 1;
    return 0;
}

}  // namespace KWIKLET
