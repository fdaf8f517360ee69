#include "device/config_xml.h"

#include <gtest/gtest.h>

#include "device/device_session.h"

namespace {

DeviceSession& S() {
    return DeviceSession::Instance();
}

const char* kCategories =
    "<ConfigVersion>7</ConfigVersion>\r\n<LQXVersion>3.2</LQXVersion>\r\n"
    "<AppCompatibilityVersion>1.0</AppCompatibilityVersion>\r\n"
    "<Catagory:12><PID>4660</PID><PID>1095</PID></Catagory>\r\n"
    "<Catagory:4><PID>4660</PID><PID>2000</PID></Catagory>\r\n";

TEST(ConfigXmlTest, CategoriesAndTheirLookup) {
    // A first element other than ConfigVersion is refused and fills nothing.
    EXPECT_FALSE(
        ConfigXml::ReadCategories(std::string("<LQXVersion>1</LQXVersion>") + kCategories, S()));
    EXPECT_EQ(S().GetCameraCategory(), 0);
    EXPECT_TRUE(S().CategoryEntries().empty());
    ASSERT_TRUE(ConfigXml::ReadCategories(kCategories, S()));
    EXPECT_EQ(S().GetConfigVersion(), "7");
    EXPECT_EQ(S().ConfigTexts()[0], "3.2");
    EXPECT_EQ(S().ConfigTexts()[1], "1.0");
    ASSERT_EQ(S().CategoryEntries().size(), 3u);
    EXPECT_EQ(S().CategoryEntries()[0], "<LQXVersion>3.2</LQXVersion>");
    struct Case {
        std::uint32_t pid;
        int category;
    } cases[] = {{4660, 12}, {2000, 4}, {1095, 12}, {3333, 0}, {0, 0}};
    for (const auto& c : cases) {
        S().SetCameraPid(c.pid);
        S().LookupCameraCategory();
        EXPECT_EQ(S().GetCameraCategory(), c.category) << c.pid;
    }

    S().SetCameraPid(4660);
    S().LookupCameraCategory();
    ASSERT_EQ(S().GetCameraCategory(), 12);
    struct Bad {
        const char* name;
        std::string text;
    } bad[] = {
        {"first element not ConfigVersion",
         std::string("<LQXVersion>1</LQXVersion>") + kCategories},
        {"unclosed", "<ConfigVersion>7"},
        {"other element after the header",
         "<ConfigVersion>7</ConfigVersion><LQXVersion>3</LQXVersion>"
         "<AppCompatibilityVersion>1</AppCompatibilityVersion><Other>x</Other>"},
        {"empty", ""},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ConfigXml::ReadCategories(b.text, S())) << b.name;
        // What was read before stays.
        EXPECT_EQ(S().GetCameraCategory(), 12) << b.name;
        EXPECT_EQ(S().CategoryEntries().size(), 3u) << b.name;
        EXPECT_EQ(S().GetConfigVersion(), "7") << b.name;
    }
    // Without any Catagory entry: accepted, the version element alone.
    ASSERT_TRUE(
        ConfigXml::ReadCategories("<ConfigVersion>1</ConfigVersion><LQXVersion>2</LQXVersion>"
                                  "<AppCompatibilityVersion>3</AppCompatibilityVersion>\r\n",
                                  S()));
    EXPECT_EQ(S().CategoryEntries().size(), 1u);
}

TEST(ConfigXmlTest, CameraListSkipsIncompleteEntries) {
    const char* pids =
        "<ConfigVersion>5</ConfigVersion><LQXVersion>3.2</LQXVersion>"
        "<AppCompatibilityVersion>1.1</AppCompatibilityVersion>\n"
        "<CameraInfo><ProductID>1111</ProductID><Name>no new</Name></CameraInfo>\n"
        "<CameraInfo><ProductID>4660</ProductID><Name>Z 9</Name><New>1</New></CameraInfo>\n"
        "<CameraInfo><Name>order</Name><ProductID>1</ProductID><New>0</New></CameraInfo>\n";
    ASSERT_TRUE(ConfigXml::ReadCameraInfo(pids, S()));
    ASSERT_EQ(S().CameraList().size(), 1u);
    EXPECT_EQ(S().CameraList()[0].name, "Z 9");
    EXPECT_EQ(S().ConfigTexts()[3], "5");
    EXPECT_TRUE(S().IsListedDevicePath(u"\\\\?\\usb#vid_04b0&pid_1234#6&1"));
    EXPECT_FALSE(S().IsListedDevicePath(u"\\\\?\\usb#vid_04b0&pid_1235#6&1"));
    EXPECT_FALSE(S().IsListedDevicePath(u"\\\\?\\usb#vid_04b0&PID_1234#6&1"));

    EXPECT_FALSE(ConfigXml::ReadCameraInfo(std::string(pids) + "<Camera>x</Camera>", S()));
    EXPECT_EQ(S().CameraList().size(), 1u);
}

TEST(ConfigXmlTest, LinksTakeTheFirstProfileVersion) {
    const char* links =
        "<?xml version=\"1.0\"?>\n<Links>\n"
        "<Link type=\"url\"><name>Update</name><value>https://example.invalid/u</value></Link>\n"
        "<Link type=\"ver\"><name>ProfileVersion</name><value>500</value></Link>\n"
        "<Link type=\"ver\"><name>ProfileVersion</name><value>400</value></Link>\n"
        "<Link type=\"x\"><name>incomplete</name></Link>\n"
        "</Links>\n";
    ASSERT_TRUE(ConfigXml::ReadLinks(links, S()));
    ASSERT_EQ(S().Links().size(), 3u);
    EXPECT_EQ(S().Links()[0].type, "url");
    EXPECT_EQ(S().GetProfileVersionText(), "500");
    for (std::string_view bad : {"<Links></Links>", "<?xml?><Link>",
                                 "<?xml?><Links><Other/></Links>", "<?xml version='1.0'"}) {
        EXPECT_FALSE(ConfigXml::ReadLinks(bad, S())) << bad;
        EXPECT_EQ(S().Links().size(), 3u);
        EXPECT_EQ(S().GetProfileVersionText(), "500");
    }
}

}  // namespace
