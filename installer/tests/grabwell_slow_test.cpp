// A 1 GiB download from nginx on loopback: the bytes on disk are the source's
// and progress comes at least once per MiB up to the total.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "grabwell_window.h"
#include "installer/grabwell.h"
#include "nginx_server.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// Writes a 1 GiB source block by block into nginx's html directory, downloads it through one
// Grabwell instance into a scratch folder, and compares the two. Each block is made again from its
// index for the comparison, so the test holds no more than a few blocks of 8 MiB in memory.
constexpr std::size_t kBlock = 8 << 20;
constexpr std::size_t kBlocks = 128;  // 1 GiB

// The seed is the index plus 7, so block 0 uses seed 7 and the same index gives the same bytes
// again. Blocks have different seeds, so a swapped or repeated block shows up as a mismatch.
std::string Block(std::size_t index) {
    return lwtest::RandomBytes(kBlock, static_cast<unsigned>(index + 7));
}

TEST(GrabwellLarge, OneGibibyteArrivesIntact) {
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    platform::testing::ScratchDir scratch;  // in the build tree; removed with its files
    std::string why;
    auto server = lwtest::NginxServer::Start(scratch / "nginx", "", why);
    if (!server) {
        if (std::getenv("CI"))
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    {
        // The enclosing scope closes the stream, and with it writes out the buffered tail, before
        // the file is requested.
        std::ofstream out(server->htmlDir() / "large.bin", std::ios::binary);
        for (std::size_t i = 0; i < kBlocks; ++i) {
            const std::string b = Block(i);
            out.write(b.data(), static_cast<std::streamsize>(b.size()));
        }
        ASSERT_TRUE(out.good()) << "no room for the 1 GiB source";
    }
    const fs::path folder = scratch / "downloads";
    fs::create_directories(folder);

    lwtest::Window w;
    GrabwellInfo p;
    p.window = w.target.handle();
    p.url = platform::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(server->plainPort()) +
                                  "/large.bin");
    p.folder = platform::Utf8ToUtf16(folder.string());
    p.progressMessage = lwtest::kProgress;
    p.completionMessage = lwtest::kDone;
    p.timeout = 30;
    Grabwell* g = Grabwell_MakeInstance(&p);
    ASSERT_NE(g, nullptr);
    GrabwellInfo out;
    ASSERT_EQ(Grabwell_ConnectToServer(g, &out), 0);
    EXPECT_EQ(out.total, static_cast<std::int64_t>(kBlock * kBlocks));
    ASSERT_EQ(Grabwell_StartDownload(g), 0);
    ASSERT_TRUE(w.WaitForCompletion());
    EXPECT_EQ(*w.completion, 0);
    Grabwell_ReleaseInstance(g);
    fs::remove(server->htmlDir() / "large.bin");

    lwtest::ExpectProgressSound(w, 0, static_cast<std::int64_t>(kBlock * kBlocks));
    std::ifstream in(folder / "large.bin", std::ios::binary);
    std::string got(kBlock, '\0');
    std::size_t mismatched = 0;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        in.read(got.data(), static_cast<std::streamsize>(kBlock));
        // A short read leaves bytes of the previous block in the buffer, so the count is checked
        // as well as the contents.
        if (in.gcount() != static_cast<std::streamsize>(kBlock) || got != Block(i))
            ++mismatched;
    }
    EXPECT_EQ(mismatched, 0u) << "8 MiB blocks that differ from the source";
    // Reading exactly 1 GiB does not reach the end of file by itself; this catches extra bytes
    // after the last block.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    in.close();
    fs::remove(folder / "large.bin");
}

}  // namespace
