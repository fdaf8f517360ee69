/*
 * Checks the free functions that copy, move, rename, delete, trash, create, read and write files,
 * and those that join and split path texts. A test builds its items in a scratch folder, makes the
 * call, then compares the result code and often what is left on disk, since a refused or cancelled
 * call must leave the source and an existing target as they were. Long calls take a Continue
 * function with a pointer to its state and stop when it returns false: Canceller goes by the
 * number of calls, CancelAtBytes by the size of the temporary file.
 */
#include "runtime/file_utility.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

CZvqStringData S(const std::string& utf8) {
    return CZvqStringData(ZvqCharUtf8(utf8.c_str()));
}

void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string RandomBytes(std::size_t n) {
    // The fixed seed gives the same bytes in every run. Since blocks differ from one another, a
    // lost, repeated or swapped block shows when the copy is compared.
    std::mt19937_64 rng(42);
    std::string data(n, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    return data;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted for comparison. Hidden and
    // temporary names are listed too, which lets a test see leftovers.
    std::sort(names.begin(), names.end());
    return names;
}

// The item must exist, since Initialize refuses a missing one; a test that needs a path to a
// missing item takes it first and removes the item afterwards.
CZvqFilePath P(const fs::path& p) {
    CZvqFilePath path;
    EXPECT_EQ(path.Initialize(S(p.string())), 0u) << p;
    return path;
}

// Counts calls and cancels at a chosen one (0: never).
struct Canceller {
    int calls = 0;
    int cancelAt = 0;
    static bool Continue(void* self) {
        auto* c = static_cast<Canceller*>(self);
        // Counting starts at 1, so cancelAt 0 never matches and cancelAt 1 stops the first call.
        // Just that one call gets false: a function that went on after it would get true again and
        // run to the end, and the test would notice.
        return ++c->calls != c->cancelAt;
    }
};

// Cancels once the copy's temporary file in folder holds at least `at` bytes: a
// position in the data, not a count of calls, which come on a clock.
struct CancelAtBytes {
    fs::path folder;
    std::uintmax_t at = 0;
    int calls = 0;
    static bool Continue(void* self) {
        auto* c = static_cast<CancelAtBytes*>(self);
        ++c->calls;
        // The error code must be checked after file_size, which returns the largest possible
        // number on failure and would pass as big enough. If the folder can't be read, the loop
        // has no entries and the copy goes on.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(c->folder, ec))
            if (e.path().filename().string().find(".part-") != std::string::npos &&
                e.file_size(ec) >= c->at && !ec)
                return false;
        return true;
    }
};

class FileUtilityTest : public testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

// Whatever spelling or link leads back to the source, a copy onto it is refused
// and the source keeps its data; a naive copy would truncate it first.
TEST_F(FileUtilityTest, CopyNeverTruncatesItsOwnSource) {
    fs::create_directory(scratch / "dir");
    const fs::path source = scratch / "dir" / "a.txt";
    Write(source, "precious");
    // A hard link is the same file under a second name, with no link to follow, so comparing path
    // texts doesn't find it; the files themselves have to be compared.
    fs::create_hard_link(source, scratch / "dir" / "hard.txt");
    fs::create_symlink(source, scratch / "dir" / "soft.txt");
    const CZvqFilePath folder = P(scratch / "dir");
    for (const char* name : {"hard.txt", "soft.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZvqCopyFileEx(S(source.string()), S((scratch / "dir" / name).string()), nullptr,
                                nullptr),
                  ZvqResultCode::kInvalidArgument);
        const CZvqStringData n = S(name);
        EXPECT_EQ(ZvqCopyFileOverwriteEx(P(source), folder, &n, nullptr, nullptr),
                  ZvqResultCode::kInvalidArgument);
        EXPECT_EQ(Read(source), "precious");
    }
    // With a null name the target takes the source's own name, and the extra dot makes the given
    // texts differ: dir/./a.txt against dir/a.txt.
    const CZvqFilePath dotted = P(scratch / "dir" / "." / "a.txt");
    EXPECT_EQ(ZvqCopyFileOverwriteEx(dotted, folder, nullptr, nullptr, nullptr),
              ZvqResultCode::kInvalidArgument);
    EXPECT_EQ(Read(source), "precious");
}

