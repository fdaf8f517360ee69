#include "netcfg/wlan_profile_document.h"

#include <charconv>
#include <vector>

#include "platform/xml.h"

namespace netcfg {

namespace {

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Builds "<tag>text</tag>" pieces with the start tags indented by level.
class Writer {
public:
    explicit Writer(bool indent) : indent_(indent) {}
    void Open(const std::string& tag, const std::string& attributes = {}) {
        Indent();
        out_ += "<" + tag + attributes + ">";
        ++level_;
    }
    void Close(const std::string& tag) {
        --level_;
        out_ += "</" + tag + ">";
    }
    void Leaf(const std::string& tag, std::string_view text) {
        Indent();
        out_ += "<" + tag + ">" + Escaped(text) + "</" + tag + ">";
    }
    std::string Take() { return std::move(out_); }

private:
    void Indent() {
        if (indent_)
            out_.append(2 * static_cast<std::size_t>(level_), ' ');
    }
    bool indent_;
    int level_ = 0;
    std::string out_ = "<?xml version=\"1.0\"?>";
};

std::vector<std::string_view> Pieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view piece =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!(start == 0 && piece.empty()))
            pieces.push_back(piece);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return pieces;
}

bool Load(std::string_view text, platform::XmlDocument& doc) {
    if (text.size() > kMaxProfileDocumentBytes)
        return false;
    // A stored profile never needs a document type; one may declare entities.
    if (text.find("<!DOCTYPE") != std::string_view::npos ||
        text.find("<!ENTITY") != std::string_view::npos)
        return false;
    return platform::XmlDocument::LoadText(text, doc) == platform::XmlError::kNone;
}

std::optional<std::string> TextAt(const platform::XmlDocument& doc, std::string_view path) {
    auto pieces = Pieces(path);
    platform::XmlNode node = doc.Root();
    if (pieces.empty() || !node || node.Name() != pieces[0])
        return std::nullopt;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i] == "#text")
            return i + 1 == pieces.size() ? node.FirstTextChild() : std::nullopt;
        platform::XmlNode next;
        for (auto child = node.FirstChild(); child; child = child.NextSibling())
            if (child.Name() == pieces[i]) {
                next = child;
                break;
            }
        if (!next)
            return std::nullopt;
        node = next;
    }
    return std::nullopt;  // a path that ends on an element has no text value here
}

}  // namespace

std::string WriteWlanProfileDocument(std::string_view ssid, std::string_view key) {
    Writer w(true);
    w.Open("WLANProfile", std::string(" xmlns=\"") + kWlanProfileNamespace + "\"");
    w.Leaf("name", std::string(ssid) + "-adhoc");
    w.Open("SSIDConfig");
    w.Open("SSID");
    w.Leaf("name", ssid);
    w.Close("SSID");
    w.Close("SSIDConfig");
    w.Leaf("connectionType", "IBSS");
    w.Open("MSM");
    w.Open("security");
    w.Open("authEncryption");
    w.Leaf("authentication", "open");
    w.Leaf("encryption", "WEP");
    w.Leaf("useOneX", "false");
    w.Close("authEncryption");
    w.Open("sharedKey");
    w.Leaf("keyType", "networkKey");
    w.Leaf("protected", "false");
    w.Leaf("keyMaterial", key);
    w.Close("sharedKey");
    w.Leaf("keyIndex", "0");
    w.Close("security");
    w.Close("MSM");
    w.Close("WLANProfile");
    return w.Take();
}

std::string WriteWzcProfileDocument(std::string_view ssid, std::string_view key) {
    Writer w(false);
    w.Open("WirelessProfile", std::string(" xmlns=\"") + kWirelessProvisioningNamespace + "\"");
    w.Leaf("version", "1");
    w.Leaf("ssid", ssid);
    w.Leaf("connectionType", "IBSS");
    w.Leaf("authentication", "Open");
    w.Leaf("encryption", "WEP");
    w.Leaf("networkKey", key);
    w.Leaf("keyProvidedAutomatically", "false");
    w.Leaf("IEEE802.1XEnabled", "false");
    w.Close("WirelessProfile");
    return w.Take();
}

std::optional<std::string> FindTextByPath(std::string_view documentText, std::string_view path) {
    platform::XmlDocument doc;
    if (!Load(documentText, doc))
        return std::nullopt;
    return TextAt(doc, path);
}

bool ReadWlanProfileDocument(std::string_view text, WlanProfileEntry& entry, bool systemIsVista) {
    platform::XmlDocument doc;
    if (!Load(text, doc))
        return false;
    auto at = [&](const char* path) { return TextAt(doc, path).value_or(std::string()); };
    const std::string security = "/WLANProfile/MSM/security/";

    std::string type = at("/WLANProfile/connectionType/#text");
    entry.bssCode = type == "IBSS" ? 1 : type == "ESS" ? 0 : 3;

    std::string auth = at((security + "authEncryption/authentication/#text").c_str());
    if (auth == "open")
        entry.authCode = 0;
    else if (auth == "shared")
        entry.authCode = 1;
    else if (auth == "WPAPSK")
        entry.authCode = 2;
    else if (auth == "WPA2PSK")
        entry.authCode = 4;
    else if (auth == "WPA3SAE")
        entry.authCode = 5;
    else if (auth == "WPA2PSK/WPA3SAE")
        entry.authCode = 6;
    else
        entry.authCode = -1;

    std::string cipher = at((security + "authEncryption/encryption/#text").c_str());
    if (cipher == "none")
        entry.cipherCode = 0;
    else if (cipher == "WEP")
        entry.cipherCode = 1;
    else if (cipher == "TKIP")
        entry.cipherCode = 3;
    else if (cipher == "AES")
        entry.cipherCode = 4;
    else
        entry.cipherCode = -1;

    entry.keyIndex = 1;
    if (auto index = TextAt(doc, security + "keyIndex/#text")) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(index->data(), index->data() + index->size(), value);
        if (ec == std::errc() && end == index->data() + index->size() && value < 0xFFFFFFFFu)
            entry.keyIndex = value + 1;
    }
    entry.keyIsText = 1;
    entry.key.clear();
    entry.channel = 0;

    std::string protectedText = at((security + "sharedKey/protected/#text").c_str());
    if (cipher == "WEP" && protectedText == "false") {
        std::string material = at((security + "sharedKey/keyMaterial/#text").c_str());
        std::size_t n = material.size();
        if (n == 5 || n == 10 || n == 13 || n == 26) {
            entry.cipherCode = (n == 13 || n == 26) ? 2 : 1;
            entry.SetKeyMaterial(static_cast<std::uint32_t>(n),
                                 reinterpret_cast<const std::uint8_t*>(material.data()), n);
        }
    } else if (cipher == "WEP" && protectedText == "true" && systemIsVista) {
        entry.cipherCode = 2;
    }
    return true;
}

}  // namespace netcfg
