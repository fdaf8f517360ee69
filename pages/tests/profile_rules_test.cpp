// The profile editor's decision tables, without widgets.
#include "pages/profile_rules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <map>

#include "device/profile_dataset.h"
#include "device/profile_fields.h"
#include "pages/page_ids.h"

namespace {

using namespace profile_rules;

TEST(ProfileRules, ListPageAndFullDevice) {
    EXPECT_EQ(ListPageFor(0x4, 0x3), page::kFtpHttpProfileList);
    EXPECT_EQ(ListPageFor(0x4, 0x1), page::kProfileList);
    EXPECT_EQ(ListPageFor(0x3, 0x3), page::kProfileList);
    // One rule for "full", so the add row and a file import agree.
    EXPECT_TRUE(IsDeviceFull(8, 8));
    EXPECT_TRUE(IsDeviceFull(9, 8));
    EXPECT_FALSE(IsDeviceFull(7, 8));
}

TEST(ProfileRules, ListButtonsByTheSelectedRow) {
    const SlotFacts plain{}, locked{.isProtected = true}, adHoc{.adHoc = true},
        type3{.profileType = 3}, unreadable{.unreadable = true};
    struct Case {
        const char* what;
        std::vector<SlotFacts> slots;
        std::uint32_t max;
        int row;
        ListButtons want;
    } cases[] = {
        {"nothing selected", {plain}, 8, -1, {false, false, nullptr, false}},
        {"add row", {plain}, 8, 1, {false, true, nullptr, false}},
        {"add row, full", {plain, plain}, 2, 2, {false, false, "IDS_ERR_PROFILE_FULL", true}},
        {"profile of a full device", {plain, plain}, 2, 0, {true, true, nullptr, false}},
        {"protected", {locked, plain}, 8, 0, {false, false, "IDS_SELECT_PROTECTED_PROFILE", false}},
        {"ad hoc", {adHoc}, 8, 0, {true, false, "IDS_ERR_ADHOC_NOTSUPPORT", false}},
        {"type 3", {type3}, 8, 0, {true, false, nullptr, false}},
        {"unreadable", {unreadable}, 8, 0, {true, false, "IDS_ERR_UNREADABLE_PROFILE", false}},
        {"all protected, add row",
         {locked, locked},
         2,
         2,
         {false, false, "IDS_ALL_PROTECTED_PROFILES", false}},
        {"all protected, nothing selected",
         {locked},
         1,
         -1,
         {false, false, "IDS_ALL_PROTECTED_PROFILES", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ListButtons b = DecideListButtons(c.slots, c.max, c.row, true);
        EXPECT_EQ(b.deleteEnabled, c.want.deleteEnabled);
        EXPECT_EQ(b.nextEnabled, c.want.nextEnabled);
        EXPECT_STREQ(b.messageKey ? b.messageKey : "", c.want.messageKey ? c.want.messageKey : "");
        EXPECT_EQ(b.messageTakesMaximum, c.want.messageTakesMaximum);
    }
    // Where ad hoc can be used, an ad hoc profile is edited like any other.
    EXPECT_TRUE(DecideListButtons({adHoc}, 8, 0, false).nextEnabled);
}

TEST(ProfileRules, TypeRowsAndWhatTheyStore) {
    using Keys = std::vector<std::string>;
    auto keys = [](int category, int kind, int possession) {
        Keys out;
        for (const char* k : TypeRowKeys(category, kind, possession))
            out.push_back(k);
        return out;
    };
    EXPECT_EQ(keys(0x4, 6, 0), Keys({"IDS_FTP_UPLOAD"}));
    EXPECT_EQ(keys(0x4, 9, 0), Keys({"IDS_HTTP_SERVER"}));
    EXPECT_EQ(keys(0x4, 3, 0), Keys{});
    EXPECT_EQ(keys(0, 1, 0), Keys({"IDS_COMPUTER_LAN", "IDS_TRANSFER_WAN"}));
    EXPECT_EQ(keys(0, 2, 0),
              Keys({"IDS_IMAGE_TRANSFER", "IDS_FTP_UPLOAD", "IDS_PC_MODE", "IDS_HTTP_SERVER"}));
    EXPECT_EQ(keys(0, 2, 2), Keys({"IDS_IMAGE_TRANSFER", "IDS_FTP_UPLOAD", "IDS_PC_MODE"}));

    struct Case {
        int row, category, kind;
        std::uint8_t type, mode;
    } cases[] = {
        {0, 0, 2, 1, 2},
        {1, 0, 2, 2, 3},
        {2, 0, 2, 1, 1},
        {3, 0, 2, 4, 7},
        {-1, 0, 2, 0, 0},
        // The camera family stores the type of its hardware kind, whatever the row.
        {0, 0x4, 8, 2, 3},
        {0, 0x4, 7, 4, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const TypeChoice t = TypeForRow(c.row, c.category, c.kind);
        EXPECT_EQ(t.profileType, c.type);
        EXPECT_EQ(t.connectionMode, c.mode);
    }
}

// Connection mode 1 is PC mode; image transfer is written as 2, and a profile
// that holds 0 for it (the record's other reading) is shown as image transfer too.
TEST(ProfileRules, ConnectionModeReading) {
    struct Case {
        std::uint8_t type, mode;
        int kind, row;
    } cases[] = {
        {1, 2, 2, 0}, {1, 0, 2, 0}, {1, 1, 2, 2},  {1, 1, 1, 0},
        {2, 3, 2, 1}, {4, 7, 2, 3}, {3, 0, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.mode));
        EXPECT_EQ(RowForProfile(c.type, c.mode, c.kind), c.row);
    }
    ProfileDataset p;
    p.SetProfileType(1);
    const LanguageLookup key = [](std::string_view k) { return std::string(k); };
    for (std::uint8_t mode : {0, 2}) {
        p.SetConnectionMode(mode);
        EXPECT_EQ(p.GetModeText(2, key), "IDS_IMAGE_TRANSFER");
    }
    p.SetConnectionMode(1);
    EXPECT_EQ(p.GetModeText(2, key), "IDS_PC_MODE");
}

TEST(ProfileRules, SetupMethodSuccessors) {
    EXPECT_EQ(SetupMethodSuccessor(true, true, true, 2), page::kWireless);
    EXPECT_EQ(SetupMethodSuccessor(true, false, false, 2), page::kTcpIp);
    EXPECT_EQ(SetupMethodSuccessor(false, true, true, 1), page::kWirelessAuto);
    EXPECT_EQ(SetupMethodSuccessor(false, true, false, 2), page::kFtp);
    EXPECT_EQ(SetupMethodSuccessor(false, false, false, 1), page::kSummary);
}

TEST(ProfileRules, KeyRules) {
    const std::string hex10 = "0123456789", hex26 = "0123456789abcdef0123456789", hex64(64, 'a'),
                      text64(64, 'x');
    struct Case {
        int encryption;
        std::string key;
        bool onNext, whileTyping;
    } cases[] = {
        {1, "abcde", true, true},
        {1, hex10, true, true},
        {1, "012345678g", false, false},  // past 5 and no longer hex: at once
        {1, "abcd", false, true},         // too short: only Next says so
        {2, std::string(13, 'k'), true, true},
        {2, hex26, true, true},
        {2, "0123456789abcd", false, true},
        {3, std::string(7, 'k'), false, true},
        {4, std::string(8, 'k'), true, true},
        {4, std::string(63, 'k'), true, true},
        {4, hex64, true, true},
        {4, text64, false, false},
        {4, std::string(65, 'a'), false, false},
        {0, "anything", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encryption << " " << c.key);
        const KeyRule rule = KeyRuleFor(c.encryption);
        const std::string upper = AsciiUpper(c.key);
        EXPECT_EQ(CheckKey(upper, rule, KeyCheck::kReport), c.onNext);
        EXPECT_EQ(CheckKey(upper, rule, KeyCheck::kLive), c.whileTyping);
    }
    // A stored network's protected WEP key: either WEP length is taken.
    for (const std::string& k : {std::string("abcde"), hex10, std::string(13, 'k'), hex26})
        EXPECT_TRUE(IsWepKeyEitherLength(AsciiUpper(k))) << k;
    EXPECT_FALSE(IsWepKeyEitherLength("ABCDEF"));
    EXPECT_EQ(WepEncryptionForKey("abcde"), 1);
    EXPECT_EQ(WepEncryptionForKey(hex26), 2);
}

TEST(ProfileRules, AChannelIsAlwaysChosen) {
    EXPECT_EQ(AllChannels().size(), 26u);
    EXPECT_EQ(AllChannels()[13], 36);
    EXPECT_EQ(ChannelAfterModeChange(5, 11), 5);
    EXPECT_EQ(ChannelAfterModeChange(13, 11), 0);  // channel 36 has no place among 1..11
    EXPECT_EQ(ChannelAfterModeChange(-1, 26), 0);
    EXPECT_EQ(ChannelAfterModeChange(3, 0), -1);
}

TEST(ProfileRules, AddressChecks) {
    struct Case {
        std::string ip, mask;
        bool gateway;
        std::string gw;
        bool dns;
        std::string dnsText;
        const char* want;
    } cases[] = {
        {"10.1.2.3", "255.0.0.0", false, "", false, "", nullptr},
        {"10.1..3", "255.0.0.0", false, "", false, "", "IDS_ERR_INVALID_IP"},
        {"10.1.2.3", "255.255.0", false, "", false, "", "IDS_ERR_MASK"},
        {"10.1.2.3", "255.255.0.255", false, "", false, "", "IDS_ERR_MASK"},
        {"10.1.2.3", "255.255.255.255", false, "", false, "", nullptr},
        {"0.0.0.0", "0.0.0.0", false, "", false, "", nullptr},
        {"10.1.2.3", "255.0.0.0", true, "10.1", false, "", "IDS_ERR_INVALID_GATEWAY"},
        {"10.1.2.3", "255.0.0.0", true, "10.0.0.1", true, "", "IDS_ERR_INVALID_DNS"},
        {"10.1.2.3", "255.0.0.0", false, "junk", true, "8.8.8.8", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip + " " + c.mask);
        const char* got = CheckAddresses(c.ip, c.mask, c.gateway, c.gw, c.dns, c.dnsText);
        EXPECT_STREQ(got ? got : "", c.want ? c.want : "");
    }
    EXPECT_STREQ(DefaultMaskFor("10.1.2.3"), "255.0.0.0");
    EXPECT_STREQ(DefaultMaskFor("172.16.0.1"), "255.255.0.0");
    EXPECT_STREQ(DefaultMaskFor("192.168.0.1"), "255.255.255.0");
    EXPECT_STREQ(DefaultMaskFor("127.0.0.1"), "255.255.255.0");
    EXPECT_EQ(FilledIpFields("1..3."), 2);
}

TEST(ProfileRules, PortFilterAndPath) {
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"65535", "65535"},   {"65536", "6553"},   {"21a", "21"},     {"a2b1c", "21"},
        {"8080x9", "8080"},   {"123456", "12345"}, {"99999", "9999"}, {"", ""},
        {"\xEF\xBC\x91", ""},  // a full-width digit is not a digit here
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterPortText(c.typed), c.kept) << c.typed;
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(TrimBlanks("\t /in/ \r\n"), "/in/");
}

TEST(ProfileRules, SummaryRows) {
    using K = SummaryRow::Kind;
    const TextOf key = [](std::string_view k) { return std::string(k); };
    auto labels = [](const std::vector<SummaryRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.kind == K::kSpacer ? "-" : r.label);
        return out;
    };
    using L = std::vector<std::string>;

