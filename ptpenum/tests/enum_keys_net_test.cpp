// The pairing handshake's keys as two desktop users on one machine meet them:
// each user's wizard and enumerator share theirs, and another local user can
// neither read the pairing digits nor move the handshake on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"
#include "platform/testing/test_user.h"
#include "platform/testing/users_test.h"

namespace {

using platform::testing::TestUser;
namespace fs = std::filesystem;

class EnumeratorKeys : public platform::testing::UsersTest {
protected:
    EnumeratorKeys() : UsersTest("ptpenum_enum_keys_helper") {}
};

TEST_F(EnumeratorKeys, AnotherUserCannotReadTheDigitsNorWriteTheState) {
    ASSERT_EQ(Run(a, {"write", "2", "482913"}), "exit 0");
    EXPECT_EQ(Run(a, {"read"}), "2|482913");

    EXPECT_EQ(Run(b, {"read"}), "-|-");
    // What b writes stays b's: a's handshake is where a left it.
    Run(b, {"write", "3", "000000"});
    EXPECT_EQ(Run(a, {"read"}), "2|482913");
    EXPECT_EQ(Run(nullptr, {"read"}), "-|-");  // nothing went to the machine hive

    // The file that holds a's values is a's alone.
    bool sawOverlay = false;
    for (const auto& entry : fs::recursive_directory_iterator(world.home(*a))) {
        if (entry.path().filename() != "machine-overlay.db")
            continue;
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, a->uid());
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
        sawOverlay = true;
    }
    EXPECT_TRUE(sawOverlay);
}

TEST_F(EnumeratorKeys, PairedCamerasAreEachUsersOwn) {
    ASSERT_EQ(Run(a, {"write-paired", "{0A0B0C0D-0000-0000-0000-000000000001}"}), "exit 0");
    EXPECT_EQ(Run(a, {"paired"}), "[{0A0B0C0D-0000-0000-0000-000000000001}]");
    EXPECT_EQ(Run(b, {"paired"}), "[]");
}

}  // namespace
