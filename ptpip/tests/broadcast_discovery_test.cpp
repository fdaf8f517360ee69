// UDP broadcast discovery against the simulated camera's announcer on
// loopback (BroadcastAddress 127.0.0.1, ports of this process's own).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "discovery_datagram.h"
#include "discovery_reports.h"
#include "enum_registry.h"
#include "guid_text.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/testing/private_network.h"
#include "platform/testing/scratch.h"
#include "ptpipcam/announce.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using testing::ModuleUnderTest;

// A request is 18 bytes: the 16 of the magic, then the kind as a little-endian 16-bit number.
TEST(DiscoveryDatagramTest, SearchRequestIsTheMagicAndKindTwo) {
    std::vector<std::uint8_t> expected(kDiscoveryMagic.begin(), kDiscoveryMagic.end());
    expected.insert(expected.end(), {0x02, 0x00});
    EXPECT_EQ(BuildSearchRequest(), expected);
    EXPECT_EQ(ParseSearchRequest(expected), DatagramParse::Ok);
}

TEST(DiscoveryDatagramTest, AnnouncementsParseOnlyWithinTheDatagram) {
    Announcement a;
    a.lifetimeSeconds = 5;
    a.port = 15740;
    a.guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    a.vendorId = 0x04B0;
    a.productId = 0x0442;
    a.name = u"Cam";
    a.extra = {0xAA, 0xBB};
    auto whole = BuildAnnouncement(a);
    // 46 fixed bytes, then "Cam" and its zero as four two-byte units (8), then the 2 extra bytes:
    // 56 in all.
    ASSERT_EQ(whole.size(), 46u + 8 + 2);
    Announcement got;
    ASSERT_EQ(ParseAnnouncement(whole, got), DatagramParse::Ok);
    EXPECT_EQ(got.name, u"Cam");
    EXPECT_EQ(got.extra, a.extra);
    EXPECT_EQ(got.guid, a.guid);
    EXPECT_EQ(got.vendorId, 0x04B0u);

    auto cut = [&](std::size_t n) {
        return std::vector<std::uint8_t>(whole.begin(), whole.begin() + n);
    };
    // Byte 16 is the low byte of the kind, right after the magic.
    auto withKind = [&](std::uint8_t k) {
        auto v = whole;
        v[16] = k;
        return v;
    };
    auto noMagic = whole;
    noMagic[3] ^= 1;
    Announcement goodbye = a;
    goodbye.kind = DatagramKind::Goodbye;
    auto bye = BuildAnnouncement(goodbye);
    // The cuts follow the layout: magic in bytes 0 to 15, kind in 16 and 17, GUID up to 38, fixed
    // fields up to 46, then the name. A cut at 50 therefore holds "Ca" with no zero after it, and
    // one at 47 holds half of the "C".
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        DatagramParse result;
    } cases[] = {
        {"empty", {}, DatagramParse::NoMagic},
        {"magic changed", noMagic, DatagramParse::NoMagic},
        {"magic alone", cut(16), DatagramParse::Short},
        {"no GUID", cut(30), DatagramParse::Short},
        {"no ids", cut(40), DatagramParse::Short},
        {"name without its zero", cut(50), DatagramParse::Unterminated},
        {"odd byte of a name", cut(47), DatagramParse::Unterminated},
        {"search request", withKind(2), DatagramParse::OtherKind},
        {"unknown kind", withKind(9), DatagramParse::OtherKind},
        {"goodbye needs only the GUID", std::vector<std::uint8_t>(bye.begin(), bye.begin() + 38),
         DatagramParse::Ok},
    };
    for (const Case& c : cases) {
        Announcement out;
        // A marker value: a parse that fails must leave the caller's announcement as it was, not
        // half filled.
        out.name = u"untouched";
        EXPECT_EQ(ParseAnnouncement(c.bytes, out), c.result) << c.what;
        if (c.result != DatagramParse::Ok) {
            EXPECT_EQ(out.name, u"untouched") << c.what;
        }
    }
}

// Binding to port 0 lets the kernel choose a free port. The socket closes on return, which frees
// the number for the module or the camera to bind. 0 means failure, and SetUp checks for it.
std::uint16_t FreeUdpPort() {
    auto s = platform::Socket::Create(platform::SocketKind::Udp);
    if (!s || s->Bind({platform::Ipv4::Loopback(), 0}))
        return 0;
    return s->LocalEndpoint()->port;
}

