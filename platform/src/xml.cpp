#include "platform/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

// No network, no DTD loading, no entity substitution; errors are ours to report.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Whatever an input names as an external entity or DTD is never opened.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternal);
    });
}

xmlNodePtr AsNode(void* p) {
    return static_cast<xmlNodePtr>(p);
}
xmlDocPtr AsDoc(void* p) {
    return static_cast<xmlDocPtr>(p);
}
const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

std::string FromXml(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : std::string();
}

std::string TakeXml(xmlChar* s) {
    std::string out = FromXml(s);
    xmlFree(s);
    return out;
}

bool IsValidQName(const std::string& name) {
    return !name.empty() && xmlValidateQName(X(name), 0) == 0;
}

bool MatchesLocal(xmlNodePtr n, std::string_view localName) {
    if (n->type != XML_ELEMENT_NODE)
        return false;
    return localName.empty() || FromXml(n->name) == localName;
}

XmlError Parse(const char* data, std::size_t size, const char* encoding, void*& doc) {
    if (size > kMaxXmlInputBytes)
        return XmlError::kTooLarge;
    if (size == 0)
        return XmlError::kParse;
    InitOnce();
    xmlDocPtr parsed =
        xmlReadMemory(data, static_cast<int>(size), nullptr, encoding, kParseOptions);
    if (!parsed)
        return XmlError::kParse;
    if (!xmlDocGetRootElement(parsed)) {
        xmlFreeDoc(parsed);
        return XmlError::kParse;
    }
    doc = parsed;
    return XmlError::kNone;
}

void IgnoreStructured(void*, xmlErrorPtr) {}

