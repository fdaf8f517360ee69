#include "device/profile_xml_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "profile_expect.h"
#include "profile_test_session.h"
#include "test_data.h"

namespace {

// The document as UTF-16LE with its mark and CR LF ends, as a file holds it.
void WriteDocument(const std::string& path, const std::string& utf8) {
    std::string lf;
    for (char c : utf8) {
        if (c == '\n')
            lf += '\r';
        lf += c;
    }
    std::u16string text = u"\ufeff" + platform::Utf8ToUtf16(lf);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), static_cast<long>(text.size() * 2));
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(ProfileXmlFileTest, ExportsAreByteForByteTheFixtures) {
    platform::testing::ScratchDir scratch;
    struct Case {
        ProfileDataset profile;
        int kind;
        const char* fixture;
    } cases[] = {{FtpOverWlan(), 2, "profile_ftp_wlan.xml"},
                 {PtpIpOverLan(), 3, "profile_ptpip_lan.xml"}};
    for (auto& c : cases) {
        TestProfileSession session;
        session.hardwareKind = c.kind;
        std::string path = (scratch / "x/profile.xml").string();
        ASSERT_TRUE(PrintProfileXML(path).Write(c.profile));
        std::string written = Slurp(path);
        EXPECT_EQ(written, Slurp(DataPath(c.fixture))) << c.fixture;
        EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(written)).find("secret"),
                  std::string::npos);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(ProfileXmlFileTest, ImportsFilesOfEachVersion) {
    TestProfileSession session;
    PrintProfileXML file(DataPath("profile_ftp_wlan.xml"));
    ASSERT_EQ(file.Read(255), kProfileImported);
    const ProfileDataset& p = session.edited;
    EXPECT_EQ(session.hardwareKind, 2);
    EXPECT_EQ(p.GetProfileName(), "Studio, \"A\"");
    EXPECT_EQ(p.GetTcpIpFlags(), kTcpIpGateway | kTcpIpDns);
    EXPECT_EQ(p.GetFtpServerType(), kFtpSftp | kFtpPassive | kFtpProxy);
    EXPECT_EQ(p.GetInterface(), 3);
    EXPECT_EQ(p.GetSsidText(), "Office Net");
    EXPECT_EQ(p.GetHostList().size(), 1u);
    EXPECT_EQ(file.GetFileMajor(), 1);
    EXPECT_EQ(file.GetFileMinor(), 1);

    PrintProfileXML old(DataPath("profile_v10.xml"));
    ASSERT_EQ(old.Read(255), kProfileImported);  // 1.0 needs no facultyMode
    EXPECT_EQ(p.GetProfileName(), "R&D cam");
    EXPECT_EQ(p.GetSsidText(), "Caf\xc3\xa9");
}

