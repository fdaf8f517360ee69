// DNS-SD discovery against a real avahi-daemon in a network namespace of the
// test's own, with its own system bus; avahi-publish announces, avahi-browse
// checks what we report. Needs root.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "avahi_netns.h"
#include "discovery_netns.h"
#include "discovery_reports.h"
#include "enum_registry.h"
#include "mdns_query.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "ptpipcam/announce.h"
#include "ptpipcam/camera.h"
#include "run_program.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::ModuleUnderTest;
using testing::Program;
// Run is also a member of ::testing::Test; the peer runner is spelled out.
constexpr auto RunPeer = [](auto&&... a) { return testing::Run(std::forward<decltype(a)>(a)...); };

constexpr const char* kIp = testing::kIpProgram;
constexpr const char* kDaemon = testing::kAvahiDaemonProgram;
constexpr const char* kBus = testing::kDbusDaemonProgram;
constexpr const char* kPublish = "/usr/bin/avahi-publish";
constexpr const char* kBrowse = "/usr/bin/avahi-browse";
// The registry form of the guid that the tests announce in lower case without braces.
constexpr std::u16string_view kId = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";

// Members are destroyed in reverse order: avahi first, then the namespaces, and the scratch folder
// last, so the bus and daemon helper goes before the network and the folder it was given. Keep the
// declarations in this order.
class DnsSdNetTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::testing::ScratchDir> scratch;
    testing::NetnsPair ns;
    std::string nsA;
    testing::AvahiOnPrivateBus avahi;

    void SetUp() override {
        if (geteuid() != 0) {
            // In CI a missing privilege is a failure, so these tests cannot drop out unnoticed
            // there; elsewhere they are skipped.
            if (testing::InCi())
                FAIL() << "network namespaces need root";
            GTEST_SKIP() << "needs root to make network namespaces";
        }
        // A missing program skips the test even in CI, unlike missing root.
        for (const char* p : {kIp, kDaemon, kBus, kPublish, kBrowse})
            if (!testing::HaveProgram(p))
                GTEST_SKIP() << p << " is not installed";
        scratch = std::make_unique<platform::testing::ScratchDir>();
        bool cannot = false;
        // Only a failing "ip netns add" sets cannot. Any later step that fails means namespaces do
        // work here, so it is a failure everywhere.
        if (auto why = ns.Make("lwdnssd", false, cannot); !why.empty()) {
            if (cannot && !testing::InCi())
                GTEST_SKIP() << "cannot make a network namespace here: " << why;
            FAIL() << why;
        }
        nsA = ns.a;
        // Comes after Make, which has moved this process into "a", where v0 carries 10.77.0.1.
        ASSERT_EQ(avahi.StartBus(scratch->path(), "v0"), "");
    }

    std::vector<std::string> Env() const { return avahi.Env(); }

    // Uses EXPECT because the ASSERT macros cannot return a value. The caller owns the daemon and
    // gets it even if it did not start in time; seen() then goes into the failure message.
    std::unique_ptr<Program> StartDaemon() {
        bool started = false;
        auto p = avahi.StartDaemon(nsA, started);
        EXPECT_TRUE(started) << p->seen();
        return p;
    }

    // Returns only after avahi-publish has printed "Established" or 15 seconds have passed, so the
    // waits that follow measure the module and not the publisher. The announcement belongs to the
    // running process: keep the pointer as long as the device shall be visible.
    std::unique_ptr<Program> Publish(const std::string& name, int port,
                                     std::vector<std::string> txt) {
        std::vector<std::string> args = {kPublish, "-s", name, "_ptp._tcp", std::to_string(port)};
        args.insert(args.end(), txt.begin(), txt.end());
        auto p = std::make_unique<Program>(args, Env());
        EXPECT_TRUE(p->WaitFor("Established", 15s)) << name;
        return p;
    }

    // Ends the publisher with SIGTERM and gives it up to 5 seconds before dropping it. The pointer
    // is null afterwards and can take the next Publish.
    static void Withdraw(std::unique_ptr<Program>& p) {
        p->Signal(SIGTERM);
        (void)p->Finish(5s);
        p.reset();
    }

    // The open status is dropped: a missing device gives a key whose IsOpen() is false, which the
    // tests use to check for removal.
    static platform::RegKey DeviceKey(std::u16string_view id) {
        auto k = platform::RegKey::Open(platform::RegHive::LocalMachine,
                                        std::u16string(kEnumListKey) + u"\\" + std::u16string(id),
                                        platform::RegAccess::Read);
        return std::move(k.key);
    }
};

