// The pairing pages: their procedures as tables, and the wireless pairing and
// easy Wi-Fi paths walked against the simulated transmitter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/helpers.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/wizard_state.h"
#include "device/app_settings.h"
#include "device/device_session.h"
#include "nm_mock.h"
#include "pages/page_factory.h"
#include "pages/pairing_pages.h"
#include "platform/testing/scratch.h"
#include "ui/testing/driver.h"
#include "wizard_fixture.h"

namespace {

namespace drive = ui::testing;

// Gives two lowercase digits for each byte, high half first, so 0xC2 becomes "c2". The tests both
// write the seed profile with it and compare the simulator's state file against it, so a change of
// case or separator breaks those comparisons.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// The transmitter's pairing profile as it leaves the factory.
std::vector<std::uint8_t> SeedProfile(std::uint8_t wlanMode = 0, std::uint8_t tcpIpFlags = 0x03) {
    // No host is set here, so the single host that ExpectSlotHoldsTheStampedProfile looks for must
    // have come from the pairing itself.
    ProfileDataset p(kProfileVersion100);
    p.SetProfileName("Pairing");
    p.SetProfileType(1);
    p.SetSsid("cam");
    p.SetWlanMode(wlanMode);
    p.SetAuthType(4);
    p.SetEncryptionMode(4);
    p.SetEncryptionKey("secret123");
    // Either of the two low bits asks for automatic addressing, so with the default 0x03 the fixed
    // address and mask below are stored in the profile but should not reach a connection made from
    // it.
    p.SetTcpIpFlags(tcpIpFlags);
    p.SetIpAddressText("192.168.0.10");
    p.SetSubnetMaskText("255.255.255.0");
    std::vector<std::uint8_t> bytes;
    p.Build(bytes, kProfileVersion100);
    return bytes;
}

// There is no SetUp here: each test calls Start itself, after it has prepared whatever the wizard
// must find when it opens, such as a remembered password, guid_ or a mock interface.
class PairingFlow : public WizardPages {
protected:
    // The environment and the state file have to be in place before OpenWizard, because the
    // simulated device is described by them alone. With seedProfile false no state file is written
    // and seed_ stays empty.
    void Start(const std::string& devices, bool seedProfile = true) {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "sim").c_str(), 1);
        setenv("LW_HIGHTARN_DEVICES", devices.c_str(), 1);
        if (seedProfile) {
            std::filesystem::create_directories(scratch_ / "sim");
            seed_ = Hex(SeedProfile());
            std::ofstream state(scratch_ / "sim" / "SIM0001.state");
            state << "profile=" << seed_ << "\n";
            // A test that needs a known device identity fills guid_ before Start; left empty, the
            // state file has no guid line.
            if (!guid_.empty())
                state << "guid=" << guid_ << "\n";
        }
        OpenWizard(window_);
    }
    void TearDown() override { CloseWizard(window_); }

    // Closing hides the window but keeps the object, so a test can still ask it questions until
    // TearDown.
    bool Closed() { return !window_->IsWindowVisible(); }
    std::string StateFile() const {
        std::ifstream in(scratch_ / "sim" / "SIM0001.state");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Returns the hex text of the slot, or an empty string when there is no such line. The search
    // includes the newline in front, so the line that Start puts at the very top of the file does
    // not match: a hit means the file has since been written again with another line ahead of it.
    std::string StoredProfile() const {
        std::string text = StateFile();
        auto at = text.find("\nprofile=");
        if (at == std::string::npos)
            return {};
        // Nine is the length of "\nprofile=". If the line has no newline after it, the count
        // becomes huge and substr simply stops at the end of the text.
        at += 9;
        return text.substr(at, text.find('\n', at) - at);
    }
    // The answer is stored in decimal, which is why the tests compare it with std::to_string:
    // 0x2001 reads "8193" after a success, 0x2002 reads "8194" after a failure or a cancel. Empty
    // means that no answer is on file.
    std::string PairingAnswer() const {
        std::string text = StateFile();
        auto at = text.find("\npairing=");
        return at == std::string::npos ? "" : text.substr(at + 9, text.find('\n', at + 9) - at - 9);
    }
    // The slot now holds exactly the profile the session stamped and wrote.
    void ExpectSlotHoldsTheStampedProfile() {
        // Slot 0 is the one checked. The count is asserted first because at() throws on a missing
        // key. A failed ASSERT in this helper leaves only the helper; the calling test carries on.
        auto& map = DeviceSession::Instance().GetProfileMap();
        ASSERT_EQ(map.count(0), 1u);
        ProfileDataset written = *map.at(0);
        ASSERT_EQ(written.GetHostList().size(), 1u);
        EXPECT_EQ(written.GetSsidText(), "cam");
        std::vector<std::uint8_t> bytes;
        // Built with the data set's own version, so the bytes are comparable with what the session
        // wrote. The last check then rules out a slot that still holds the seed.
        written.Build(bytes, written.GetVersion());
        EXPECT_EQ(StoredProfile(), Hex(bytes));
        EXPECT_NE(StoredProfile(), seed_);
    }

    platform::testing::ScratchDir scratch_;
    // seed_ is filled by Start and is the reference for "slot unchanged"; guid_ is input to Start.
    std::string seed_, guid_;
};

