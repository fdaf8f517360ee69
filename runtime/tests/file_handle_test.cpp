/*
 * Checks CZvqFilePath and CZvqFileHandle against real files, folders and links made in a scratch
 * folder. A test writes its items first and then initialises a path or handle from their text,
 * because a missing item is refused. FileHandleTest builds on FilePathTest, so both share the
 * scratch folder and the text helpers. Several tests change the disk after a handle is open, which
 * tells cached answers from fresh ones.
 */
#include "runtime/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shell_namespace.h"
#include "platform/testing/env_override.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

// Points HOME somewhere else for one test and puts it back.
class HomeOverride : public platform::testing::EnvOverride {
public:
    explicit HomeOverride(const std::filesystem::path& home) : EnvOverride("HOME", home.string()) {}
};

CZvqStringData S(const std::string& utf8) {
    return CZvqStringData(ZvqCharUtf8(utf8.c_str()));
}

std::string FullPath(const CZvqFilePath& p) {
    CZvqStringData full;
    if (p.GetFullPath(&full) != 0)
        return "<none>";
    return full.GetPtrUtf8();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line runs. An existing file is emptied first.
void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

class FilePathTest : public testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

TEST_F(FilePathTest, InitializeFromTexts) {
    Write(scratch / "a.txt", "x");
    const std::string dir = scratch.path().string();
    // Two rows have the same full path: a backslash before a.txt is taken as a slash. The
    // 300-letter name exists nowhere either, yet the result is kPathTooLong, so the length counts
    // before the lookup.
    const struct {
        std::string text;
        ZvqResult result;
        std::string full;
    } cases[] = {
        {"", ZvqResultCode::kInvalidArgument, "<none>"},
        {dir + "/missing", ZvqResultCode::kNotFound, "<none>"},
        {"relative/a.txt", ZvqResultCode::kNotFound, "<none>"},
        {dir + "/a.txt", 0, dir + "/a.txt"},
        {dir + "\\a.txt", 0, dir + "/a.txt"},
        {"/", 0, "/"},
        {std::string(300, 'a'), ZvqResultCode::kPathTooLong, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CZvqFilePath p;
        EXPECT_EQ(p.Initialize(S(c.text)), c.result);
        EXPECT_EQ(p.IsEmpty(), c.result != 0);
        EXPECT_EQ(FullPath(p), c.full);
    }
}

TEST_F(FilePathTest, ParentsUpToTheDesktop) {
    CZvqFilePath root;
    ASSERT_EQ(root.Initialize(S("/")), 0u);
    CZvqFilePath desktop;
    // The file system root is not the top: above it is the desktop, whose list has length 2 and
    // which has no parent.
    ASSERT_EQ(root.GetParent(&desktop), 0u);
    EXPECT_EQ(desktop.GetLength(), 2u) << "the desktop is the empty list";
    EXPECT_EQ(desktop.GetParent(&root), ZvqResultCode::kNoParent);

    CZvqFilePath file, parent;
    Write(scratch / "a.txt", "x");
    ASSERT_EQ(file.Initialize(S((scratch / "a.txt").string())), 0u);
    ASSERT_EQ(file.GetParent(&parent), 0u);
    EXPECT_EQ(FullPath(parent), scratch.path().string());
    // A path that was never initialised answers as the desktop does, with kNoParent.
    EXPECT_EQ(CZvqFilePath().GetParent(&parent), ZvqResultCode::kNoParent);
}

// The copy constructor and assignment hand on the list itself, as the equal results of
// GetItemIDList show. Freeing two of the three holders must not take the list from the third, so
// the last holder keeps it alive.
TEST_F(FilePathTest, CopiesShareOneList) {
    CZvqFilePath a;
    ASSERT_EQ(a.Initialize(S(scratch.path().string())), 0u);
    CZvqFilePath b(a), c;
    c = b;
    EXPECT_EQ(b.GetItemIDList(), a.GetItemIDList());
    EXPECT_EQ(c.GetItemIDList(), a.GetItemIDList());
    b.Free();
    EXPECT_TRUE(b.IsEmpty());
    a.Free();
    EXPECT_EQ(FullPath(c), scratch.path().string());
    EXPECT_GT(c.GetLength(), 2u);
}

TEST_F(FilePathTest, VirtualItemHasNoFullPath) {
    CZvqFilePath network;
    ASSERT_EQ(network.Initialize(S("::Network")), 0u);
    CZvqStringData full;
    EXPECT_EQ(network.GetFullPath(&full), ZvqResultCode::kNotFound);
    CZvqFileHandle handle(network);
    EXPECT_EQ(handle.GetDriveTypeW(), ZvqDriveType::kNetwork);
    EXPECT_EQ(handle.GetAttribute() & ZvqAttribute::kFolder, ZvqAttribute::kFolder);
}

class FileHandleTest : public FilePathTest {
protected:
    CZvqFileHandle Open(const fs::path& p) {
        CZvqFileHandle h;
        // gtest's ASSERT macros can't stand in a function that returns a value. After a failure
        // here the test runs on with a handle that was not initialised.
        EXPECT_EQ(h.Initialize(S(p.string())), 0u) << p;
        return h;
    }
};

TEST_F(FileHandleTest, AttributeWords) {
    Write(scratch / "plain.txt", "x");
    Write(scratch / "locked.txt", "x");
    chmod((scratch / "locked.txt").c_str(), 0444);
    Write(scratch / ".hidden", "x");
    fs::create_directory(scratch / "folder");
    // Compared with 0x1C of the plain file, the locked one has 0x2 in place of 0x4, the dot name
    // adds 0x1 and the folder adds 0x10000000.
    const struct {
        const char* name;
        std::uint32_t word;
    } cases[] = {
        {"plain.txt", 0x1C},
        {"locked.txt", 0x1A},
        {".hidden", 0x1D},
        {"folder", 0x1000001C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZvqFileHandle h = Open(scratch / c.name);
        EXPECT_EQ(h.GetAttribute(), c.word);
        EXPECT_EQ(CZvqFileHandle::GetAttribute(S((scratch / c.name).string())), c.word);
    }
}

TEST_F(FileHandleTest, MissingItemHasNothing) {
    Write(scratch / "gone.txt", "x");
    // The handle has to be opened before the file goes, as Initialize fails for a missing item.
    // From then on the getters report nothing rather than an error.
    CZvqFileHandle h = Open(scratch / "gone.txt");
    fs::remove(scratch / "gone.txt");
    EXPECT_EQ(h.GetAttribute(), 0u);
    // The time starts as 5 so that IsEmpty proves GetCreateTime cleared it; an untouched value
    // would fail the check.
    CZvqTime t(std::uint64_t{5});
    EXPECT_EQ(h.GetCreateTime(&t), 0u);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(h.GetFileSizeLow(), 0u);
    EXPECT_FALSE(h.IsExist());
}

TEST_F(FileHandleTest, SizeHalvesOfALargeFile) {
    const fs::path big = scratch / "sparse.bin";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // 4294967296 + 7 bytes: the high half is 1 and the low half 7. Stretching the file with
    // ftruncate writes no data, so the size costs next to no disk space.
    ASSERT_EQ(ftruncate(fd, (std::int64_t{1} << 32) + 7), 0);
    ::close(fd);
    CZvqFileHandle h = Open(big);
    EXPECT_EQ(h.GetFileSizeHigh(), 1u);
    EXPECT_EQ(h.GetFileSizeLow(), 7u);
}

TEST_F(FileHandleTest, TimesAreCachedAndCopied) {
    Write(scratch / "t.txt", "x");
    CZvqFileHandle h = Open(scratch / "t.txt");
    const CZvqTime written = CZvqTime::FromUnix(1'600'000'000, 500'000'000);
    ASSERT_EQ(h.SetUpdateTime(written), 0u);
    struct stat st {};
    ASSERT_EQ(stat((scratch / "t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
    CZvqTime got;
    ASSERT_EQ(h.GetUpdateTime(&got), 0u);
    EXPECT_EQ(got, written);

    CZvqFileHandle fresh = Open(scratch / "t.txt");
    CZvqTime before, after;
    fresh.GetUpdateTime(&before);
    EXPECT_EQ(before, written);
    Write(scratch / "t.txt", "changed on disk");
    EXPECT_EQ(fresh.Update(), 0u);
    fresh.GetUpdateTime(&after);
    EXPECT_EQ(after, before) << "the cache stays until the handle is re-initialised";
    // The file now holds 15 bytes, but the size is still the 1 byte from before, though it was not
    // asked for until now. Update returned 0 without refreshing either value.
    EXPECT_EQ(fresh.GetFileSizeLow(), 1u);

    // On disk the time is newer by now, so copy and assigned can equal before only if the cached
    // values came along with the copy.
    CZvqFileHandle copy(fresh), assigned;
    assigned = fresh;
    CZvqTime c1, c2, a1, a2;
    copy.GetUpdateTime(&c1);
    assigned.GetUpdateTime(&c2);
    copy.GetAccessTime(&a1);
    fresh.GetAccessTime(&a2);
    EXPECT_EQ(c1, before);
    EXPECT_EQ(c2, before);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(h.SetCreateTime(written), ZvqResultCode::kInvalidArgument);
}

TEST_F(FileHandleTest, ReadOnlyIsSetOnFilesOnly) {
    Write(scratch / "f.txt", "x");
    fs::create_directory(scratch / "d");
    CZvqFileHandle file = Open(scratch / "f.txt");
    ASSERT_EQ(file.SetAttribute(ZvqAttribute::kReadOnly), 0u);
    EXPECT_EQ(file.GetAttribute(), 0x1Au);
    struct stat st {};
    stat((scratch / "f.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(file.SetAttribute(0), 0u);
    EXPECT_EQ(file.GetAttribute(), 0x1Cu);

    CZvqFileHandle folder = Open(scratch / "d");
    const std::uint32_t before = folder.GetAttribute();
    // A folder takes the request with result 0 but keeps its word, so a caller can't tell from the
    // result that nothing changed.
    ASSERT_EQ(folder.SetAttribute(ZvqAttribute::kReadOnly), 0u);
    EXPECT_EQ(folder.GetAttribute(), before);
}

// Hidden is the leading period of the name: a request for the other state is refused,
// not reported as done.
TEST_F(FileHandleTest, HiddenFollowsTheNameAndIsNeverSetByAttribute) {
    struct Case {
        const char* name;
        bool folder;
        std::uint32_t asked;
        ZvqResult result;
    };
    // A request names the whole wanted state, so 0 asks for .dot.txt to be visible and is refused.
    // The second row mixes a hidden bit that can't be granted with a read-only bit that could:
    // neither is applied.
    const Case cases[] = {
        {"plain.txt", false, ZvqAttribute::kHidden, ZvqResultCode::kInvalidArgument},
        {"plain.txt", false, ZvqAttribute::kHidden | ZvqAttribute::kReadOnly,
         ZvqResultCode::kInvalidArgument},
        {".dot.txt", false, 0, ZvqResultCode::kInvalidArgument},
        {".dot.txt", false, ZvqAttribute::kHidden, ZvqResultCode::kOk},
        {"plainfolder", true, ZvqAttribute::kHidden, ZvqResultCode::kInvalidArgument},
        {".dotfolder", true, ZvqAttribute::kHidden, ZvqResultCode::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = scratch / c.name;
        if (c.folder)
            fs::create_directory(path);
        else
            Write(path, "x");
        CZvqFileHandle h = Open(path);
        const std::uint32_t before = h.GetAttribute();
        EXPECT_EQ((before & ZvqAttribute::kHidden) != 0, c.name[0] == '.');
        EXPECT_EQ(h.SetAttribute(c.asked), c.result);
        if (c.result != ZvqResultCode::kOk) {
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_NE(st.st_mode & 0200, 0u) << "a refused request changes nothing";
            EXPECT_EQ(Open(path).GetAttribute(), before);
        }
    }
}

TEST_F(FileHandleTest, NamesTypesAndLinks) {
    Write(scratch / "Photo.JPG", "x");
    fs::create_symlink(scratch / "Photo.JPG", scratch / "link.jpg");
    CZvqFileHandle photo = Open(scratch / "Photo.JPG");
    CZvqStringData name;
    ASSERT_EQ(photo.GetActualName(name), 0u);
    EXPECT_STREQ(name.GetPtrUtf8(), "Photo.JPG");
    ASSERT_EQ(photo.GetDisplayName(name), 0u);
    EXPECT_STREQ(name.GetPtrUtf8(), "Photo.JPG");
    EXPECT_EQ(photo.GetFileType(), 0x01100001u);
    EXPECT_FALSE(photo.IsLink());
    EXPECT_EQ(photo.GetDriveTypeW(), ZvqDriveType::kLocal);

    CZvqFileHandle link = Open(scratch / "link.jpg");
    EXPECT_TRUE(link.IsLink());
    CZvqStringData target;
    ASSERT_EQ(link.GetLinkPath(&target), 0u);
    EXPECT_EQ(std::string(target.GetPtrUtf8()), (scratch / "Photo.JPG").string());
    EXPECT_EQ(photo.GetLinkPath(&target), ZvqResultCode::kInvalidArgument);

    CZvqFileHandle root = Open("/");
    ASSERT_EQ(root.GetActualName(name), 0u);
    EXPECT_STREQ(name.GetPtrUtf8(), "/");
}

TEST_F(FileHandleTest, EqualityActualAndVirtual) {
    fs::create_directories(scratch / "dir" / "sub");
    CZvqFileHandle dir = Open(scratch / "dir"), sub = Open(scratch / "dir" / "sub");
    CZvqFilePath dirAgain;
    dirAgain.Initialize(S((scratch / "dir").string() + "/"));
    EXPECT_TRUE(dir.IsEqualActually(dirAgain));
    EXPECT_TRUE(dir.IsEqualVirtually(dirAgain));
    EXPECT_TRUE(sub.IsEqualRootPathActually(dir));
    EXPECT_TRUE(sub.IsEqualRootPath(dir));
    EXPECT_FALSE(dir.IsEqualRootPath(sub));
    EXPECT_FALSE(dir.IsEqualActually(sub));
    CZvqFilePath desktop;
    dir.GetParent(&desktop);
    // Each step passes the same object as source and result, so GetParent must read the path
    // before it writes it. Length 2 is the desktop, where the walk ends.
    while (desktop.GetLength() > 2)
        desktop.GetParent(&desktop);
    EXPECT_TRUE(dir.IsEqualRootPath(desktop)) << "everything lies under the desktop";
}

// The home folder is a junction: an item under it has a second, virtual name.
TEST_F(FileHandleTest, HomeJunctionGivesAVirtualPath) {
    fs::create_directories(scratch / "home" / "pics");
    Write(scratch / "home" / "pics" / "a.jpg", "x");
    // HOME must point here before the virtual path is asked for, and it stays so to the end of the
    // test.
    const HomeOverride home(scratch / "home");
    CZvqFileHandle photo = Open(scratch / "home" / "pics" / "a.jpg");
    EXPECT_FALSE(photo.IsVirtually());
    // The vector receives raw pointers that the caller owns and deletes below.
    std::vector<CZvqFilePath*> virtualPaths;
    ASSERT_EQ(photo.ConvertVirtualPath(virtualPaths), 0u);
    ASSERT_EQ(virtualPaths.size(), 1u);
    CZvqFileHandle viaHome(*virtualPaths[0]);
    EXPECT_EQ(FullPath(viaHome), (scratch / "home" / "pics" / "a.jpg").string());
    // Both name the same file on disk, as the equal full path shows, but they go by different
    // routes and so differ virtually. Converting viaHome back gives the path that photo has.
    EXPECT_FALSE(viaHome.IsEqualVirtually(photo));
    EXPECT_TRUE(viaHome.IsVirtually());
    CZvqFilePath actual;
    ASSERT_EQ(viaHome.ConvertActualPath(&actual), 0u);
    EXPECT_TRUE(photo.IsEqualVirtually(actual));
    for (CZvqFilePath* p : virtualPaths)
        delete p;
}

}  // namespace
