#include "device/profile_text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/testing/scratch.h"
#include "profile_expect.h"
#include "profile_test_session.h"
#include "test_data.h"

namespace {

TEST(ProfileTextFileTest, ExportsAreByteForByteTheFixtures) {
    platform::testing::ScratchDir scratch;
    TestProfileSession session;
    struct Case {
        ProfileDataset profile;
        const char* fixture;
    } cases[] = {{FtpOverWlan(), "profile_ftp_wlan.txt"},
                 {PtpIpOverLan(), "profile_ptpip_lan.txt"}};
    for (auto& c : cases) {
        std::string path = (scratch / "out/dir/profile.txt").string();
        PrintProfileTXT file(path);
        ASSERT_TRUE(file.Write(c.profile));
        std::string written = Slurp(path);
        EXPECT_EQ(written, Slurp(DataPath(c.fixture))) << c.fixture;
        EXPECT_EQ(written.find("secret"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(ProfileTextFileTest, ImportsTheFixturesAndAHandPreparedFile) {
    TestProfileSession session;
    PrintProfileTXT ftp(DataPath("profile_ftp_wlan.txt"));
    ASSERT_EQ(ftp.Read(255), kProfileImported);
    const ProfileDataset& p = session.edited;
    EXPECT_EQ(p.GetProfileName(), "Studio, \"A\"");
    EXPECT_EQ(p.GetVersion(), 300);
    EXPECT_EQ(p.GetTcpIpFlags(), kTcpIpGateway | kTcpIpDns);
    EXPECT_EQ(p.GetDnsText(), "8.8.4.4");
    EXPECT_EQ(p.GetFtpServerType(), kFtpSftp | kFtpPassive | kFtpProxy);
    EXPECT_EQ(p.GetFtpProxyServer(), "proxy.example.org");
    EXPECT_EQ(session.hardwareKind, 2);
    ASSERT_EQ(p.GetHostList().size(), 1u);
    EXPECT_EQ(p.GetHostList()[0].guid[0], 0xAB);

    PrintProfileTXT hand(DataPath("profile_handmade.txt"));
    ASSERT_EQ(hand.Read(255), kProfileImported);
    EXPECT_EQ(p.GetProfileName(), "Caf\xc3\xa9 r\xc3\xa9seau");  // single-byte text widened
    EXPECT_EQ(p.GetTcpIpFlags(), kTcpIpAuto);
    EXPECT_EQ(p.GetSsidText(), "Cam \"AP\"");
    EXPECT_EQ(p.GetWlanChannel(), 11);
    EXPECT_EQ(p.GetAuthType(), 4);  // WPA3 mixed mode needs the category bit
    EXPECT_EQ(p.GetEncryptionKeyText(), "s3cret-key");
    EXPECT_EQ(p.GetFtpPassword(), "pw");
    EXPECT_EQ(p.GetFtpPort(), 21);
    EXPECT_EQ(p.GetFtpServerType(), kFtpAnonymous | kFtpHomeDir);  // no directory given
    EXPECT_EQ(p.GetKeyIndex(), 1);
}

struct RoundTrip {
    const char* name;
    int category;
    ProfileDataset profile;
};

std::vector<RoundTrip> RoundTripCases() {
    std::vector<RoundTrip> cases;
    auto add = [&](const char* name, int category, auto change) {
        ProfileDataset p = FtpOverWlan();
        change(p);
        cases.push_back({name, category, p});
    };
    add("ftp wlan", 0, [](ProfileDataset&) {});
    add("ftps anonymous no proxy", 0, [](ProfileDataset& p) {
        p.SetFtpServerType(kFtpFtps | kFtpAnonymous);
        p.SetFtpUser("");
    });
    add("plain ftp home dir", 0, [](ProfileDataset& p) {
        p.SetFtpServerType(kFtpHomeDir);
        p.SetFtpPath("");
    });
    add("home dir with a path, camera family", 4,
        [](ProfileDataset& p) { p.SetFtpServerType(kFtpHomeDir | kFtpPassive); });
    add("no home dir, camera family", 4, [](ProfileDataset& p) { p.SetFtpServerType(0); });
    add("separators and line breaks", 0, [](ProfileDataset& p) {
        p.SetProfileName("a,b\"c\nd");
        p.SetSsid("ssid,\"x\"\r\ny\x7f");
        p.SetFtpServer("srv,1");
        p.SetFtpPath("/a,b/\"c\"\n");
        p.SetFtpUser("u,\"\n");
        p.SetFtpProxyServer("proxy,with,commas");
    });
    add("utf-8 texts", 0, [](ProfileDataset& p) {
        p.SetProfileName("\xc3\xa9t\xc3\xa9 \xe6\x97\xa5");
        p.SetSsid("caf\xc3\xa9");
    });
    add("ad hoc wep", 0, [](ProfileDataset& p) {
        p.SetWlanMode(1);
        p.SetAuthType(1);
        p.SetEncryptionMode(1);
        p.SetKeyIndex(3);
        p.SetTcpIpFlags(0);
    });
    add("access point wpa3", 4, [](ProfileDataset& p) {
        p.SetWlanMode(2);
        p.SetAuthType(5);
        p.SetTcpIpFlags(kTcpIpAuto);
    });
    add("wpa2/wpa3, wired camera family", 4, [](ProfileDataset& p) {
        p.SetInterface(1);
        p.SetAuthType(6);
    });
    add("ptp-ip camera control", 0, [](ProfileDataset& p) {
        p.SetProfileType(1);
        p.SetConnectionMode(1);
    });
    add("ptp-ip pc transfer wired", 0, [](ProfileDataset& p) {
        p.SetProfileType(1);
        p.SetConnectionMode(2);
        p.SetInterface(1);
    });
    add("http server wired", 4, [](ProfileDataset& p) {
        p.SetProfileType(4);
        p.SetConnectionMode(7);
        p.SetInterface(1);
    });
    return cases;
}

// What the text file carries of a profile; the rest is left to the new profile.
TEST(ProfileTextFileTest, ExportThenImportGivesBackEveryKindOfProfile) {
    platform::testing::ScratchDir scratch;
    for (auto& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        TestProfileSession session;
        session.category = c.category;
        session.supportedTypes = 3;
        // Every interface; access-point able unless the profile is ad hoc.
        session.hardwareFlags = c.profile.GetWlanMode() == 1 ? 0x1B : 0x7B;
        std::string path = (scratch / "rt.txt").string();
        ASSERT_TRUE(PrintProfileTXT(path).Write(c.profile));
        PrintProfileTXT file(path);
        ASSERT_EQ(file.Read(session.hardwareFlags), kProfileImported);
        ExpectSameExportedFields(c.profile, session.edited);
    }
}

TEST(ProfileTextFileTest, ImportResults) {
    platform::testing::ScratchDir scratch;
    std::string lan = Slurp(DataPath("profile_ptpip_lan.txt"));
    std::string wlan = Slurp(DataPath("profile_ftp_wlan.txt"));
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t flags;
        int result;
    } cases[] = {
        {"wired, flags take it", lan, 0x01, kProfileImported},
        {"wired, no wired bit", lan, 0x02, kProfileWiredNotTaken},
        {"wireless, no wireless bit", wlan, 0x01, kProfileWirelessNotTaken},
        {"no IpAuto line", replace(lan, "11,TCP,<IpAuto>,On\r\n", ""), 255, kProfileInvalid},
        {"no interface", replace(lan, "10,Network,<Interface>,Lan", "10,Network,<Interface>,Usb"),
         255, kProfileInvalid},
        {"ad hoc on an access-point device", replace(wlan, "Infrastructure", "Adhoc"), 0x22,
         kProfileWlanModeNotTaken},
        {"access point on a device without", replace(wlan, "Infrastructure", "AccessPoint"), 0x02,
         kProfileWlanModeNotTaken},
        {"access point, flags not read", replace(wlan, "Infrastructure", "AccessPoint"), 255,
         kProfileImported},
        {"LF line ends and a comment", "# exported\n" + replace(lan, "\r\n", "\n"), 255,
         kProfileImported},
        {"NUL ends the text", replace(lan, "10,Network", std::string("\0", 1) + "10,Network"), 255,
         kProfileInvalid},
    };
    for (const auto& c : cases) {
        TestProfileSession session;
        session.hardwareFlags = c.flags;
        std::string path = (scratch / "in.txt").string();
        std::ofstream(path, std::ios::binary) << c.text;
        session.edited.SetProfileName("before");
        session.hardwareKind = 42;
        EXPECT_EQ(PrintProfileTXT(path).Read(c.flags), c.result) << c.name;
        if (c.result != kProfileImported) {
            // A failed import leaves the session as it was.
            EXPECT_EQ(session.commits, 0) << c.name;
            EXPECT_EQ(session.edited.GetProfileName(), "before") << c.name;
            EXPECT_EQ(session.hardwareKind, 42) << c.name;
        }
    }
    TestProfileSession session;
    EXPECT_EQ(PrintProfileTXT((scratch / "missing.txt").string()).Read(255), kProfileUnreadable);
    EXPECT_EQ(session.commits, 0);
}

TEST(ProfileTextFileTest, LongTextsAreCut) {
    platform::testing::ScratchDir scratch;
    TestProfileSession session;
    ProfileDataset p = FtpOverWlan();
    p.SetProfileName("abcdefghijklmno\xc3\xa9xyz");  // 20 bytes, a two-byte letter at 16-17
    p.SetSsid(std::string(40, 's'));
    std::string path = (scratch / "long.txt").string();
    ASSERT_TRUE(PrintProfileTXT(path).Write(p));
    ASSERT_EQ(PrintProfileTXT(path).Read(255), kProfileImported);
    EXPECT_EQ(session.edited.GetProfileName(), "abcdefghijklmno");
    EXPECT_EQ(session.edited.GetSsidText(), std::string(32, 's'));
}

TEST(ProfileTextFileTest, CameraFamilyOverLanBecomesAnFtpTransfer) {
    platform::testing::ScratchDir scratch;
    TestProfileSession session;
    session.category = 4;
    std::string path = (scratch / "fam.txt").string();
    ASSERT_TRUE(PrintProfileTXT(path).Write(PtpIpOverLan()));
    ASSERT_EQ(PrintProfileTXT(path).Read(255), kProfileImported);
    EXPECT_EQ(session.hardwareKind, 6);
    EXPECT_EQ(session.edited.GetProfileType(), 2);
    EXPECT_EQ(session.edited.GetConnectionMode(), 3);
}

// The camera family's HTTP server over WLAN would be hardware kind 9: not taken.
TEST(ProfileTextFileTest, CameraFamilyHttpServerOverWlanStops) {
    platform::testing::ScratchDir scratch;
    TestProfileSession session;
    session.category = 4;
    session.supportedTypes = 3;
    session.hardwareKind = 42;
    ProfileDataset p = FtpOverWlan();
    p.SetProfileType(4);
    p.SetConnectionMode(7);
    std::string path = (scratch / "http.txt").string();
    ASSERT_TRUE(PrintProfileTXT(path).Write(p));
    EXPECT_EQ(PrintProfileTXT(path).Read(255), kProfileWirelessNotTaken);
    EXPECT_EQ(session.commits, 0);
    EXPECT_EQ(session.hardwareKind, 42);
}

TEST(ProfileTextFileTest, CsvQuotingAndSplitting) {
    EXPECT_EQ(QuoteCsvValue("plain \xc3\xa9"), "plain \xc3\xa9");
    EXPECT_EQ(QuoteCsvValue("a,b"), "\"a,b\"");
    EXPECT_EQ(QuoteCsvValue("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(QuoteCsvValue("tab\there"), "\"tab\there\"");
    auto lines = SplitCsvLines("1,a,\"x,\"\"y\"\"\"z,extra\r\n\r\n#c\n2,b,c,\n3,\"multi\nline\"\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"1", "a", "x,\"y\"z", "extra"}));
    EXPECT_EQ(lines[1], (std::vector<std::string>{"2", "b", "c"}));
    EXPECT_EQ(lines[2], (std::vector<std::string>{"3", "multi\nline"}));
}

}  // namespace