    ProfileDataset wired;
    wired.SetProfileName("Office");
    wired.SetInterface(1);
    wired.SetProfileType(2);
    wired.SetTcpIpFlags(kTcpIpAuto);
    wired.SetFtpServerType(kFtpAnonymous | kFtpPassive);
    EXPECT_EQ(labels(BuildSummary(wired, 1, 0, key)),
              L({"IDS_PROFILE_NAME", "IDS_PROFILE_TYPE", "IDS_INTERFACE_TYPE", "-",
                 "IDS_PAGE1200_CAPTION", "IDS_OBTAIN_IP", "-", "IDS_PAGE1300_CAPTION",
                 "IDS_FTP_SERVER", "IDS_FTP_SERVER_PORT", "IDS_FTP_SERVER_PATH",
                 "IDS_USE_ANONYMOUS_LOGIN", "IDS_PASSIVE_MODE"}));

    ProfileDataset ap;
    ap.SetInterface(3);
    ap.SetProfileType(1);
    ap.SetWlanMode(2);
    ap.SetEncryptionMode(4);
    ap.SetEncryptionKey("s3cret-key-13");
    const auto apRows = BuildSummary(ap, 2, 0, key);
    EXPECT_EQ(labels(apRows), L({"IDS_PROFILE_NAME", "IDS_PROFILE_TYPE", "IDS_INTERFACE_TYPE", "-",
                                 "IDS_PAGE1100_CAPTION", "IDS_NETWORK_NAME", "IDS_NETWORK_TYPE",
                                 "IDS_CHANNEL", "IDS_AUTHENTICATION", "IDS_ENCRIPTION",
                                 "IDS_ENCRIPTION_KEY", "IDS_ENCRIPTION_KEY_INDEX"}));
    EXPECT_EQ(apRows[10].value, std::string(13, '*'));  // never the key itself

