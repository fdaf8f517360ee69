// The machine-wide hives as a user other than root sees them: the user's own
// overlay over the machine hive. A key is found by its path in both; reads
// take the overlay first, writes go to the overlay only.
#include <unistd.h>

#include <atomic>
#include <set>

#include "registry_internal.h"

namespace platform {

namespace {

std::atomic<RegMachineView> g_view{RegMachineView::PerUser};

}  // namespace

void RegSetMachineView(RegMachineView view) {
    g_view = view;
}

bool RegUsesOverlay(RegHive hive) {
    return (hive == RegHive::LocalMachine || hive == RegHive::Users) &&
           g_view.load() == RegMachineView::PerUser && ::geteuid() != 0;
}

std::string RegOverlayPath(RegHive hive) {
    return hive == RegHive::CurrentUser ? std::string() : detail::Hive::PathOf(hive, true);
}

namespace detail {

namespace {

// The key's id in the overlay and in the machine hive (0 where it is not).
struct Where {
    std::int64_t over = 0;
    std::int64_t base = 0;
};

Where Locate(Hive& o, Hive& b, const std::u16string& fold) {
    return {FindKey(o, fold), FindKey(b, fold)};
}

// The root always exists; any other key where either hive has it.
bool Exists(const Where& at, const std::u16string& fold) {
    return fold.empty() || at.over != 0 || at.base != 0;
}

std::u16string Join(std::u16string fold, const std::vector<std::u16string_view>& parts) {
    for (auto part : parts)
        fold = JoinFolded(fold, part);
    return fold;
}

bool HasRow(Hive& h, const char* sql, std::int64_t id, const std::string& blob) {
    Stmt st(h, sql);
    st.Bind(1, id).Bind(2, blob);
    return st.Step() == SQLITE_ROW;
}

bool HasValue(Hive& h, std::int64_t key, const std::string& foldBlob) {
    return key != 0 && HasRow(h, "SELECT 1 FROM vals WHERE key = ? AND fold = ?", key, foldBlob);
}

bool HasValues(Hive& h, std::int64_t key) {
    Stmt st(h, "SELECT 1 FROM vals WHERE key = ? LIMIT 1");
    st.Bind(1, key);
    return st.Step() == SQLITE_ROW;
}

bool HasKeyPath(Hive& h, std::string_view pathBlob) {
    if (!h.db)
        return false;
    Stmt st(h, "SELECT 1 FROM keys WHERE path = ?");
    st.Bind(1, std::string(pathBlob));
    return st.Step() == SQLITE_ROW;
}

RegStatus TakeName(std::string_view blob, std::u16string& name, std::size_t maxLength) {
    std::u16string found = FromBlobLE(blob.data(), int(blob.size()));
    if (found.size() + 1 > maxLength)
        return RegStatus::MoreData;
    name = std::move(found);
    return RegStatus::Success;
}

// Makes the key at prefix + parts exist in the overlay (inside a transaction).
// Keys the machine hive has are copied by their stored name only, since the
// union shows them already; the first key new to both tells its parent's watchers.
RegStatus MakeInOverlay(Hive& o, Hive& b, const std::u16string& prefix,
                        const std::vector<std::u16string_view>& parts, std::int64_t& out) {
    std::vector<std::pair<std::u16string, std::u16string>> steps;  // fold, name as given
    for (std::size_t start = 0; !prefix.empty() && start <= prefix.size();) {
        std::size_t end = prefix.find(u'\\', start);
        if (end == std::u16string::npos)
            end = prefix.size();
        steps.emplace_back(prefix.substr(0, end), prefix.substr(start, end - start));
        start = end + 1;
    }
    std::u16string fold = prefix;
    for (auto part : parts) {
        fold = JoinFolded(fold, part);
        steps.emplace_back(fold, std::u16string(part));
    }
    std::int64_t cur = 1;
    std::u16string curFold;
    bool logged = false;
    for (auto& [stepFold, given] : steps) {
        std::int64_t id = FindKey(o, stepFold);
        if (id == 0) {
            std::u16string name = given;
            bool inBase = false;
            if (b.db) {
                Stmt st(b, "SELECT name FROM keys WHERE path = ?");
                st.Bind(1, BlobBE(stepFold));
                if (st.Step() == SQLITE_ROW) {
                    auto blob = st.Blob(0);
                    name = FromBlobLE(blob.data(), int(blob.size()));
                    inBase = true;
                }
            }
            auto slash = stepFold.find_last_of(u'\\');
            Stmt add(o, "INSERT INTO keys(parent, path, fold, name, stamp) VALUES(?, ?, ?, ?, ?)");
            add.Bind(1, cur)
                .Bind(2, BlobBE(stepFold))
                .Bind(3,
                      BlobBE(slash == std::u16string::npos ? stepFold : stepFold.substr(slash + 1)))
                .Bind(4, BlobLE(name))
                .Bind(5, NowNs());
            if (int rc = add.Step(); rc != SQLITE_DONE)
                return FromSqlite(rc);
            id = sqlite3_last_insert_rowid(o.db);
            if (!inBase && !logged) {
                if (RegStatus s = Touch(o, cur); s != RegStatus::Success)
                    return s;
                if (RegStatus s = o.LogChange(curFold, std::int64_t(RegNotifyFilter::Name));
                    s != RegStatus::Success)
                    return s;
                logged = true;
            }
        }
        cur = id;
        curFold = stepFold;
    }
    out = cur;
    return RegStatus::Success;
}

}  // namespace

RegKeyResult Overlay::Open(const RegKey& parent, const std::vector<std::u16string_view>& parts,
                           RegAccess access, bool create) {
    RegKeyResult r;
    Hive& o = *parent.hive_;
    Hive& b = *parent.base_;
    std::scoped_lock lock(o.mu, b.mu);
    if (!Exists(Locate(o, b, parent.fold_), parent.fold_)) {
        r.status = RegStatus::KeyDeleted;
        return r;
    }
    const std::u16string fold = Join(parent.fold_, parts);
    r.status = RegStatus::Success;
    if (!Exists(Locate(o, b, fold), fold)) {
        if (!create) {
            r.status = RegStatus::FileNotFound;
            return r;
        }
        if (!HasAll(parent.access_, RegAccess::CreateSubKey) || !o.Writable()) {
            r.status = RegStatus::AccessDenied;
            return r;
        }
        if ((r.status = o.Begin()) != RegStatus::Success)
            return r;
        std::int64_t id = 0;
        r.status = o.End(MakeInOverlay(o, b, parent.fold_, parts, id));
        if (r.status != RegStatus::Success)
            return r;
        r.created = true;
    }
    r.key.hive_ = parent.hive_;
    r.key.base_ = parent.base_;
    r.key.root_ = parent.root_;
    r.key.fold_ = fold;
    r.key.access_ = access;
    return r;
}

RegStatus Overlay::QueryValue(const RegKey& key, std::u16string_view name, RegValue& out) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    const Where at = Locate(o, b, key.fold_);
    if (!Exists(at, key.fold_))
        return RegStatus::KeyDeleted;
    if (at.over != 0) {
        if (RegStatus s = ReadValue(o, at.over, name, out); s != RegStatus::FileNotFound)
            return s;
    }
    return at.base != 0 ? ReadValue(b, at.base, name, out) : RegStatus::FileNotFound;
}

RegStatus Overlay::SetValue(const RegKey& key, std::u16string_view name, RegType type,
                            std::span<const std::uint8_t> data) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    if (!o.Writable())
        return RegStatus::AccessDenied;
    if (RegStatus s = o.Begin(); s != RegStatus::Success)
        return s;
    const Where at = Locate(o, b, key.fold_);
    RegStatus s = Exists(at, key.fold_) ? RegStatus::Success : RegStatus::KeyDeleted;
    std::int64_t id = at.over;
    if (s == RegStatus::Success && id == 0)
        s = MakeInOverlay(o, b, key.fold_, {}, id);
    if (s == RegStatus::Success)
        s = WriteValue(o, id, name, type, data);
    if (s == RegStatus::Success)
        s = o.LogChange(key.fold_, std::int64_t(RegNotifyFilter::LastSet));
    return o.End(s);
}