bool IsHandleKind(xmlNodePtr n) {
    switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- XmlNode ----

std::string XmlNode::Name() const {
    xmlNodePtr n = AsNode(node_);
    if (!n)
        return {};
    std::string name = FromXml(n->name);
    if (n->type == XML_ELEMENT_NODE && n->ns && n->ns->prefix)
        return FromXml(n->ns->prefix) + ":" + name;
    return name;
}

std::string XmlNode::LocalName() const {
    xmlNodePtr n = AsNode(node_);
    return n ? FromXml(n->name) : std::string();
}

std::string XmlNode::NamespaceUri() const {
    xmlNodePtr n = AsNode(node_);
    return n && n->type == XML_ELEMENT_NODE && n->ns ? FromXml(n->ns->href) : std::string();
}

std::string XmlNode::Text() const {
    xmlNodePtr n = AsNode(node_);
    return n ? TakeXml(xmlNodeGetContent(n)) : std::string();
}

std::optional<std::string> XmlNode::FirstTextChild() const {
    xmlNodePtr n = AsNode(node_);
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            return std::string(c->content ? reinterpret_cast<const char*>(c->content) : "");
    return std::nullopt;
}

void XmlNode::SetText(std::string_view utf8) {
    xmlNodePtr n = AsNode(node_);
    if (!n)
        return;
    std::string text(utf8);
    if (n->type == XML_ELEMENT_NODE) {
        // Setting content on an element would read '&' as an entity reference;
        // clear it, then add the text raw.
        xmlNodeSetContent(n, nullptr);
        xmlNodeAddContentLen(n, X(text), static_cast<int>(text.size()));
    } else {
        xmlNodeSetContentLen(n, X(text), static_cast<int>(text.size()));
    }
}

bool XmlNode::HasAttribute(std::string_view name) const {
    xmlNodePtr n = AsNode(node_);
    return n && n->type == XML_ELEMENT_NODE && xmlHasProp(n, X(std::string(name))) != nullptr;
}

std::string XmlNode::Attribute(std::string_view name) const {
    xmlNodePtr n = AsNode(node_);
    if (!n || n->type != XML_ELEMENT_NODE)
        return {};
    return TakeXml(xmlGetProp(n, X(std::string(name))));
}

XmlError XmlNode::SetAttribute(std::string_view name, std::string_view value) {
    xmlNodePtr n = AsNode(node_);
    if (!n || n->type != XML_ELEMENT_NODE)
        return XmlError::kEmpty;
    std::string key(name);
    if (!IsValidQName(key))
        return XmlError::kInvalidName;
    xmlSetProp(n, X(key), X(std::string(value)));
    return XmlError::kNone;
}

XmlNode XmlNode::AppendChild(std::string_view name) {
    xmlNodePtr n = AsNode(node_);
    std::string child(name);
    if (!n || n->type != XML_ELEMENT_NODE || !IsValidQName(child))
        return {};
    return XmlNode(xmlNewChild(n, n->ns, X(child), nullptr));
}

XmlNode XmlNode::AppendChildNs(std::string_view name, std::string_view namespaceUri) {
    xmlNodePtr n = AsNode(node_);
    std::string child(name);
    if (!n || n->type != XML_ELEMENT_NODE || !IsValidQName(child))
        return {};
    xmlNodePtr created = xmlNewChild(n, nullptr, X(child), nullptr);
    if (!created)
        return {};
    xmlNsPtr ns = xmlNewNs(created, X(std::string(namespaceUri)), nullptr);
    xmlSetNs(created, ns);
    return XmlNode(created);
}

XmlNode XmlNode::FirstChild(std::string_view localName) const {
    xmlNodePtr n = AsNode(node_);
    if (!n)
        return {};
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (MatchesLocal(c, localName))
            return XmlNode(c);
    return {};
}

XmlNode XmlNode::NextSibling(std::string_view localName) const {
    xmlNodePtr n = AsNode(node_);
    if (!n)
        return {};
    for (xmlNodePtr c = n->next; c; c = c->next)
        if (MatchesLocal(c, localName))
            return XmlNode(c);
    return {};
}

std::vector<XmlNode> XmlNode::Children(std::string_view localName) const {
    std::vector<XmlNode> out;
    for (XmlNode c = FirstChild(localName); c; c = c.NextSibling(localName))
        out.push_back(c);
    return out;
}

XmlNode XmlNode::Parent() const {
    xmlNodePtr n = AsNode(node_);
    if (!n || !n->parent || n->parent->type != XML_ELEMENT_NODE)
        return {};
    return XmlNode(n->parent);
}

void XmlNode::Remove() {
    xmlNodePtr n = AsNode(node_);
    if (!n)
        return;
    xmlUnlinkNode(n);
    xmlFreeNode(n);
    node_ = nullptr;
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() = default;

XmlDocument::~XmlDocument() {
    if (doc_)
        xmlFreeDoc(AsDoc(doc_));
}

XmlDocument::XmlDocument(XmlDocument&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)), namespaces_(std::move(other.namespaces_)) {}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
    if (this != &other) {
        if (doc_)
            xmlFreeDoc(AsDoc(doc_));
        doc_ = std::exchange(other.doc_, nullptr);
        namespaces_ = std::move(other.namespaces_);
    }
    return *this;
}

XmlDocument XmlDocument::Create(std::string_view rootName, std::string_view namespaceUri) {
    InitOnce();
    std::string name(rootName);
    if (!IsValidQName(name))
        return XmlDocument();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNodePtr root = xmlNewNode(nullptr, X(name));
    if (!namespaceUri.empty())
        xmlSetNs(root, xmlNewNs(root, X(std::string(namespaceUri)), nullptr));
    xmlDocSetRootElement(doc, root);
    return XmlDocument(doc);
}

XmlError XmlDocument::LoadFile(const std::string& path, XmlDocument& out) {
    // Read it ourselves so that a "path" is never taken as a URL; a FIFO or
    // device is refused instead of waited on.
    auto fd = OpenRegularFile(path, O_RDONLY);
    if (!fd)
        return XmlError::kIo;
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd->get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return XmlError::kIo;
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxXmlInputBytes)
            return XmlError::kTooLarge;
    }
    void* doc = nullptr;
    XmlError e = Parse(bytes.data(), bytes.size(), nullptr, doc);
    if (e == XmlError::kNone)
        out = XmlDocument(doc);
    return e;
}