    ProfileDataset fixed;
    fixed.SetInterface(3);
    fixed.SetProfileType(2);
    fixed.SetIpAddressText("192.168.0.5");
    fixed.SetSubnetMaskText("255.255.255.0");
    fixed.SetTcpIpFlags(kTcpIpDns);
    fixed.SetDnsText("192.168.0.1");
    fixed.SetFtpServerType(kFtpSftp | kFtpProxy);
    fixed.SetFtpPassword("");
    const auto rows = BuildSummary(fixed, 2, 0, key);
    const L got = labels(rows);
    EXPECT_EQ(std::count(got.begin(), got.end(), "IDS_ENCRIPTION_KEY"), 0);  // no encryption
    EXPECT_EQ(std::count(got.begin(), got.end(), "IDS_DEFAULT_GATEWAY"), 0);
    std::map<std::string, std::string> values;
    for (const auto& r : rows)
        values[r.label] = r.value;
    EXPECT_EQ(values["IDS_DNS_SERVER"], "192.168.0.1");
    EXPECT_EQ(values["IDS_SERVER_TYPE"], "IDS_SFTP");
    EXPECT_EQ(values.count("IDS_PASSWORD"), 1u);
    EXPECT_EQ(values["IDS_PASSWORD"], "");
    EXPECT_EQ(std::count(got.begin(), got.end(), "IDS_PROXY_SERVER_PORT"), 1);
    // Hardware kinds without a server type choice show no server type.
    const L lqk = labels(BuildSummary(fixed, 1, 0, key));
    EXPECT_EQ(std::count(lqk.begin(), lqk.end(), "IDS_SERVER_TYPE"), 0);

