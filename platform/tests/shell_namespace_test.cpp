/*
 * Turns path text and special folders into item ID lists and back, and checks the helpers that
 * count, copy, join and compare such lists. Most tests build real files in a scratch folder, parse
 * their paths and look at the resulting list. Parsing and lookup return a result that may hold an
 * error, so its state is checked before use where failure is a possible outcome. A raw pointer
 * from get() is used only while the result that owns it is alive.
 */
#include "platform/shell_namespace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/testing/env_override.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
namespace shell = platform::shell;

// Points HOME somewhere else for one test and puts it back.
class HomeOverride : public platform::testing::EnvOverride {
public:
    explicit HomeOverride(const std::filesystem::path& home) : EnvOverride("HOME", home.string()) {}
};

class ShellNamespaceTest : public testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

TEST_F(ShellNamespaceTest, ParseNames) {
    fs::create_directories(scratch / "a" / "b");
    const std::string dir = scratch.path().string();
    // The good rows spell one folder in different ways: with backslashes, a trailing or doubled
    // separator, and dot or dot-dot parts. The bad rows are a missing folder, a relative path and
    // empty text.
    const struct {
        std::string text;
        bool ok;
        std::size_t extraItems;  // beyond the scratch folder's own
    } cases[] = {
        {dir + "/a/b", true, 2},
        {dir + "\\a\\b\\", true, 2},
        {dir + "//a/./b", true, 2},
        {dir + "/a/b/../b", true, 2},
        {dir + "/a/missing", false, 0},
        {"a/b", false, 0},
        {"", false, 0},
    };
    // The scratch folder's depth differs between machines, so counts are taken relative to it. If
    // its list has 5 items, the list for a/b below it must have 7.
    const std::size_t base = shell::IdListItemCount(shell::ParseDisplayName(dir)->get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto list = shell::ParseDisplayName(c.text);
        ASSERT_EQ(list.ok(), c.ok);
        // A failed parse holds no list, so the checks below can't be made.
        if (!c.ok)
            continue;
        EXPECT_EQ(shell::IdListItemCount(list->get()), base + c.extraItems);
        EXPECT_EQ(shell::PathFromIdList(list->get()).value(), scratch / "a" / "b");
    }
    EXPECT_EQ(shell::IdListItemCount(shell::ParseDisplayName("/")->get()), 1u);
}

TEST_F(ShellNamespaceTest, ListHelpers) {
    fs::create_directories(scratch / "x" / "y");
    auto list = shell::ParseDisplayName((scratch / "x" / "y").string());
    ASSERT_TRUE(list.ok());
    const std::size_t n = shell::IdListItemCount(list->get());
    // Copying all but the last item gives the parent folder, here x from x/y.
    auto head = shell::CloneIdList(list->get(), n - 1);
    EXPECT_EQ(shell::PathFromIdList(head.get()).value(), scratch / "x");
    auto joined = shell::CombineIdLists(head.get(), shell::LastItem(list->get()));
    EXPECT_TRUE(shell::IdListsEqual(joined.get(), list->get()));
    EXPECT_TRUE(shell::IdListPrefixEqual(list->get(), head.get(), n - 1));
    // The head has just n - 1 items, so a comparison over n items must fail instead of running
    // past its end.
    EXPECT_FALSE(shell::IdListPrefixEqual(list->get(), head.get(), n));
    // Every list ends with a two-byte mark, and adding two sizes counts it twice. For example, a
    // head of 50 bytes and a last item of 12 join into 60.
    EXPECT_EQ(shell::IdListSize(head.get()) + shell::IdListSize(shell::LastItem(list->get())) - 2,
              shell::IdListSize(list->get()));
    auto desktop = shell::SpecialFolderLocation(shell::SpecialFolder::Desktop);
    // The desktop is the root of the namespace: an empty list that is nothing but its end mark.
    EXPECT_EQ(shell::IdListSize(desktop->get()), 2u);
    // With no items to step over, the last item of an empty list is the list itself.
    EXPECT_EQ(shell::LastItem(desktop->get()), desktop->get());
}