// Three strengths of copy: ZvqCopyFile refuses the existing target, ZvqCopyFileEx replaces one
// unless it has the source's file name, and ZvqCopyFileOverwriteEx replaces that one too. A
// refusal leaves the old content.
TEST_F(FileUtilityTest, CopyTargetsThatExist) {
    Write(scratch / "a.txt", "new");
    Write(scratch / "b.txt", "old");
    fs::create_directory(scratch / "other");
    Write(scratch / "other" / "a.txt", "old");
    EXPECT_EQ(ZvqCopyFile(S((scratch / "a.txt").string()), S((scratch / "b.txt").string())),
              ZvqResultCode::kInvalidArgument);
    EXPECT_EQ(Read(scratch / "b.txt"), "old");
    EXPECT_EQ(ZvqCopyFileEx(S((scratch / "a.txt").string()),
                            S((scratch / "other" / "a.txt").string()), nullptr, nullptr),
              ZvqResultCode::kInvalidArgument)
        << "an existing target of the same name";
    EXPECT_EQ(ZvqCopyFileEx(S((scratch / "a.txt").string()), S((scratch / "b.txt").string()),
                            nullptr, nullptr),
              0u);
    EXPECT_EQ(Read(scratch / "b.txt"), "new");
    const CZvqStringData name = S("a.txt");
    EXPECT_EQ(
        ZvqCopyFileOverwriteEx(P(scratch / "a.txt"), P(scratch / "other"), &name, nullptr, nullptr),
        0u);
    EXPECT_EQ(Read(scratch / "other" / "a.txt"), "new");
}

// The source is gone by the time of the call, so there is no data to copy. The target folder must
// then hold the old file alone, with no temporary file beside it.
TEST_F(FileUtilityTest, FailedCopyLeavesTheTargetAsItWas) {
    Write(scratch / "gone.txt", "x");
    const CZvqFilePath source = P(scratch / "gone.txt");
    fs::remove(scratch / "gone.txt");
    fs::create_directory(scratch / "to");
    Write(scratch / "to" / "gone.txt", "kept");
    EXPECT_EQ(ZvqCopyFileOverwriteEx(source, P(scratch / "to"), nullptr, nullptr, nullptr),
              ZvqResultCode::kNotFound);
    EXPECT_EQ(Read(scratch / "to" / "gone.txt"), "kept");
    EXPECT_EQ(Names(scratch / "to"), std::vector<std::string>{"gone.txt"});
}

// Cancelling halfway, or after the last block, leaves no partial target and no
// temporary file, and an existing target untouched.
TEST_F(FileUtilityTest, CancelledCopyLeavesNoPartialTarget) {
    // The callbacks come on a clock, so the data has to be large, here 100663296 bytes, for one to
    // fall inside the copy.
    const std::string data = RandomBytes(96 << 20);
    Write(scratch / "big.bin", data);
    fs::create_directory(scratch / "out");
    const std::string target = (scratch / "out" / "copy.bin").string();
    const std::uintmax_t size = data.size();
    // The first limit is 50331648 bytes. The second is the full size: it cancels only if the copy
    // asks once more after the last block and before the temporary file gets its final name.
    for (std::uintmax_t at : {size / 2, size}) {
        SCOPED_TRACE(at);
        CancelAtBytes cancel{scratch / "out", at};
        EXPECT_EQ(ZvqCopyFileEx(S((scratch / "big.bin").string()), S(target),
                                &CancelAtBytes::Continue, &cancel),
                  ZvqResultCode::kCancelled);
        EXPECT_TRUE(Names(scratch / "out").empty());
    }

    Write(target, "existing");
    const CZvqStringData name = S("copy.bin");
    CancelAtBytes again{scratch / "out", size / 2};
    EXPECT_EQ(ZvqCopyFileOverwriteEx(P(scratch / "big.bin"), P(scratch / "out"), &name,
                                     &CancelAtBytes::Continue, &again),
              ZvqResultCode::kCancelled);
    EXPECT_EQ(Read(target), "existing");
    EXPECT_EQ(Names(scratch / "out"), std::vector<std::string>{"copy.bin"});

    Canceller never;
    ASSERT_EQ(ZvqCopyFileEx(S((scratch / "big.bin").string()), S((scratch / "whole.bin").string()),
                            &Canceller::Continue, &never),
              0u);
    EXPECT_GE(never.calls, 1);
    EXPECT_EQ(Read(scratch / "whole.bin"), data);
}

