// The simulated camera against an independent PTP/IP initiator, gphoto2: if
// it can read the summary and fetch a file, the camera speaks the protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/testing/private_network.h"
#include "platform/testing/scratch.h"
#include "ptpipcam/camera.h"
#include "run_program.h"

namespace ptpip {
namespace {

using namespace std::chrono_literals;

constexpr const char* kGphoto2 = "/usr/bin/gphoto2";

// gphoto2 opens its event connection on the standard port whatever port its
// command connection used, so the camera listens there; one case only, so that
// parallel cases never compete for the port. Where it can, the program runs in a
// network namespace of its own (private_network.h), where that port is always free.
constexpr std::uint16_t kStandardPort = 15740;

TEST(Gphoto2PeerTest, ReadsTheSummaryListsAndFetchesAFile) {
    if (!testing::HaveProgram(kGphoto2)) {
        if (testing::InCi())
            FAIL() << "gphoto2 is missing";
        GTEST_SKIP() << "gphoto2 is not installed";
    }
    platform::testing::ScratchDir scratch;
    ptpipcam::CameraOptions options;
    options.files[0].data.resize(70000);  // more than one Data packet
    for (std::size_t i = 0; i < options.files[0].data.size(); ++i)
        options.files[0].data[i] = static_cast<std::uint8_t>(i * 13);
    options.dataPacketSize = 32768;
    auto cam = ptpipcam::Camera::Start(options, kStandardPort);
    if (!cam) {
        if (testing::InCi())
            FAIL() << "port 15740 is in use";
        GTEST_SKIP() << "port 15740 on loopback is in use by another program";
    }
    auto gphoto2 = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {kGphoto2, "--port", "ptpip:127.0.0.1", "--camera",
                                        "PTP/IP Camera"};
        all.insert(all.end(), args.begin(), args.end());
        // gphoto2 keeps its settings (and the GUID it sends) under HOME.
        return testing::Run(all, 60s, {"HOME=" + scratch.path().string()});
    };

    auto summary = gphoto2({"--summary"});
    EXPECT_EQ(summary.status, 0) << summary.output;
    EXPECT_NE(summary.output.find("Model: Simulated Camera"), std::string::npos) << summary.output;
    EXPECT_NE(summary.output.find("StorageDescription: Simulated Card"), std::string::npos);
    auto log = cam->Log();
    EXPECT_TRUE(std::any_of(log.operations.begin(), log.operations.end(),
                            [](const auto& op) { return op.code == 0x1001; }));

    auto list = gphoto2({"--list-files"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("IMG_0001.JPG"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("NOTES.TXT"), std::string::npos) << list.output;

    std::string target = (scratch / "fetched.jpg").string();
    auto get = gphoto2({"--get-file", "1", "--filename", target});
    EXPECT_EQ(get.status, 0) << get.output;
    std::ifstream in(target, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, options.files[0].data);
}

}  // namespace
}  // namespace ptpip
