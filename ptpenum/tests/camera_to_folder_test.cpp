// The whole road, in a network namespace of its own: a simulated camera
// announces itself on the UDP discovery port, the enumerator daemon (started
// as its unit starts it) finds it through the device-manager stand-in and the
// PTP-IP library, checks the pairing and starts the storage host, whose
// storage plug-in saves the images in the destination folder. The camera
// drops its connection in the middle of the large image and comes back: the
// image resumes and arrives whole, once.
#include <gtest/gtest.h>

#include <signal.h>

#include "camera_road.h"
#include "platform/registry.h"
#include "platform/testing/private_network.h"
#include "program_runner.h"
#include "ptpipcam/announce.h"
#include "ptpipcam/camera.h"

namespace {

using namespace camera_road;
using platform::RegHive;

class CameraToFolderTest : public ProgramTest {};

TEST_F(CameraToFolderTest, ImagesOfEverySizeArriveOnceAndACutImageResumes) {
    LW_REQUIRE_PRIVATE_NETWORK();
    constexpr std::uint64_t kLarge = 10u << 20;
    ptpipcam::CameraOptions o;
    o.name = "Road Camera";
    o.guid.fill(0x11);
    o.files = {{"EMPTY.JPG", {}, 0}, {"ONE.JPG", {0x5A}, 0}, {"LARGE.MOV", {}, kLarge}};
    o.dropAfterObjectBytes = 3 * (1u << 20) + (1u << 19);
    auto camera = ptpipcam::Camera::Start(o);
    ASSERT_TRUE(camera);

    const std::u16string deviceId = u"{11111111-1111-1111-1111-111111111111}";
    // Searches of the PTP-IP library go to loopback, where the camera answers.
    SetText(RegHive::LocalMachine, u"Software\\Vintrel\\PtpITcp\\Parameters", u"BroadcastAddress",
            u"127.0.0.1");
    const fs::path destination = scratch / "Pictures received";
    PrepareRoad(deviceId, destination);

    ptpipcam::AnnounceOptions a;
    a.guid = o.guid;
    a.name = u"Road Camera";
    a.tcpPort = camera->port();
    auto announcer = ptpipcam::UdpAnnouncer::Start(a);
    ASSERT_TRUE(announcer);

    givenIdentity = false;
    Running daemon = Start({"-a", "-d=" + kStandIn});
    std::string said;
    ASSERT_TRUE(daemon.ReadUntil("running", said)) << said;

    // The cut: nothing half-written shows in the destination meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return camera->Log().drops == 1; }))
        << "the large image was never read";
    auto early = FilesUnder(destination);
    EXPECT_EQ(early.count("LARGE.MOV"), 0u) << "a cut image was delivered";
    // The camera goes out of range and comes back.
    announcer->Goodbye("127.0.0.1");
    announcer->Announce("127.0.0.1");

    ASSERT_TRUE(WaitUntil([&] { return FilesUnder(destination).size() >= 3; }))
        << "arrived: " << FilesUnder(destination).size();
    auto files = FilesUnder(destination);
    EXPECT_EQ(files.size(), 3u) << "each image once";
    EXPECT_EQ(Contents(files["EMPTY.JPG"]), std::vector<std::uint8_t>{});
    EXPECT_EQ(Contents(files["ONE.JPG"]), std::vector<std::uint8_t>{0x5A});
    EXPECT_TRUE(HoldsPattern(files["LARGE.MOV"], kLarge))
        << "the resumed image differs from the camera's";
    // Resumed, not started again: the large image's first bytes were read once.
    int fromStart = 0;
    for (const auto& op : camera->Log().operations)
        if (op.code == 0x101B && op.params.size() == 3 && op.params[0] == 3 && op.params[1] == 0)
            ++fromStart;
    EXPECT_EQ(fromStart, 1);

    kill(daemon.pid, SIGTERM);
    int status = 0;
    said += daemon.Finish(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}

}  // namespace