    ProfileDataset odd;
    odd.SetInterface(2);
    EXPECT_TRUE(BuildSummary(odd, 2, 0, key).empty());
    EXPECT_EQ(Masked("\xC3\xA9t\xC3\xA9"), "***");  // one star a character
}

TEST(ProfileRules, FormatNumber) {
    EXPECT_EQ(FormatNumber("%d profiles", 8), "8 profiles");
    EXPECT_EQ(FormatNumber("100%% of %u", 12), "100% of 12");
    EXPECT_EQ(FormatNumber("%d and %d", 1), "1 and %d");
    EXPECT_EQ(FormatNumber("%s stays", 3), "%s stays");
}

// The program runs in the user's locale; numbers, hex and addresses are read
// and written the same in every one of them.
TEST(ProfileRules, NumbersIgnoreTheUsersLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the German locale is not installed (scripts/common.sh installs it)";
    EXPECT_EQ(FormatNumber("%d", 1234567), "1234567");
    EXPECT_EQ(FilterPortText("6.553"), "6553");
    EXPECT_EQ(FilledIpFields("192.168.10.1"), 4);
    EXPECT_TRUE(IsContiguousMask("255.255.255.0"));
    EXPECT_EQ(ParseIpv4Text("192.168.10.1"), 0xC0A80A01u);
    EXPECT_EQ(FormatIpv4Text(0xC0A80A01u), "192.168.10.1");
    EXPECT_EQ(PrefixLengthToMaskText(20), "255.255.240.0");
    EXPECT_EQ(ParseDecimalInt("1234"), 1234);
    EXPECT_TRUE(IsHexText("DEADbeef", 8));
    EXPECT_FALSE(IsHexText("\xC3\xA4", 2));
    EXPECT_EQ(AsciiUpper("key\xC3\xA4"), "KEY\xC3\xA4");  // only ASCII letters change
    ProfileDataset p;
    p.SetFtpPortText("2121");
    p.SetWlanChannel(149);
    EXPECT_EQ(p.GetFtpPortText(), "2121");
    EXPECT_EQ(p.GetWlanChannelText(), "149");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
