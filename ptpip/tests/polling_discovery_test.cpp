// Polling discovery of the addresses listed in the registry, against the
// simulated camera.
#include <gtest/gtest.h>

#include "discovery_reports.h"
#include "enum_registry.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "ptpipcam/camera.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;
using testing::ModuleUnderTest;

// Each test here creates one registry subkey per camera address, named by the address itself, then
// starts the polling module and compares its report log with what the simulated cameras offered.
// Listing has to come before Start, because Start(0) already makes the first pass before it
// returns. The cameras are objects in the test, so destroying one is how it gets switched off.
void List(const std::u16string& url) {
    auto k = platform::RegKey::Create(platform::RegHive::LocalMachine,
                                      std::u16string(kPollingListKey) + u"\\" + url,
                                      platform::RegAccess::AllAccess);
    ASSERT_TRUE(k);
}

class PollingTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

TEST_F(PollingTest, EmptyListReportsNothing) {
    ModuleUnderTest m(CreatePollingModule);
    ASSERT_EQ(m.Start(0), ptpi::kOk);
    EXPECT_EQ(m.log.Count(), 0u);
}

TEST_F(PollingTest, ListedCameraArrivesOnceAndLeavesWhenSwitchedOff) {
    ptpipcam::CameraOptions options;
    options.name = "Polled Camera";
    auto camera = ptpipcam::Camera::Start(options);
    ASSERT_TRUE(camera);
    ptpipcam::CameraOptions refusing;
    refusing.refuseCommandInit = -1;
    auto refuser = ptpipcam::Camera::Start(refusing);
    ASSERT_TRUE(refuser);
    List(camera->Url());
    List(refuser->Url());
    List(u"ptp://camera.example:15740/");  // host names are never looked up
    List(u"not a url");

    ModuleUnderTest m(CreatePollingModule);
    ASSERT_EQ(m.Start(0), ptpi::kOk);  // returns after the first pass
    auto seen = m.log.All();
    // Four addresses are listed but one report is due: the refusing camera, the host name and the
    // malformed text must each be passed over without a report.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ptpi::kReportArrived);
    EXPECT_EQ(seen[0].url, camera->Url());
    EXPECT_EQ(seen[0].name, u"Polled Camera");
    EXPECT_EQ(seen[0].deviceId, u"{76543210-BA98-FEDC-0123-456789ABCDEF}");
    EXPECT_EQ(seen[0].vendor, u"0");
    EXPECT_EQ(seen[0].product, u"0");
    EXPECT_EQ(camera->Log().commandInits, 1);

    // The arrival already counts as the first report, so waiting for two means waiting for the
    // departure.
    camera.reset();
    ASSERT_TRUE(m.log.WaitFor(2, 8s));
    seen = m.log.All();
    EXPECT_EQ(seen[1].kind, ptpi::kReportGone);
    EXPECT_EQ(seen.size(), 2u);
    // Polling lists nothing in the registry.
    EXPECT_FALSE(platform::RegKey::Open(platform::RegHive::LocalMachine, kEnumListKey,
                                        platform::RegAccess::Read));
}

TEST_F(PollingTest, ReleaseWakesAHandshakeWithASilentResponder) {
    auto camera = ptpipcam::Camera::Start({});
    ASSERT_TRUE(camera);
    camera->SetSilent(true);
    List(camera->Url());
    // Held by pointer so that the release can be timed on its own, before the test's scope ends.
    auto m = std::make_unique<ModuleUnderTest>(CreatePollingModule);
    // Start gets 1 here, not 0, so that it need not wait for a first pass that the silent camera
    // holds up.
    ASSERT_EQ(m->Start(1), ptpi::kOk);
    // Gives the module time to connect and get stuck in the handshake before it is released.
    std::this_thread::sleep_for(300ms);
    auto start = std::chrono::steady_clock::now();
    m.reset();
    // Well under the 30-second handshake time-out it would otherwise wait out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace ptpip