std::uint32_t Dword(const platform::RegKey& k, std::u16string_view name) {
    // A start value that no test expects, so a read that fails and leaves v alone cannot pass for
    // 0.
    std::uint32_t v = 0xDEADBEEF;
    (void)k.GetDword(name, v);
    return v;
}

// One long scenario in which each step builds on the registry and log state left by the one
// before; the steps cannot be reordered or run alone.
TEST_F(DnsSdNetTest, ArrivalChangeRemovalAndADaemonThatComesLateAndRestarts) {
    // The module starts before the daemon exists.
    ModuleUnderTest m(CreateDnsSdModule);
    ASSERT_TRUE(m.module);
    ASSERT_EQ(m.Start(1), ptpi::kOk);
    auto daemon = StartDaemon();

    // vid and pid are both read as hex, with or without 0x: "4b0" is reported as 000004B0 and
    // "0x442" as 00000442. The guid is in lower case here and comes out in upper case with braces.
    auto cam = Publish("Studio Cam", 15740,
                       {"guid=01234567-89ab-cdef-0123-456789abcdef", "vid=4b0", "pid=0x442",
                        "seq=1", "ver=2", "apps=PAIR,LQ3T"});
    ASSERT_TRUE(m.log.WaitFor(1, 10s));
    auto arrived = m.log.All()[0];
    EXPECT_EQ(arrived.kind, ptpi::kReportArrived);
    EXPECT_EQ(arrived.url, u"ptp://10.77.0.1:15740/");
    EXPECT_EQ(arrived.name, u"Studio Cam");
    EXPECT_EQ(arrived.deviceId, kId);
    EXPECT_EQ(arrived.vendor, u"000004B0");
    EXPECT_EQ(arrived.product, u"00000442");
    EXPECT_EQ(arrived.version, 2u);
    EXPECT_EQ(arrived.apps, (std::vector<std::u16string>{u"PAIR", u"LQ3T"}));

    // avahi-browse sees the same instance, address and port.
    auto browse =
        RunPeer(std::vector<std::string>{kBrowse, "-rpt", "_ptp._tcp"}, 15s, Env(), false);
    std::smatch match;
    // The parsable form escapes the space as \032.
    std::regex resolved(
        R"(=;v0;IPv4;Studio\\032Cam;_ptp\._tcp;local;[^;]*;([0-9.]+);([0-9]+);(.*))");
    // The groups are address, port and TXT strings. The output goes into the message because a
    // failed search leaves nothing else to look at.
    ASSERT_TRUE(std::regex_search(browse.output, match, resolved)) << browse.output;
    EXPECT_EQ(match[1].str(), "10.77.0.1");
    EXPECT_EQ(match[2].str(), "15740");
    EXPECT_NE(match[3].str().find("\"guid=01234567-89ab-cdef-0123-456789abcdef\""),
              std::string::npos);

    // The device list as the registry holds it.
    {
        auto k = DeviceKey(kId);
        ASSERT_TRUE(k.IsOpen());
        EXPECT_EQ(Dword(k, u"IPV4_1"), 10u);
        EXPECT_EQ(Dword(k, u"IPV4_4"), 1u);
        // The port is stored with its bytes swapped: 15740 is 0x3D7C and is kept as 0x7C3D. After
        // the change below, 15800 is 0x3DB8 and is kept as 0xB83D.
        EXPECT_EQ(Dword(k, u"IPV4Port"), 0x7C3Du);
        EXPECT_EQ(Dword(k, u"vendorID"), 0x4B0u);
        std::u16string app;
        EXPECT_EQ(k.GetString(u"appProtocol", app), platform::RegStatus::Success);
        // appProtocol holds just the first entry of "PAIR,LQ3T".
        EXPECT_EQ(app, u"PAIR");
    }

    // Change: the camera comes back on another port.
    Withdraw(cam);
    cam = Publish("Studio Cam", 15800,
                  {"guid=01234567-89ab-cdef-0123-456789abcdef", "vid=4b0", "pid=442", "seq=2"});
    // A move takes at least three reports in all: the first arrival, its removal and the new
    // arrival. Waiting for the new address in the last one avoids stopping at the removal in
    // between.
    ASSERT_TRUE(Eventually(
        [&] {
            auto all = m.log.All();
            return all.size() >= 3 && all.back().kind == ptpi::kReportArrived &&
                   all.back().url == u"ptp://10.77.0.1:15800/";
        },
        10s));
    EXPECT_EQ(m.log.All()[1].kind, ptpi::kReportGone);
    EXPECT_EQ(Dword(DeviceKey(kId), u"IPV4Port"), 0xB83Du);
    EXPECT_EQ(Dword(DeviceKey(kId), u"SEQ"), 2u);

    // Removal deletes the subkey.
    std::size_t before = m.log.Count();
    Withdraw(cam);
    ASSERT_TRUE(m.log.WaitFor(before + 1, 10s));
    EXPECT_EQ(m.log.All().back().kind, ptpi::kReportGone);
    // Checked without polling, so this relies on the subkey being deleted before the removal is
    // reported.
    EXPECT_FALSE(DeviceKey(kId).IsOpen());

    // An odd record: exactly 22 bytes (not parsed: no id), so nothing is
    // written, though the device is reported.
    before = m.log.Count();
    // "guid=" and 16 digits make 21 characters, and the length byte in front makes 22. The name is
    // UTF-8 here and has to arrive as the single UTF-16 unit U+00E9.
    auto odd = Publish("Odd \xC3\xA9 Cam", 15741, {"guid=0123456789abcdef"});
    ASSERT_TRUE(m.log.WaitFor(before + 1, 10s));
    auto oddReport = m.log.All().back();
    EXPECT_EQ(oddReport.name, u"Odd \u00E9 Cam");
    EXPECT_EQ(oddReport.deviceId, u"");
    auto list = platform::RegKey::Open(platform::RegHive::LocalMachine, kEnumListKey,
                                       platform::RegAccess::Read);
    ASSERT_TRUE(list);
    // Also shows that the camera withdrawn above left no subkey behind.
    EXPECT_TRUE(list.key.SubKeyNames().empty());
    Withdraw(odd);

    // The daemon restarts: its devices go, and come back once it is up again.
    cam = Publish("Studio Cam", 15740, {"guid=01234567-89ab-cdef-0123-456789abcdef"});
    ASSERT_TRUE(Eventually([&] { return DeviceKey(kId).IsOpen(); }, 10s));
    before = m.log.Count();
    cam.reset();
    daemon->Signal(SIGTERM);
    (void)daemon->Finish(10s);
    // Nothing withdraws the device by a resolve result here; losing the daemon has to be enough to
    // clear its entry.
    ASSERT_TRUE(Eventually([&] { return !DeviceKey(kId).IsOpen(); }, 10s));
    EXPECT_EQ(m.log.All().back().kind, ptpi::kReportGone);
    // The module is not restarted: the instance that saw the first daemon go has to find the
    // second one by itself.
    daemon = StartDaemon();
    cam = Publish("Studio Cam", 15740, {"guid=01234567-89ab-cdef-0123-456789abcdef"});
    ASSERT_TRUE(Eventually([&] { return DeviceKey(kId).IsOpen(); }, 15s));
    EXPECT_EQ(m.log.All().back().kind, ptpi::kReportArrived);
}