RegStatus Overlay::DeleteValue(const RegKey& key, std::u16string_view name) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    const Where at = Locate(o, b, key.fold_);
    if (!Exists(at, key.fold_))
        return RegStatus::KeyDeleted;
    const std::string foldBlob = BlobBE(Fold(name));
    if (HasValue(o, at.over, foldBlob)) {
        if (!o.Writable())
            return RegStatus::AccessDenied;
        if (RegStatus s = o.Begin(); s != RegStatus::Success)
            return s;
        RegStatus s = Touch(o, at.over);  // the deletion's time
        if (s == RegStatus::Success) {
            Stmt st(o, "DELETE FROM vals WHERE key = ? AND fold = ?");
            st.Bind(1, at.over).Bind(2, foldBlob);
            s = FromSqlite(st.Step());
        }
        if (s == RegStatus::Success)
            s = o.LogChange(key.fold_, std::int64_t(RegNotifyFilter::LastSet));
        return o.End(s);
    }
    // What the machine hive holds is the administrator's; a user cannot remove it.
    return HasValue(b, at.base, foldBlob) ? RegStatus::AccessDenied : RegStatus::FileNotFound;
}

RegStatus Overlay::EnumValue(const RegKey& key, std::uint32_t index, std::u16string& name,
                             RegValue* value, std::size_t maxLength) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    const Where at = Locate(o, b, key.fold_);
    if (!Exists(at, key.fold_))
        return RegStatus::KeyDeleted;
    auto take = [&](Stmt& st) {
        if (RegStatus s = TakeName(st.Blob(0), name, maxLength); s != RegStatus::Success)
            return s;
        if (value) {
            value->type = RegType(std::uint32_t(st.Int(1)));
            auto data = st.Blob(2);
            value->data.assign(data.begin(), data.end());
        }
        return RegStatus::Success;
    };
    std::int64_t skip = index;
    if (at.over != 0) {
        Stmt count(o, "SELECT count(*) FROM vals WHERE key = ?");
        count.Bind(1, at.over);
        const std::int64_t inOverlay = count.Step() == SQLITE_ROW ? count.Int(0) : 0;
        if (skip < inOverlay) {
            Stmt st(o,
                    "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
            st.Bind(1, at.over).Bind(2, skip);
            int rc = st.Step();
            return rc == SQLITE_ROW ? take(st) : FromSqlite(rc);
        }
        skip -= inOverlay;
    }
    if (at.base != 0) {
        // The machine's values the overlay does not shadow, in their own order.
        Stmt st(b, "SELECT name, type, data, fold FROM vals WHERE key = ? ORDER BY id");
        st.Bind(1, at.base);
        while (st.Step() == SQLITE_ROW) {
            if (HasValue(o, at.over, std::string(st.Blob(3))))
                continue;
            if (skip-- == 0)
                return take(st);
        }
    }
    return RegStatus::NoMoreItems;
}

