/*
 * Checks how the standard folders are found: from XDG variables, from the user-dirs.dirs file, or
 * from defaults under HOME. The parser is tested on its own with a table of texts, and the lookups
 * are tested on a ScratchDir with the environment pointed at it. Environment variables belong to
 * the whole process, so a test sets what it needs after building its ScratchDir. The last tests
 * check the mode and owner of private folders.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/testing/scratch.h"

namespace {
namespace fs = std::filesystem;
using platform::Folder;

TEST(ProgramFolder, IsTheFolderOfThisTestProgram) {
    // Tied to the name of the built test binary: renaming that target means changing this string.
    EXPECT_EQ(platform::ProgramPath().filename(), "platform_folders_test");
    EXPECT_TRUE(fs::is_directory(platform::ProgramFolder()));
}

// One text, the key to look for in it, and the folder wanted; an empty `expected` means that no
// folder is found.
struct UserDirsCase {
    const char* name;
    const char* text;
    const char* key;
    const char* expected;  // relative values are under home
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failures in
// place of the raw bytes of the struct.
void PrintTo(const UserDirsCase& c, std::ostream* os) {
    *os << c.name;
}

class UserDirsParse : public testing::TestWithParam<UserDirsCase> {};

TEST_P(UserDirsParse, FindsTheKeysFolder) {
    const auto& c = GetParam();
    const fs::path home = "/home/u";
    fs::path want = c.expected;
    // The empty case is left alone, because home / "" would give "/home/u/" and no longer mean
    // "nothing found".
    if (!want.empty() && want.is_relative())
        want = home / want;
    EXPECT_EQ(platform::ParseUserDirsEntry(c.text, c.key, home), want);
}

// In EscapedQuote the file text reads $HOME/a\"b: the backslash is dropped, the quote does not end
// the value, and the result is /home/u/a"b. The lambda turns each name into part of a test name,
// so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, UserDirsParse,
    testing::Values(
        UserDirsCase{"HomeRelative", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "PICTURES", "Bilder"},
        UserDirsCase{"Absolute", "# c\nXDG_DESKTOP_DIR=\"/data/desk\"\n", "DESKTOP", "/data/desk"},
        UserDirsCase{"HomeItself", "XDG_DESKTOP_DIR=\"$HOME\"", "DESKTOP", "/home/u"},
        UserDirsCase{"OtherKeyOnly", "XDG_MUSIC_DIR=\"$HOME/M\"\n", "PICTURES", ""},
        UserDirsCase{"PrefixOfLongerKey", "XDG_PICTURES_DIRX=\"$HOME/no\"\n", "PICTURES", ""},
        UserDirsCase{"RelativeIgnored", "XDG_PICTURES_DIR=\"Pics\"\n", "PICTURES", ""},
        UserDirsCase{"Unterminated", "XDG_PICTURES_DIR=\"$HOME/P\n", "PICTURES", ""},
        UserDirsCase{"EscapedQuote", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"", "DOCUMENTS", "a\"b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderPath, FollowsTheXdgVariablesAndUserDirsFile) {
    platform::testing::ScratchDir scratch;
    setenv("HOME", (scratch / "home").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    // An ofstream creates no folders, so "config" has to exist as soon as the ScratchDir is built.
    std::ofstream(scratch / "config" / "user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n";

    EXPECT_EQ(*platform::FolderPath(Folder::Config), scratch / "config");
    EXPECT_EQ(*platform::FolderPath(Folder::Data), scratch / "data");
    EXPECT_EQ(*platform::FolderPath(Folder::Cache), scratch / "cache");
    EXPECT_EQ(*platform::FolderPath(Folder::Pictures), scratch / "home" / "Bilder");
    EXPECT_EQ(*platform::FolderPath(Folder::Documents), "/srv/docs");
    // The file has no Desktop entry, so the default name under HOME is used.
    EXPECT_EQ(*platform::FolderPath(Folder::Desktop), scratch / "home" / "Desktop");

    // A relative value in an XDG variable does not count, and the lookup goes on to .config under
    // HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(*platform::FolderPath(Folder::Config), scratch / "home" / ".config");

    auto made = platform::FolderPath(Folder::Pictures, platform::CreateFolder::IfMissing);
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(*made));
}

TEST(FolderPath, MachineDataSitsBesideTheTestHives) {
    platform::testing::ScratchDir scratch;
    unsetenv("ZORVEL_MACHINE_DIR");
    EXPECT_EQ(platform::MachineDataFolder(), scratch / "machine");
    setenv("ZORVEL_MACHINE_DIR", (scratch / "elsewhere").c_str(), 1);
    EXPECT_EQ(platform::MachineDataFolder(), scratch / "elsewhere");
    // Cleared again so that later tests in this process do not pick up the folder.
    unsetenv("ZORVEL_MACHINE_DIR");
}

TEST(FolderPath, RuntimeFallsBackToAPrivateFolderWhenUnset) {
    platform::testing::ScratchDir scratch;
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", scratch.path().c_str(), 1);
    auto runtime = platform::FolderPath(Folder::Runtime);
    ASSERT_TRUE(runtime) << runtime.error().message();
    struct stat st {};
    ASSERT_EQ(stat(runtime->c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    unsetenv("TMPDIR");
}

TEST(PrivateTempFolder, IsMadeOwnerOnlyAndRefusedWhenOthersMayWrite) {
    platform::testing::ScratchDir scratch;
    setenv("TMPDIR", scratch.path().c_str(), 1);
    auto tmp = platform::PrivateTempFolder();
    ASSERT_TRUE(tmp) << tmp.error().message();
    struct stat st {};
    ASSERT_EQ(stat(tmp->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Ours but readable by others: tightened, not refused.
    ASSERT_EQ(chmod(tmp->c_str(), 0755), 0);
    ASSERT_TRUE(platform::PrivateTempFolder());
    ASSERT_EQ(stat(tmp->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone made it before us, open to all: never used.
    ASSERT_EQ(chmod(tmp->c_str(), 0777), 0);
    EXPECT_EQ(platform::PrivateTempFolder().error(), std::errc::permission_denied);

    // A planted link is refused too.
    fs::remove(*tmp);
    fs::create_directory(scratch / "target");
    // The link leads to a real folder, so a check that follows links would see an ordinary
    // directory; only the link itself gives it away.
    fs::create_directory_symlink(scratch / "target", *tmp);
    EXPECT_EQ(platform::PrivateTempFolder().error(), std::errc::permission_denied);
    unsetenv("TMPDIR");
}

}  // namespace
