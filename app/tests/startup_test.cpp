#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/application.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

constexpr std::string_view kOwn = "Software\\Zorvel\\Linkwright";
constexpr std::string_view kOld = "Software\\Zorvel\\LQKStoragePlugin";

struct Stored {
    bool present = false;
    std::u16string folder;
    std::uint32_t external = 99, showWith = 99;
};

Stored ReadOwn() {
    Stored s;
    auto k = RegKey::Open(RegHive::CurrentUser, kOwn, RegAccess::Read);
    if (!k)
        return s;
    s.present = true;
    (void)k.key.GetString(u"DestinationFolderPath", s.folder);
    (void)k.key.GetDword(u"UseExternalFolder", s.external);
    (void)k.key.GetDword(u"ShowWithApp", s.showWith);
    return s;
}

TEST(FirstRunMigration, DefaultsWhenNeitherKeyExists) {
    platform::testing::ScratchDir scratch;
    MigrateFirstRun();
    const Stored s = ReadOwn();
    ASSERT_TRUE(s.present);
    auto pictures = platform::FolderPath(platform::Folder::Pictures);
    ASSERT_TRUE(pictures);
    EXPECT_EQ(std::filesystem::path(s.folder), *pictures / "Linkwright");
    EXPECT_EQ(s.external, 0u);
    EXPECT_EQ(s.showWith, 2u);
}

TEST(FirstRunMigration, AnExistingEmptyKeyStopsIt) {
    platform::testing::ScratchDir scratch;
    ASSERT_TRUE(RegKey::Create(RegHive::CurrentUser, kOwn, RegAccess::AllAccess));
    MigrateFirstRun();
    const Stored s = ReadOwn();
    EXPECT_TRUE(s.folder.empty());
    EXPECT_EQ(s.showWith, 99u);
}

TEST(FirstRunMigration, OlderValuesAreTakenWhenUsable) {
    struct Case {
        const char* what;
        std::u16string folder;  // empty: not written
        bool photoyardAsText;
        std::uint32_t photoyard;
        std::u16string expectFolder;  // empty: the default
        std::uint32_t expectShow;
    } cases[] = {
        {"plain", u"/data/old", false, 0, u"/data/old", 2},
        {"photoyard on", u"/data/old", false, 7, u"/data/old", 3},
        {"photoyard as text", u"", true, 1, u"", 2},
        {"path too long", std::u16string(600, u'x'), false, 1, u"", 3},
    };
    for (const Case& c : cases) {
        platform::testing::ScratchDir scratch;
        auto old = RegKey::Create(RegHive::CurrentUser, kOld, RegAccess::AllAccess);
        ASSERT_TRUE(old);
        if (!c.folder.empty()) {
            ASSERT_EQ(old.key.SetString(u"DestinationFolderPath", c.folder), RegStatus::Success);
        }
        ASSERT_EQ(old.key.SetDword(u"UseExternalFolder", 1), RegStatus::Success);
        if (c.photoyardAsText) {
            ASSERT_EQ(old.key.SetString(u"ShowWithPhotoyard", u"1"), RegStatus::Success);
        } else {
            ASSERT_EQ(old.key.SetDword(u"ShowWithPhotoyard", c.photoyard), RegStatus::Success);
        }
        MigrateFirstRun();
        const Stored s = ReadOwn();
        if (c.expectFolder.empty()) {
            EXPECT_EQ(std::filesystem::path(s.folder).filename(), "Linkwright") << c.what;
        } else {
            EXPECT_EQ(s.folder, c.expectFolder) << c.what;
        }
        EXPECT_EQ(s.external, 1u) << c.what;
        EXPECT_EQ(s.showWith, c.expectShow) << c.what;
    }
}

// The real program, started twice: the second start ends at once and leaves
// the first running.
TEST(SingleInstanceProgram, SecondStartEndsAndTheFirstRuns) {
    platform::testing::ScratchDir scratch;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LW_HIGHTARN_STATE_DIR", (scratch / "sim").c_str(), 1);
    setenv("LW_HIGHTARN_DEVICES", "transmitter wizardmode=0", 1);
    const auto program = platform::ProgramFolder() / "linkwright";
    auto first = platform::Process::Start(program, {});
    ASSERT_TRUE(first);
    const auto lock = scratch / "runtime" / "linkwright.lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(lock) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(lock));
    auto second = platform::Process::Start(program, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Wait(std::chrono::milliseconds(10000)), platform::WaitResult::Signalled);
    EXPECT_EQ(second->ExitCode(), 0u);
    EXPECT_NE(first->Wait(std::chrono::milliseconds(200)),
              platform::WaitResult::Signalled);  // still running
    (void)first->Kill();
    (void)first->Wait(std::chrono::milliseconds(5000));
}

// Without its language file the program writes nothing and opens no window of its own.
TEST(LanguageFileMissing, TheProgramStopsBeforeItsSettings) {
    platform::testing::ScratchDir scratch;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto alone = scratch / "alone";
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(platform::ProgramFolder() / "linkwright", alone / "linkwright");
    auto p = platform::Process::Start(alone / "linkwright", {});
    ASSERT_TRUE(p);
    // It waits on the "Load error" box; nothing was written meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(ReadOwn().present);
    EXPECT_FALSE(std::filesystem::exists(scratch / "runtime" / "linkwright.lock"));
    (void)p->Kill();
    (void)p->Wait(std::chrono::milliseconds(5000));
}

}  // namespace
