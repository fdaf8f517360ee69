// Pieces shared by the registry's source files; not a public header.
#pragma once

#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::detail {

// Case folding of one UTF-16 unit. Stored hives hold folded names, so this
// table must never change once hives exist.
char16_t FoldUnit(char16_t c);
std::u16string Fold(std::u16string_view s);

// Splits a relative key path at backslashes. A single trailing backslash is
// ignored; a leading one or an empty component gives BadPathname; a component
// above the key-name limit gives InvalidParameter.
RegStatus SplitPath(std::u16string_view path, std::vector<std::u16string_view>& parts);

// Folded names and paths are stored big-endian so that byte order is unit order;
// names as given are stored little-endian, as the system keeps them.
std::string BlobBE(std::u16string_view s);
std::string BlobLE(std::u16string_view s);
std::u16string FromBlobLE(const void* data, int bytes);

std::int64_t NowNs();  // wall clock, for last-write times

// Change-log flags: the key at the row's path was deleted with all below it;
// or only everything below it was.
inline constexpr std::int64_t kChangeDeletedTree = 0x100;
inline constexpr std::int64_t kChangeDeletedBelow = 0x200;

class Hive;

// One statement, taken from the hive's prepared statements (prepared once per
// connection) and handed back reset; errors stay in rc(). `sql` must be a
// text of static storage.
class Stmt {
public:
    Stmt(Hive& h, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    int rc() const { return rc_; }
    Stmt& Bind(int index, std::int64_t value);
    Stmt& Bind(int index, const std::string& blob);
    // SQLITE_ROW, SQLITE_DONE or an error (also kept in rc()).
    int Step();
    std::int64_t Int(int column) const;
    std::string_view Blob(int column) const;

private:
    Hive& hive_;
    const char* sql_;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

RegStatus FromSqlite(int rc);

// One open hive database, shared by every key of this process that lies in it.
class Hive {
public:
    ~Hive();

    // The hive as the environment names it now; created when missing and
    // allowed. A hive that neither exists nor can be created comes back
    // with db == nullptr: it reads as empty and refuses writes.
    // `overlay`: the current user's overlay of a machine-wide hive instead.
    // Without `create` a missing hive is never made (the machine hive under
    // an overlay belongs to root).
    static RegStatus Acquire(RegHive which, std::shared_ptr<Hive>& out, bool overlay = false,
                             bool create = true);
    static std::string PathOf(RegHive which, bool overlay = false);

    bool Writable() const { return db != nullptr && !readOnly; }
    RegStatus Exec(const char* sql);
    // BEGIN IMMEDIATE ... COMMIT; the caller holds mu. A transaction begun while
    // no watcher is armed anywhere holds new watchers off until it ends, and
    // then neither logs its changes nor wakes anyone.
    RegStatus Begin();
    RegStatus Commit();
    void Rollback();
    // Commits when every step went well (s), else rolls back; the caller holds mu.
    RegStatus End(RegStatus s);
    // Appends a change-log row (inside a write transaction) when watched.
    RegStatus LogChange(const std::u16string& foldedPath, std::int64_t filter);
    std::int64_t LastChange();  // newest change number (0 when none)
    bool KeyExists(std::int64_t id);
    // Changes whenever a commit by any connection becomes visible to this one.
    std::uint64_t DataVersion();

    // The prepared statement for `sql`, or a fresh one when it is in use.
    sqlite3_stmt* TakeStatement(const char* sql, int& rc);
    void GiveStatement(const char* sql, sqlite3_stmt* st);

    std::mutex mu;
    sqlite3* db = nullptr;
    bool readOnly = true;
    RegHive which = RegHive::CurrentUser;
    bool perUser = true;  // private to its user: 0700 folder, 0600 files
    pid_t pid = 0;
    std::string path;
    std::string dir;
    std::string fileName;
    // Values carry their own last-write stamps (a column hives made earlier
    // gain when first opened for writing).
    bool valueStamps = false;

    // The side file whose byte kWatchLockByte watchers hold a read lock on, and
    // whose change time a watched commit moves to wake them.
    std::string MarkerPath() const { return path + "-changed"; }
    static constexpr off_t kInitLockByte = 0;
    static constexpr off_t kWatchLockByte = 1;

private:
    RegStatus OpenDatabase(bool create);
    RegStatus AddValueStamps();
    void EndWatchHold();
    static int AfterCommit(void* self, sqlite3* db, const char* name, int frames);
    int markerFd_ = -1;    // open for writing, or -1: then every write counts as watched
    bool watched_ = true;  // of the transaction under way
    bool holding_ = false;
    std::mutex stmtMu_;
    std::unordered_map<const char*, sqlite3_stmt*> stmts_;  // null while taken
    RegStatus CheckSchema();
};

// Sets a key's last-write time to now (inside a write transaction);
// KeyDeleted when the key is gone. A key's last-write time is the latest of
// its own stamp and its values' stamps.
RegStatus Touch(Hive& h, std::int64_t id);
// Takes (wait) or tests for (!wait) an OFD lock on one byte of fd; false when
// another open file holds a conflicting one (or fd is unusable).
bool LockByte(int fd, off_t byte, short type, bool wait);

// Key paths and lookups shared by the direct and the overlay forms.
std::u16string JoinFolded(const std::u16string& parent, std::u16string_view part);
std::u16string ParentFold(const std::u16string& fold);
void ApplyView(RegHive hive, const std::u16string& parentFold, RegAccess access,
               std::vector<std::u16string_view>& parts);
// The id of the key at a folded path (1 for the root), or 0 when it is not there.
std::int64_t FindKey(Hive& h, const std::u16string& fold);
bool HasChildren(Hive& h, std::int64_t id);
// Deletes every key and value below the key at `fold` (inside a transaction).
RegStatus DeleteBelow(Hive& h, const std::u16string& fold);
RegStatus RunForId(Hive& h, const char* sql, std::int64_t id);

// One value of a key: Success or FileNotFound.
RegStatus ReadValue(Hive& h, std::int64_t key, std::u16string_view name, RegValue& out);
// Inserts or updates a value and its stamp (inside a transaction); an update
// keeps its place. KeyDeleted when the key is gone.
RegStatus WriteValue(Hive& h, std::int64_t key, std::u16string_view name, RegType type,
                     std::span<const std::uint8_t> data);

// Enumeration state of one handle, valid while the hive's data version is the
// one it was taken at (no commit by anyone since), so that the answers are
// those of counting from the start each time.
struct EnumCursor {
    bool haveKey = false;
    std::uint32_t keyIndex = 0;
    std::string keyFold;  // stored form of the subkey given at keyIndex
    std::uint64_t keysVersion = 0;
    bool haveValues = false;
    std::vector<std::int64_t> valueIds;  // the key's values in enumeration order
    std::uint64_t valuesVersion = 0;
};

// The integrity check and key-tree check of one hive database.
RegStatus VerifyHive(Hive& h);

// RegKey's operations on a key seen through the user's overlay (base_ set).
// The handle's own checks (rights, sizes, path syntax) are done by the caller.
struct Overlay {
    static RegKeyResult Open(const RegKey& parent, const std::vector<std::u16string_view>& parts,
                             RegAccess access, bool create);
    static RegStatus QueryValue(const RegKey& key, std::u16string_view name, RegValue& out);
    static RegStatus SetValue(const RegKey& key, std::u16string_view name, RegType type,
                              std::span<const std::uint8_t> data);
    static RegStatus DeleteValue(const RegKey& key, std::u16string_view name);
    static RegStatus EnumValue(const RegKey& key, std::uint32_t index, std::u16string& name,
                               RegValue* value, std::size_t maxLength);
    static RegStatus EnumKey(const RegKey& key, std::uint32_t index, std::u16string& name,
                             std::size_t maxLength);
    static RegStatus QueryInfo(const RegKey& key, RegKeyInfo& info);
    static RegStatus DeleteKey(const RegKey& key, const std::vector<std::u16string_view>& parts);
    static RegStatus DeleteTree(const RegKey& key, const std::vector<std::u16string_view>& parts);
};

// Steps a query for the index-th name below a key (the name in column 0).
// Past the end: NoMoreItems, or KeyDeleted when the key itself is gone; a
// name that needs more than maxLength units with its terminator: MoreData.
RegStatus StepIndexedName(Hive& h, std::int64_t key, Stmt& st, std::u16string& name,
                          std::size_t maxLength);

// An armed notification: the hive folder under inotify and the change number
// seen last.
class Watch {
public:
    ~Watch();
    // Every hive given (an overlay and its machine hive) can fire it.
    static RegStatus Arm(std::vector<std::shared_ptr<Hive>> hives, std::u16string foldedPath,
                         bool subtree, std::uint32_t filter, std::unique_ptr<Watch>& out);
    // True when a matching change came; returns early when stopFd becomes readable.
    bool Wait(std::chrono::milliseconds timeout, int stopFd = -1);
    int fd() const { return fd_; }

private:
    bool Drain();     // reads pending inotify events; true when one concerned the hive
    bool CheckLog();  // looks for matching changes past the baselines and moves them
    bool Matches(const std::u16string& path, std::int64_t filter) const;

    struct Source {
        std::shared_ptr<Hive> hive;
        std::int64_t baseline = 0;
        // Holds the watch lock, so writers log their changes. Without it (the
        // side file could not be opened) any commit by another connection fires.
        int lockFd = -1;
        std::uint64_t version = 0;
        ~Source();
        Source() = default;
        Source(Source&& o) noexcept;
        Source& operator=(Source&&) = delete;
    };
    bool CheckLog(Source& source);
    std::vector<Source> sources_;
    std::u16string path_;
    bool subtree_ = false;
    std::uint32_t filter_ = 0;
    int fd_ = -1;
    bool dirty_ = false;
    std::chrono::steady_clock::time_point lastCheck_;
};

}  // namespace platform::detail