// No remembered password: the typed one, wrong and then right, opens the
// transmitter; its pairing slot gets this computer's identity.
TEST_F(PairingFlow, WirelessPairingWithATypedPassword) {
    Start("transmitter wizardmode=2 password=secret");
    Arrive(2010, "page2010_password");
    // 1185 is the error line: hidden at first, shown by a refusal, and hidden again as soon as the
    // text in 1184 changes.
    EXPECT_FALSE(Current().IsControlVisible(1185));
    drive::TypeText(Current(), 1184, "wrong");
    Next();
    ASSERT_TRUE(drive::PumpUntil([&] { return Current().IsControlVisible(1185); }));
    drive::SaveScreenshot(*window_, "page2010_wrong");
    drive::ClearText(Current(), 1184);
    EXPECT_FALSE(Current().IsControlVisible(1185));
    drive::TypeText(Current(), 1184, "secret");
    Next();
    Arrive(2100, "page2100_paired");
    EXPECT_EQ(Current().GetText(1167), CBasePage::Text("IDS_PAGE2640_SUCCESS"));
    EXPECT_EQ(Current().GetText(1168), CBasePage::Text("IDS_PARING_SUCCESS"));
    EXPECT_EQ(window_->GetText(kCancel), CBasePage::Text("IDS_CLOSE"));
    // The remembered password is the one that opened the device, not the first attempt.
    EXPECT_EQ(DeviceKeyRegistry::Read(), "secret");
    ExpectSlotHoldsTheStampedProfile();
    EXPECT_EQ(PairingAnswer(), std::to_string(0x2001));
    Next();
    Arrive(550, "pairing_folder");
    EXPECT_EQ(WizardState::Instance().TopHistory(), 2100);
}

// A typed password with a backslash that the device knows with a yen sign:
// the variant is tried once, and the form that worked is remembered.
TEST_F(PairingFlow, TypedBackslashVariant) {
    // The literal is split before the b because b is a hex digit: written in one piece, the escape
    // would run on as \xA5b. The bytes C2 A5 are the yen sign in UTF-8.
    Start(
        "transmitter wizardmode=2 password=a\xC2\xA5"
        "b");
    Arrive(2010, "variant_password");
    drive::TypeText(Current(), 1184, "a\\b");
    Next();
    Arrive(2100, "variant_paired");
    EXPECT_EQ(Current().GetText(1167), CBasePage::Text("IDS_PAGE2640_SUCCESS"));
    // Three characters were typed, a, backslash and b, yet the yen form is what gets stored, so
    // the next connection need not go through the refusal again.
    EXPECT_EQ(DeviceKeyRegistry::Read(),
              "a\xC2\xA5"
              "b");
}