// Each test gets a camera and a module that agree on ports, started only when the test asks, so it
// can change options first. Members are destroyed in reverse order: the module goes before the
// camera, and both before the scratch directory.
class BroadcastModuleTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    ptpipcam::AnnounceOptions options;
    std::unique_ptr<ptpipcam::UdpAnnouncer> camera;
    std::unique_ptr<ModuleUnderTest> m;

    // A loopback of its own, so parallel test processes never hear each other's
    // datagrams on a port one of them has just let go.
    void SetUp() override {
        LW_REQUIRE_PRIVATE_NETWORK();
        BroadcastPorts ports{FreeUdpPort(), FreeUdpPort()};
        ASSERT_NE(ports.search, 0);
        ASSERT_NE(ports.announce, 0);
        // The module takes its ports from here and the camera takes the same two from options
        // below. If they differed, neither side would hear the other.
        SetBroadcastPorts(ports);
        auto key = platform::RegKey::Create(platform::RegHive::LocalMachine, kPtpParametersKey,
                                            platform::RegAccess::AllAccess);
        ASSERT_TRUE(key);
        // Written before any test calls MakeModule, so the module finds it whenever it reads its
        // parameters.
        ASSERT_EQ(key.key.SetString(u"BroadcastAddress", u"127.0.0.1"),
                  platform::RegStatus::Success);
        options.guid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                        0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
        options.tcpPort = 15999;
        options.name = u"Announcing Camera";
        options.extra = {1, 2, 3};
        options.searchPort = ports.search;
        options.announcePort = ports.announce;
    }
    // The camera starts with the options as they are now; later changes go through its own
    // setters. A failed ASSERT in this helper leaves only the helper, not the test that called it.
    void StartCamera() {
        camera = ptpipcam::UdpAnnouncer::Start(options);
        ASSERT_TRUE(camera);
    }
    void MakeModule() {
        m = std::make_unique<ModuleUnderTest>(CreateBroadcastModule);
        ASSERT_TRUE(m->module);
    }
    // The text form of options.guid: the first three groups are little-endian, so bytes 10 32 54
    // 76 read as 76543210, while the last eight bytes stay in order.
    const std::u16string kGuidText = u"{76543210-BA98-FEDC-0123-456789ABCDEF}";
};

TEST_F(BroadcastModuleTest, SynchronousStartReportsTheAnsweringCamera) {
    StartCamera();
    MakeModule();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m->Start(0), ptpi::kOk);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 1200ms);  // the quick answer shortens the 1000 ms window
    EXPECT_GE(camera->searchesSeen(), 1);
    auto seen = m->log.All();
    ASSERT_EQ(seen.size(), 1u);  // three requests, one device
    EXPECT_EQ(seen[0].kind, ptpi::kReportArrived);
    EXPECT_EQ(seen[0].url, u"ptp://127.0.0.1:15999/");
    EXPECT_EQ(seen[0].name, u"Announcing Camera");
    EXPECT_EQ(seen[0].deviceId, kGuidText);
    // The test sets no vendor or product, so these are the camera's defaults, written as eight hex
    // digits.
    EXPECT_EQ(seen[0].vendor, u"000004B0");
    EXPECT_EQ(seen[0].product, u"00000001");
    EXPECT_EQ(seen[0].extra, (std::vector<std::uint8_t>{1, 2, 3}));
    // Cleared so that the count below belongs to EnumerateOnce alone: a device already reported by
    // Start is reported again.
    m->log.Clear();
    EXPECT_EQ(m->module->vtbl->EnumerateOnce(m->module), ptpi::kOk);
    EXPECT_EQ(m->log.Count(), 1u);
}

TEST_F(BroadcastModuleTest, SynchronousStartWithNobodyWaitsTheWholeWindow) {
    MakeModule();
    auto start = std::chrono::steady_clock::now();
    // Finding nobody is still a success; only the empty log tells the caller.
    EXPECT_EQ(m->Start(0), ptpi::kOk);
    auto took = std::chrono::steady_clock::now() - start;
    // With no answer to shorten it, the start has to last. The upper bound leaves room for a slow
    // machine and still catches a hang.
    EXPECT_GE(took, 1250ms);
    EXPECT_LT(took, 3000ms);
    EXPECT_EQ(m->log.Count(), 0u);
}

