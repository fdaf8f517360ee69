// Pairing registration against the stand-in library, once whole and once
// built without its pairing entry; each run by a helper whose program folder
// holds that library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/hightarn_library.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

TEST(RegisterPairingTest, NeedsTheLibrarysPairingEntry) {
    platform::testing::ScratchDir scratch;
    const fs::path state = scratch / "state";
    setenv("LW_HIGHTARN_STATE_DIR", state.c_str(), 1);
    const fs::path bin = platform::ProgramFolder();

    // The premise: the second build loads, and lacks only the entry.
    auto reduced = platform::DynamicLibrary::Load(
        (bin / "no-pairing" / hightarn_binding::kLibraryName).string());
    ASSERT_TRUE(reduced);
    EXPECT_NE(reduced->Symbol("LHMPeSvcCreate"), nullptr);
    EXPECT_EQ(reduced->Symbol("LHMAddPairedDevice"), nullptr);

    struct Case {
        const char* name;
        fs::path helper;
        std::uint32_t exitCode;
    } cases[] = {
        {"whole library", bin / "device_register_pairing_helper", 1},
        {"no LHMAddPairedDevice", bin / "no-pairing" / "register_pairing_helper", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(state);
        auto helper = platform::Process::Start(c.helper, {});
        ASSERT_TRUE(helper);
        ASSERT_EQ(helper->Wait(std::chrono::seconds(30)), platform::WaitResult::Signalled);
        EXPECT_EQ(helper->ExitCode(), c.exitCode);
        std::ifstream list(state / "paired.list");
        std::string line;
        std::getline(list, line);
        EXPECT_EQ(line, c.exitCode == 1 ? "{13121110-1514-1716-1819-1A1B1C1D1E1F}\tLQ-K" : "");
    }
}

}  // namespace