// No daemon is started in this test and the module's Start is not called, so the query has to come
// from Refresh itself. The listener is set up first, which lets the socket queue hold the datagram
// until it is read.
TEST_F(DnsSdNetTest, RefreshSendsOneQueryOnEachActiveInterface) {
    // A listener of our own on the multicast group, on v0 of the namespace.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    int one = 1;
    // Both options have to be set before bind to have an effect; they let several sockets share
    // port 5353.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(5353);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ip_mreqn group{};
    group.imr_multiaddr.s_addr = htonl(0xE00000FB);
    // Joins on the interface that owns this address, which is v0; without it the kernel would
    // choose one by its routes, and this namespace has no default route.
    inet_pton(AF_INET, "10.77.0.1", &group.imr_address);
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);
    // Half a second without a datagram makes recv fail, which is what ends the loop below.
    timeval wait{0, 500000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    ModuleUnderTest m(CreateDnsSdModule);
    ASSERT_EQ(m.module->vtbl->Refresh(m.module), ptpi::kOk);
    auto query = BuildPtpBrowseQuery();
    int seen = 0;
    std::uint8_t buffer[1500];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            break;
        // Compared byte for byte, so other multicast traffic on the link is read but not counted.
        if (std::vector<std::uint8_t>(buffer, buffer + n) == query)
            ++seen;
    }
    close(fd);
    EXPECT_EQ(seen, 1);  // v0 only: loopback is not asked
}

