// Hive databases: where they live, opening, the schema, transactions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/folders.h"
#include "registry_internal.h"

namespace platform::detail {

namespace {

constexpr std::int64_t kApplicationId = 0x5A524731;  // marks our hives
constexpr std::int64_t kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 30000;
constexpr std::int64_t kChangeLogKeep = 4096;
constexpr int kAutoCheckpointFrames = 1000;  // SQLite's default

// Key ids name open handles' keys, so they are never reused (AUTOINCREMENT);
// values and change rows only need numbers above every row there, which plain
// rowids give without the extra counter page a write. Hives made with
// AUTOINCREMENT on all three read the same. A value's stamp is its last write,
// kept on its own row so that a write changes no page of the keys table; hives
// made before it gain the column (programs of either kind read both).
const char* kSchema =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " path BLOB NOT NULL UNIQUE, fold BLOB NOT NULL, name BLOB NOT NULL,"
    " stamp INTEGER NOT NULL);"
    "CREATE INDEX keys_children ON keys(parent, fold);"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
    " fold BLOB NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " stamp INTEGER NOT NULL DEFAULT 0, UNIQUE(key, fold));"
    "CREATE TABLE changes(seq INTEGER PRIMARY KEY, path BLOB NOT NULL,"
    " filter INTEGER NOT NULL);"
    "INSERT INTO keys(id, parent, path, fold, name, stamp) VALUES(1, 0, x'', x'', x'', 0);"
    "PRAGMA application_id = 1515341617;"
    "PRAGMA user_version = 1;";

struct HiveKind {
    const char* file;
    bool perUser;
};

HiveKind KindOf(RegHive which, bool overlay) {
    switch (which) {
        case RegHive::CurrentUser:
            return {overlay ? nullptr : "user.db", true};
        case RegHive::LocalMachine:
            return {overlay ? "machine-overlay.db" : "machine.db", overlay};
        case RegHive::Users:
            return {overlay ? "users-overlay.db" : "users.db", overlay};
    }
    return {nullptr, false};
}

std::string FolderOf(bool perUser) {
    if (const char* m = std::getenv("ZORVEL_MACHINE_DIR"); !perUser && m && *m)
        return MachineDataFolder().string();
    if (const char* d = std::getenv("ZORVEL_HIVE_DIR"); d && *d)
        return d;
    if (!perUser)
        return MachineDataFolder().string();
    auto config = FolderPath(Folder::Config);
    return ((config ? *config : std::filesystem::path(".config")) / "zorvel").string();
}

// mkdir -p; the last level gets `mode`, missing parents 0755.
int MakeFolders(const std::string& dir, mode_t mode) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (int e = MakeFolders(dir.substr(0, slash), 0755); e != 0)
            return e;
    }
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

void ReportOnce(const std::string& path, const char* what) {
    static std::mutex mu;
    static std::set<std::string> told;
    std::lock_guard lock(mu);
    if (told.insert(path).second)
        std::fprintf(stderr, "registry: hive %s %s; the file is left untouched\n", path.c_str(),
                     what);
}

// Looks at the file before SQLite does, so a foreign file is never written.
RegStatus CheckHeader(const std::string& path, bool& empty) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == EACCES ? RegStatus::AccessDenied : RegStatus::RegistryIoFailed;
    char head[16] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    empty = n == 0;
    if (n == 0)
        return RegStatus::Success;
    if (n != ssize_t(sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0) {
        ReportOnce(path, "is not a registry database");
        return RegStatus::BadDb;
    }
    return RegStatus::Success;
}

// Never destroyed: threads still using a hive at exit must not find it closed.
struct HiveCache {
    std::mutex mu;
    std::map<std::pair<RegHive, bool>, std::shared_ptr<Hive>> byRoot;
    // Every live connection by file: a second one to the same file must never be
    // opened, because closing our own descriptors on it would drop its locks.
    std::map<std::string, std::weak_ptr<Hive>> byPath;
};
HiveCache& Cache() {
    static auto* cache = new HiveCache;
    return *cache;
}

