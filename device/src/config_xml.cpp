#include "device/config_xml.h"

#include <optional>
#include <string>
#include <vector>

#include "device/device_session.h"

namespace {

// The text as the readers consume it: element after element from the front.
class TagScanner {
public:
    explicit TagScanner(std::string_view text) : text_(text) {}

    bool HasTag() const { return text_.find('<') != std::string_view::npos; }

    // The next element must begin with `prefix` and its `close` tag must follow.
    // Gives the element text (from '<' to the end of the close tag) and, when
    // `open` is given, the value between the first `open` and the close tag.
    std::optional<std::string_view> Next(std::string_view prefix, std::string_view close,
                                         std::string_view open = {}, std::string* value = nullptr) {
        std::size_t start = text_.find('<');
        if (start == std::string_view::npos || text_.substr(start, prefix.size()) != prefix)
            return std::nullopt;
        std::size_t end = text_.find(close, start);
        if (end == std::string_view::npos)
            return std::nullopt;
        if (value) {
            std::size_t o = text_.find(open, start);
            if (o == std::string_view::npos || o + open.size() > end)
                return std::nullopt;
            *value = std::string(text_.substr(o + open.size(), end - o - open.size()));
        }
        std::string_view element = text_.substr(start, end + close.size() - start);
        text_.remove_prefix(end + close.size());
        return element;
    }

    // A required element with a value: "<Name" ... "<Name>value</Name>".
    bool Value(std::string_view name, std::string& out) {
        std::string prefix = "<" + std::string(name);
        return Next(prefix, "</" + std::string(name) + ">", prefix + ">", &out).has_value();
    }
    std::optional<std::string_view> Element(std::string_view name) {
        std::string prefix = "<" + std::string(name);
        return Next(prefix, "</" + std::string(name) + ">");
    }

private:
    std::string_view text_;
};

std::optional<CameraInfoEntry> ParseCameraInfo(std::string_view element) {
    constexpr std::string_view kOpen = "<CameraInfo>", kClose = "</CameraInfo>";
    if (!element.starts_with(kOpen) || element.find(kClose) == std::string_view::npos)
        return std::nullopt;
    TagScanner inner(element.substr(kOpen.size()));
    CameraInfoEntry entry;
    if (!inner.Value("ProductID", entry.productId) || !inner.Value("Name", entry.name) ||
        !inner.Value("New", entry.isNew))
        return std::nullopt;
    return entry;
}

// Between two literal marks, from the first of each.
std::optional<std::string> Between(std::string_view text, std::string_view open,
                                   std::string_view close) {
    std::size_t o = text.find(open);
    if (o == std::string_view::npos)
        return std::nullopt;
    std::size_t c = text.find(close, o + open.size());
    if (c == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(o + open.size(), c - o - open.size()));
}

std::optional<LinkEntry> ParseLink(std::string_view element) {
    constexpr std::string_view kType = "<Link type=";
    std::size_t start = element.find('<');
    if (start == std::string_view::npos || element.substr(start, kType.size()) != kType)
        return std::nullopt;
    std::size_t gt = element.find('>', start + kType.size());
    if (gt == std::string_view::npos)
        return std::nullopt;
    std::string type(element.substr(start + kType.size(), gt - start - kType.size()));
    // The type is the attribute's text without its quotation marks.
    if (type.size() >= 2 && (type.front() == '"' || type.front() == '\'')) {
        std::size_t q = type.find(type.front(), 1);
        type = type.substr(1, q == std::string::npos ? std::string::npos : q - 1);
    }
    auto name = Between(element, "<name>", "</name>");
    auto value = Between(element, "<value>", "</value>");
    if (!name || !value)
        return std::nullopt;
    return LinkEntry{type, *name, *value};
}

void ClearCategories(DeviceSession& session) {
    session.CategoryEntries().clear();
    session.LookupCameraCategory();  // with no entries: category 0
}

}  // namespace

namespace ConfigXml {

bool ReadCategories(std::string_view text, DeviceSession& session) {
    TagScanner scan(text);
    std::string configVersion, lqxVersion, appVersion;
    std::vector<std::string> entries;
    if (!scan.Value("ConfigVersion", configVersion))
        return false;
    // The version element's own text is kept as the first entry.
    std::string prefix = "<LQXVersion";
    auto lqx = scan.Next(prefix, "</LQXVersion>", prefix + ">", &lqxVersion);
    if (!lqx)
        return false;
    entries.emplace_back(*lqx);
    if (!scan.Value("AppCompatibilityVersion", appVersion))
        return false;
    while (scan.HasTag()) {
        auto entry = scan.Next("<Catagory:", "</Catagory>");
        if (!entry)
            return false;
        entries.emplace_back(*entry);
    }
    ClearCategories(session);
    session.SetCategoryConfigVersion(configVersion);
    session.ConfigTexts()[0] = lqxVersion;
    session.ConfigTexts()[1] = appVersion;
    session.CategoryEntries() = std::move(entries);
    return true;
}

bool ReadCameraInfo(std::string_view text, DeviceSession& session) {
    TagScanner scan(text);
    std::string configVersion, lqxVersion, appVersion;
    if (!scan.Value("ConfigVersion", configVersion) || !scan.Value("LQXVersion", lqxVersion) ||
        !scan.Value("AppCompatibilityVersion", appVersion))
        return false;
    std::vector<CameraInfoEntry> cameras;
    while (scan.HasTag()) {
        auto element = scan.Element("CameraInfo");
        if (!element)
            return false;
        // An entry that lacks a part is skipped; the reading goes on.
        if (auto entry = ParseCameraInfo(*element))
            cameras.push_back(std::move(*entry));
    }
    session.ConfigTexts()[2] = lqxVersion;
    session.ConfigTexts()[3] = configVersion;
    session.ConfigTexts()[4] = appVersion;
    session.CameraList() = std::move(cameras);
    return true;
}

bool ReadLinks(std::string_view text, DeviceSession& session) {
    std::size_t start = text.find('<');
    if (start == std::string_view::npos || text.substr(start, 2) != "<?")
        return false;
    std::size_t declEnd = text.find("?>", start);
    if (declEnd == std::string_view::npos)
        return false;
    TagScanner outer(text.substr(declEnd + 2));
    std::string body;
    if (!outer.Next("<Links", "</Links>", "<Links>", &body))
        return false;
    TagScanner scan(body);
    std::vector<LinkEntry> links;
    while (scan.HasTag()) {
        auto element = scan.Element("Link");
        if (!element)
            return false;
        if (auto link = ParseLink(*element))
            links.push_back(std::move(*link));
    }
    session.Links() = std::move(links);
    return true;
}

bool ReadCategories(std::string_view text) {
    return ReadCategories(text, DeviceSession::Instance());
}
bool ReadCameraInfo(std::string_view text) {
    return ReadCameraInfo(text, DeviceSession::Instance());
}
bool ReadLinks(std::string_view text) {
    return ReadLinks(text, DeviceSession::Instance());
}

}  // namespace ConfigXml