TEST(ProfileXmlFileTest, ImportResults) {
    platform::testing::ScratchDir scratch;
    // The fixture back from UTF-16LE bytes to UTF-8 text with LF ends.
    std::string ftp;
    {
        std::string bytes = Slurp(DataPath("profile_ftp_wlan.xml")).substr(2);
        std::u16string wide;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        ftp = platform::Utf16ToUtf8(wide);
        std::string lf;
        for (char c : ftp)
            if (c != '\r')
                lf += c;
        ftp = lf;
    }
    std::string lan = Replace(Replace(ftp, "<profileMode>1<", "<profileMode>0<"), "<interface>3 <",
                              "<interface>1 <");
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t flags;
        int category;
        int result;
    } cases[] = {
        {"as written", ftp, 255, 0, kProfileImported},
        {"fileVersion 1.2", Replace(ftp, ">1.1<", ">1.2<"), 255, 0, kProfileInvalid},
        {"fileVersion 2.0", Replace(ftp, ">1.1<", ">2.0<"), 255, 0, kProfileInvalid},
        {"1.1 without facultyMode", Replace(ftp, " <facultyMode>0</facultyMode>\n", ""), 255, 0,
         kProfileInvalid},
        {"header element after the header",
         Replace(Replace(ftp, "  <creator>Zorvel Corp.</creator>\n", ""), "</utl_xml_doc>",
                 "<creator>Zorvel Corp.</creator></utl_xml_doc>"),
         255, 0, kProfileInvalid},
        {"empty creator", Replace(ftp, ">Zorvel Corp.<", "><"), 255, 0, kProfileInvalid},
        {"wireless, no wireless bit", ftp, 0x01, 0, kProfileWirelessNotTaken},
        {"wired, no wired bit", lan, 0x02, 0, kProfileWiredNotTaken},
        {"wired profile with empty WLAN elements",
         Replace(Replace(lan, "<ssid>Office Net<", "<ssid><"), "<channel>6<", "<channel><"), 0x01,
         0, kProfileImported},
        {"wired profile missing a WLAN element", Replace(lan, " <ssid>Office Net</ssid>\n", ""),
         0x01, 0, kProfileInvalid},
        {"profile mode 2 without the hardware bit",
         Replace(ftp, "<profileMode>1<", "<profileMode>2<"), 0x02, 0, kProfileModeUnavailable},
        {"profile mode 2, camera family", Replace(ftp, "<profileMode>1<", "<profileMode>2<"), 0x04,
         4, kProfileModeUnavailable},
        {"profile mode 2 with the hardware bit", Replace(ftp, "<profileMode>1<", "<profileMode>2<"),
         0x04, 0, kProfileImported},
        {"ad hoc on an access-point device", Replace(ftp, "<lanMode>0<", "<lanMode>1<"), 0x22, 0,
         kProfileWlanModeNotTaken},
        {"access point on a device without", Replace(ftp, "<lanMode>0<", "<lanMode>2<"), 0x02, 0,
         kProfileWlanModeNotTaken},
        {"blank before the digit", Replace(ftp, "<tcpipAuto>0<", "<tcpipAuto> 1<"), 255, 0,
         kProfileImported},
        {"not a document", "plain text", 255, 0, kProfileInvalid},
    };
    for (const auto& c : cases) {
        TestProfileSession session;
        session.hardwareFlags = c.flags;
        session.category = c.category;
        std::string path = (scratch / "in.xml").string();
        WriteDocument(path, c.text);
        session.hardwareKind = 42;
        EXPECT_EQ(PrintProfileXML(path).Read(c.flags), c.result) << c.name;
        if (c.result != kProfileImported) {
            EXPECT_EQ(session.commits, 0) << c.name;
            EXPECT_EQ(session.hardwareKind, 42) << c.name;
        }
        if (std::string(c.name) == "blank before the digit") {
            EXPECT_EQ(session.edited.GetTcpIpFlags() & kTcpIpAuto, 0);
        }
        if (std::string(c.name) == "profile mode 2 with the hardware bit") {
            EXPECT_EQ(session.hardwareKind, 1);
        }
    }
    TestProfileSession session;
    EXPECT_EQ(PrintProfileXML((scratch / "missing.xml").string()).Read(255), kProfileUnreadable);
}