TEST_F(FileUtilityTest, MoveAndRenameNeverReplace) {
    Write(scratch / "a.txt", "a");
    Write(scratch / "b.txt", "b");
    EXPECT_EQ(ZvqMoveFile(S((scratch / "a.txt").string()), S((scratch / "b.txt").string())),
              ZvqResultCode::kAlreadyExists);
    Canceller never;
    EXPECT_EQ(ZvqMoveFileEx(S((scratch / "a.txt").string()), S((scratch / "b.txt").string()),
                            &Canceller::Continue, &never),
              ZvqResultCode::kAlreadyExists);
    CZvqFilePath out;
    EXPECT_EQ(ZvqRenameFile(P(scratch / "a.txt"), S("b.txt"), &out), ZvqResultCode::kAlreadyExists);
    EXPECT_EQ(Read(scratch / "a.txt"), "a");
    EXPECT_EQ(Read(scratch / "b.txt"), "b");
    // The new name must be a plain name; one with a folder part would make the rename a move.
    EXPECT_EQ(ZvqRenameFile(P(scratch / "a.txt"), S("../c.txt"), &out),
              ZvqResultCode::kInvalidArgument);
    ASSERT_EQ(ZvqRenameFile(P(scratch / "a.txt"), S("c.txt"), &out), 0u);
    EXPECT_EQ(Read(scratch / "c.txt"), "a");

    // The overwriting move replaces, as asked.
    const CZvqStringData name = S("b.txt");
    ASSERT_EQ(ZvqMoveFileOverwrite(P(scratch / "c.txt"), P(scratch.path()), &name, &out), 0u);
    EXPECT_EQ(Read(scratch / "b.txt"), "a");
    EXPECT_FALSE(fs::exists(scratch / "c.txt"));
}