// A remembered backslash form is refused, its yen variant accepted at once,
// without the password page, and remembered in its place.
TEST_F(PairingFlow, RememberedBackslashVariant) {
    // The identity is made of the bytes 0x10, 0x11 and so on. It has to be the same in two places:
    // as the text under which the password is remembered, and as the hex in the state file from
    // which the simulated device takes it. If they differ, the remembered password is not found.
    ResponderConfig device;
    for (std::size_t i = 0; i < device.guid.size(); ++i)
        device.guid[i] = static_cast<std::uint8_t>(0x10 + i);
    // Written before Start, since the wizard uses the remembered password on its way to the first
    // page.
    ASSERT_TRUE(DeviceKeyRegistry::Write(device.GuidText(), "a\\b"));
    guid_ = Hex(std::vector<std::uint8_t>(device.guid.begin(), device.guid.end()));
    Start(
        "transmitter wizardmode=2 password=a\xC2\xA5"
        "b");
    // Arriving here directly is the proof that page 2010 was not needed.
    Arrive(2100, "variant_remembered");
    EXPECT_EQ(Current().GetText(1167), CBasePage::Text("IDS_PAGE2640_SUCCESS"));
    EXPECT_EQ(DeviceKeyRegistry::Read(),
              "a\xC2\xA5"
              "b");
}

// Failures on the way to the device's slot: the failure page, the device
// told that pairing did not complete, its slot as it was. A failed profile
// read leaves an empty, marked data set that must never be stamped or written.
struct FailureCase {
    // Becomes part of the test's name, where GoogleTest allows only letters, digits and
    // underscores, and of the screenshot names.
    const char* name;
    const char* fault;
    // True when the fault strikes only after the password was accepted. The "config" fault comes
    // earlier, so that run never shows page 2010 and must not wait for it.
    bool passwordPage;
};
// GoogleTest finds this by the argument's type and uses it in its messages; without it a failing
// case is shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// PairingFlow already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class PairingFailure : public PairingFlow, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PairingFailure, EndsOnTheFailurePageWithTheSlotKept) {
    Start(std::string("transmitter wizardmode=2 password=secret fault=") + GetParam().fault);
    if (GetParam().passwordPage) {
        Arrive(2010, std::string("fail_") + GetParam().name + "_password");
        drive::TypeText(Current(), 1184, "secret");
        Next();
    }
    Arrive(2100, std::string("page2100_") + GetParam().name);
    EXPECT_EQ(Current().GetText(1167), CBasePage::Text("IDS_PARING_FAILED"));
    EXPECT_EQ(Current().GetText(1168), "");
    EXPECT_EQ(window_->GetText(kCancel), CBasePage::Text("IDS_CANCEL_WIN"));
    // Holds for all three faults, the failed write included: the slot must read exactly as seeded.
    EXPECT_EQ(StoredProfile(), seed_);
    EXPECT_EQ(PairingAnswer(), std::to_string(0x2002));
    Next();  // after a failure Next ends the wizard
    EXPECT_TRUE(Closed());
}