TEST_F(BroadcastModuleTest, ExtraDataChangeIsKindTwoOnlyWithFlagBitOne) {
    // Both values have bit zero set; only 3 also has bit one (value 2), which asks for a change of
    // extra data as a single report.
    for (std::uint32_t flags : {3u, 1u}) {
        options.extra = {1, 2, 3};
        StartCamera();
        MakeModule();
        ASSERT_EQ(m->Start(flags), ptpi::kOk);
        ASSERT_TRUE(m->log.WaitFor(1, 3s));
        camera->SetExtra({9});
        camera->Announce("127.0.0.1");
        camera->Announce("127.0.0.1");  // the same again changes nothing
        // With flags 3 the log ends at two reports, arrived and extra changed. With flags 1 the
        // change shows as gone and arrived again, which makes three.
        ASSERT_TRUE(
            testing::Eventually([&] { return m->log.Count() >= (flags == 3 ? 2u : 3u); }, 3s));
        // Time for a surplus report to turn up, should the repeated announcement wrongly cause
        // one.
        std::this_thread::sleep_for(200ms);
        auto seen = m->log.All();
        if (flags == 3) {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[1].kind, ptpi::kReportExtraChanged);
        } else {
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(seen[1].kind, ptpi::kReportGone);
            // The gone report describes the device as it was last known, with the old extra data;
            // the new data comes with the arrival.
            EXPECT_EQ(seen[1].extra, (std::vector<std::uint8_t>{1, 2, 3}));
            EXPECT_EQ(seen[2].kind, ptpi::kReportArrived);
        }
        EXPECT_EQ(seen.back().extra, std::vector<std::uint8_t>{9});
        // Both must be gone before the next round. StartCamera creates the new camera before it
        // lets go of the old one, and the two would share the same ports.
        m.reset();
        camera.reset();
    }
}

TEST_F(BroadcastModuleTest, LifetimeGoodbyeStrayDatagramsAndRefresh) {
    options.lifetimeSeconds = 1;
    StartCamera();
    MakeModule();
    ASSERT_EQ(m->Start(1), ptpi::kOk);
    // The log is not cleared in this test, so the counts run on from 1 to 6: arrived and gone,
    // three times over.
    ASSERT_TRUE(m->log.WaitFor(1, 3s));
    // Not repeated: gone once the lifetime has run out.
    ASSERT_TRUE(m->log.WaitFor(2, 3s));
    EXPECT_EQ(m->log.All()[1].kind, ptpi::kReportGone);

    // Stray, truncated and foreign datagrams change nothing; nor does a
    // goodbye for a GUID nobody announced.
    auto whole = BuildSearchRequest();
    Announcement other;
    other.kind = DatagramKind::Goodbye;
    other.guid[0] = 0x55;
    // In order: too short for the magic, a whole search request, one cut inside its kind, a
    // goodbye for an unknown GUID, and 5000 bytes without the magic.
    for (const auto& bytes : {std::vector<std::uint8_t>{1, 2, 3}, whole,
                              std::vector<std::uint8_t>(whole.begin(), whole.begin() + 17),
                              BuildAnnouncement(other), std::vector<std::uint8_t>(5000, 0x97)})
        camera->SendRaw("127.0.0.1", bytes);
    // The absence of a report cannot be waited for, so the test gives the module a fixed time to
    // make a mistake.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m->log.Count(), 2u);

    // Announced again with a long lifetime, then a goodbye.
    camera->SetLifetime(60);
    // With 60 seconds to live, the device cannot expire within the waits below, so the next gone
    // report has to come from the goodbye.
    camera->Announce("127.0.0.1");
    ASSERT_TRUE(m->log.WaitFor(3, 3s));
    camera->Goodbye("127.0.0.1");
    ASSERT_TRUE(m->log.WaitFor(4, 3s));
    EXPECT_EQ(m->log.All()[3].kind, ptpi::kReportGone);

    // A refresh the camera no longer answers: gone after about 3 s.
    camera->Announce("127.0.0.1");
    ASSERT_TRUE(m->log.WaitFor(5, 3s));
    // Silenced before the refresh; an answer to it would keep the device listed. The long lifetime
    // is still in force, so only the unanswered refresh can remove the device.
    camera->SetAnswerSearches(false);
    auto refreshed = std::chrono::steady_clock::now();
    EXPECT_EQ(m->module->vtbl->Refresh(m->module), ptpi::kOk);
    ASSERT_TRUE(m->log.WaitFor(6, 6s));
    auto took = std::chrono::steady_clock::now() - refreshed;
    EXPECT_GE(took, 2800ms);
    EXPECT_EQ(m->log.All()[5].kind, ptpi::kReportGone);
    // The broadcast module writes nothing into the registry.
    EXPECT_FALSE(platform::RegKey::Open(platform::RegHive::LocalMachine, kEnumListKey,
                                        platform::RegAccess::Read));
}

TEST_F(BroadcastModuleTest, RefreshWithoutAStartedListenerIsAWrongState) {
    MakeModule();
    // The module has been created but not started, so there is no listener to refresh.
    EXPECT_EQ(m->module->vtbl->Refresh(m->module), ptpi::kWrongState);
    ModuleUnderTest none(CreateBroadcastModule);
    PTPI_ENUM_MODULE* out = nullptr;
    EXPECT_EQ(CreateBroadcastModule(nullptr, &testing::ReportLog::Routine, nullptr, &out),
              ptpi::kInvalidArg);
}

}  // namespace
}  // namespace ptpip