// Serialises making a hive (WAL switch, schema) between processes; a lock on
// a byte of our side file, which SQLite's own locks never touch (the watch
// lock is on another byte of it).
class InitLock {
public:
    InitLock(const std::string& file, mode_t mode) {
        short type = F_WRLCK;
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd_ < 0) {
            fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            type = F_RDLCK;  // a reader only waits for a maker to finish
        }
        if (fd_ >= 0)
            LockByte(fd_, Hive::kInitLockByte, type, true);
    }
    ~InitLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    InitLock(const InitLock&) = delete;
    InitLock& operator=(const InitLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

Stmt::Stmt(Hive& h, const char* sql) : hive_(h), sql_(sql) {
    stmt_ = h.TakeStatement(sql, rc_);
}
Stmt::~Stmt() {
    hive_.GiveStatement(sql_, stmt_);
}

sqlite3_stmt* Hive::TakeStatement(const char* sql, int& rc) {
    {
        std::lock_guard lock(stmtMu_);
        auto it = stmts_.find(sql);
        if (it != stmts_.end() && it->second) {
            sqlite3_stmt* st = it->second;
            it->second = nullptr;
            rc = SQLITE_OK;
            return st;
        }
    }
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    return st;
}

void Hive::GiveStatement(const char* sql, sqlite3_stmt* st) {
    if (!st)
        return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    std::lock_guard lock(stmtMu_);
    // Kept unless a statement is kept for it already (a second use at once).
    if (std::strcmp(sqlite3_sql(st), sql) == 0) {
        auto [it, added] = stmts_.try_emplace(sql, st);
        if (added || !it->second) {
            it->second = st;
            return;
        }
    }
    sqlite3_finalize(st);
}

Stmt& Stmt::Bind(int index, std::int64_t value) {
    if (rc_ == SQLITE_OK)
        rc_ = sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Stmt& Stmt::Bind(int index, const std::string& blob) {
    // A zero-length blob must still be a blob, not NULL.
    if (rc_ == SQLITE_OK)
        rc_ = sqlite3_bind_blob(stmt_, index, blob.empty() ? "" : blob.data(), int(blob.size()),
                                SQLITE_TRANSIENT);
    return *this;
}

int Stmt::Step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE)
        return rc_;
    rc_ = sqlite3_step(stmt_);
    return rc_;
}

std::int64_t Stmt::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string_view Stmt::Blob(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string_view(static_cast<const char*>(p), std::size_t(n)) : std::string_view();
}

bool LockByte(int fd, off_t byte, short type, bool wait) {
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int rc;
    while ((rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

RegStatus FromSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return RegStatus::Success;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return RegStatus::AccessDenied;
        case SQLITE_NOMEM:
            return RegStatus::OutOfMemory;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return RegStatus::BadDb;
        case SQLITE_TOOBIG:
            return RegStatus::InvalidParameter;
        default:
            return RegStatus::RegistryIoFailed;
    }
}

std::string Hive::PathOf(RegHive which, bool overlay) {
    HiveKind kind = KindOf(which, overlay);
    if (!kind.file)
        return {};
    return FolderOf(kind.perUser) + "/" + kind.file;
}

Hive::~Hive() {
    for (auto& [sql, st] : stmts_)
        sqlite3_finalize(st);
    if (db)
        sqlite3_close_v2(db);
    if (markerFd_ >= 0)
        ::close(markerFd_);
}

RegStatus Hive::Acquire(RegHive which, std::shared_ptr<Hive>& out, bool overlay, bool create) {
    HiveKind kind = KindOf(which, overlay);
    if (!kind.file)
        return RegStatus::InvalidParameter;
    std::string dir = FolderOf(kind.perUser);
    std::string path = dir + "/" + kind.file;

    HiveCache& cache = Cache();
    std::lock_guard lock(cache.mu);
    auto& cached = cache.byRoot[{which, overlay}];
    if (cached && cached->db && cached->path == path && cached->pid == ::getpid()) {
        out = cached;
        return RegStatus::Success;
    }
    if (auto live = cache.byPath[path].lock(); live && live->db && live->pid == ::getpid()) {
        cached = live;
        out = live;
        return RegStatus::Success;
    }
    if (cached && cached->pid != ::getpid()) {
        // Inherited over fork: closing the parent's connection here could disturb
        // its locks and WAL, so the child leaves it alone and opens its own.
        new std::shared_ptr<Hive>(std::move(cached));
    }
    auto hive = std::make_shared<Hive>();
    hive->which = which;
    hive->perUser = kind.perUser;
    hive->pid = ::getpid();
    hive->dir = dir;
    hive->path = path;
    hive->fileName = kind.file;
    RegStatus s = hive->OpenDatabase(create);
    if (s != RegStatus::Success)
        return s;
    cached = hive;
    if (hive->db)
        cache.byPath[path] = hive;
    out = hive;
    return RegStatus::Success;
}

RegStatus Hive::OpenDatabase(bool create) {
    if (!create && ::access(path.c_str(), F_OK) != 0)
        return errno == ENOENT ? RegStatus::Success : RegStatus::AccessDenied;
    const mode_t dirMode = perUser ? 0700 : 0755;
    const mode_t fileMode = perUser ? 0600 : 0644;
    int dirErr = MakeFolders(dir, dirMode);
    if (dirErr == ENOTDIR)
        return RegStatus::RegistryIoFailed;
    if (dirErr == 0) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode);
        if (fd >= 0)
            ::close(fd);
    }
    std::optional<InitLock> initLock;
    if (dirErr == 0)
        initLock.emplace(MarkerPath(), fileMode);
    if (::access(path.c_str(), F_OK) != 0) {
        // Nothing there and no right to create it: an empty hive that refuses writes.
        return (errno == ENOENT) ? RegStatus::Success : RegStatus::AccessDenied;
    }
    bool empty = false;
    if (RegStatus s = CheckHeader(path, empty); s != RegStatus::Success)
        return s;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        db = nullptr;
        return rc == SQLITE_CANTOPEN ? RegStatus::AccessDenied : FromSqlite(rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    readOnly = sqlite3_db_readonly(db, "main") == 1;
    if (empty && readOnly) {
        sqlite3_close_v2(db);
        db = nullptr;
        return RegStatus::Success;
    }
    if (!readOnly) {
        markerFd_ =
            ::open(MarkerPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode);
        sqlite3_wal_hook(db, &Hive::AfterCommit, this);
    }
    RegStatus s = RegStatus::Success;
    if (!readOnly) {
        // The WAL side files stay after the last writer closes, so users who may
        // only read the hive (the machine hive as a non-root user) can still open it.
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        s = Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    }
    if (s == RegStatus::Success)
        s = CheckSchema();
    if (s != RegStatus::Success) {
        if (s == RegStatus::BadDb)
            ReportOnce(path, "is corrupt or not a registry database");
        sqlite3_close_v2(db);
        db = nullptr;
    }
    return s;
}