// A second file system: a tmpfs mounted for the test, or /dev/shm when it is another device.
class OtherFileSystem {
public:
    // Tries the mount first, which needs the right to mount. If neither way works path_ stays
    // empty, and the caller must look at that before using it.
    explicit OtherFileSystem(const fs::path& mountPoint) {
        fs::create_directories(mountPoint);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256m,mode=0700") == 0) {
            path_ = mountPoint;
            mounted_ = true;
            return;
        }
        struct stat a {
        }, b{};
        // /dev/shm serves only if its device number differs from that of the mount point; on the
        // same device a move could be a plain rename, and the copying way would go untested.
        if (stat("/dev/shm", &a) == 0 && stat(mountPoint.c_str(), &b) == 0 &&
            a.st_dev != b.st_dev && access("/dev/shm", W_OK) == 0) {
            char pattern[] = "/dev/shm/lw-runtime-XXXXXX";
            // mkdtemp writes the chosen name into pattern, so pattern has to be an array that can
            // be changed and is read only afterwards.
            if (mkdtemp(pattern))
                path_ = pattern;
        }
    }
    // A mount is detached even if something in it is still open; the borrowed folder in /dev/shm
    // is deleted with its content. The error code keeps remove_all from throwing out of the
    // destructor.
    ~OtherFileSystem() {
        std::error_code ec;
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
        else if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST_F(FileUtilityTest, MoveAcrossFileSystemsCopiesWithProgressAndCancel) {
    // other is a local of the test and goes before the fixture's scratch member, so the mount is
    // gone before the folder that holds it is given up.
    OtherFileSystem other(scratch / "mnt");
    if (other.path().empty())
        GTEST_SKIP() << "needs root to mount a tmpfs, or /dev/shm on another device";
    const std::string data = RandomBytes(48 << 20);
    Write(scratch / "movie.mov", data);
    const std::string target = (other.path() / "movie.mov").string();

    // The temporary file is made in the target's folder, so that is where the size is watched, up
    // to 25165824 of 50331648 bytes.
    CancelAtBytes half{other.path(), data.size() / 2};
    EXPECT_EQ(ZvqMoveFileEx(S((scratch / "movie.mov").string()), S(target),
                            &CancelAtBytes::Continue, &half),
              ZvqResultCode::kCancelled);
    EXPECT_EQ(Read(scratch / "movie.mov"), data) << "the source stays after a cancel";
    EXPECT_TRUE(Names(other.path()).empty());

    Canceller counting;
    ASSERT_EQ(ZvqMoveFileEx(S((scratch / "movie.mov").string()), S(target), &Canceller::Continue,
                            &counting),
              0u);
    EXPECT_GE(counting.calls, 1);
    EXPECT_FALSE(fs::exists(scratch / "movie.mov"));
    EXPECT_EQ(Read(target), data);

    Write(other.path() / "taken.txt", "theirs");
    Write(scratch / "taken.txt", "ours");
    EXPECT_EQ(
        ZvqMoveFile(S((scratch / "taken.txt").string()), S((other.path() / "taken.txt").string())),
        ZvqResultCode::kAlreadyExists);
    EXPECT_EQ(Read(other.path() / "taken.txt"), "theirs");

    fs::create_directories(scratch / "tree" / "sub");
    Write(scratch / "tree" / "sub" / "x.txt", "x");
    // ZvqMoveFile takes folders as well; across devices the whole tree has to be copied and the
    // old one removed.
    ASSERT_EQ(ZvqMoveFile(S((scratch / "tree").string()), S((other.path() / "tree").string())), 0u);
    EXPECT_EQ(Read(other.path() / "tree" / "sub" / "x.txt"), "x");
    EXPECT_FALSE(fs::exists(scratch / "tree"));
}

TEST_F(FileUtilityTest, FolderCopyChecksAndCancel) {
    fs::create_directories(scratch / "src" / "sub");
    Write(scratch / "src" / "a.txt", "a");
    Write(scratch / "src" / "sub" / "b.txt", "b");
    // The link has a relative target, so in the copy it finds the a.txt beside it there.
    fs::create_symlink("a.txt", scratch / "src" / "link");
    const CZvqFilePath src = P(scratch / "src");
    // Two codes for two cases: a target directly in the source gives kTargetIsSource, one in a
    // folder further down gives kTargetInsideSource.
    EXPECT_EQ(ZvqCopyFolderEx(src, S((scratch / "src" / "copy").string()), nullptr, nullptr),
              ZvqResultCode::kTargetIsSource);
    EXPECT_EQ(
        ZvqCopyFolderEx(src, S((scratch / "src" / "sub" / "copy").string()), nullptr, nullptr),
        ZvqResultCode::kTargetInsideSource);
    EXPECT_EQ(ZvqCopyFolderOverwriteEx(src, P(scratch / "src" / "sub"), nullptr, nullptr, nullptr),
              ZvqResultCode::kTargetInsideSource);
    // alias lies outside src by name but leads to src/sub, so links have to be resolved before the
    // two places are compared.
    fs::create_directory_symlink(scratch / "src" / "sub", scratch / "alias");
    EXPECT_EQ(ZvqCopyFolderOverwriteEx(src, P(scratch / "alias"), nullptr, nullptr, nullptr),
              ZvqResultCode::kTargetInsideSource)
        << "a link spelling of the source's own subfolder";

    Canceller first{0, 1};
    EXPECT_EQ(ZvqCopyFolderEx(src, S((scratch / "copy").string()), &Canceller::Continue, &first),
              ZvqResultCode::kCancelled);
    EXPECT_FALSE(fs::exists(scratch / "copy")) << "no half copy is left";

    ASSERT_EQ(ZvqCopyFolderEx(src, S((scratch / "copy").string()), nullptr, nullptr), 0u);
    EXPECT_EQ(Read(scratch / "copy" / "sub" / "b.txt"), "b");
    EXPECT_TRUE(fs::is_symlink(scratch / "copy" / "link"));
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos)
            << "no temporary name is left beside the copy";
    EXPECT_NE(ZvqCopyFolderEx(src, S((scratch / "copy").string()), nullptr, nullptr), 0u)
        << "an existing folder is not copied over";

    Write(scratch / "src" / "a.txt", "a2");
    const CZvqStringData copyName = S("copy");
    ASSERT_EQ(ZvqCopyFolderOverwriteEx(src, P(scratch.path()), &copyName, nullptr, nullptr), 0u);
    EXPECT_EQ(Read(scratch / "copy" / "a.txt"), "a2");
}

