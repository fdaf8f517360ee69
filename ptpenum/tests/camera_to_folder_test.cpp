// The whole road, in a network namespace of its own: a simulated camera
// announces itself on the UDP discovery port, the enumerator daemon (started
// as its unit starts it) finds it through the device-manager stand-in and the
// PTP-IP library, checks the pairing and starts the storage host, whose
// storage plug-in saves the images in the destination folder. The camera
// drops its connection in the middle of the large image and comes back: the
// image resumes and arrives whole, once.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <thread>

#include "enum_keys.h"
#include "platform/registry.h"
#include "platform/testing/private_network.h"
#include "platform/text.h"
#include "program_runner.h"
#include "ptpipcam/announce.h"
#include "ptpipcam/camera.h"

namespace {

using namespace std::chrono_literals;
using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

constexpr auto kBound = 90s;

void SetText(RegHive hive, const std::u16string& key, const std::u16string& name,
             const std::u16string& value) {
    auto k = RegKey::Create(hive, key, RegAccess::AllAccess);
    ASSERT_TRUE(k);
    ASSERT_EQ(k.key.SetString(name, value), RegStatus::Success);
}

// The regular files under the folder, by name, with their contents.
std::map<std::string, std::vector<std::uint8_t>> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[it->path().filename().string()] =
            std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

template <typename Done>
bool WaitUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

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

    const std::u16string params = ptpenum::kParametersKey;
    const std::u16string deviceId = u"{11111111-1111-1111-1111-111111111111}";
    // Searches of the PTP-IP library go to loopback, where the camera answers.
    SetText(RegHive::LocalMachine, u"Software\\Vintrel\\PtpITcp\\Parameters", u"BroadcastAddress",
            u"127.0.0.1");
    // Paired with this enumerator, as the wizard's pairing leaves it.
    SetText(RegHive::LocalMachine, params + u"\\PairedList\\" + deviceId, u"enumeratorID",
            u"ZvPtpEnum");
    {
        auto paired = RegKey::Open(RegHive::LocalMachine, params + u"\\PairedList\\" + deviceId,
                                   RegAccess::AllAccess);
        ASSERT_TRUE(paired);
        ASSERT_EQ(paired.key.SetDword(u"flags", 1), RegStatus::Success);
    }
    // The storage host serves cameras that name no application.
    const std::u16string handler = params + u"\\ModuleList\\Storage";
    SetText(RegHive::LocalMachine, handler, u"enumeratorID", u"ZvPtpEnum");
    SetText(RegHive::LocalMachine, handler, u"appProtocol", u"$DSC");
    SetText(RegHive::LocalMachine, handler, u"cmdLine",
            platform::Utf8ToUtf16("\"" + (kBin / "ZvPtpipStorage").string() + "\" -plugin \"" +
                                  (kBin / "libLQKStoragePlugin.so").string() + "\""));
    const fs::path destination = scratch / "Pictures received";
    SetText(RegHive::CurrentUser, u"Software\\Zorvel\\Linkwright", u"DestinationFolderPath",
            platform::Utf8ToUtf16(destination.string()));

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
    EXPECT_EQ(files["EMPTY.JPG"], std::vector<std::uint8_t>{});
    EXPECT_EQ(files["ONE.JPG"], std::vector<std::uint8_t>{0x5A});
    const auto& large = files["LARGE.MOV"];
    ASSERT_EQ(large.size(), kLarge);
    bool pattern = true;
    for (std::size_t i = 0; i < large.size() && pattern; ++i)
        pattern = large[i] == i % 251;
    EXPECT_TRUE(pattern) << "the resumed image differs from the camera's";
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
