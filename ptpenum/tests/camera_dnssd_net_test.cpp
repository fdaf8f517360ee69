// The whole road from a DNS-SD announcement, in network namespaces of the
// test's own with a system bus and an avahi-daemon of its own: the simulated
// camera publishes "_ptp._tcp" through the daemon and sends no UDP
// announcement, so the enumerator daemon (started as its unit starts it) can
// only find it by DNS-SD. It checks the pairing and starts the storage host,
// and every image arrives in the destination folder byte for byte, once.
// Needs root.
#include <gtest/gtest.h>

#include <signal.h>

#include "avahi_netns.h"
#include "camera_road.h"
#include "discovery_netns.h"
#include "program_runner.h"
#include "ptpipcam/announce.h"
#include "ptpipcam/camera.h"

namespace {

using namespace camera_road;
using ptpip::testing::AvahiOnPrivateBus;
using ptpip::testing::NetnsPair;

class CameraDnsSdTest : public ProgramTest {
protected:
    NetnsPair ns;
    AvahiOnPrivateBus avahi;
    std::unique_ptr<ptpip::testing::Program> avahiDaemon;

    void SetUp() override {
        if (geteuid() != 0) {
            if (ptpip::testing::InCi())
                FAIL() << "network namespaces need root";
            GTEST_SKIP() << "needs root to make network namespaces";
        }
        for (const char* p : {ptpip::testing::kIpProgram, ptpip::testing::kAvahiDaemonProgram,
                              ptpip::testing::kDbusDaemonProgram})
            if (!ptpip::testing::HaveProgram(p))
                GTEST_SKIP() << p << " is not installed";
        bool cannot = false;
        if (auto why = ns.Make("lwenumsd", false, cannot); !why.empty()) {
            if (cannot && !ptpip::testing::InCi())
                GTEST_SKIP() << "cannot make a network namespace here: " << why;
            FAIL() << why;
        }
        ASSERT_EQ(avahi.StartBus(scratch.path(), "v0"), "");
        bool started = false;
        avahiDaemon = avahi.StartDaemon(ns.a, started);
        ASSERT_TRUE(started) << avahiDaemon->seen();
    }
};

TEST_F(CameraDnsSdTest, ImagesOfEverySizeArriveOnceFromACameraFoundByDnsSd) {
    constexpr std::uint64_t kTen = 10u << 20, kLarge = 300u << 20;
    ptpipcam::CameraOptions o;
    o.name = "Studio Camera";
    o.guid.fill(0x16);
    o.files = {{"EMPTY.JPG", {}, 0},
               {"ONE.JPG", {0x5A}, 0},
               {"TEN.JPG", {}, kTen},
               {"LARGE.MOV", {}, kLarge}};
    // On the namespace's own link, where the announcement's address points.
    auto camera = ptpipcam::Camera::Start(o, 0, "10.77.0.1");
    ASSERT_TRUE(camera);

    const std::u16string deviceId = u"{16161616-1616-1616-1616-161616161616}";
    const fs::path destination = scratch / "Pictures received";
    PrepareRoad(deviceId, destination);

    ptpipcam::DnsSdAnnouncement a;
    a.instance = "Studio Camera";
    a.tcpPort = camera->port();
    a.guid = o.guid;
    a.applications.clear();  // no application named: the storage host serves it
    auto published = ptpipcam::AnnounceByDnsSd(a);
    ASSERT_TRUE(published);
    ASSERT_TRUE(WaitUntil([&] { return published->Established(); }));

    // The storage host's partial files stay in the test's own folder.
    const fs::path temp = scratch / "tmp";
    fs::create_directories(temp);
    extraEnv = avahi.Env();
    extraEnv.push_back("TMPDIR=" + temp.string());
    givenIdentity = false;
    Running daemon = Start({"-a", "-d=" + kStandIn});
    std::string said;
    ASSERT_TRUE(daemon.ReadUntil("running", said)) << said;

    ASSERT_TRUE(WaitUntil([&] { return FilesUnder(destination).size() >= 4; }))
        << "arrived: " << FilesUnder(destination).size();
    // The camera offers nothing more once all were taken; each was taken once.
    ASSERT_TRUE(WaitUntil([&] { return camera->Log().objectResults.size() >= 4; }));
    auto files = FilesUnder(destination);
    EXPECT_EQ(files.size(), 4u) << "each image once";
    EXPECT_EQ(Contents(files["EMPTY.JPG"]), std::vector<std::uint8_t>{});
    EXPECT_EQ(Contents(files["ONE.JPG"]), std::vector<std::uint8_t>{0x5A});
    EXPECT_TRUE(HoldsPattern(files["TEN.JPG"], kTen));
    EXPECT_TRUE(HoldsPattern(files["LARGE.MOV"], kLarge));
    std::map<std::string, int> taken;
    for (const auto& [name, result] : camera->Log().objectResults)
        taken[name] += result == 0x2001 ? 1 : 0;
    EXPECT_EQ(taken, (std::map<std::string, int>{
                         {"EMPTY.JPG", 1}, {"ONE.JPG", 1}, {"TEN.JPG", 1}, {"LARGE.MOV", 1}}));
    // No partial file is left behind.
    std::size_t leftovers = 0;
    for (auto it = fs::recursive_directory_iterator(temp); it != fs::recursive_directory_iterator();
         ++it)
        leftovers += it->is_regular_file() ? 1 : 0;
    EXPECT_EQ(leftovers, 0u);

    kill(daemon.pid, SIGTERM);
    int status = 0;
    said += daemon.Finish(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}

}  // namespace
