// The machine hive as ordinary users see it: a hive root wrote, and users made
// for the test, each reading and writing it through an overlay of their own.
// Every access runs in a helper process, as a user or as root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch.h"
#include "platform/testing/test_user.h"
#include "platform/testing/users_test.h"

namespace {

using platform::testing::TestUser;
namespace fs = std::filesystem;

constexpr const char* kDefaults = "SOFTWARE\\Zorvel\\Defaults";
constexpr const char* kEnumList = "SOFTWARE\\Classes\\CLSID\\{b753a2ae}\\EnumList";

class RegistryOverlay : public platform::testing::UsersTest {
protected:
    RegistryOverlay() : UsersTest("platform_registry_helper") {}
    std::string Set(const TestUser* user, const std::string& key, const std::string& name,
                    const std::string& value) {
        return Run(user, {"set", key, name, value});
    }
};

TEST_F(RegistryOverlay, MachineValuesShowThroughTheUsersOwnShadowThemAndStay) {
    ASSERT_EQ(Set(root, kDefaults, "v", "7"), "exit 0");
    ASSERT_EQ(Set(root, kDefaults, "w", "8"), "exit 0");
    ASSERT_EQ(Set(root, std::string(kDefaults) + "\\Shared", "x", "1"), "exit 0");

    EXPECT_EQ(Run(a, {"get", kDefaults, "v"}), "0 7");
    ASSERT_EQ(Set(a, kDefaults, "v", "9"), "exit 0");
    ASSERT_EQ(Set(a, kDefaults, "mine", "1"), "exit 0");
    ASSERT_EQ(Set(a, std::string(kDefaults) + "\\Own", "y", "1"), "exit 0");
    EXPECT_EQ(Run(a, {"get", kDefaults, "v"}), "0 9");
    // Neither the machine hive nor another user sees it.
    EXPECT_EQ(Run(root, {"get", kDefaults, "v"}), "0 7");
    EXPECT_EQ(Run(b, {"get", kDefaults, "v"}), "0 7");
    // The union, the user's own first, each name once.
    EXPECT_EQ(Run(a, {"names", kDefaults}), "v,mine,w|Own,Shared");
    EXPECT_EQ(Run(b, {"names", kDefaults}), "v,w|Shared");

    // A value only the machine hive holds cannot be deleted (access denied);
    // deleting the user's own shows the machine's again.
    EXPECT_EQ(Run(a, {"del", kDefaults, "w"}), "5");
    EXPECT_EQ(Run(a, {"del", kDefaults, "v"}), "0");
    EXPECT_EQ(Run(a, {"get", kDefaults, "v"}), "0 7");
    EXPECT_EQ(Run(a, {"del", kDefaults, "v"}), "5");
    EXPECT_EQ(Run(a, {"del", kDefaults, "nothing"}), "2");
    EXPECT_EQ(Run(root, {"names", kDefaults}), "v,w|Shared");
}

TEST_F(RegistryOverlay, UsersCannotSeeOrOpenEachOthersOverlay) {
    const std::string device = std::string(kEnumList) + "\\{DEV}";
    ASSERT_EQ(Set(a, device, "STATE", "2"), "exit 0");
    ASSERT_EQ(Set(a, device, "Authenticate", "4711"), "exit 0");
    EXPECT_EQ(Run(a, {"get", device, "Authenticate"}), "0 4711");
    EXPECT_EQ(Run(b, {"get", device, "STATE"}), "2");
    EXPECT_EQ(Run(root, {"get", device, "STATE"}), "2");

    const fs::path overlay = world.home(*a) / "config" / "zorvel" / "machine-overlay.db";
    struct stat st {};
    ASSERT_EQ(::stat(overlay.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, a->uid());
    ASSERT_EQ(::stat(overlay.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(Run(b, {"open-file", overlay.string()}), "13");  // EACCES
    EXPECT_EQ(Run(a, {"open-file", overlay.string()}), "0");
}

TEST_F(RegistryOverlay, WritesOfTheUserAndOfRootWakeAWatcherOfTheMachineKey) {
    ASSERT_EQ(Set(root, kEnumList, "STATE", "0"), "exit 0");
    struct Row {
        const char* label;
        const TestUser* writer;
    } rows[] = {{"another process of the same user", a}, {"root", root}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto watcher = world.Start(a, {"watch", kEnumList});
        ASSERT_EQ(watcher->ReadLine(), "armed");
        ASSERT_EQ(Set(row.writer, std::string(kEnumList) + "\\{DEV}", "STATE", "1"), "exit 0");
        EXPECT_EQ(watcher->ReadLine(), "fired");
    }
}

TEST_F(RegistryOverlay, WriterKilledMidWriteLeavesTheOverlayConsistent) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto churn = world.Start(a, {"churn", "SOFTWARE\\Churn"});
        ASSERT_EQ(churn->ReadLine(), "go");
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 70 * attempt));
        churn->Kill();
        churn->Wait();
        EXPECT_EQ(Run(a, {"verify"}), "0");
        EXPECT_EQ(Set(a, "SOFTWARE\\Churn", "after", "1"), "exit 0");
    }
    // The machine hive never saw any of it.
    EXPECT_EQ(Run(root, {"names", "SOFTWARE\\Churn"}), "2");
}

}  // namespace