// Names differing in letter case are different items here: a folder copied
// into its sibling "photos", or renamed and moved to "PHOTOS", is no source-as-target.
TEST_F(FileUtilityTest, NamesDifferingInCaseAreDifferentItems) {
    // The test needs a file system that tells letter case apart; otherwise the two names would be
    // one folder.
    fs::create_directories(scratch / "Photos");
    Write(scratch / "Photos" / "a.jpg", "a");
    fs::create_directories(scratch / "photos");
    const CZvqFilePath photos = P(scratch / "Photos");
    const CZvqStringData name = S("Photos");
    // Photos goes into photos under its own name, giving photos/Photos. The second, overwriting
    // copy with a null name meets that same folder and still succeeds.
    ASSERT_EQ(ZvqCopyFolderEx(photos, P(scratch / "photos"), name, nullptr, nullptr), 0u);
    EXPECT_EQ(Read(scratch / "photos" / "Photos" / "a.jpg"), "a");
    EXPECT_EQ(ZvqCopyFolderOverwriteEx(photos, P(scratch / "photos"), nullptr, nullptr, nullptr),
              0u);

    CZvqFilePath out;
    ASSERT_EQ(ZvqMoveFile(photos, P(scratch.path()), S("PHOTOS"), &out), 0u);
    EXPECT_EQ(Read(scratch / "PHOTOS" / "a.jpg"), "a");
    // Renaming back matters for the last check, which uses the path object photos again and needs
    // the folder under its first name.
    ASSERT_EQ(ZvqRenameFile(P(scratch / "PHOTOS"), S("Photos"), &out), 0u);
    EXPECT_TRUE(fs::is_directory(scratch / "Photos"));

    Write(scratch / "Shot.txt", "new");
    Write(scratch / "photos" / "shot.txt", "old");
    EXPECT_EQ(ZvqCopyFileEx(S((scratch / "Shot.txt").string()),
                            S((scratch / "photos" / "shot.txt").string()), nullptr, nullptr),
              0u)
        << "another name, replaced as for any other target";
    EXPECT_EQ(Read(scratch / "photos" / "shot.txt"), "new");

    // The source itself, by another spelling, is still refused.
    EXPECT_EQ(ZvqCopyFolderEx(photos, P(scratch / "." / "Photos"), name, nullptr, nullptr),
              ZvqResultCode::kTargetIsSource);
}

TEST_F(FileUtilityTest, DeleteFilesAndFolders) {
    Write(scratch / "ro.txt", "x");
    // On Unix, deleting needs write permission for the folder, not for the file, so a file with
    // mode 0444 can go.
    chmod((scratch / "ro.txt").c_str(), 0444);
    EXPECT_EQ(ZvqDeleteFile(S((scratch / "ro.txt").string())), 0u);
    EXPECT_EQ(ZvqDeleteFile(S((scratch / "ro.txt").string())), ZvqResultCode::kInvalidArgument);
    fs::create_directories(scratch / "tree" / "sub");
    Write(scratch / "tree" / "sub" / "x", "x");
    EXPECT_EQ(ZvqDeleteFolder(P(scratch / "tree")), 0u);
    EXPECT_FALSE(fs::exists(scratch / "tree"));
    EXPECT_EQ(ZvqDeleteFile(std::vector<CZvqFilePath>{}), ZvqResultCode::kNoParent);
}

