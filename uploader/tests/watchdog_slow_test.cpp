// The watchdog: once 30 s have passed, the entry in progress ends and no
// further entry is started.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixture.h"
#include "nginx_server.h"
#include "platform/testing/scratch.h"

namespace {

TEST(UploaderWatchdog, NoEntryStartsAfterThirtySeconds) {
    platform::testing::ScratchDir scratch;
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    // A peer that never answers the TLS handshake, with a time-out past the watchdog's.
    lwtest::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    lwtest::WriteSettingsFile("UploadAddress=https://127.0.0.1:" + std::to_string(silent.port()) +
                              "/\nTimeoutMs=45000\n");
    lwtest::StoreSetting(1);
    lwtest::AddPending({.id = 3, .values = {{10, "a", 1, {1}}}});
    lwtest::AddPending({.id = 4, .values = {{10, "b", 1, {2}}}});
    EXPECT_EQ(lwtest::RunProgram({"/g"}), 2);
    EXPECT_EQ(lwtest::StoredNumber("Result1"), 2);
    EXPECT_EQ(lwtest::StoredNumber("Result2"), -99) << "the second entry was not started";
    EXPECT_EQ(lwtest::StoredText("SendDate").size(), 14u);
    EXPECT_EQ(lwtest::PendingIds(), (std::vector<std::uint16_t>{3, 4}));
}

}  // namespace