RegStatus Hive::CheckSchema() {
    auto readPragma = [this](const char* sql, std::int64_t& v) {
        Stmt st(*this, sql);
        int rc = st.Step();
        if (rc != SQLITE_ROW)
            return FromSqlite(rc);
        v = st.Int(0);
        return RegStatus::Success;
    };
    std::int64_t app = 0, version = 0, tables = 0;
    if (RegStatus s = readPragma("PRAGMA application_id", app); s != RegStatus::Success)
        return s;
    if (RegStatus s = readPragma("PRAGMA user_version", version); s != RegStatus::Success)
        return s;
    if (app == 0 && version == 0) {
        if (readOnly)
            return RegStatus::AccessDenied;
        if (RegStatus s = Begin(); s != RegStatus::Success)
            return s;
        // Another process may have made the schema while we waited for the lock.
        RegStatus s = readPragma("SELECT count(*) FROM sqlite_master", tables);
        if (s == RegStatus::Success && tables == 0)
            s = Exec(kSchema);
        if (s == RegStatus::Success)
            s = readPragma("PRAGMA application_id", app);
        if (s == RegStatus::Success)
            s = Commit();
        if (s != RegStatus::Success) {
            Rollback();
            return s;
        }
        if (RegStatus v = readPragma("PRAGMA user_version", version); v != RegStatus::Success)
            return v;
    }
    if (app != kApplicationId || version != kSchemaVersion)
        return RegStatus::BadDb;
    if (RegStatus s = AddValueStamps(); s != RegStatus::Success)
        return s;
    Stmt check(*this, "PRAGMA quick_check");
    if (check.Step() != SQLITE_ROW)
        return FromSqlite(check.rc()) == RegStatus::Success ? RegStatus::BadDb
                                                            : FromSqlite(check.rc());
    if (check.Blob(0) != "ok")
        return RegStatus::BadDb;
    return RegStatus::Success;
}

RegStatus Hive::AddValueStamps() {
    auto hasColumn = [this](bool& has) {
        Stmt st(*this, "SELECT count(*) FROM pragma_table_info('vals') WHERE name = 'stamp'");
        int rc = st.Step();
        has = rc == SQLITE_ROW && st.Int(0) > 0;
        return rc == SQLITE_ROW ? RegStatus::Success : FromSqlite(rc);
    };
    if (RegStatus s = hasColumn(valueStamps); s != RegStatus::Success || valueStamps)
        return s;
    if (readOnly)
        return RegStatus::Success;  // read as made; the key stamps alone give last writes
    if (RegStatus s = Begin(); s != RegStatus::Success)
        return s;
    RegStatus s = hasColumn(valueStamps);  // another process may have added it meanwhile
    if (s == RegStatus::Success && !valueStamps)
        s = Exec("ALTER TABLE vals ADD COLUMN stamp INTEGER NOT NULL DEFAULT 0");
    s = End(s);
    if (s == RegStatus::Success)
        valueStamps = true;
    return s;
}

