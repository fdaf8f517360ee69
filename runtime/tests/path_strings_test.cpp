/*
 * Checks the path helpers, first as pure text work and then against real files. The name tests run
 * tables of inputs through a helper: S wraps the UTF-8 literal, the helper answers with a new
 * string, and T turns that into a std::string so the comparison is by content. The file type tests
 * compare numeric codes looked up from an extension. The last tests create files, links and
 * folders in a scratch directory, because their answers depend on what is on disk.
 */
#include "runtime/path_strings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"
#include "runtime/file_handle.h"

namespace {

CZvqStringData S(const char* utf8) {
    return CZvqStringData(ZvqCharUtf8(utf8));
}

// Copies the text out of s. The argument is often a temporary that dies at the end of the
// statement, and comparing two raw pointers would compare addresses instead of characters.
std::string T(const CZvqStringData& s) {
    return s.GetPtrUtf8();
}

struct NameCase {
    const char* path;
    const char* extWithPeriod;
    const char* ext;
    const char* name;
    const char* nameWithoutExt;
};

// The extension starts at the last period after the last separator of either kind:
// "/home/u/a.tar.gz" gives ".gz" and leaves "a.tar" as the name. A leading period counts too, so
// ".bashrc" is all extension with an empty name. A path ending in a separator has no file name.
TEST(PathNames, ExtensionAndFileName) {
    const NameCase cases[] = {
        {"photo.JPG", ".JPG", "JPG", "photo.JPG", "photo"},
        {"/home/u/a.tar.gz", ".gz", "gz", "a.tar.gz", "a.tar"},
        {"C:\\dir\\a.txt", ".txt", "txt", "a.txt", "a"},
        {"/dir.v2/file", "", "", "file", "file"},  // a period in a folder name is no extension
        {"dir.v2\\file", "", "", "file", "file"},
        {"", "", "", "", ""},
        {"/", "", "", "", ""},
        {"/dir/", "", "", "", ""},
        {".bashrc", ".bashrc", "bashrc", ".bashrc", ""},
        {"name.", ".", "", "name.", "name"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(T(ZvqPathFindExtension(S(c.path), true)), c.extWithPeriod);
        EXPECT_EQ(T(ZvqPathFindExtension(S(c.path), false)), c.ext);
        EXPECT_EQ(T(ZvqPathFindFileName(S(c.path), false)), c.name);
        EXPECT_EQ(T(ZvqPathFindFileName(S(c.path), true)), c.nameWithoutExt);
    }
}

// Either separator at the end counts as present, but the one added is '/', so "a\b" becomes
// "a\b/". Removing takes one off the end except when the text is just "/"; "C:\" has no such
// exception and becomes "C:".
TEST(PathNames, SeparatorAddedAndRemoved) {
    const struct {
        const char* in;
        const char* added;
        const char* removed;
    } cases[] = {
        {"", "/", ""},
        {"/", "/", "/"},  // the root stays the root
        {"/dir", "/dir/", "/dir"},
        {"/dir/", "/dir/", "/dir"},
        {"C:\\", "C:\\", "C:"},
        {"a\\b", "a\\b/", "a\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(T(ZvqPathAddBackslash(S(c.in))), c.added);
        EXPECT_EQ(T(ZvqPathRemoveBackslash(S(c.in))), c.removed);
    }
}

// Both renames also tidy the path: backslashes become '/', doubled separators collapse and a
// trailing one goes. The new extension may come with or without its period, and an empty one
// removes the old. For "/home//u/a.txt/" the new file name replaces "a.txt" whole, while for
// "C:\dir\a.txt" the ".txt" is kept.
TEST(PathNames, RenameExtensionAndFileName) {
    const struct {
        const char* path;
        const char* ext;
        const char* withExt;
        const char* name;
        const char* withName;
    } cases[] = {
        {"C:\\dir\\a.txt", "jpg", "C:/dir/a.jpg", "b", "C:/dir/b.txt"},
        {"C:\\dir\\a.txt", ".jpg", "C:/dir/a.jpg", "b", "C:/dir/b.txt"},
        {"C:\\dir\\a.txt", "", "C:/dir/a", "b", "C:/dir/b.txt"},
        {"/home//u/a.txt/", "png", "/home/u/a.png", "c", "/home/u/c"},
        {"/dir.v2/file", "jpg", "/dir.v2/file.jpg", "other", "/dir.v2/other"},
        {"a.txt", "md", "a.md", "b", "b.txt"},
        {"", "md", ".md", "b", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(T(ZvqPathRenameExtension(S(c.path), S(c.ext))), c.withExt);
        EXPECT_EQ(T(ZvqPathRenameFileName(S(c.path), S(c.name))), c.withName);
    }
}

// Empty pieces are dropped, and a text without a separator gives no pieces at all: "ab" yields an
// empty list, not one holding "ab".
TEST(PathNames, SplitAtEitherSeparator) {
    const struct {
        const char* path;
        std::vector<std::string> parts;
    } cases[] = {
        {"/home/u\\x", {"home", "u", "x"}}, {"a\\b\\", {"a", "b"}}, {"ab", {}}, {"/", {}}, {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The list starts with an entry in it, so a split that appended, or that returned early
        // without clearing, would fail the comparison.
        std::vector<CZvqStringData> out{S("stale")};
        EXPECT_EQ(ZvqSplitFilePath(S(c.path), &out), 0u);
        std::vector<std::string> got;
        for (const auto& p : out)
            got.push_back(T(p));
        EXPECT_EQ(got, c.parts);
    }
}

// The first path must equal the second or be a leading part of it, ignoring case. Without the flag
// a bare text prefix is enough, so "C:\dir" matches "C:\dir2\x"; with it the match has to end at a
// separator. An empty first path is the root of nothing.
TEST(PathNames, EqualOrRoot) {
    const struct {
        const char* a;
        const char* b;
        bool plain, withSeparator;
    } cases[] = {
        {"C:\\dir", "C:\\dir2\\x", true, false}, {"/Dir", "/dir", true, true},
        {"/dir", "/dir/x", true, true},          {"", "/x", false, false},
        {"/dir/x", "/dir", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(ZvqPathIsEqualOrRootActually(S(c.a), S(c.b), false), c.plain);
        EXPECT_EQ(ZvqPathIsEqualOrRootActually(S(c.a), S(c.b), true), c.withSeparator);
    }
}

// The lookup needs the leading period, so "jpg" gives 0 just as the unlisted ".jpe" does.
TEST(FileTypes, ExtensionTableIgnoresCase) {
    const struct {
        const char* ext;
        eZvqFileType type;
    } cases[] = {
        {".JPG", 0x01100001},
        {".jpeg", 0x01100001},
        {".Tiff", 0x01100002},
        {".vkr", 0x01100003},
        {".png", 0x01200002},
        {".MP4", 0x02000003},
        {".xmp", 0x08000005},
        {".jpe", 0},
        {"jpg", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(ZvqPathConvertExtensionToType(S(c.ext)), c.type);
    }
}

TEST(FileTypes, ExtensionsOfAType) {
    std::vector<CZvqStringData> out;
    ASSERT_EQ(ZvqPathFindTypeExtension(0x01100001, out), 0u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(T(out[0]), ".jpeg");
    EXPECT_EQ(T(out[1]), ".jpg");
    // A type without extensions reports kNoParent and leaves the caller's list as it was, unlike
    // the path split, which clears it.
    std::vector<CZvqStringData> untouched{S("keep")};
    EXPECT_EQ(ZvqPathFindTypeExtension(0x01109999, untouched), ZvqResultCode::kNoParent);
    EXPECT_EQ(untouched.size(), 1u);
}

TEST(FileTypes, ExistingFolderWithAnImageNameHasNoType) {
    platform::testing::ScratchDir scratch;
    const std::string folder = (scratch / "album.jpg").string();
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // With the flag set the disk is consulted, and an existing folder has no type whatever its
    // name. A path that does not exist is still judged by its extension, as the last check shows.
    EXPECT_EQ(ZvqPathFindExtensionType(S(folder.c_str()), true), 0u);
    EXPECT_EQ(ZvqPathFindExtensionType(S(folder.c_str()), false), 0x01100001u);
    EXPECT_EQ(ZvqPathFindExtensionType(S("/nowhere/x.mov"), true), 0x02000001u);
}

TEST(UniqueFile, TakesTheFirstFreeName) {
    platform::testing::ScratchDir scratch;
    CZvqFilePath folder;
    ASSERT_EQ(folder.Initialize(S(scratch.path().c_str())), 0u);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next call looks for a free name.
    std::ofstream(scratch / "a.txt") << "first";
    CZvqFilePath out;
    ASSERT_EQ(ZvqCreateUniqueFile(folder, S("a.txt"), &out), 0u);
    CZvqStringData full;
    out.GetFullPath(&full);
    EXPECT_EQ(T(full), (scratch / "a_1.txt").string());
    // The same request now gives "a_2.txt", which shows that the first call really created
    // "a_1.txt" and did not just propose the name.
    ASSERT_EQ(ZvqCreateUniqueFile(folder, S("a.txt"), &out), 0u);
    out.GetFullPath(&full);
    EXPECT_EQ(T(full), (scratch / "a_2.txt").string());
    std::ifstream first(scratch / "a.txt");
    std::string text;
    first >> text;
    EXPECT_EQ(text, "first") << "an existing file is never opened";
    EXPECT_EQ(ZvqCreateUniqueFile(folder, S("../escape.txt"), &out),
              ZvqResultCode::kInvalidArgument);
}

// A name that only looks free (a link leading nowhere) is skipped, never followed:
// creating through it would make or empty whatever file the link names.
TEST(UniqueFile, NeverFollowsALinkThatLooksFree) {
    platform::testing::ScratchDir scratch;
    CZvqFilePath folder;
    ASSERT_EQ(folder.Initialize(S(scratch.path().c_str())), 0u);
    // The target does not exist, so an existence check that follows links reports "a.txt" as
    // missing although the directory entry is taken.
    std::filesystem::create_symlink(scratch / "victim.txt", scratch / "a.txt");
    CZvqFilePath out;
    ASSERT_EQ(ZvqCreateUniqueFile(folder, S("a.txt"), &out), 0u);
    CZvqStringData full;
    out.GetFullPath(&full);
    EXPECT_EQ(T(full), (scratch / "a_1.txt").string());
    EXPECT_FALSE(std::filesystem::exists(scratch / "victim.txt"));
}

}  // namespace
