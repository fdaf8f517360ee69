#include "platform/xml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include "platform/testing/scratch.h"

namespace {

using platform::XmlDocument;
using platform::XmlError;
using platform::XmlNode;

TEST(XmlTest, XPathFindsNodesInADefaultNamespace) {
    XmlDocument doc;
    ASSERT_EQ(XmlDocument::LoadText(
                  std::string_view(
                      "<?xml version=\"1.0\"?><WLANProfile xmlns=\"urn:x\"><name>cam</name>"
                      "<SSIDConfig><SSID><name>ZV net</name></SSID></SSIDConfig></WLANProfile>"),
                  doc),
              XmlError::kNone);
    doc.AddSelectionNamespace("p", "urn:x");
    EXPECT_EQ(doc.SelectSingleNode("/p:WLANProfile/p:SSIDConfig/p:SSID/p:name").Text(), "ZV net");
    std::vector<XmlNode> names;
    ASSERT_EQ(doc.SelectNodes("//p:name", names), XmlError::kNone);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_FALSE(doc.SelectSingleNode("/WLANProfile"));  // unprefixed means no namespace
    EXPECT_EQ(doc.SelectNodes("//p:[", names), XmlError::kXPath);
    EXPECT_EQ(names.size(), 2u);  // left as it was
}

TEST(XmlTest, ExternalEntitiesAndDtdsAreNeverRead) {
    platform::testing::ScratchDir scratch;
    std::string secret = (scratch / "secret.txt").string();
    std::ofstream(secret) << "TOPSECRET";
    std::string dtd = (scratch / "ext.dtd").string();
    std::ofstream(dtd) << "<!ENTITY fromdtd \"DTDTEXT\">";
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file://" + dtd +
                       "\" [<!ENTITY x SYSTEM \"file://" + secret +
                       "\">]><r><a>&x;</a><b>&fromdtd;</b></r>";
    XmlDocument doc;
    ASSERT_EQ(XmlDocument::LoadText(std::string_view(text), doc), XmlError::kNone);
    std::string all =
        doc.ToText() + doc.SelectSingleNode("/r/a").Text() + doc.SelectSingleNode("/r/b").Text();
    EXPECT_EQ(all.find("TOPSECRET"), std::string::npos);
    EXPECT_EQ(all.find("DTDTEXT"), std::string::npos);
}

TEST(XmlTest, MalformedInputFailsAndLeavesTheDocument) {
    XmlDocument doc = XmlDocument::Create("keep");
    for (std::string_view bad : {"", "<a>", "<a></b>", "text only", "<a/><b/>"}) {
        EXPECT_EQ(XmlDocument::LoadText(bad, doc), XmlError::kParse) << bad;
        EXPECT_EQ(doc.Root().Name(), "keep");
    }
    EXPECT_EQ(XmlDocument::LoadFile("/nonexistent/x.xml", doc), XmlError::kIo);
    EXPECT_EQ(doc.Root().Name(), "keep");
}

TEST(XmlTest, Utf16TextIsTakenAsGivenWhateverItsDeclarationSays) {
    XmlDocument doc;
    ASSERT_EQ(XmlDocument::LoadText(
                  std::u16string_view(
                      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>caf\u00e9 \u65e5</r>"),
                  doc),
              XmlError::kNone);
    EXPECT_EQ(doc.Root().Text(), "caf\xc3\xa9 \xe6\x97\xa5");
}

TEST(XmlTest, BuiltDocumentEscapesAndSurvivesSaveAndLoad) {
    platform::testing::ScratchDir scratch;
    XmlDocument doc = XmlDocument::Create("WLANProfile", "urn:x");
    XmlNode name = doc.Root().AppendChild("name");
    name.SetText("a<b & \"c\" &amp;");
    ASSERT_EQ(name.SetAttribute("kind", "x'y\"<"), XmlError::kNone);
    EXPECT_EQ(name.SetAttribute("bad name", "v"), XmlError::kInvalidName);
    EXPECT_FALSE(doc.Root().AppendChild("1bad"));
    XmlNode other = doc.Root().AppendChildNs("MSM", "urn:y");
    other.AppendChild("inner").SetText("v");

    std::string path = (scratch / "out.xml").string();
    ASSERT_EQ(doc.SaveFile(path), XmlError::kNone);
    XmlDocument back;
    ASSERT_EQ(XmlDocument::LoadFile(path, back), XmlError::kNone);
    back.AddSelectionNamespace("p", "urn:x");
    back.AddSelectionNamespace("q", "urn:y");
    XmlNode n = back.SelectSingleNode("/p:WLANProfile/p:name");
    EXPECT_EQ(n.Text(), "a<b & \"c\" &amp;");
    EXPECT_EQ(n.Attribute("kind"), "x'y\"<");
    EXPECT_EQ(back.SelectSingleNode("//q:MSM/q:inner").Text(), "v");
    EXPECT_EQ(back.Root().Children().size(), 2u);
    EXPECT_EQ(doc.ToText(platform::XmlSaveFormat::kCompact, platform::XmlDeclaration::kWithout)
                  .rfind("<WLANProfile", 0),
              0u);
}

TEST(XmlTest, FilesAreDecodedByTheirByteOrderMark) {
    platform::testing::ScratchDir scratch;
    std::string path = (scratch / "u16.xml").string();
    std::u16string text = u"\ufeff<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><v>\u00e9</v></r>";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()),
               static_cast<std::streamsize>(text.size() * 2));
    XmlDocument doc;
    ASSERT_EQ(XmlDocument::LoadFile(path, doc), XmlError::kNone);
    EXPECT_EQ(doc.SelectSingleNode("/r/v").Text(), "\xc3\xa9");
}

}  // namespace
