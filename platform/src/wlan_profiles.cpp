#include "platform/wlan_profiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "platform/xml.h"

namespace platform::nm {

namespace {

constexpr const char* kNamespace = "http://www.microsoft.com/networking/WLAN/profile/v1";
constexpr std::size_t kMaxDocumentBytes = 64 * 1024;

std::string Text(const XmlDocument& doc, std::initializer_list<const char*> path) {
    XmlNode node = doc.Root();
    for (const char* piece : path) {
        XmlNode next;
        for (auto c = node.FirstChild(); c; c = c.NextSibling())
            if (c.Name() == piece) {
                next = c;
                break;
            }
        if (!next)
            return {};
        node = next;
    }
    return node.FirstTextChild().value_or(std::string());
}

std::string Uuid() {
    std::random_device rd;
    std::string hex = "0123456789abcdef", out;
    for (int i = 0; i < 32; ++i) {
        unsigned v = rd() & 15;
        if (i == 12)
            v = 4;
        if (i == 16)
            v = 8 | (v & 3);
        out.push_back(hex[v]);
        if (i == 7 || i == 11 || i == 15 || i == 19)
            out.push_back('-');
    }
    return out;
}

bool IsHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

}  // namespace

bool SettingsFromProfileDocument(std::string_view document, Settings& out, std::string& why) {
    XmlDocument doc;
    if (document.size() > kMaxDocumentBytes || document.find("<!DOCTYPE") != document.npos ||
        XmlDocument::LoadText(document, doc) != XmlError::kNone ||
        doc.Root().Name() != "WLANProfile") {
        why = "The Wi-Fi profile is not a readable profile document.";
        return false;
    }
    std::string name = Text(doc, {"name"});
    std::string ssid = Text(doc, {"SSIDConfig", "SSID", "name"});
    if (ssid.empty() || ssid.size() > kMaxSsidBytes) {
        why = "The network name must be 1 to 32 bytes long.";
        return false;
    }
    std::string type = Text(doc, {"connectionType"});
    std::string mode = Text(doc, {"connectionMode"});
    std::string auth = Text(doc, {"MSM", "security", "authEncryption", "authentication"});
    std::string cipher = Text(doc, {"MSM", "security", "authEncryption", "encryption"});
    std::string key = Text(doc, {"MSM", "security", "sharedKey", "keyMaterial"});
    std::string keyIndex = Text(doc, {"MSM", "security", "keyIndex"});

    Settings s;
    s["connection"]["id"] = Value::Str(name.empty() ? ssid : name);
    s["connection"]["uuid"] = Value::Str(Uuid());
    s["connection"]["type"] = Value::Str("802-11-wireless");
    s["connection"]["autoconnect"] = Value::Bool(mode != "manual" && type != "IBSS");
    auto& wifi = s["802-11-wireless"];
    wifi["ssid"] = Value::Bytes(ssid);
    wifi["mode"] = Value::Str(type == "IBSS" ? "adhoc" : "infrastructure");
    if (cipher == "WEP" && (auth == "open" || auth == "shared")) {
        auto& sec = s["802-11-wireless-security"];
        sec["key-mgmt"] = Value::Str("none");
        sec["auth-alg"] = Value::Str(auth);
        unsigned index = keyIndex.size() == 1 && keyIndex[0] >= '0' && keyIndex[0] <= '3'
                             ? static_cast<unsigned>(keyIndex[0] - '0')
                             : 0;
        sec["wep-tx-keyidx"] = Value::U32(index);
        bool plainKey = key.size() == 5 || key.size() == 13 ||
                        ((key.size() == 10 || key.size() == 26) && IsHex(key));
        sec["wep-key-type"] = Value::U32(plainKey ? 1 : 2);
        sec["wep-key" + std::to_string(index)] = Value::Str(key);
        wifi["security"] = Value::Str("802-11-wireless-security");
    } else if ((auth == "WPAPSK" || auth == "WPA2PSK") && (cipher == "TKIP" || cipher == "AES")) {
        if (key.size() < 8 || key.size() > 64 || (key.size() == 64 && !IsHex(key))) {
            why = "The Wi-Fi key must be 8 to 63 characters or 64 hexadecimal digits.";
            return false;
        }
        auto& sec = s["802-11-wireless-security"];
        sec["key-mgmt"] = Value::Str("wpa-psk");
        sec["proto"] = Value::StrArray({auth == "WPAPSK" ? "wpa" : "rsn"});
        sec["pairwise"] = Value::StrArray({cipher == "TKIP" ? "tkip" : "ccmp"});
        sec["psk"] = Value::Str(key);
        wifi["security"] = Value::Str("802-11-wireless-security");
    } else if (auth == "WPA3SAE" || auth == "WPA2PSK/WPA3SAE") {
        auto& sec = s["802-11-wireless-security"];
        sec["key-mgmt"] = Value::Str("sae");
        sec["psk"] = Value::Str(key);
        wifi["security"] = Value::Str("802-11-wireless-security");
    } else if (!(auth == "open" && cipher == "none")) {
        why = "This kind of Wi-Fi security cannot be set up by the wizard.";
        return false;
    }
    s["ipv4"]["method"] = Value::Str(type == "IBSS" ? "link-local" : "auto");
    s["ipv6"]["method"] = Value::Str(type == "IBSS" ? "ignore" : "auto");
    out = std::move(s);
    return true;
}

std::string ProfileDocumentFromSettings(const Settings& input) {
    Settings s = input;
    auto doc = XmlDocument::Create("WLANProfile", kNamespace);
    XmlNode root = doc.Root();
    root.AppendChild("name").SetText(s["connection"]["id"].s);
    auto& wifi = s["802-11-wireless"];
    root.AppendChild("SSIDConfig")
        .AppendChild("SSID")
        .AppendChild("name")
        .SetText(wifi["ssid"].AsBytes());
    std::string mode = wifi.count("mode") ? wifi["mode"].s : "infrastructure";
    root.AppendChild("connectionType")
        .SetText(mode == "adhoc"            ? "IBSS"
                 : mode == "infrastructure" ? "ESS"
                                            : mode);
    XmlNode security = root.AppendChild("MSM").AppendChild("security");
    XmlNode authEnc = security.AppendChild("authEncryption");
    std::string auth = "open", cipher = "none", key, keyType = "passPhrase";
    bool hasKey = false;
    std::string keyIndex;
    if (s.count("802-11-wireless-security")) {
        auto& sec = s["802-11-wireless-security"];
        std::string mgmt = sec["key-mgmt"].s;
        if (mgmt == "none") {
            auth = sec["auth-alg"].s == "shared" ? "shared" : "open";
            cipher = "WEP";
            unsigned index = static_cast<unsigned>(sec["wep-tx-keyidx"].i) & 3;
            keyIndex = std::to_string(index);
            std::string field = "wep-key" + std::to_string(index);
            hasKey = sec.count(field) && !sec[field].s.empty();
            key = sec[field].s;
            keyType = "networkKey";
        } else if (mgmt == "wpa-psk") {
            auto protos = sec["proto"].AsStrings();
            auto pairwise = sec["pairwise"].AsStrings();
            auth = protos.size() == 1 && protos[0] == "wpa" ? "WPAPSK" : "WPA2PSK";
            cipher = pairwise.size() == 1 && pairwise[0] == "tkip" ? "TKIP" : "AES";
            hasKey = sec.count("psk") && !sec["psk"].s.empty();
            key = sec["psk"].s;
            if (key.size() == 64)
                keyType = "networkKey";
        } else if (mgmt == "sae") {
            auth = "WPA3SAE";
            cipher = "AES";
            hasKey = sec.count("psk") && !sec["psk"].s.empty();
            key = sec["psk"].s;
        } else if (mgmt == "wpa-eap") {
            auth = "WPA2";
            cipher = "AES";
        } else {
            auth = mgmt;
            cipher = "unknown";
        }
    }
    authEnc.AppendChild("authentication").SetText(auth);
    authEnc.AppendChild("encryption").SetText(cipher);
    authEnc.AppendChild("useOneX").SetText(auth == "WPA2" ? "true" : "false");
    if (cipher != "none") {
        XmlNode shared = security.AppendChild("sharedKey");
        shared.AppendChild("keyType").SetText(keyType);
        shared.AppendChild("protected").SetText(hasKey ? "false" : "true");
        if (hasKey)
            shared.AppendChild("keyMaterial").SetText(key);
    }
    if (!keyIndex.empty())
        security.AppendChild("keyIndex").SetText(keyIndex);
    return doc.ToText();
}

bool ConnectionFitsDevice(const Settings& input, const Device& device) {
    Settings s = input;
    if (s["connection"]["type"].s != "802-11-wireless")
        return false;
    std::string bound = s["connection"]["interface-name"].s;
    if (!bound.empty() && bound != device.interfaceName)
        return false;
    auto& wifi = s["802-11-wireless"];
    if (wifi.count("mac-address")) {
        std::string mac = wifi["mac-address"].AsBytes();
        if (mac.size() == 6 &&
            AdapterKey(device.hardwareAddress) != AdapterKey([&] {
                char text[18];
                std::snprintf(
                    text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X",
                    static_cast<unsigned char>(mac[0]), static_cast<unsigned char>(mac[1]),
                    static_cast<unsigned char>(mac[2]), static_cast<unsigned char>(mac[3]),
                    static_cast<unsigned char>(mac[4]), static_cast<unsigned char>(mac[5]));
                return std::string(text);
            }()))
            return false;
    }
    return true;
}

}  // namespace platform::nm
