// Keys: open, create, delete, enumerate, query information.
#include <algorithm>

#include "platform/text.h"
#include "registry_internal.h"

namespace platform {

using detail::BlobBE;
using detail::BlobLE;
using detail::Fold;
using detail::FromSqlite;
using detail::Hive;
using detail::NowNs;
using detail::Stmt;
using detail::Touch;

namespace detail {

std::u16string JoinFolded(const std::u16string& parent, std::u16string_view part) {
    std::u16string out = parent;
    if (!out.empty())
        out.push_back(u'\\');
    out += Fold(part);
    return out;
}

// The 32-bit view keeps the machine's SOFTWARE branch in SOFTWARE\WOW6432Node.
void ApplyView(RegHive hive, const std::u16string& parentFold, RegAccess access,
               std::vector<std::u16string_view>& parts) {
    static constexpr std::u16string_view kSoftware = u"SOFTWARE";
    static constexpr std::u16string_view kWow = u"WOW6432Node";
    if (hive != RegHive::LocalMachine || !HasAll(access, RegAccess::Wow64_32Key))
        return;
    std::size_t at;
    if (parentFold.empty()) {
        if (parts.empty() || Fold(parts[0]) != kSoftware)
            return;
        at = 1;
    } else if (parentFold == kSoftware) {
        at = 0;
    } else {
        return;
    }
    if (parts.size() > at && Fold(parts[at]) == Fold(kWow))
        return;
    parts.insert(parts.begin() + std::ptrdiff_t(at), kWow);
}

std::u16string ParentFold(const std::u16string& fold) {
    auto slash = fold.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : fold.substr(0, slash);
}

std::int64_t FindKey(Hive& h, const std::u16string& fold) {
    if (!h.db)
        return 0;
    if (fold.empty())
        return 1;
    Stmt st(h, "SELECT id FROM keys WHERE path = ?");
    st.Bind(1, BlobBE(fold));
    return st.Step() == SQLITE_ROW ? st.Int(0) : 0;
}

bool HasChildren(Hive& h, std::int64_t id) {
    Stmt kids(h, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    kids.Bind(1, id);
    return kids.Step() == SQLITE_ROW;
}

}  // namespace detail

using detail::ApplyView;
using detail::JoinFolded;
using detail::ParentFold;

namespace {

struct Found {
    std::int64_t id = 0;
    std::u16string fold;
};

// Resolves `rel` below the key (parentId, parentFold) without creating anything.
RegStatus Resolve(Hive& h, std::int64_t parentId, const std::u16string& parentFold,
                  const std::vector<std::u16string_view>& parts, Found& out) {
    out.id = parentId;
    out.fold = parentFold;
    for (auto part : parts)
        out.fold = JoinFolded(out.fold, part);
    if (parts.empty())
        return RegStatus::Success;
    if (!h.db)
        return RegStatus::FileNotFound;
    Stmt st(h, "SELECT id FROM keys WHERE path = ?");
    st.Bind(1, BlobBE(out.fold));
    int rc = st.Step();
    if (rc == SQLITE_ROW) {
        out.id = st.Int(0);
        return RegStatus::Success;
    }
    return rc == SQLITE_DONE ? RegStatus::FileNotFound : FromSqlite(rc);
}

}  // namespace

namespace detail {

RegStatus DeleteBelow(Hive& h, const std::u16string& fold) {
    if (fold.empty()) {
        // Everything but the root, whose path is the empty blob.
        for (const char* sql :
             {"DELETE FROM vals WHERE key != 1", "DELETE FROM keys WHERE id != 1"}) {
            Stmt st(h, sql);
            if (int rc = st.Step(); rc != SQLITE_DONE)
                return FromSqlite(rc);
        }
        return RegStatus::Success;
    }
    const std::string low = BlobBE(fold + u'\\'), high = BlobBE(fold + u']');
    for (const char* sql :
         {"DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE path > ? AND path < ?)",
          "DELETE FROM keys WHERE path > ? AND path < ?"}) {
        Stmt st(h, sql);
        st.Bind(1, low).Bind(2, high);
        if (int rc = st.Step(); rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    return RegStatus::Success;
}

RegStatus RunForId(Hive& h, const char* sql, std::int64_t id) {
    Stmt st(h, sql);
    st.Bind(1, id);
    return FromSqlite(st.Step());
}

}  // namespace detail

using detail::DeleteBelow;
using detail::RunForId;

namespace {

// Creates what is missing of `parts` below (parentId, parentFold), inside a transaction.
RegStatus CreateMissing(Hive& h, std::int64_t parentId, const std::u16string& parentFold,
                        const std::vector<std::u16string_view>& parts, Found& out) {
    std::int64_t cur = parentId;
    std::u16string curFold = parentFold;
    bool logged = false;
    for (auto part : parts) {
        std::u16string childFold = JoinFolded(curFold, part);
        Stmt find(h, "SELECT id FROM keys WHERE path = ?");
        find.Bind(1, BlobBE(childFold));
        int rc = find.Step();
        if (rc == SQLITE_ROW) {
            cur = find.Int(0);
        } else if (rc != SQLITE_DONE) {
            return FromSqlite(rc);
        } else {
            Stmt add(h, "INSERT INTO keys(parent, path, fold, name, stamp) VALUES(?, ?, ?, ?, ?)");
            add.Bind(1, cur)
                .Bind(2, BlobBE(childFold))
                .Bind(3, BlobBE(Fold(part)))
                .Bind(4, BlobLE(part))
                .Bind(5, NowNs());
            if ((rc = add.Step()) != SQLITE_DONE)
                return FromSqlite(rc);
            std::int64_t added = sqlite3_last_insert_rowid(h.db);
            if (!logged) {
                // Watchers of the deepest existing key see one new subkey.
                if (RegStatus s = Touch(h, cur); s != RegStatus::Success)
                    return s;
                RegStatus s = h.LogChange(curFold, std::int64_t(RegNotifyFilter::Name));
                if (s != RegStatus::Success)
                    return s;
                logged = true;
            }
            cur = added;
        }
        curFold = std::move(childFold);
    }
    out.id = cur;
    out.fold = std::move(curFold);
    return RegStatus::Success;
}

}  // namespace

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;

detail::EnumCursor& RegKey::Cursor() const {
    if (!cursor_)
        cursor_ = std::make_unique<detail::EnumCursor>();
    return *cursor_;
}

void RegKey::Close() {
    hive_.reset();
    base_.reset();
    cursor_.reset();
    id_ = 0;
    fold_.clear();
    access_ = RegAccess::None;
}

RegKeyResult RegKey::Open(RegHive hive, std::u16string_view path, RegAccess access) {
    return OpenRoot(hive, path, access, false);
}
RegKeyResult RegKey::Open(RegHive hive, std::string_view path, RegAccess access) {
    return OpenRoot(hive, SystemToUtf16(path), access, false);
}
RegKeyResult RegKey::Create(RegHive hive, std::u16string_view path, RegAccess access) {
    return OpenRoot(hive, path, access, true);
}
RegKeyResult RegKey::Create(RegHive hive, std::string_view path, RegAccess access) {
    return OpenRoot(hive, SystemToUtf16(path), access, true);
}

RegKeyResult RegKey::OpenRoot(RegHive hive, std::u16string_view path, RegAccess access,
                              bool create) {
    RegKey root;
    RegKeyResult r;
    if (RegUsesOverlay(hive)) {
        r.status = Hive::Acquire(hive, root.base_, false, false);
        if (r.status == RegStatus::Success)
            r.status = Hive::Acquire(hive, root.hive_, true);
    } else {
        r.status = Hive::Acquire(hive, root.hive_);
    }
    if (r.status != RegStatus::Success)
        return r;
    root.root_ = hive;
    root.id_ = 1;
    root.access_ = RegAccess::AllAccess;
    return root.OpenImpl(path, access, create);
}

RegKeyResult RegKey::OpenSubKey(std::u16string_view path, RegAccess access) const {
    return OpenImpl(path, access, false);
}
RegKeyResult RegKey::CreateSubKey(std::u16string_view path, RegAccess access) const {
    return OpenImpl(path, access, true);
}

RegKeyResult RegKey::OpenImpl(std::u16string_view path, RegAccess access, bool create) const {
    RegKeyResult r;
    if (!hive_)
        return r;
    std::vector<std::u16string_view> parts;
    if ((r.status = detail::SplitPath(path, parts)) != RegStatus::Success)
        return r;
    ApplyView(root_, fold_, access, parts);
    std::size_t depth =
        parts.size() +
        (fold_.empty() ? 0 : 1 + std::size_t(std::count(fold_.begin(), fold_.end(), u'\\')));
    if (depth > kRegMaxKeyDepth) {
        r.status = RegStatus::InvalidParameter;
        return r;
    }
    if (base_)
        return detail::Overlay::Open(*this, parts, access, create);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (h.db && id_ != 1 && !h.KeyExists(id_)) {
        r.status = RegStatus::KeyDeleted;
        return r;
    }
    Found found;
    r.status = Resolve(h, id_, fold_, parts, found);
    if (r.status == RegStatus::FileNotFound && create) {
        if (!HasAll(access_, RegAccess::CreateSubKey)) {
            r.status = RegStatus::AccessDenied;
            return r;
        }
        if (!h.Writable()) {
            r.status = RegStatus::AccessDenied;
            return r;
        }
        if ((r.status = h.Begin()) != RegStatus::Success)
            return r;
        r.status = CreateMissing(h, id_, fold_, parts, found);
        if ((r.status = h.End(r.status)) != RegStatus::Success)
            return r;
        r.created = true;
    }
    if (r.status != RegStatus::Success)
        return r;
    r.key.hive_ = hive_;
    r.key.root_ = root_;
    r.key.id_ = found.id;
    r.key.fold_ = found.fold;
    r.key.access_ = access;
    return r;
}

RegStatus RegKey::EnumKey(std::uint32_t index, std::u16string& name, std::size_t maxLength) const {
    if (!hive_)
        return RegStatus::InvalidHandle;
    if (!HasAll(access_, RegAccess::EnumerateSubKeys))
        return RegStatus::AccessDenied;
    if (base_)
        return detail::Overlay::EnumKey(*this, index, name, maxLength);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (!h.db)
        return RegStatus::NoMoreItems;
    detail::EnumCursor& c = Cursor();
    auto answer = [&](Stmt& st, int rc) {
        if (rc == SQLITE_DONE)
            return (id_ == 1 || h.KeyExists(id_)) ? RegStatus::NoMoreItems : RegStatus::KeyDeleted;
        if (rc != SQLITE_ROW)
            return FromSqlite(rc);
        auto blob = st.Blob(0);
        std::u16string found = detail::FromBlobLE(blob.data(), int(blob.size()));
        if (found.size() + 1 > maxLength)
            return RegStatus::MoreData;
        name = std::move(found);
        c.haveKey = true;
        c.keyIndex = index;
        c.keyFold = std::string(st.Blob(1));
        return RegStatus::Success;
    };
    if (c.haveKey && index == c.keyIndex + 1) {
        // The next name after the last one, by the index on (parent, fold).
        Stmt st(h,
                "SELECT name, fold FROM keys WHERE parent = ? AND fold > ? ORDER BY fold LIMIT 1");
        st.Bind(1, id_).Bind(2, c.keyFold);
        int rc = st.Step();
        if (h.DataVersion() == c.keysVersion)
            return answer(st, rc);
    }
    c.haveKey = false;
    Stmt st(h, "SELECT name, fold FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
    st.Bind(1, id_).Bind(2, std::int64_t(index));
    int rc = st.Step();
    c.keysVersion = h.DataVersion();
    return answer(st, rc);
}

RegStatus RegKey::QueryInfo(RegKeyInfo& info) const {
    if (!hive_)
        return RegStatus::InvalidHandle;
    if (!HasAll(access_, RegAccess::QueryValue))
        return RegStatus::AccessDenied;
    info = RegKeyInfo{};
    if (base_)
        return detail::Overlay::QueryInfo(*this, info);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (!h.db)
        return RegStatus::Success;
    Stmt key(h, "SELECT stamp FROM keys WHERE id = ?");
    key.Bind(1, id_);
    int rc = key.Step();
    if (rc == SQLITE_DONE)
        return RegStatus::KeyDeleted;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    info.lastWriteUnixNs = key.Int(0);
    Stmt subs(h, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?");
    subs.Bind(1, id_);
    if ((rc = subs.Step()) != SQLITE_ROW)
        return FromSqlite(rc);
    info.subKeys = std::uint32_t(subs.Int(0));
    info.maxSubKeyLength = std::uint32_t(subs.Int(1) / 2);
    Stmt vals(h, h.valueStamps ? "SELECT count(*), coalesce(max(length(name)), 0),"
                                 " coalesce(max(length(data)), 0), coalesce(max(stamp), 0)"
                                 " FROM vals WHERE key = ?"
                               : "SELECT count(*), coalesce(max(length(name)), 0),"
                                 " coalesce(max(length(data)), 0), 0 FROM vals WHERE key = ?");
    vals.Bind(1, id_);
    if ((rc = vals.Step()) != SQLITE_ROW)
        return FromSqlite(rc);
    info.values = std::uint32_t(vals.Int(0));
    info.maxValueNameLength = std::uint32_t(vals.Int(1) / 2);
    info.maxValueSize = std::uint32_t(vals.Int(2));
    info.lastWriteUnixNs = std::max(info.lastWriteUnixNs, vals.Int(3));
    return RegStatus::Success;
}

std::vector<std::u16string> RegKey::SubKeyNames() const {
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; EnumKey(i, name) == RegStatus::Success; ++i)
        names.push_back(name);
    return names;
}

std::vector<std::u16string> RegKey::ValueNames() const {
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; EnumValue(i, name) == RegStatus::Success; ++i)
        names.push_back(name);
    return names;
}

RegStatus RegKey::DeleteKey(std::u16string_view path, RegAccess view) {
    if (!hive_)
        return RegStatus::InvalidHandle;
    std::vector<std::u16string_view> parts;
    if (RegStatus s = detail::SplitPath(path, parts); s != RegStatus::Success)
        return s;
    ApplyView(root_, fold_, view, parts);
    if (base_)
        return detail::Overlay::DeleteKey(*this, parts);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (h.db && id_ != 1 && !h.KeyExists(id_))
        return RegStatus::KeyDeleted;
    Found target;
    if (RegStatus s = Resolve(h, id_, fold_, parts, target); s != RegStatus::Success)
        return s;
    if (target.id == 1 || !h.Writable())
        return RegStatus::AccessDenied;
    if (RegStatus s = h.Begin(); s != RegStatus::Success)
        return s;
    Stmt kids(h, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    kids.Bind(1, target.id);
    int rc = kids.Step();
    RegStatus s = rc == SQLITE_ROW ? RegStatus::AccessDenied : FromSqlite(rc);
    if (s == RegStatus::Success)
        s = RunForId(h, "DELETE FROM vals WHERE key = ?", target.id);
    if (s == RegStatus::Success)
        s = RunForId(h, "DELETE FROM keys WHERE id = ?", target.id);
    std::u16string parent = ParentFold(target.fold);
    if (s == RegStatus::Success)
        s = h.LogChange(parent, std::int64_t(RegNotifyFilter::Name));
    if (s == RegStatus::Success)
        s = h.LogChange(target.fold, detail::kChangeDeletedTree);
    return h.End(s);
}

RegStatus RegKey::DeleteTree(std::u16string_view path) {
    if (!hive_)
        return RegStatus::InvalidHandle;
    std::vector<std::u16string_view> parts;
    if (RegStatus s = detail::SplitPath(path, parts); s != RegStatus::Success)
        return s;
    if (base_)
        return detail::Overlay::DeleteTree(*this, parts);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (h.db && id_ != 1 && !h.KeyExists(id_))
        return RegStatus::KeyDeleted;
    Found target;
    if (RegStatus s = Resolve(h, id_, fold_, parts, target); s != RegStatus::Success)
        return s;
    if (!h.Writable())
        return RegStatus::AccessDenied;
    if (RegStatus s = h.Begin(); s != RegStatus::Success)
        return s;
    RegStatus s = DeleteBelow(h, target.fold);
    const bool keepKey = parts.empty();
    if (s == RegStatus::Success)
        s = RunForId(h, "DELETE FROM vals WHERE key = ?", target.id);
    if (s == RegStatus::Success && !keepKey)
        s = RunForId(h, "DELETE FROM keys WHERE id = ?", target.id);
    if (s == RegStatus::Success && keepKey)
        s = Touch(h, target.id);
    if (s == RegStatus::Success) {
        if (keepKey) {
            s = h.LogChange(target.fold, std::int64_t(RegNotifyFilter::Name) |
                                             std::int64_t(RegNotifyFilter::LastSet));
            // Handles open below see their keys go.
            if (s == RegStatus::Success)
                s = h.LogChange(target.fold, detail::kChangeDeletedBelow);
        } else {
            s = h.LogChange(ParentFold(target.fold), std::int64_t(RegNotifyFilter::Name));
            if (s == RegStatus::Success)
                s = h.LogChange(target.fold, detail::kChangeDeletedTree);
        }
    }
    return h.End(s);
}

namespace detail {

RegStatus VerifyHive(Hive& h) {
    std::lock_guard lock(h.mu);
    if (!h.db)
        return RegStatus::FileNotFound;
    Stmt check(h, "PRAGMA integrity_check");
    if (check.Step() != SQLITE_ROW || check.Blob(0) != "ok")
        return RegStatus::BadDb;
    // Every key but the root has a parent, and every value a key.
    Stmt orphans(h,
                 "SELECT (SELECT count(*) FROM keys k WHERE k.id != 1 AND NOT EXISTS"
                 " (SELECT 1 FROM keys p WHERE p.id = k.parent)) +"
                 " (SELECT count(*) FROM vals v WHERE NOT EXISTS"
                 " (SELECT 1 FROM keys k WHERE k.id = v.key))");
    if (orphans.Step() != SQLITE_ROW)
        return FromSqlite(orphans.rc());
    return orphans.Int(0) == 0 ? RegStatus::Success : RegStatus::BadDb;
}

}  // namespace detail

RegStatus RegVerifyHive(RegHive hive) {
    std::shared_ptr<Hive> h;
    if (RegStatus s = Hive::Acquire(hive, h, false, !RegUsesOverlay(hive)); s != RegStatus::Success)
        return s;
    RegStatus s = detail::VerifyHive(*h);
    if (!RegUsesOverlay(hive) || (s != RegStatus::Success && s != RegStatus::FileNotFound))
        return s;
    std::shared_ptr<Hive> overlay;
    if (RegStatus o = Hive::Acquire(hive, overlay, true); o != RegStatus::Success)
        return o;
    RegStatus o = detail::VerifyHive(*overlay);
    return o == RegStatus::FileNotFound ? s : o;
}

std::string RegHivePath(RegHive hive) {
    return Hive::PathOf(hive);
}

}  // namespace platform
