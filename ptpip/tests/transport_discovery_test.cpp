// The transport with its real discovery modules: a synchronous enumeration
// waits for every module's first pass and reports each known device once.
#include <gtest/gtest.h>

#include <algorithm>

#include "discovery_reports.h"
#include "enum_registry.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/testing/private_network.h"
#include "platform/testing/scratch.h"
#include "ptpipcam/announce.h"
#include "ptpipcam/camera.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;

// Runs discovery from end to end in one process: a camera listed in the registry for polling and
// another announced over UDP on loopback must both reach one report log through a single
// SetEnumRoutine call. Ports, broadcast address and polling entry are set up before the transport
// is created. FreeUdpPort lets the kernel pick a port and closes the socket on return, so the
// number is free to bind again; 0 means that it found none.
std::uint16_t FreeUdpPort() {
    auto s = platform::Socket::Create(platform::SocketKind::Udp);
    if (!s || s->Bind({platform::Ipv4::Loopback(), 0}))
        return 0;
    return s->LocalEndpoint()->port;
}

TEST(TransportDiscoveryTest, SynchronousEnumerationReportsEveryModulesDevicesOnce) {
    LW_REQUIRE_PRIVATE_NETWORK();
    platform::testing::ScratchDir scratch;
    BroadcastPorts ports{FreeUdpPort(), FreeUdpPort()};
    SetBroadcastPorts(ports);
    auto params = RegKey::Create(RegHive::LocalMachine, kPtpParametersKey, RegAccess::AllAccess);
    ASSERT_TRUE(params);
    // Keeps the broadcast search on loopback, where the announcer is reached.
    ASSERT_EQ(params.key.SetString(u"BroadcastAddress", u"127.0.0.1"),
              platform::RegStatus::Success);

    ptpipcam::CameraOptions polledOptions;
    polledOptions.name = "Polled";
    // The first GUID byte is 1 here and 2 for the announcer, which keeps the two apart as devices.
    polledOptions.guid[0] = 0x01;
    auto polled = ptpipcam::Camera::Start(polledOptions);
    ASSERT_TRUE(polled);
    ASSERT_TRUE(RegKey::Create(RegHive::LocalMachine,
                               std::u16string(kPollingListKey) + u"\\" + polled->Url(),
                               RegAccess::AllAccess));
    ptpipcam::AnnounceOptions announced;
    announced.name = u"Announced";
    announced.guid[0] = 0x02;
    announced.searchPort = ports.search;
    announced.announcePort = ports.announce;
    auto camera = ptpipcam::UdpAnnouncer::Start(announced);
    ASSERT_TRUE(camera);

    PTPI_TRANSPORT* t = nullptr;
    ASSERT_EQ(PtpiCreateTransport(&t), ptpi::kOk);
    testing::ReportLog log;
    auto start = std::chrono::steady_clock::now();
    // With 0 the call returns only after the first passes, so the log can be read right away.
    ASSERT_EQ(t->vtbl->SetEnumRoutine(t, 0, &testing::ReportLog::Routine, &log), ptpi::kOk);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);  // the DNS-SD module's wait
    auto seen = log.All();
    ASSERT_EQ(seen.size(), 2u);
    std::vector<std::u16string> names = {seen[0].name, seen[1].name};
    // The modules may report in either order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Announced", u"Polled"}));
    for (const auto& s : seen)
        EXPECT_EQ(s.kind, ptpi::kReportArrived);

    // No routine is kept: later announcements go nowhere.
    camera->SetExtra({7});
    camera->Announce("127.0.0.1");
    // Leaves time for a stray report to arrive; without it the unchanged count would prove little.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.Count(), 2u);
    t->vtbl->Release(t);
}

}  // namespace
}  // namespace ptpip