TEST_F(ShellNamespaceTest, SpecialFoldersAndNames) {
    auto network = shell::SpecialFolderLocation(shell::SpecialFolder::Network);
    ASSERT_TRUE(network.ok());
    // Network is a place without a file system path, so it has a display name but the path lookup
    // must fail.
    EXPECT_FALSE(shell::PathFromIdList(network->get()).ok());
    EXPECT_EQ(shell::DisplayNameOf(network->get()).value(), "Network");
    EXPECT_TRUE(shell::IdListsEqual(network->get(), shell::ParseDisplayName("::Network")->get()));
    // Declared before the lookups that depend on HOME, and kept until the test ends so that all of
    // them see the scratch folder.
    const HomeOverride homeHere(scratch.path());
    auto home = shell::SpecialFolderLocation(shell::SpecialFolder::Home);
    EXPECT_EQ(shell::PathFromIdList(home->get()).value(), scratch.path());
    auto desktop = shell::SpecialFolderLocation(shell::SpecialFolder::Desktop);
    EXPECT_EQ(shell::DisplayNameOf(desktop->get()).value(), "Desktop");
    auto pictures = shell::SpecialFolderLocation(shell::SpecialFolder::Pictures);
    ASSERT_TRUE(pictures.ok());
    // The test makes no Pictures folder itself, yet the path it gets back must be an existing
    // directory.
    EXPECT_TRUE(fs::is_directory(shell::PathFromIdList(pictures->get()).value()));
}

TEST_F(ShellNamespaceTest, AttributesOfItems) {
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // anything looks at it.
    std::ofstream(scratch / ".hidden") << "x";
    std::ofstream(scratch / "ro") << "x";
    chmod((scratch / "ro").c_str(), 0444);
    fs::create_directory(scratch / "dir");
    fs::create_symlink(scratch / "dir", scratch / "link");
    // Asks for all five bits each time, so a bit set wrongly shows up as well as one that is
    // absent.
    const std::uint32_t all = shell::kAttrFolder | shell::kAttrHidden | shell::kAttrReadOnly |
                              shell::kAttrLink | shell::kAttrExists;
    // The link points to a folder and must report both: the folder bit from its target and the
    // link bit from itself.
    const struct {
        const char* name;
        std::uint32_t bits;
    } cases[] = {
        {".hidden", shell::kAttrHidden | shell::kAttrExists},
        {"ro", shell::kAttrReadOnly | shell::kAttrExists},
        {"dir", shell::kAttrFolder | shell::kAttrExists},
        {"link", shell::kAttrFolder | shell::kAttrLink | shell::kAttrExists},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = shell::ParseDisplayName((scratch / c.name).string());
        ASSERT_TRUE(list.ok());
        EXPECT_EQ(shell::AttributesOf(list->get(), all).value(), c.bits);
    }
}

TEST_F(ShellNamespaceTest, EnumerateChildren) {
    fs::create_directory(scratch / "sub");
    std::ofstream(scratch / "file") << "x";
    auto folder = shell::ParseDisplayName(scratch.path().string());
    const auto names = [&](shell::Enumerate what) {
        std::vector<std::string> out;
        // Kept in a variable because looping straight over the value of a temporary result would,
        // before C++23, read a list already destroyed.
        auto children = shell::EnumerateChildren(folder->get(), what);
        for (const auto& child : children.value())
            out.push_back(shell::DisplayNameOf(child.get()).value());
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto all = names(shell::Enumerate::All);
    EXPECT_NE(std::find(all.begin(), all.end(), "file"), all.end());
    const auto folders = names(shell::Enumerate::FoldersOnly);
    EXPECT_EQ(std::find(folders.begin(), folders.end(), "file"), folders.end());
    // Needed beside the check above, which an empty listing would pass too.
    EXPECT_NE(std::find(folders.begin(), folders.end(), "sub"), folders.end());

    auto desktop = shell::SpecialFolderLocation(shell::SpecialFolder::Desktop);
    auto top = shell::EnumerateChildren(desktop->get(), shell::Enumerate::FoldersOnly);
    ASSERT_TRUE(top.ok());
    EXPECT_GE(top->size(), 4u) << "computer, home, network and trash at least";
}

}  // namespace