// The whole road: the simulated camera announces itself by DNS-SD, the
// transport lists it in the registry, and the main program's side pairs it
// through the STATE handshake.
TEST_F(DnsSdNetTest, CameraAnnouncedByDnsSdIsPairedThroughTheRegistry) {
    auto daemon = StartDaemon();
    ptpipcam::CameraOptions options;
    options.name = "Network Camera";
    // The digits that have to turn up as "4242" in the Authenticate value below.
    options.pairingDigits = {4, 2, 4, 2};
    auto camera = ptpipcam::Camera::Start(options, 0, "10.77.0.1");
    ASSERT_TRUE(camera);
    ptpipcam::DnsSdAnnouncement a;
    a.instance = "Network Camera";
    // The port is asked from the running camera, so the announcement names the one it really
    // listens on.
    a.tcpPort = camera->port();
    a.guid = options.guid;
    auto published = ptpipcam::AnnounceByDnsSd(a);
    ASSERT_TRUE(published);
    // Waits for the announcement to stand, since avahi-browse with -t lists what is known and then
    // ends.
    ASSERT_TRUE(Eventually([&] { return published->Established(); }, 10s));

    auto browse =
        RunPeer(std::vector<std::string>{kBrowse, "-rpt", "_ptp._tcp"}, 15s, Env(), false);
    std::string port = std::to_string(camera->port());
    EXPECT_NE(browse.output.find("Network\\032Camera;_ptp._tcp;local;"), std::string::npos)
        << browse.output;
    EXPECT_NE(browse.output.find(";10.77.0.1;" + port + ";"), std::string::npos) << browse.output;
    EXPECT_NE(browse.output.find("\"guid=76543210-ba98-fedc-0123-456789abcdef\""),
              std::string::npos);

    PTPI_TRANSPORT* t = nullptr;
    ASSERT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
    testing::ReportLog log;
    // The transport reports into log from here on, so it is released at the end of the test while
    // log still exists.
    ASSERT_EQ(t->vtbl->SetEnumRoutine(t, 1, &testing::ReportLog::Routine, &log), ptpi::kOk);
    const std::u16string id = u"{76543210-BA98-FEDC-0123-456789ABCDEF}";
    // The device has to be listed before pairing is asked for, because the request names it by
    // this id.
    ASSERT_TRUE(Eventually([&] { return DeviceKey(id).IsOpen(); }, 10s));
    {
        std::u16string app;
        EXPECT_EQ(DeviceKey(id).GetString(u"appProtocol", app), platform::RegStatus::Success);
        EXPECT_EQ(app, u"PAIR");
    }

    auto list = platform::RegKey::Open(platform::RegHive::LocalMachine, kEnumListKey,
                                       platform::RegAccess::AllAccess);
    ASSERT_TRUE(list);
    // GUID goes in before STATE. The transport is watching already, and STATE 1 is what starts the
    // pairing, so the other order could let it act on a missing or old id.
    ASSERT_EQ(list.key.SetString(u"GUID", id), platform::RegStatus::Success);
    ASSERT_EQ(list.key.SetDword(u"STATE", 1), platform::RegStatus::Success);
    // STATE 2 is the transport's answer that Authenticate can be read; reading earlier could find
    // no digits.
    ASSERT_TRUE(Eventually([&] { return Dword(list.key, u"STATE") == 2; }, 5s));
    std::u16string digits;
    char buffer[16] = {};
    // In: room for 16 bytes. Out: the length of the value, which has to be 4 for "4242", so a
    // stored terminating zero would fail the comparison.
    std::uint32_t size = sizeof buffer;
    platform::RegType type{};
    ASSERT_EQ(list.key.QueryValueNarrow("Authenticate", &type, buffer, &size),
              platform::RegStatus::Success);
    EXPECT_EQ(std::string(buffer, size), "4242");
    // Confirms the digits. The entry under the paired list is awaited because the transport
    // finishes the exchange on its own time.
    ASSERT_EQ(list.key.SetDword(u"STATE", 3), platform::RegStatus::Success);
    ASSERT_TRUE(Eventually(
        [&] {
            return static_cast<bool>(platform::RegKey::Open(
                platform::RegHive::LocalMachine, std::u16string(kPairedListKey) + u"\\" + id,
                platform::RegAccess::Read));
        },
        5s));
    EXPECT_EQ(Dword(list.key, u"STATE"), 0u);
    // Comparing the whole list also proves that the camera got exactly one result.
    EXPECT_EQ(camera->Log().pairingResults, std::vector<std::uint32_t>{0x2001});
    t->vtbl->Release(t);
}

}  // namespace
}  // namespace ptpip
