// XML documents (DOM load and save, XPath) over libxml2.
// Documents never reach the network, never load a DTD and never expand
// external entities: whatever a file names stays unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

enum class XmlError {
    kNone = 0,
    kIo,           // the file could not be opened, read or written
    kTooLarge,     // input above kMaxXmlInputBytes
    kParse,        // not well-formed
    kXPath,        // the expression did not compile or did not evaluate
    kInvalidName,  // an element or attribute name that is not a valid XML name
    kEmpty,        // the operation needs a document and there is none
};

const std::error_category& XmlCategory();
inline std::error_code make_error_code(XmlError e) {
    return {static_cast<int>(e), XmlCategory()};
}

// Input larger than this is refused before parsing.
inline constexpr std::size_t kMaxXmlInputBytes = 16u * 1024u * 1024u;

class XmlDocument;

// A handle to one element (or text node) of a document. It does not own the
// node and is valid as long as the document lives and the node is not removed.
class XmlNode {
public:
    XmlNode() = default;
    explicit operator bool() const { return node_ != nullptr; }

    // Qualified name as written ("p:name" or "name"); local name without prefix.
    std::string Name() const;
    std::string LocalName() const;
    std::string NamespaceUri() const;

    // All text below the node, concatenated (UTF-8).
    std::string Text() const;
    // The content of the node's first text child; none when it has no text child.
    std::optional<std::string> FirstTextChild() const;
    // Replaces the node's children by one text node (escaped on save).
    void SetText(std::string_view utf8);

    bool HasAttribute(std::string_view name) const;
    // Empty when the attribute is missing.
    std::string Attribute(std::string_view name) const;
    XmlError SetAttribute(std::string_view name, std::string_view value);

    // New last child element, in the namespace of this element.
    XmlNode AppendChild(std::string_view name);
    // New last child element carrying its own default namespace declaration.
    XmlNode AppendChildNs(std::string_view name, std::string_view namespaceUri);

    // Child elements, optionally only those with the given local name.
    XmlNode FirstChild(std::string_view localName = {}) const;
    XmlNode NextSibling(std::string_view localName = {}) const;
    std::vector<XmlNode> Children(std::string_view localName = {}) const;
    XmlNode Parent() const;

    // Unlinks and frees the node; the handle becomes empty.
    void Remove();

    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

private:
    friend class XmlDocument;
    explicit XmlNode(void* node) : node_(node) {}
    void* node_ = nullptr;
};

enum class XmlSaveFormat { kCompact, kIndented };
enum class XmlDeclaration { kWith, kWithout };

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument&& other) noexcept;
    XmlDocument& operator=(XmlDocument&& other) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // A new document with one root element, optionally in a default namespace.
    static XmlDocument Create(std::string_view rootName, std::string_view namespaceUri = {});

    // Each loader writes `out` only on success. Files and byte spans are decoded
    // as their byte-order mark or declaration says; texts are taken as the encoding
    // given, whatever their declaration says.
    static XmlError LoadFile(const std::string& path, XmlDocument& out);
    static XmlError LoadBytes(std::span<const std::uint8_t> bytes, XmlDocument& out);
    static XmlError LoadText(std::string_view utf8, XmlDocument& out);
    static XmlError LoadText(std::u16string_view utf16, XmlDocument& out);

    bool empty() const { return doc_ == nullptr; }
    XmlNode Root() const;

    // The document as UTF-8 text, with or without the XML declaration.
    std::string ToText(XmlSaveFormat format = XmlSaveFormat::kCompact,
                       XmlDeclaration declaration = XmlDeclaration::kWith) const;
    // Written as UTF-8 through a temporary file renamed into place.
    XmlError SaveFile(const std::string& path,
                      XmlSaveFormat format = XmlSaveFormat::kIndented) const;

    // Prefixes that XPath expressions of this document may use.
    void AddSelectionNamespace(std::string prefix, std::string uri);

    // XPath 1.0 over the document (context: the document node, or `context`).
    // Only node sets are returned; an expression of another type gives none.
    XmlError SelectNodes(std::string_view xpath, std::vector<XmlNode>& out,
                         XmlNode context = {}) const;
    XmlNode SelectSingleNode(std::string_view xpath, XmlNode context = {}) const;

private:
    explicit XmlDocument(void* doc) : doc_(doc) {}
    void* doc_ = nullptr;
    std::vector<std::pair<std::string, std::string>> namespaces_;
};

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::XmlError> : std::true_type {};