RegStatus Hive::Exec(const char* sql) {
    return FromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

RegStatus Hive::Begin() {
    RegStatus s = FromSqlite(Stmt(*this, "BEGIN IMMEDIATE").Step());
    if (s != RegStatus::Success)
        return s;
    // Watchers arm by taking a read lock on the watch byte, waiting for any
    // write lock there. Holding it from inside our transaction until after its
    // commit means a watcher arming meanwhile takes its baseline after that
    // commit, so what we leave unlogged is never a change it should see.
    holding_ = LockByte(markerFd_, kWatchLockByte, F_WRLCK, false);
    watched_ = !holding_;
    return s;
}

int Hive::AfterCommit(void* self, sqlite3* db, const char* name, int frames) {
    // The commit is visible and SQLite's write lock free: watchers waiting to
    // arm may go on now, and a writer right behind us sees no stale hold.
    auto* hive = static_cast<Hive*>(self);
    if (hive->holding_)
        LockByte(hive->markerFd_, kWatchLockByte, F_UNLCK, false);
    hive->holding_ = false;
    // What SQLite's own hook does, which this one replaces.
    if (frames >= kAutoCheckpointFrames)
        sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

void Hive::EndWatchHold() {
    if (holding_)
        LockByte(markerFd_, kWatchLockByte, F_UNLCK, false);
    holding_ = false;
    watched_ = true;
}

RegStatus Hive::Commit() {
    RegStatus s = FromSqlite(Stmt(*this, "COMMIT").Step());
    if (s != RegStatus::Success) {
        Rollback();
        return s;
    }
    if (watched_) {
        // The last WAL write comes before the commit is visible; this touch comes
        // after, so watchers in other processes always wake to a visible change.
        if (markerFd_ >= 0) {
            ::futimens(markerFd_, nullptr);
        } else if (const std::string marker = MarkerPath();
                   ::utimensat(AT_FDCWD, marker.c_str(), nullptr, 0) != 0 && errno == ENOENT) {
            int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                            perUser ? 0600 : 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    EndWatchHold();
    return s;
}

void Hive::Rollback() {
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    EndWatchHold();
}

RegStatus Hive::End(RegStatus s) {
    if (s == RegStatus::Success)
        s = Commit();
    if (s != RegStatus::Success)
        Rollback();
    return s;
}

RegStatus Touch(Hive& h, std::int64_t id) {
    Stmt st(h, "UPDATE keys SET stamp = ? WHERE id = ?");
    st.Bind(1, NowNs()).Bind(2, id);
    RegStatus s = FromSqlite(st.Step());
    return s == RegStatus::Success && sqlite3_changes(h.db) == 0 ? RegStatus::KeyDeleted : s;
}

RegStatus Hive::LogChange(const std::u16string& foldedPath, std::int64_t filter) {
    if (!watched_)
        return RegStatus::Success;  // no watcher can be waiting for it
    Stmt st(*this, "INSERT INTO changes(path, filter) VALUES(?, ?)");
    st.Bind(1, BlobBE(foldedPath)).Bind(2, filter);
    if (int rc = st.Step(); rc != SQLITE_DONE)
        return FromSqlite(rc);
    std::int64_t seq = sqlite3_last_insert_rowid(db);
    if (seq % 256 == 0) {
        // Watchers whose baseline falls behind the kept window fire at once.
        Stmt prune(*this, "DELETE FROM changes WHERE seq <= ?");
        prune.Bind(1, seq - kChangeLogKeep);
        if (int rc = prune.Step(); rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    return RegStatus::Success;
}

std::int64_t Hive::LastChange() {
    // The newest row is never pruned, so the largest number only grows.
    Stmt st(*this, "SELECT max(seq) FROM changes");
    return st.Step() == SQLITE_ROW ? st.Int(0) : 0;
}

std::uint64_t Hive::DataVersion() {
    unsigned int v = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &v);
    return v;
}

bool Hive::KeyExists(std::int64_t id) {
    Stmt st(*this, "SELECT 1 FROM keys WHERE id = ?");
    st.Bind(1, id);
    return st.Step() == SQLITE_ROW;
}

RegStatus StepIndexedName(Hive& h, std::int64_t key, Stmt& st, std::u16string& name,
                          std::size_t maxLength) {
    int rc = st.Step();
    if (rc == SQLITE_DONE)
        return (key == 1 || h.KeyExists(key)) ? RegStatus::NoMoreItems : RegStatus::KeyDeleted;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    auto blob = st.Blob(0);
    std::u16string found = FromBlobLE(blob.data(), int(blob.size()));
    if (found.size() + 1 > maxLength)
        return RegStatus::MoreData;
    name = std::move(found);
    return RegStatus::Success;
}

}  // namespace platform::detail
