/*
 * Exercises the file helpers on a real scratch directory: facts and times, creation, copying,
 * moving, trash, links and the kind of drive. Each test builds its files with Write, calls the
 * platform function and then looks at the disk again through Read or std::filesystem, so a
 * returned success is checked against what really happened. Progress callbacks serve as hooks for
 * changing the source in the middle of a move. Tests that need a second file system mount a tmpfs,
 * are skipped where mounting is not permitted, and have to unmount before the scratch directory
 * goes away.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller goes on. An existing file is replaced; a failed open goes
// unreported.
void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Gives an empty string for a file that cannot be opened, so a missing file and an empty one look
// alike to the caller.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FilesTest : public testing::Test {
protected:
    // gtest builds a new fixture object for each test, so every test has its own ScratchDir and
    // names such as "a" or "mnt" can be used again.
    platform::testing::ScratchDir scratch;
};

TEST_F(FilesTest, FactsOfEachKind) {
    Write(scratch / "file.txt", "12345");
    Write(scratch / ".dot", "");
    Write(scratch / "locked", "");
    // Mode 0444 has no write bit. The file must count as read-only even when the test runs as
    // root, whom the mode would not stop from writing.
    chmod((scratch / "locked").c_str(), 0444);
    fs::create_directory(scratch / "dir");
    fs::create_symlink(scratch / "dir", scratch / "dirlink");
    const struct {
        const char* name;
        platform::FileKind kind;
        // `folder` describes what a link leads to, not the link: "dirlink" is of kind Link and
        // still expects true.
        bool folder, hidden, readOnly;
    } cases[] = {
        {"file.txt", platform::FileKind::File, false, false, false},
        {".dot", platform::FileKind::File, false, true, false},
        {"locked", platform::FileKind::File, false, false, true},
        {"dir", platform::FileKind::Folder, true, false, false},
        {"dirlink", platform::FileKind::Link, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = platform::QueryFile(scratch / c.name);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->targetIsFolder, c.folder);
        EXPECT_EQ(f->hidden, c.hidden);
        EXPECT_EQ(f->readOnly, c.readOnly);
        // Not every file system records a creation time, so it is only looked at when reported.
        if (f->hasCreationTime) {
            EXPECT_GT(f->creationTime.seconds, 0);
        }
    }
    EXPECT_EQ(platform::QueryFile(scratch / "file.txt")->size, 5u);
    auto missing = platform::QueryFile(scratch / "missing");
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, SameFileThroughLinksAndSpellings) {
    Write(scratch / "a", "a");
    Write(scratch / "b", "b");
    // A hard link is a second name for the same inode, while the symbolic link has an inode of its
    // own and has to be followed to reach "a".
    fs::create_hard_link(scratch / "a", scratch / "hard");
    fs::create_symlink(scratch / "a", scratch / "soft");
    EXPECT_TRUE(platform::IsSameFile(scratch / "a", scratch / "hard"));
    EXPECT_TRUE(platform::IsSameFile(scratch / "a", scratch / "soft"));
    EXPECT_TRUE(platform::IsSameFile(scratch / "a", scratch.path() / "." / "a"));
    EXPECT_FALSE(platform::IsSameFile(scratch / "a", scratch / "b"));
    // A path that does not exist is simply not the same file; the answer is false.
    EXPECT_FALSE(platform::IsSameFile(scratch / "a", scratch / "none"));
}

TEST_F(FilesTest, TimesAndReadOnly) {
    Write(scratch / "t", "x");
    // The second part is not zero, so the comparison below fails if only whole seconds are written
    // or read back.
    const platform::FileTimePoint when{1'500'000'000, 250'000'000};
    ASSERT_FALSE(platform::SetFileTimes(scratch / "t", nullptr, &when));
    EXPECT_EQ(platform::QueryFile(scratch / "t")->writeTime, when);
    ASSERT_FALSE(platform::SetReadOnly(scratch / "t", true));
    EXPECT_TRUE(platform::QueryFile(scratch / "t")->readOnly);
    ASSERT_FALSE(platform::SetReadOnly(scratch / "t", false));
    EXPECT_FALSE(platform::QueryFile(scratch / "t")->readOnly);
}

TEST_F(FilesTest, ExclusiveCreationNeverOpensAnExistingFile) {
    Write(scratch / "theirs", "data");
    auto fd = platform::CreateNewFile(scratch / "theirs");
    EXPECT_EQ(fd.error(), std::errc::file_exists);
    // The content is read back to show that the refused call did not truncate the file either.
    EXPECT_EQ(Read(scratch / "theirs"), "data");
    auto temp = platform::CreateTempFileIn(scratch.path(), "Zvq");
    ASSERT_TRUE(temp.ok());
    EXPECT_TRUE(fs::is_regular_file(*temp));
    // rfind with position 0 can only match at the start, which makes this a test for the prefix.
    EXPECT_EQ(temp->filename().string().rfind("Zvq", 0), 0u);
}

TEST_F(FilesTest, CopyReportsProgressAndRefusesTheSource) {
    // 3 << 20 is 3 MiB, or 3145728 bytes.
    Write(scratch / "src", std::string(3 << 20, 'z'));
    std::uint64_t lastDone = 0, lastTotal = 0;
    // Returning true lets the copy continue. Only the latest pair is kept, so after the copy both
    // numbers should equal the file size.
    const platform::CopyProgress progress = [&](std::uint64_t done, std::uint64_t total) {
        lastDone = done;
        lastTotal = total;
        return true;
    };
    // The result is an error code, which is false on success; ASSERT_FALSE therefore demands that
    // the copy worked.
    ASSERT_FALSE(
        platform::CopyFile(scratch / "src", scratch / "dst", platform::Replace::No, progress));
    EXPECT_EQ(lastDone, 3u << 20);
    EXPECT_EQ(lastTotal, 3u << 20);
    EXPECT_EQ(platform::CopyFile(scratch / "src", scratch / "dst", platform::Replace::No),
              std::errc::file_exists);
    // The destination is a link back to the source. Replacing through it would empty the file
    // being read, so the call must fail, and the size check afterwards shows the source untouched.
    fs::create_symlink(scratch / "src", scratch / "viaLink");
    EXPECT_EQ(platform::CopyFile(scratch / "src", scratch / "viaLink", platform::Replace::Yes),
              std::errc::invalid_argument);
    EXPECT_EQ(fs::file_size(scratch / "src"), 3u << 20);
    Write(scratch / "empty", "");
    int calls = 0;
    // ++calls > 0 is always true here, so the callback counts its calls without ever stopping the
    // copy.
    ASSERT_FALSE(platform::CopyFile(scratch / "empty", scratch / "empty2", platform::Replace::No,
                                    [&](std::uint64_t, std::uint64_t) { return ++calls > 0; }));
    EXPECT_EQ(calls, 1) << "an empty file still asks once";
}

TEST_F(FilesTest, MoveBetweenTwoNamesOfOneFileIsRefused) {
    Write(scratch / "a", "a");
    fs::create_hard_link(scratch / "a", scratch / "b");
    // POSIX rename does nothing and still reports success when both names belong to one file, so
    // "a" would stay behind after a move that claimed to work. An explicit error is expected
    // instead, with both names kept.
    EXPECT_EQ(platform::MoveItem(scratch / "a", scratch / "b", platform::Replace::Yes),
              std::errc::invalid_argument);
    EXPECT_TRUE(fs::exists(scratch / "a"));
    EXPECT_TRUE(fs::exists(scratch / "b"));
    Write(scratch / "c", "c");
    EXPECT_EQ(platform::MoveItem(scratch / "c", scratch / "a", platform::Replace::No),
              std::errc::file_exists);
    EXPECT_EQ(Read(scratch / "a"), "a");
}

TEST_F(FilesTest, LinkTargetAndDriveKind) {
    fs::create_directory(scratch / "d");
    // The link stores just "d". LinkTarget has to resolve that against the folder holding the
    // link, not against the working directory.
    fs::create_symlink("d", scratch / "rel");
    EXPECT_EQ(platform::LinkTarget(scratch / "rel").value(), scratch / "d");
    EXPECT_FALSE(platform::LinkTarget(scratch / "d").ok());
    // A name that does not exist yet is judged by the folder it would go in.
    EXPECT_EQ(platform::DriveKindOf(scratch / "d" / "new"), platform::DriveKindOf(scratch / "d"));
    EXPECT_TRUE(platform::IsVolumeWritable(scratch / "d"));
}

TEST(DriveKinds, FromTheMountTable) {
    // Text in the form of /proc/self/mountinfo: the third field is the device as major:minor, and
    // the file system type follows the lone " - ". Optional fields may stand before that dash, so
    // the type cannot be found by counting from the left. The row with \040 has an escaped space
    // in its mount point, and the last row must be skipped without harm to the others.
    const std::string table =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "30 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "41 30 0:45 / /mnt/nas rw - nfs4 nas:/export rw,vers=4.2\n"
        "42 30 0:46 / /mnt/share rw - cifs //server/share rw\n"
        "43 30 0:47 / /home/u/remote rw - fuse.sshfs u@host:/ rw\n"
        "44 30 11:0 / /media/u/DISC ro - iso9660 /dev/sr0 ro\n"
        "45 30 0:48 / /mnt/with\\040space rw - udf /dev/sr1 ro\n"
        "46 30 8:1 /sub /srv rw - ext4 /dev/sda1 rw\n"
        "47 30 0:49 / /mnt/later rw - ext4 /dev/sdb1 rw\n"
        "48 47 0:49 / /mnt/later rw - nfs server:/x rw\n"
        "garbage line without fields\n";
    // Looked up by device number: 0:45 leads to the row with nfs4 and so to Network, while 0:48
    // leads to udf and so to Optical.
    const struct {
        unsigned major, minor;
        platform::DriveKind kind;
    } cases[] = {
        {8, 1, platform::DriveKind::Local},    {0, 45, platform::DriveKind::Network},
        {0, 46, platform::DriveKind::Network}, {0, 47, platform::DriveKind::Network},
        {11, 0, platform::DriveKind::Optical}, {0, 48, platform::DriveKind::Optical},
        {0, 49, platform::DriveKind::Network},  // the later mount of the device counts
        {9, 9, platform::DriveKind::Local},     // not listed
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DriveKindFromMountInfo(table, c.major, c.minor), c.kind)
            << c.major << ":" << c.minor;
    // With no table to read, the answer falls back to Local, the same as for a device that is not
    // listed.
    EXPECT_EQ(platform::DriveKindFromMountInfo("", 8, 1), platform::DriveKind::Local);
}

// An item on another file system goes to that file system's own trash.
TEST_F(FilesTest, TrashOnAnotherFileSystemUsesItsTopDirectory) {
    const fs::path top = scratch / "mnt";
    fs::create_directory(top);
    // A fresh tmpfs has its own device number, which makes it another file system although it lies
    // inside the scratch directory.
    if (mount("tmpfs", top.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    // The space in the name matters: the trashed file keeps it, while the Path entry has it
    // encoded as %20.
    Write(top / "photo one.jpg", "x");
    auto trashed = platform::MoveToTrash(top / "photo one.jpg");
    const fs::path expected = top / (".Trash-" + std::to_string(geteuid()));
    // Not an ASSERT, since that would return from the test before the unmount and leave the tmpfs
    // mounted.
    EXPECT_TRUE(trashed.ok());
    EXPECT_EQ(platform::DriveKindOf(top), platform::DriveKind::Local);
    // Read while the tmpfs is still mounted, because its contents are gone afterwards.
    const std::string info = Read(expected / "info" / "photo one.jpg.trashinfo");
    umount2(top.c_str(), MNT_DETACH);
    ASSERT_TRUE(trashed.ok());
    EXPECT_EQ(*trashed, expected / "files" / "photo one.jpg");
    // In a trash at the top of a mount, Path is relative to that top directory, so no leading
    // folders may appear.
    EXPECT_NE(info.find("\nPath=photo%20one.jpg\n"), std::string::npos) << info;
}

}  // namespace

namespace {

// Moves to another file system copy, then remove: only what was copied goes.
TEST_F(FilesTest, MoveToAnotherFileSystemRemovesOnlyWhatItCopied) {
    const fs::path other = scratch / "mnt";
    fs::create_directory(other);
    if (mount("tmpfs", other.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    // A failed ASSERT returns early, and the destructor still unmounts then. As a local it also
    // runs before the fixture and its scratch directory are destroyed.
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{other};

    // A file renamed onto the source's name during the copy is not the one copied.
    Write(scratch / "photo.jpg", "first");
    Write(scratch / "newer.jpg", "second");
    bool swapped = false;
    EXPECT_FALSE(platform::MoveItem(scratch / "photo.jpg", other / "photo.jpg",
                                    platform::Replace::No, [&](std::uint64_t, std::uint64_t) {
                                        // std::exchange returns the old flag, so the rename
                                        // happens on the first call only. A second one would
                                        // throw, since newer.jpg no longer exists.
                                        if (!std::exchange(swapped, true))
                                            fs::rename(scratch / "newer.jpg",
                                                       scratch / "photo.jpg");
                                        return true;
                                    }));
    EXPECT_EQ(Read(other / "photo.jpg"), "first");
    EXPECT_EQ(Read(scratch / "photo.jpg"), "second") << "the newer file is kept";

    // A source that vanished after the copy: the copy arrived, which is success.
    Write(scratch / "gone.jpg", "data");
    EXPECT_FALSE(platform::MoveItem(scratch / "gone.jpg", other / "gone.jpg", platform::Replace::No,
                                    [&](std::uint64_t, std::uint64_t) {
                                        // fs::remove returns false for a file already gone and
                                        // does not throw, so further progress calls do no harm.
                                        fs::remove(scratch / "gone.jpg");
                                        return true;
                                    }));
    EXPECT_EQ(Read(other / "gone.jpg"), "data");

    // Files added to a folder while it is copied stay there, and the move says so.
    const fs::path tree = scratch / "tree";
    fs::create_directories(tree / "a");
    fs::create_directories(tree / "z");
    Write(tree / "a" / "a.txt", "a");
    Write(tree / "z" / "z.txt", "z");
    bool added = false;
    const std::error_code ec = platform::MoveItem(
        tree, other / "tree", platform::Replace::No, [&](std::uint64_t done, std::uint64_t total) {
            // Once every byte is copied, one of the two folders is listed completely.
            if (done == total && !std::exchange(added, true))
                for (const char* sub : {"a", "z"})
                    Write(tree / sub / "late.txt", sub);
            return true;
        });
    // The late files keep their folder from being removed, so the move cannot report plain success
    // even though every file it listed has arrived.
    EXPECT_EQ(ec, std::errc::device_or_resource_busy);
    EXPECT_EQ(Read(other / "tree" / "a" / "a.txt"), "a");
    EXPECT_EQ(Read(other / "tree" / "z" / "z.txt"), "z");
    EXPECT_FALSE(fs::exists(tree / "a" / "a.txt"));
    EXPECT_FALSE(fs::exists(tree / "z" / "z.txt"));
    int leftInSource = 0;
    for (const char* sub : {"a", "z"}) {
        const bool inSource = fs::exists(tree / sub / "late.txt");
        // A late file may have been copied or left behind, depending on which folder was listed
        // first, but it has to exist on one side. Read gives an empty string for a missing copy,
        // which never equals the folder name written into it.
        EXPECT_TRUE(inSource || Read(other / "tree" / sub / "late.txt") == sub) << sub << " lost";
        leftInSource += inSource;
    }
    // At least one folder had been listed in full before its late file appeared, so that file must
    // still be in the source.
    EXPECT_GE(leftInSource, 1);
}

// Nothing read or written from a path waits on a FIFO, or takes anything but a file.
TEST_F(FilesTest, NonRegularFilesAreRefusedWithoutWaiting) {
    const fs::path fifo = scratch / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A plain open of a FIFO for reading waits for a writer, and for writing waits for a reader.
    // No other end exists here, so an ordinary blocking open would hang the test.
    for (int flags : {O_RDONLY, O_WRONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR}) {
        SCOPED_TRACE(flags);
        EXPECT_FALSE(platform::OpenRegularFile(fifo, flags).ok());
    }
    EXPECT_EQ(platform::OpenRegularFile(scratch.path(), O_RDONLY).error(),
              std::errc::invalid_argument);
    // True means an error code was returned; the next check makes sure the refused copy left no
    // destination file.
    EXPECT_TRUE(platform::CopyFile(fifo, scratch / "copy", platform::Replace::No));
    EXPECT_FALSE(fs::exists(scratch / "copy"));

    Write(scratch / "file", "content");
    auto fd = platform::OpenRegularFile(scratch / "file", O_WRONLY | O_TRUNC);
    ASSERT_TRUE(fd.ok());
    EXPECT_EQ(fs::file_size(scratch / "file"), 0u) << "emptied once known to be a file";
    // F_GETFL reads the flags of the open descriptor; with O_NONBLOCK still set, the caller would
    // inherit a mode it did not ask for.
    EXPECT_EQ(fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0) << "blocking again for the caller";
}

}  // namespace