RegStatus Overlay::EnumKey(const RegKey& key, std::uint32_t index, std::u16string& name,
                           std::size_t maxLength) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    const Where at = Locate(o, b, key.fold_);
    if (!Exists(at, key.fold_))
        return RegStatus::KeyDeleted;
    std::int64_t skip = index;
    if (at.over != 0) {
        Stmt count(o, "SELECT count(*) FROM keys WHERE parent = ?");
        count.Bind(1, at.over);
        const std::int64_t inOverlay = count.Step() == SQLITE_ROW ? count.Int(0) : 0;
        if (skip < inOverlay) {
            Stmt st(o, "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
            st.Bind(1, at.over).Bind(2, skip);
            int rc = st.Step();
            return rc == SQLITE_ROW ? TakeName(st.Blob(0), name, maxLength) : FromSqlite(rc);
        }
        skip -= inOverlay;
    }
    if (at.base != 0) {
        Stmt st(b, "SELECT name, path FROM keys WHERE parent = ? ORDER BY fold");
        st.Bind(1, at.base);
        while (st.Step() == SQLITE_ROW) {
            if (at.over != 0 && HasKeyPath(o, st.Blob(1)))
                continue;
            if (skip-- == 0)
                return TakeName(st.Blob(0), name, maxLength);
        }
    }
    return RegStatus::NoMoreItems;
}

RegStatus Overlay::QueryInfo(const RegKey& key, RegKeyInfo& info) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    const Where at = Locate(o, b, key.fold_);
    if (!Exists(at, key.fold_))
        return RegStatus::KeyDeleted;
    std::set<std::string> subKeys, values;
    for (auto [h, id] : {std::pair<Hive*, std::int64_t>{&o, at.over}, {&b, at.base}}) {
        if (id == 0)
            continue;
        Stmt stamp(*h, "SELECT stamp FROM keys WHERE id = ?");
        stamp.Bind(1, id);
        if (stamp.Step() == SQLITE_ROW)
            info.lastWriteUnixNs = std::max(info.lastWriteUnixNs, stamp.Int(0));
        // The overlay comes first, so a shadowed machine entry is never counted.
        Stmt subs(*h, "SELECT path, length(name) FROM keys WHERE parent = ?");
        subs.Bind(1, id);
        while (subs.Step() == SQLITE_ROW) {
            if (!subKeys.insert(std::string(subs.Blob(0))).second)
                continue;
            ++info.subKeys;
            info.maxSubKeyLength = std::max(info.maxSubKeyLength, std::uint32_t(subs.Int(1) / 2));
        }
        Stmt vals(*h, h->valueStamps
                          ? "SELECT fold, length(name), length(data), stamp FROM vals WHERE key = ?"
                          : "SELECT fold, length(name), length(data), 0 FROM vals WHERE key = ?");
        vals.Bind(1, id);
        while (vals.Step() == SQLITE_ROW) {
            info.lastWriteUnixNs = std::max(info.lastWriteUnixNs, vals.Int(3));
            if (!values.insert(std::string(vals.Blob(0))).second)
                continue;
            ++info.values;
            info.maxValueNameLength =
                std::max(info.maxValueNameLength, std::uint32_t(vals.Int(1) / 2));
            info.maxValueSize = std::max(info.maxValueSize, std::uint32_t(vals.Int(2)));
        }
    }
    return RegStatus::Success;
}