XmlError XmlDocument::LoadBytes(std::span<const std::uint8_t> bytes, XmlDocument& out) {
    void* doc = nullptr;
    XmlError e = Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), nullptr, doc);
    if (e == XmlError::kNone)
        out = XmlDocument(doc);
    return e;
}

XmlError XmlDocument::LoadText(std::string_view utf8, XmlDocument& out) {
    void* doc = nullptr;
    XmlError e = Parse(utf8.data(), utf8.size(), "UTF-8", doc);
    if (e == XmlError::kNone)
        out = XmlDocument(doc);
    return e;
}

XmlError XmlDocument::LoadText(std::u16string_view utf16, XmlDocument& out) {
    if (utf16.size() > kMaxXmlInputBytes / 2)
        return XmlError::kTooLarge;
    std::string utf8 = Utf16ToUtf8(utf16);
    return LoadText(std::string_view(utf8), out);
}

XmlNode XmlDocument::Root() const {
    return doc_ ? XmlNode(xmlDocGetRootElement(AsDoc(doc_))) : XmlNode();
}

std::string XmlDocument::ToText(XmlSaveFormat format, XmlDeclaration declaration) const {
    if (!doc_)
        return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    int options = 0;
    if (format == XmlSaveFormat::kIndented)
        options |= XML_SAVE_FORMAT;
    if (declaration == XmlDeclaration::kWithout)
        options |= XML_SAVE_NO_DECL;
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer, "UTF-8", options);
    std::string out;
    if (ctxt) {
        xmlSaveDoc(ctxt, AsDoc(doc_));
        xmlSaveClose(ctxt);
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<std::size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return out;
}

XmlError XmlDocument::SaveFile(const std::string& path, XmlSaveFormat format) const {
    if (!doc_)
        return XmlError::kEmpty;
    std::string text = ToText(format, XmlDeclaration::kWith);
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return XmlError::kIo;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file 0600; keep what the umask would have given a new file.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = done == text.size() && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return XmlError::kIo;
    }
    return XmlError::kNone;
}

void XmlDocument::AddSelectionNamespace(std::string prefix, std::string uri) {
    namespaces_.emplace_back(std::move(prefix), std::move(uri));
}

XmlError XmlDocument::SelectNodes(std::string_view xpath, std::vector<XmlNode>& out,
                                  XmlNode context) const {
    if (!doc_)
        return XmlError::kEmpty;
    xmlXPathContextPtr ctxt = xmlXPathNewContext(AsDoc(doc_));
    if (!ctxt)
        return XmlError::kXPath;
    ctxt->error = IgnoreStructured;
    for (const auto& [prefix, uri] : namespaces_)
        xmlXPathRegisterNs(ctxt, X(prefix), X(uri));
    if (context)
        ctxt->node = AsNode(context.node_);
    std::string expr(xpath);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expr), ctxt);
    XmlError e = XmlError::kXPath;
    if (result) {
        std::vector<XmlNode> found;
        if (result->type == XPATH_NODESET && result->nodesetval) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlNodePtr n = result->nodesetval->nodeTab[i];
                // Namespace nodes are copies that die with the result; the
                // document node is not a node handle's kind.
                if (IsHandleKind(n))
                    found.push_back(XmlNode(n));
            }
        }
        out = std::move(found);
        e = XmlError::kNone;
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(ctxt);
    return e;
}

XmlNode XmlDocument::SelectSingleNode(std::string_view xpath, XmlNode context) const {
    std::vector<XmlNode> nodes;
    if (SelectNodes(xpath, nodes, context) != XmlError::kNone || nodes.empty())
        return {};
    return nodes.front();
}

}  // namespace platform