std::string InfoPathLine(const fs::path& info) {
    std::ifstream in(info);
    std::string line;
    // rfind with position 0 looks at the start of the line alone, so a line with Path= further in
    // doesn't count.
    while (std::getline(in, line))
        if (line.rfind("Path=", 0) == 0)
            return line;
    return {};
}

// Trashed items land in the desktop Trash with a record a file manager restores
// from; the record reads like the one another trash implementation writes.
TEST_F(FileUtilityTest, TrashKeepsARestorableRecord) {
    // The name holds a space, a percent sign and the two UTF-8 bytes C3 A9. In the record they
    // become %20, %25 and %C3%A9, while slashes stay as they are.
    const fs::path item = scratch / "a b%\xC3\xA9.txt";
    Write(item, "keep me");
    Canceller no{0, 1};
    EXPECT_EQ(ZvqMoveToTrashEx(P(item), &Canceller::Continue, &no), ZvqResultCode::kCancelled);
    EXPECT_TRUE(fs::exists(item));

    ASSERT_EQ(ZvqMoveToTrash({P(item)}), 0u);
    EXPECT_FALSE(fs::exists(item));
    const fs::path trash = scratch / "data" / "Trash";
    const std::string name = item.filename().string();
    EXPECT_EQ(Read(trash / "files" / name), "keep me");
    const fs::path info = trash / "info" / (name + ".trashinfo");
    const std::string record = Read(info);
    const std::string escaped = (scratch.path().string() + "/a%20b%25%C3%A9.txt");
    EXPECT_NE(record.find("[Trash Info]\nPath=" + escaped + "\n"), std::string::npos) << record;
    // The time changes from run to run, so the form alone is compared: date, T and time to the
    // second, with no zone.
    EXPECT_TRUE(std::regex_search(
        record, std::regex("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")));

    // A second item of the same name gets a record of its own.
    Write(item, "second");
    // The null function means that nobody is asked. Two records must now exist, so the first one
    // has not been written over.
    ASSERT_EQ(ZvqMoveToTrashEx(P(item), nullptr, nullptr), 0u);
    EXPECT_EQ(Names(trash / "info").size(), 2u);
    EXPECT_EQ(ZvqMoveToTrash({}), ZvqResultCode::kNoParent);

    if (std::system("command -v gio >/dev/null 2>&1") != 0)
        GTEST_SKIP()
            << "gio (libglib2.0-bin) not installed: no second trash implementation to compare";
    Write(item, "third");
    const std::vector<std::string> before = Names(trash / "info");
    const std::string cmd = "gio trash '" + item.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> added;
    // gio picks the record's name itself, so the new record is found as the one that was not there
    // before.
    for (const std::string& n : Names(trash / "info"))
        if (std::find(before.begin(), before.end(), n) == before.end())
            added.push_back(n);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(InfoPathLine(trash / "info" / added[0]), InfoPathLine(info));
}