INSTANTIATE_TEST_SUITE_P(Faults, PairingFailure,
                         ::testing::Values(FailureCase{"read", "empty@90ED", true},
                                           FailureCase{"write", "wrongcode@90EE", true},
                                           FailureCase{"config", "short@90EB*always", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancel on the password page tells the device and closes on its answer.
TEST_F(PairingFlow, CancelTellsTheDeviceAndCloses) {
    Start("transmitter wizardmode=2 password=secret");
    Arrive(2010, "cancel_password");
    drive::Click(*window_, kCancel);
    // The window closes only once the device has answered, so the test pumps events here instead
    // of checking straight after the click.
    ASSERT_TRUE(drive::PumpUntil([&] { return Closed(); }, 15000));
    EXPECT_EQ(PairingAnswer(), std::to_string(0x2002));
    EXPECT_EQ(StoredProfile(), seed_);
}

// Without a device no answer can come: Cancel closes at once.
TEST_F(PairingFlow, CancelWithTheDeviceGone) {
    Start("transmitter wizardmode=2 password=secret");
    Arrive(2010, "gone_password");
    DeviceSession::Instance().ReleaseDevice();
    // The session may still be open when ReleaseDevice returns; typing before it has closed could
    // still reach the device.
    ASSERT_TRUE(drive::PumpUntil([] { return !DeviceSession::Instance().IsDeviceOpen(); }));
    drive::TypeText(Current(), 1184, "secret");
    Next();  // nobody answers
    // Gives a wrong page change time to show itself before the page number is checked.
    drive::Pump(300);
    EXPECT_EQ(Page(), 2010);
    drive::Click(*window_, kCancel);
    // Checked without pumping: with nobody to wait for, the click itself has to close the window.
    EXPECT_TRUE(Closed());
}

// ---- easy Wi-Fi, on the NetworkManager template ----

class KwikLetFlow : public PairingFlow {
protected:
    // The object path the mock gives to the device added as wifi0. AddAccessPoint and RemoveObject
    // both address the interface by it, so it must change together with the name in AddInterface.
    static constexpr const char* kDevice = "/org/freedesktop/NetworkManager/Devices/wifi0";
    // An empty reason means the mock runs. When this machine cannot run it, the test is skipped on
    // a desktop but fails where CI is set, so that the build server cannot pass by skipping.
    void StartMock() {
        bool cannot = false;
        std::string why = mock_.Start(cannot);
        if (why.empty())
            return;
        if (cannot && !std::getenv("CI"))
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    // GTEST_SKIP and FAIL return only from StartMock, not from the test, so callers must leave at
    // once when this is false.
    bool MockRuns() {
        StartMock();
        return !IsSkipped() && !HasFailure();
    }
    void AddInterface() {
        // A wired device first keeps the template from joining on its own.
        mock_.Mock("AddEthernetDevice", "eth0 eth0 30");
        mock_.Mock("AddWiFiDevice", "wifi0 wlan0 30");
        // The network is named "cam" like the SSID in SeedProfile, so the connection made from the
        // profile has something to join.
        mock_.Mock("AddAccessPoint",
                   std::string(kDevice) + " ap0 cam 11:22:33:44:55:66 2 2412 5400 82 256");
    }
    // (id, ssid) of every stored Wi-Fi connection.
    std::vector<std::pair<std::string, std::string>> Stored() {
        namespace nm = platform::nm;
        nm::NmError error;
        std::vector<std::pair<std::string, std::string>> out;
        auto client = nm::Client::Connect(error);
        // A failed connect to NetworkManager yields an empty list and no test failure.
        if (!client)
            return out;
        for (const auto& path : client->ListConnections(error)) {
            nm::Settings s;
            // Connections without a wireless section, such as a wired one, are passed over, as are
            // those whose settings cannot be read.
            if (client->GetSettings(path, s, error) && s.count("802-11-wireless"))
                out.emplace_back(s["connection"]["id"].s, s["802-11-wireless"]["ssid"].AsBytes());
        }
        return out;
    }
    netcfg::testing::NmMock mock_;
};

// The device's profile becomes a named connection of the chosen interface;
// the identity goes back to the device and the last page says what was added.
TEST_F(KwikLetFlow, ProfileBecomesAConnectionAndTheIdentityGoesBack) {
    if (!MockRuns())
        return;
    AddInterface();
    Start("transmitter wizardmode=1 password=secret");
    Arrive(2210, "page2210_password");
    drive::TypeText(Current(), 1189, "secret");
    Next();
    Arrive(2300, "page2300_adapter");
    // The wired eth0 of AddInterface is not listed: one row, wlan0, and it is already selected, so
    // Next works without a click.
    ASSERT_EQ(Current().ListCount(1154), 1);
    EXPECT_EQ(Current().ListSelected(1154), 0);
    EXPECT_EQ(Current().ListText(1154, 0), "wlan0");
    Next();
    Arrive(2500, "page2500_done");
    EXPECT_EQ(Current().GetText(1161), CBasePage::Text("IDS_PAGE2500_CAPTION"));
    EXPECT_NE(Current().GetText(1162).find(CBasePage::Text("IDS_PAGE2500_APPLIED")),
              std::string::npos);
    EXPECT_EQ(window_->GetText(kCancel), CBasePage::Text("IDS_CLOSE"));
    // The connection takes its id from the SSID "cam", not from the profile name "Pairing" that
    // SeedProfile sets.
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, std::string>>{{"cam", "cam"}}));
    ExpectSlotHoldsTheStampedProfile();
    EXPECT_EQ(PairingAnswer(), std::to_string(0x2001));

    // A report that comes after the page was left changes nothing.
    const std::string written = StoredProfile();
    // The page object outlives its time on screen, which is how a late report can still reach it.
    CBasePage* connecting = window_->Pages().GetPage(2400);
    ASSERT_NE(connecting, nullptr);
    connecting->Post(CKwikLetSavingProfileView::WMU_WLAN_NOTIFICATION,
                     KWIKLET::WiFiNotificationConnected, 0);
    drive::Pump(1000);
    EXPECT_EQ(Page(), 2500);
    EXPECT_EQ(StoredProfile(), written);
    EXPECT_EQ(PairingAnswer(), std::to_string(0x2001));  // the device heard no second ending

    drive::Click(*window_, kCancel);
    Arrive(4000, "kwiklet_ending");
}

// No Wi-Fi interface: the error page, the device told, nothing stored.
TEST_F(KwikLetFlow, NoInterfaceEndsOnTheErrorPage) {
    if (!MockRuns())
        return;
    Start("transmitter wizardmode=1 password=secret");
    Arrive(2210, "nowifi_password");
    drive::TypeText(Current(), 1189, "secret");
    Next();
    Arrive(2310, "page2310_no_interface");
    EXPECT_EQ(Current().GetText(1156), CBasePage::Text("IDS_PAGE2310_EXPLANATION"));
    // The error page may be up before the device has been told, so the answer is waited for.
    ASSERT_TRUE(drive::PumpUntil([&] { return PairingAnswer() == std::to_string(0x2002); }));
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(StoredProfile(), seed_);
    Next();
    EXPECT_TRUE(Closed());
}

// The interface chosen at start-up is gone at Next: the page lists what is
// there now instead of taking whatever sits at the old position.
TEST_F(KwikLetFlow, InterfaceGoneBeforeNext) {
    if (!MockRuns())
        return;
    AddInterface();
    Start("transmitter wizardmode=1 password=secret");
    Arrive(2210, "gone_password");
    drive::TypeText(Current(), 1189, "secret");
    Next();
    Arrive(2300, "gone_adapter");
    // The new interface is added before the old one is removed. Afterwards wlan1 sits at row 0,
    // where wlan0 was selected, so a page that trusted the row number would quietly use the wrong
    // interface.
    mock_.Mock("AddWiFiDevice", "wifi1 wlan1 30");
    // Both address properties get the same value. The angle brackets are GVariant's text form for
    // a string wrapped in a variant.
    for (const char* property : {"HwAddress", "PermHwAddress"})
        mock_.Mock("SetProperty", std::string("/org/freedesktop/NetworkManager/Devices/wifi1 "
                                              "org.freedesktop.NetworkManager.Device.Wireless ") +
                                      property + " \"<'aa:bb:cc:dd:ee:01'>\"");
    mock_.Mock("RemoveObject", kDevice);
    Next();
    drive::Pump(500);
    EXPECT_EQ(Page(), 2300);
    ASSERT_EQ(Current().ListCount(1154), 1);
    EXPECT_EQ(Current().ListText(1154, 0), "wlan1");
    // Next must not have stored a connection for either interface.
    EXPECT_TRUE(Stored().empty());
}

// ---- procedures as tables ----

struct TypedCase {
    const char* name;
    std::string typed;
    // Each pair is (accepted, error code): {true, 0} is a yes, {false, 0} a refusal by the device,
    // and {false, 7} a request that failed on the way.
    std::vector<std::pair<bool, std::intptr_t>> answers;  // device answers in order
    // One outcome for each answer, matched by index.
    std::vector<TypedPasswordTrial::Outcome> outcomes;
    std::string finallyTyped;
};

// With "a\b" typed, a first {false, 0} gives Retrying and puts the yen form in its place. If
// {true, 0} follows, the yen form stays; after a refusal or a transport error the typed text is
// back to "a\b". A transport error on the first answer starts no retry, since it says nothing
// about the password.
TEST(PairingProcedures, TypedPasswordTable) {
    using O = TypedPasswordTrial::Outcome;
    const std::string yen = "\xC2\xA5";
    const TypedCase cases[] = {
        {"accepted", "pw", {{true, 0}}, {O::Accepted}, "pw"},
        {"plain refused", "pw", {{false, 0}}, {O::WrongPassword}, "pw"},
        {"transport error", "a\\b", {{false, 7}}, {O::TransportError}, "a\\b"},
        {"variant accepted",
         "a\\b",
         {{false, 0}, {true, 0}},
         {O::Retrying, O::Accepted},
         "a" + yen + "b"},
        {"variant refused",
         "a\\b",
         {{false, 0}, {false, 0}},
         {O::Retrying, O::WrongPassword},
         "a\\b"},
        {"variant lost to transport",
         "a\\b",
         {{false, 0}, {false, 5}},
         {O::Retrying, O::TransportError},
         "a\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypedPasswordTrial t;
        t.Start(c.typed);
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            EXPECT_EQ(t.OnAnswer(c.answers[i].first, c.answers[i].second), c.outcomes[i]);
        EXPECT_EQ(t.typed, c.finallyTyped);
        // Each finished trial leaves the flag down, whatever the outcome, so the next password has
        // its own single retry.
        EXPECT_FALSE(t.variantTried);
    }
    // After a refused variant the next attempt starts from the new text.
    TypedPasswordTrial t;
    // Runs one trial through a refused variant, then reuses the same object. "plain" has no
    // backslash and so no variant: its first refusal must be final.
    t.Start("a\\b");
    (void)t.OnAnswer(false, 0);
    (void)t.OnAnswer(false, 0);
    t.Start("plain");
    EXPECT_EQ(t.OnAnswer(false, 0), TypedPasswordTrial::Outcome::WrongPassword);
}

struct WifiCase {
    const char* name;
    // The first three go into the profile; category is the separate argument of MakeWifiProfile,
    // and its bit 4 decides whether the WPA3 names may be used.
    int auth, cipher, wlanMode, category;
    // An empty text is an expected result: it stands for a number that has no name.
    const char16_t *authText, *cipherText, *connection;
    int security;
};

TEST(PairingProcedures, WifiProfileFromTheDeviceProfile) {
    // Type 5 gives "WPA3SAE" with category 4 and nothing with 0. Type 6 gives the mixed name with
    // 4 | 1, which is 5, and nothing with 1. Security is 0 only for the open row; the unknown
    // values of the last row still count as secured.
    const WifiCase cases[] = {
        {"open", 0, 0, 0, 0, u"open", u"none", u"Infrastructure", 0},
        {"shared wep", 1, 1, 0, 0, u"shared", u"WEP40", u"Infrastructure", 1},
        {"wpa tkip", 2, 3, 0, 0, u"WPAPSK", u"TKIP", u"Infrastructure", 1},
        {"type 3", 3, 4, 0, 0, u"", u"AES", u"Infrastructure", 1},
        {"wpa2 ad hoc", 4, 2, 1, 0, u"WPA2PSK", u"WEP104", u"Independent", 1},
        {"wpa3 without the bit", 5, 4, 0, 0, u"", u"AES", u"Infrastructure", 1},
        {"wpa3 with the bit", 5, 4, 0, 4, u"WPA3SAE", u"AES", u"Infrastructure", 1},
        {"mixed with the bit", 6, 4, 0, 4 | 1, u"WPA2PSK/WPA3SAE", u"AES", u"Infrastructure", 1},
        {"mixed without", 6, 4, 0, 1, u"", u"AES", u"Infrastructure", 1},
        {"unknown type and mode", 7, 5, 2, 4, u"", u"", u"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileDataset p;
        // Accented letters show that the name is converted from UTF-8 to UTF-16 and not widened
        // byte by byte: C3 A9 must come out as the single unit 00E9.
        p.SetProfileName("Net \xC3\xA9t\xC3\xA9");
        p.SetSsid("cam");
        p.SetAuthType(std::uint8_t(c.auth));
        p.SetEncryptionMode(std::uint8_t(c.cipher));
        p.SetWlanMode(std::uint8_t(c.wlanMode));
        p.SetEncryptionKey("k3y");
        auto w = MakeWifiProfile(p, c.category);
        EXPECT_EQ(w.name, u"Net \u00e9t\u00e9");
        EXPECT_EQ(w.ssid, u"cam");
        EXPECT_EQ(w.authentication, c.authText);
        EXPECT_EQ(w.encryption, c.cipherText);
        EXPECT_EQ(w.connectionType, c.connection);
        EXPECT_EQ(w.security, c.security);
        EXPECT_EQ(w.key, u"k3y");
    }
}

// With 0x01 or 0xC3 addressing is automatic and every text stays empty, even though the top bits
// of 0xC3 are set. With 0x00 the address and mask are taken and DNS is automatic. With 0xC0 the
// gateway and the DNS server are taken too.
TEST(PairingProcedures, AddressRecordFromTheFlags) {
    struct Case {
        const char* name;
        std::uint8_t flags, wlanMode;
        int dhcp, dnsAuto;
        const char16_t *address, *mask, *gateway, *dns;
    } cases[] = {
        {"automatic low bit", 0x01, 0, 1, 0, u"", u"", u"", u""},
        {"automatic both bits, others set", 0xC3, 1, 1, 0, u"", u"", u"", u""},
        {"fixed", 0x00, 0, 0, 1, u"192.168.0.10", u"255.255.255.0", u"", u""},
        {"fixed gateway dns", 0xC0, 0, 0, 0, u"192.168.0.10", u"255.255.255.0", u"192.168.0.1",
         u"192.168.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileDataset p;
        p.SetTcpIpFlags(c.flags);
        p.SetWlanMode(c.wlanMode);
        p.SetIpAddressText("192.168.0.10");
        p.SetSubnetMaskText("255.255.255.0");
        // Gateway and DNS are set in every row, so where they are expected empty it is the flags
        // that kept them out.
        p.SetGatewayText("192.168.0.1");
        p.SetDnsText("192.168.0.2");
        auto a = MakeWifiAddressInfo(p);
        EXPECT_EQ(a.dhcp, c.dhcp);
        EXPECT_EQ(a.dnsAutomatic, c.dnsAuto);
        EXPECT_EQ(a.ipAddress, c.address);
        EXPECT_EQ(a.subnetMask, c.mask);
        EXPECT_EQ(a.gateway, c.gateway);
        EXPECT_EQ(a.dnsServers[0], c.dns);
        EXPECT_EQ(a.dnsServers[1], u"");
    }
    // Ad hoc with fixed addressing: a link-local address other than the device's own.
    ProfileDataset adhoc;
    adhoc.SetWlanMode(1);
    adhoc.SetIpAddressText("169.254.10.10");
    auto a = MakeWifiAddressInfo(adhoc);
    // The mask was never set in this profile; it is the /16 that belongs to the link-local range.
    EXPECT_EQ(a.subnetMask, u"255.255.0.0");
    // A search that may match only at position 0: the text has to begin with the prefix.
    EXPECT_EQ(a.ipAddress.rfind(u"169.254.", 0), 0u);
    EXPECT_NE(a.ipAddress, u"169.254.10.10");
}

TEST(PairingProcedures, LinkLocalPicksSpreadAndStayInRange) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string a = PickLinkLocalAddress("169.254.2.2");
        ASSERT_EQ(a.rfind("169.254.", 0), 0u);
        int x = 0, y = 0;
        // Two converted numbers prove that both of the last parts are there before their range is
        // checked.
        ASSERT_EQ(std::sscanf(a.c_str(), "169.254.%d.%d", &x, &y), 2);
        EXPECT_GE(x, 2);
        EXPECT_LE(x, 249);
        EXPECT_GE(y, 2);
        EXPECT_LE(y, 249);
        // The excluded address lies inside the allowed range of 2 to 249, so the range alone would
        // not keep it out.
        EXPECT_NE(a, "169.254.2.2");
        seen.insert(a);
    }
    // There are 248 * 248 = 61504 possible addresses, so 200 picks hardly ever repeat and 150
    // leaves ample room. A generator seeded from the clock at each call would return only a few
    // different ones in so short a loop.
    EXPECT_GT(seen.size(), 150u);  // one seed for all picks, not one per second
}

}  // namespace
