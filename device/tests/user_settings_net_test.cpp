// The wizard's machine-wide settings as ordinary users meet them: each user
// keeps the device passwords remembered, protected and apart from the others,
// and reads the language an administrator set for the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/test_user.h"
#include "platform/testing/users_test.h"

namespace {

using platform::testing::TestUser;
namespace fs = std::filesystem;

constexpr const char* kGuid = "{00112233-4455-6677-8899-AABBCCDDEEFF}";

class UserSettings : public platform::testing::UsersTest {
protected:
    UserSettings() : UsersTest("device_user_settings_helper") {}
};

TEST_F(UserSettings, EachUserRemembersTheirOwnPasswordProtected) {
    ASSERT_EQ(Run(a, {"write-password", kGuid, "alpha-secret"}), "exit 0");
    EXPECT_EQ(Run(a, {"read-password", kGuid}), "[alpha-secret]");
    EXPECT_EQ(Run(b, {"read-password", kGuid}), "[]");
    ASSERT_EQ(Run(b, {"write-password", kGuid, "bravo"}), "exit 0");
    EXPECT_EQ(Run(b, {"read-password", kGuid}), "[bravo]");
    EXPECT_EQ(Run(a, {"read-password", kGuid}), "[alpha-secret]");
    EXPECT_EQ(Run(root, {"read-password", kGuid}), "[]");  // the machine hive kept nothing

    // At rest the password is not in the overlay in any readable form.
    const fs::path overlay = world.home(*a) / "config" / "zorvel" / "machine-overlay.db";
    std::string bytes;
    for (const auto& file : fs::directory_iterator(overlay.parent_path())) {
        std::ifstream in(file.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(bytes.empty());
    const std::string wide("a\0l\0p\0h\0a\0-\0s\0e\0c\0r\0e\0t", 23);
    EXPECT_EQ(bytes.find("alpha-secret"), std::string::npos);
    EXPECT_EQ(bytes.find(wide), std::string::npos);
}

TEST_F(UserSettings, TheLanguageAnAdministratorSetIsEveryUsers) {
    platform::RegSetMachineView(platform::RegMachineView::Direct);
    {
        auto key = platform::RegKey::Create(platform::RegHive::LocalMachine,
                                            u"SOFTWARE\\Zorvel\\Linkwright",
                                            platform::RegAccess::AllAccess);
        ASSERT_TRUE(key);
        ASSERT_EQ(key.key.SetString(u"language", u"DE"), platform::RegStatus::Success);
    }
    EXPECT_EQ(Run(a, {"language"}), "[DE]");
    EXPECT_EQ(Run(b, {"language"}), "[DE]");
}

}  // namespace