TEST_F(FileUtilityTest, TemporaryFilesAndTheProjectFolder) {
    CZvqFilePath temp;
    ASSERT_EQ(ZvqCreateTempFile(nullptr, &temp), 0u);
    CZvqStringData full;
    temp.GetFullPath(&full);
    const fs::path made = full.GetPtrUtf8();
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(made.filename().string().rfind("TMP", 0), 0u);
    EXPECT_EQ(made.parent_path().filename(), "RTL");

    // The project name is kept between calls: ZvqGetProjectTempFolder and
    // ZvqClearProjectTempFolder take none and work with the one set here. A default string
    // replaces it further down, before the last file is made.
    ASSERT_EQ(ZvqSetProjectName(S("Wizard")), 0u);
    CZvqFilePath project;
    ASSERT_EQ(ZvqGetProjectTempFolder(&project), 0u);
    project.GetFullPath(&full);
    const fs::path folder = full.GetPtrUtf8();
    EXPECT_EQ(folder.parent_path().filename(), "Wizard");
    for (const fs::path& level :
         {folder, folder.parent_path(), folder.parent_path().parent_path()}) {
        struct stat st {};
        // lstat doesn't follow a link, so a link in place of a folder would show its own mode.
        // Each of the three levels must be open to the owner alone.
        ASSERT_EQ(lstat(level.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
    // A name that leads out of the temporary folder is refused, and Wizard stays set: the clearing
    // below still empties its folder of files.
    EXPECT_EQ(ZvqSetProjectName(S("../elsewhere")), ZvqResultCode::kInvalidArgument);

    Write(folder / "old.tmp", "x");
    fs::create_directory(folder / "keep");
    EXPECT_EQ(ZvqClearProjectTempFolder(), 0u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"keep"});
    ZvqSetProjectName(CZvqStringData());

    CZvqFilePath here = P(scratch.path());
    ASSERT_EQ(ZvqCreateTempFile(&here, &temp), 0u);
    EXPECT_EQ(Names(scratch.path()).size(), 6u) << "five XDG folders and the new file";
}

TEST_F(FileUtilityTest, JoinedPathLimit) {
    const std::string base = scratch.path().string();
    const CZvqFilePath folder = P(scratch.path());
    // The joined text has the folder, a separator and the name. With a folder of 20 characters
    // room is 239: a name of 239 gives 260 and is refused, one of 238 gives 259 and passes.
    const std::size_t room = 260 - base.size() - 1;  // characters left for the name
    CZvqStringData out;
    EXPECT_EQ(ZvqMakeFilePath(S(base), S(std::string(room, 'n')), &out),
              ZvqResultCode::kPathTooLong);
    // Joining two texts asks nothing of the disk, so a name that doesn't exist succeeds; the form
    // below that fills a CZvqFilePath needs an existing item.
    EXPECT_EQ(ZvqMakeFilePath(S(base), S(std::string(room - 1, 'n')), &out), 0u);
    EXPECT_EQ(ZvqMakeFilePath(folder, S(std::string(room, 'n')), nullptr),
              ZvqResultCode::kPathTooLong);
    CZvqFilePath missing;
    EXPECT_EQ(ZvqMakeFilePath(folder, S("absent"), &missing), ZvqResultCode::kNotFound);
}

TEST_F(FileUtilityTest, ReadAndWriteWholeFiles) {
    const std::string path = (scratch / "data.bin").string();
    ASSERT_EQ(ZvqWriteFile(S(path), "abcdef", 6), 0u);
    char buf[6] = {};
    ASSERT_EQ(ZvqReadFile(S(path), buf, 6), 0u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    char more[8];
    // The file has 6 bytes and 8 are asked for. The read must deliver the full number or fail.
    EXPECT_EQ(ZvqReadFile(S(path), more, 8), ZvqResultCode::kInvalidArgument)
        << "a short read fails";
    EXPECT_EQ(ZvqReadFile(S(path + ".missing"), buf, 1), ZvqResultCode::kNotFound);
    EXPECT_EQ(ZvqWriteFile(S((scratch / "no" / "dir.bin").string()), "x", 1),
              ZvqResultCode::kNotFound);
}

// A new name is made, a file of that name emptied; a FIFO or folder there is
// refused at once, never waited on.
TEST_F(FileUtilityTest, CreateFileMakesOrEmptiesOnlyRegularFiles) {
    Write(scratch / "full.txt", "old data");
    ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
    fs::create_directory(scratch / "folder");
    struct Case {
        const char* name;
        bool readOnly;
        bool made;
    } cases[] = {{"new.txt", false, true},
                 {"locked.txt", true, true},
                 {"full.txt", false, true},
                 {"pipe", false, false},
                 {"folder", false, false}};
    const CZvqFilePath folder = P(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<eZvqCreateFileAttribute> attributes = {ZVQ_CREATE_FILE_READONLY};
        // The call runs on its own thread, since opening a FIFO for writing can wait until a
        // reader comes, which would hang the test. The lambda uses locals by reference, so the
        // loop may not go on until it has ended.
        auto call = std::async(std::launch::async, [&] {
            CZvqFilePath out;
            return ZvqCreateFile(folder, S(c.name), &out, c.readOnly ? &attributes : nullptr);
        });
        if (call.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Leaving at once wouldn't help, as a future from std::async waits in its destructor
            // for the call to end.
            std::ifstream unblock(scratch / c.name);  // a reader lets the open return
            call.wait();
            FAIL() << "the open waited";
        }
        const ZvqResult r = call.get();
        struct stat st {};
        ASSERT_EQ(lstat((scratch / c.name).c_str(), &st), 0);
        if (c.made) {
            EXPECT_EQ(r, 0u);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_size, 0);
            EXPECT_EQ((st.st_mode & 0222) == 0, c.readOnly);
        } else {
            EXPECT_TRUE(ZvqFailed(r));
            EXPECT_FALSE(S_ISREG(st.st_mode)) << "the item stays what it was";
        }
    }
}

TEST_F(FileUtilityTest, NamesParentsAndFolderTests) {
    // In each row parent followed by name gives the path back, as in "/a/" + "b.txt". The parent
    // keeps its closing separator in the spelling it came with, and a path that ends in one has an
    // empty name.
    const struct {
        const char* path;
        const char* name;
        const char* parent;
    } cases[] = {
        {"/a/b.txt", "b.txt", "/a/"}, {"a\\b", "b", "a\\"}, {"name", "name", ""},
        {"/file", "file", "/"},       {"/a/", "", "/a/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CZvqStringData name, parent;
        EXPECT_EQ(ZvqGetFileNameFromPath(S(c.path), &name), 0u);
        EXPECT_EQ(ZvqGetParentFolder(S(c.path), &parent), 0u);
        EXPECT_STREQ(name.GetPtrUtf8(), c.name);
        EXPECT_STREQ(parent.GetPtrUtf8(), c.parent);
    }
    // The root has no parent, so a walk up the folders ends.
    for (const char* root : {"/", "\\"}) {
        CZvqStringData name, parent;
        EXPECT_EQ(ZvqGetParentFolder(S(root), &parent), ZvqResultCode::kNoParent) << root;
        EXPECT_EQ(ZvqGetFileNameFromPath(S(root), &name), ZvqResultCode::kNoParent) << root;
    }
    CZvqFilePath up = P(scratch.path()), next;
    int steps = 0;
    // The limit of 64 keeps a walk that never ends from hanging the test; the real end is a result
    // other than 0 at the top.
    while (ZvqGetParentFolder(up, &next) == 0 && steps < 64) {
        up = next;
        ++steps;
    }
    EXPECT_LT(steps, 64) << "the walk up reached the root and stopped";
    // A folder counts as its own subfolder, and letter case is ignored. /a/bc shares the letters
    // of /a/b but not a whole folder name, so it is no match. An empty folder text doesn't contain
    // /a.
    const struct {
        const char* folder;
        const char* other;
        bool sub;
    } subs[] = {
        {"/a/b", "/a/b", true},    {"/a/b", "/A/B/c", true}, {"/a/b", "/a/bc", false},
        {"/a/b/", "/a/b/c", true}, {"", "/a", false},
    };
    for (const auto& c : subs)
        EXPECT_EQ(ZvqIsSubFolder(S(c.folder), S(c.other)), c.sub) << c.folder << " " << c.other;

    EXPECT_TRUE(ZvqIsWritableFolder(S(scratch.path().string())));
    EXPECT_FALSE(ZvqIsWritableFolder(S((scratch / "absent").string())));
    Write(scratch / "f.txt", "x");
    CZvqFileHandle file;
    file.Initialize(S((scratch / "f.txt").string()));
    EXPECT_TRUE(ZvqIsWritable(file));
    EXPECT_TRUE(ZvqIsDeletable(file));
    EXPECT_TRUE(ZvqIsReadable(file));
    // access() would still say yes to root on a file without write bits, so the answer here has to
    // follow the attribute.
    file.SetAttribute(ZvqAttribute::kReadOnly);
    EXPECT_FALSE(ZvqIsWritable(file));
}

}  // namespace