TEST(ProfileXmlFileTest, ExportThenImportGivesBackEveryKindOfProfile) {
    platform::testing::ScratchDir scratch;
    struct Case {
        const char* name;
        int kind;
        int category;
        ProfileDataset profile;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, int kind, int category, auto change) {
        ProfileDataset p = FtpOverWlan();
        change(p);
        cases.push_back({name, kind, category, p});
    };
    add("ftp wlan", 2, 0, [](ProfileDataset&) {});
    add("ftps anonymous", 2, 0, [](ProfileDataset& p) {
        p.SetFtpServerType(kFtpFtps | kFtpAnonymous);
        p.SetFtpUser("");
    });
    add("empty directory", 2, 0, [](ProfileDataset& p) {
        p.SetFtpServerType(kFtpPassive);
        p.SetFtpPath("");
    });
    add("brackets and entities in values", 2, 0, [](ProfileDataset& p) {
        p.SetProfileName("R&D <lab> &amp;");
        p.SetSsid("a<b>&gt;");
        p.SetFtpServer("srv&lt;");
        p.SetFtpPath("/a>b");
        p.SetFtpUser("u<&>");
        p.SetFtpProxyServer("<proxyHost>");
    });
    add("line breaks in values", 2, 0, [](ProfileDataset& p) {
        p.SetProfileName("two\nlines");
        p.SetSsid("cr\r\nlf");
        p.SetFtpPath("/x\r\n/y");
    });
    add("wired camera", 3, 0, [](ProfileDataset& p) {
        p.SetInterface(1);
        p.SetProfileType(1);
        p.SetConnectionMode(2);
    });
    add("camera control wireless", 2, 0, [](ProfileDataset& p) {
        p.SetProfileType(1);
        p.SetConnectionMode(1);
        p.SetWlanMode(1);
        p.SetAuthType(1);
        p.SetEncryptionMode(2);
        p.SetKeyIndex(4);
    });
    add("camera family ftp wired", 6, 4, [](ProfileDataset& p) { p.SetInterface(1); });
    add("camera family ftp wireless wpa3", 8, 4, [](ProfileDataset& p) { p.SetAuthType(6); });
    add("camera family http wired", 7, 4, [](ProfileDataset& p) {
        p.SetInterface(1);
        p.SetProfileType(4);
        p.SetConnectionMode(7);
    });
    add("camera family http wireless", 9, 4, [](ProfileDataset& p) {
        p.SetProfileType(4);
        p.SetConnectionMode(7);
        p.SetAuthType(5);
        p.SetWlanMode(2);
    });
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProfileSession session;
        session.hardwareKind = c.kind;
        session.category = c.category;
        session.supportedTypes = 3;
        session.hardwareFlags = c.profile.GetWlanMode() == 1 ? 0x1B : 0x7B;
        std::string path = (scratch / "rt.xml").string();
        ASSERT_TRUE(PrintProfileXML(path).Write(c.profile));
        session.hardwareKind = -1;
        ASSERT_EQ(PrintProfileXML(path).Read(session.hardwareFlags), kProfileImported);
        EXPECT_EQ(session.hardwareKind, c.kind);
        ExpectSameExportedFields(c.profile, session.edited, CompareFields::kAll);
    }
}

// Values go into the file and come back as they are, as the file's other
// writers store them; a value holding one of the file's tags is refused.
TEST(ProfileXmlFileTest, ValuesAreRawAndTagsInThemAreRefused) {
    platform::testing::ScratchDir scratch;
    const std::string path = (scratch / "raw.xml").string();
    TestProfileSession session;
    ProfileDataset p = FtpOverWlan();
    p.SetProfileName("R&D <lab>");
    p.SetFtpPath("/a&amp;b/&lt;c&gt;");
    ASSERT_TRUE(PrintProfileXML(path).Write(p));
    PrintProfileXML file(path);
    ASSERT_EQ(file.Read(255), kProfileImported);
    std::string text;
    ASSERT_TRUE(file.GetElementText("profileName", text));
    EXPECT_EQ(text, "R&D <lab>") << "stored as it stands";
    EXPECT_EQ(session.edited.GetProfileName(), "R&D <lab>");
    EXPECT_EQ(session.edited.GetFtpPath(), "/a&amp;b/&lt;c&gt;") << "read as it stands";

    for (const char* bad : {"x</profileName>", "<ssid>", "a</ftpPath>b"}) {
        SCOPED_TRACE(bad);
        ProfileDataset q = FtpOverWlan();
        q.SetProfileName(bad);
        EXPECT_STREQ(PrintProfileXML::UnwritableElement(q), "profileName");
        EXPECT_FALSE(PrintProfileXML((scratch / "bad.xml").string()).Write(q));
        EXPECT_FALSE(std::filesystem::exists(scratch / "bad.xml"));
    }
}

// Only the text form gives an empty FTP path the home-folder bit.
TEST(ProfileXmlFileTest, AnEmptyFtpPathSetsNoHomeFolderBit) {
    platform::testing::ScratchDir scratch;
    const std::string path = (scratch / "home.xml").string();
    TestProfileSession session;
    ProfileDataset p = FtpOverWlan();
    p.SetFtpPath("");
    p.SetFtpServerType(0);
    ASSERT_TRUE(PrintProfileXML(path).Write(p));
    ASSERT_EQ(PrintProfileXML(path).Read(255), kProfileImported);
    EXPECT_EQ(session.edited.GetFtpServerType() & kFtpHomeDir, 0);
}

}  // namespace