RegStatus Overlay::DeleteKey(const RegKey& key, const std::vector<std::u16string_view>& parts) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    if (!Exists(Locate(o, b, key.fold_), key.fold_))
        return RegStatus::KeyDeleted;
    const std::u16string fold = Join(key.fold_, parts);
    if (!Exists(Locate(o, b, fold), fold))
        return RegStatus::FileNotFound;
    // The root, and any key the machine hive has, are not the user's to delete.
    if (fold.empty() || !o.Writable())
        return RegStatus::AccessDenied;
    if (RegStatus s = o.Begin(); s != RegStatus::Success)
        return s;
    const Where at = Locate(o, b, fold);
    RegStatus s = RegStatus::Success;
    if (at.base != 0 || (at.over != 0 && HasChildren(o, at.over)))
        s = RegStatus::AccessDenied;
    else if (at.over == 0)
        s = RegStatus::FileNotFound;
    if (s == RegStatus::Success)
        s = RunForId(o, "DELETE FROM vals WHERE key = ?", at.over);
    if (s == RegStatus::Success)
        s = RunForId(o, "DELETE FROM keys WHERE id = ?", at.over);
    if (s == RegStatus::Success)
        s = o.LogChange(ParentFold(fold), std::int64_t(RegNotifyFilter::Name));
    if (s == RegStatus::Success)
        s = o.LogChange(fold, kChangeDeletedTree);
    return o.End(s);
}

// The user's part of the tree goes; what the machine hive holds of it stays and
// makes the result AccessDenied, as a delete stopped by a key's rights does.
RegStatus Overlay::DeleteTree(const RegKey& key, const std::vector<std::u16string_view>& parts) {
    Hive& o = *key.hive_;
    Hive& b = *key.base_;
    std::scoped_lock lock(o.mu, b.mu);
    if (!Exists(Locate(o, b, key.fold_), key.fold_))
        return RegStatus::KeyDeleted;
    const std::u16string fold = Join(key.fold_, parts);
    if (!Exists(Locate(o, b, fold), fold))
        return RegStatus::FileNotFound;
    if (!o.Writable())
        return RegStatus::AccessDenied;
    if (RegStatus s = o.Begin(); s != RegStatus::Success)
        return s;
    const Where at = Locate(o, b, fold);
    const bool keepKey = parts.empty() || at.base != 0;
    RegStatus s = RegStatus::Success;
    if (at.over != 0) {
        s = DeleteBelow(o, fold);
        if (s == RegStatus::Success)
            s = RunForId(o, "DELETE FROM vals WHERE key = ?", at.over);
        if (s == RegStatus::Success)
            s = keepKey ? Touch(o, at.over) : RunForId(o, "DELETE FROM keys WHERE id = ?", at.over);
        if (s == RegStatus::Success && keepKey) {
            s = o.LogChange(
                fold, std::int64_t(RegNotifyFilter::Name) | std::int64_t(RegNotifyFilter::LastSet));
            if (s == RegStatus::Success)
                s = o.LogChange(fold, kChangeDeletedBelow);
        } else if (s == RegStatus::Success) {
            s = o.LogChange(ParentFold(fold), std::int64_t(RegNotifyFilter::Name));
            if (s == RegStatus::Success)
                s = o.LogChange(fold, kChangeDeletedTree);
        }
    }
    if ((s = o.End(s)) != RegStatus::Success)
        return s;
    if (at.base == 0)
        return RegStatus::Success;
    const bool machineKeeps = !parts.empty() || HasChildren(b, at.base) || HasValues(b, at.base);
    return machineKeeps ? RegStatus::AccessDenied : RegStatus::Success;
}

}  // namespace detail

}  // namespace platform
