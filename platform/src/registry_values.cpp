// Values: query, set, delete, enumerate, typed and narrow forms.
#include <cstring>

#include "platform/text.h"
#include "registry_internal.h"

namespace platform {

using detail::BlobBE;
using detail::BlobLE;
using detail::Fold;
using detail::FromSqlite;
using detail::Hive;
using detail::Stmt;

namespace {

bool IsStringType(RegType t) {
    return t == RegType::Sz || t == RegType::ExpandSz || t == RegType::MultiSz;
}

std::vector<std::uint8_t> ToBytes(std::u16string_view text) {
    std::string le = BlobLE(text);
    return std::vector<std::uint8_t>(le.begin(), le.end());
}

std::u16string FromBytes(const std::vector<std::uint8_t>& data) {
    return detail::FromBlobLE(data.data(), int(data.size()));
}

RegStatus CopyOut(RegType storedType, const std::vector<std::uint8_t>& data, RegType* type,
                  void* buffer, std::uint32_t* size) {
    if (buffer && !size)
        return RegStatus::InvalidParameter;
    if (type)
        *type = storedType;
    if (!size)
        return RegStatus::Success;
    const std::uint32_t have = *size;
    *size = std::uint32_t(data.size());
    if (!buffer)
        return RegStatus::Success;
    if (have < data.size())
        return RegStatus::MoreData;
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    return RegStatus::Success;
}

// The value, when its type is one the caller reads.
template <class Accept>
RegStatus QueryAs(const RegKey& key, std::u16string_view name, RegValue& v, Accept accept) {
    if (RegStatus s = key.QueryValue(name, v); s != RegStatus::Success)
        return s;
    return accept(v) ? RegStatus::Success : RegStatus::InvalidDatatype;
}

}  // namespace

namespace detail {

RegStatus ReadValue(Hive& h, std::int64_t key, std::u16string_view name, RegValue& out) {
    Stmt st(h, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
    st.Bind(1, key).Bind(2, BlobBE(Fold(name)));
    int rc = st.Step();
    if (rc == SQLITE_DONE)
        return RegStatus::FileNotFound;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    out.type = RegType(std::uint32_t(st.Int(0)));
    auto blob = st.Blob(1);
    out.data.assign(blob.begin(), blob.end());
    return RegStatus::Success;
}

RegStatus WriteValue(Hive& h, std::int64_t key, std::u16string_view name, RegType type,
                     std::span<const std::uint8_t> data) {
    // An update keeps the value's place in the enumeration order. The row comes
    // from the key's own row, so a key deleted meanwhile gets none.
    Stmt st(h,
            "INSERT INTO vals(key, fold, name, type, data, stamp)"
            " SELECT id, ?2, ?3, ?4, ?5, ?6 FROM keys WHERE id = ?1"
            " ON CONFLICT(key, fold) DO UPDATE"
            " SET type = excluded.type, data = excluded.data, stamp = excluded.stamp");
    std::string bytes(reinterpret_cast<const char*>(data.data()), data.size());
    st.Bind(1, key)
        .Bind(2, BlobBE(Fold(name)))
        .Bind(3, BlobLE(name))
        .Bind(4, std::int64_t(type))
        .Bind(5, bytes)
        .Bind(6, NowNs());
    RegStatus s = FromSqlite(st.Step());
    return s == RegStatus::Success && sqlite3_changes(h.db) == 0 ? RegStatus::KeyDeleted : s;
}

}  // namespace detail

RegStatus RegKey::QueryValue(std::u16string_view name, RegValue& out) const {
    if (!hive_)
        return RegStatus::InvalidHandle;
    if (!HasAll(access_, RegAccess::QueryValue))
        return RegStatus::AccessDenied;
    if (name.size() > kRegMaxValueNameLength)
        return RegStatus::InvalidParameter;
    if (base_)
        return detail::Overlay::QueryValue(*this, name, out);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (!h.db)
        return RegStatus::FileNotFound;
    RegStatus s = detail::ReadValue(h, id_, name, out);
    if (s == RegStatus::FileNotFound && id_ != 1 && !h.KeyExists(id_))
        return RegStatus::KeyDeleted;
    return s;
}

RegStatus RegKey::QueryValue(std::u16string_view name, RegType* type, void* data,
                             std::uint32_t* size) const {
    RegValue v;
    if (RegStatus s = QueryValue(name, v); s != RegStatus::Success)
        return s;
    return CopyOut(v.type, v.data, type, data, size);
}

RegStatus RegKey::SetValue(std::u16string_view name, RegType type, const void* data,
                           std::uint32_t size) {
    if (size > 0 && !data)
        return RegStatus::InvalidParameter;
    return SetValue(name, type,
                    std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size));
}

RegStatus RegKey::SetValue(std::u16string_view name, RegType type,
                           std::span<const std::uint8_t> data) {
    if (!hive_)
        return RegStatus::InvalidHandle;
    if (!HasAll(access_, RegAccess::SetValue))
        return RegStatus::AccessDenied;
    if (name.size() > kRegMaxValueNameLength || data.size() > kRegMaxValueSize)
        return RegStatus::InvalidParameter;
    if (base_)
        return detail::Overlay::SetValue(*this, name, type, data);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (!h.Writable())
        return RegStatus::AccessDenied;
    if (RegStatus s = h.Begin(); s != RegStatus::Success)
        return s;
    RegStatus s = detail::WriteValue(h, id_, name, type, data);
    if (s == RegStatus::Success)
        s = h.LogChange(fold_, std::int64_t(RegNotifyFilter::LastSet));
    return h.End(s);
}

RegStatus RegKey::DeleteValue(std::u16string_view name) {
    if (!hive_)
        return RegStatus::InvalidHandle;
    if (!HasAll(access_, RegAccess::SetValue))
        return RegStatus::AccessDenied;
    if (name.size() > kRegMaxValueNameLength)
        return RegStatus::InvalidParameter;
    if (base_)
        return detail::Overlay::DeleteValue(*this, name);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (!h.db)
        return RegStatus::FileNotFound;
    if (!h.Writable())
        return RegStatus::AccessDenied;
    if (RegStatus s = h.Begin(); s != RegStatus::Success)
        return s;
    // The key's own stamp carries the time of a deletion; touching it also
    // finds out whether the key is still there.
    RegStatus s = detail::Touch(h, id_);
    if (s == RegStatus::Success) {
        Stmt st(h, "DELETE FROM vals WHERE key = ? AND fold = ?");
        st.Bind(1, id_).Bind(2, BlobBE(Fold(name)));
        s = FromSqlite(st.Step());
        if (s == RegStatus::Success && sqlite3_changes(h.db) == 0)
            s = RegStatus::FileNotFound;
    }
    if (s == RegStatus::Success)
        s = h.LogChange(fold_, std::int64_t(RegNotifyFilter::LastSet));
    return h.End(s);
}

RegStatus RegKey::EnumValue(std::uint32_t index, std::u16string& name, RegValue* value,
                            std::size_t maxLength) const {
    if (!hive_)
        return RegStatus::InvalidHandle;
    if (!HasAll(access_, RegAccess::QueryValue))
        return RegStatus::AccessDenied;
    if (base_)
        return detail::Overlay::EnumValue(*this, index, name, value, maxLength);
    Hive& h = *hive_;
    std::lock_guard lock(h.mu);
    if (!h.db)
        return RegStatus::NoMoreItems;
    detail::EnumCursor& c = Cursor();
    // The key's value ids, taken once for all indexes while nothing changes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!c.haveValues || index >= c.valueIds.size()) {
            Stmt ids(h, "SELECT id FROM vals WHERE key = ? ORDER BY id");
            ids.Bind(1, id_);
            std::vector<std::int64_t> found;
            int rc;
            while ((rc = ids.Step()) == SQLITE_ROW)
                found.push_back(ids.Int(0));
            if (rc != SQLITE_DONE)
                return FromSqlite(rc);
            c.valuesVersion = h.DataVersion();
            c.valueIds = std::move(found);
            c.haveValues = true;
            if (index >= c.valueIds.size())
                return (id_ == 1 || h.KeyExists(id_)) ? RegStatus::NoMoreItems
                                                      : RegStatus::KeyDeleted;
        }
        Stmt st(h, "SELECT name, type, data FROM vals WHERE id = ?");
        st.Bind(1, c.valueIds[index]);
        int rc = st.Step();
        if (h.DataVersion() != c.valuesVersion || rc == SQLITE_DONE) {
            c.haveValues = false;  // changed meanwhile: take the ids again
            continue;
        }
        if (rc != SQLITE_ROW)
            return FromSqlite(rc);
        auto blob = st.Blob(0);
        std::u16string found = detail::FromBlobLE(blob.data(), int(blob.size()));
        if (found.size() + 1 > maxLength)
            return RegStatus::MoreData;
        name = std::move(found);
        if (value) {
            value->type = RegType(std::uint32_t(st.Int(1)));
            auto data = st.Blob(2);
            value->data.assign(data.begin(), data.end());
        }
        return RegStatus::Success;
    }
    // Changing under every attempt: count from the start as one statement.
    Stmt st(h, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    st.Bind(1, id_).Bind(2, std::int64_t(index));
    if (RegStatus s = detail::StepIndexedName(h, id_, st, name, maxLength); s != RegStatus::Success)
        return s;
    if (value) {
        value->type = RegType(std::uint32_t(st.Int(1)));
        auto data = st.Blob(2);
        value->data.assign(data.begin(), data.end());
    }
    return RegStatus::Success;
}

RegStatus RegKey::QueryValueNarrow(std::string_view name, RegType* type, void* data,
                                   std::uint32_t* size) const {
    RegValue v;
    if (RegStatus s = QueryValue(SystemToUtf16(name), v); s != RegStatus::Success)
        return s;
    if (IsStringType(v.type)) {
        std::string narrow = Utf16ToSystem(FromBytes(v.data));
        v.data.assign(narrow.begin(), narrow.end());
    }
    return CopyOut(v.type, v.data, type, data, size);
}

RegStatus RegKey::SetValueNarrow(std::string_view name, RegType type, const void* data,
                                 std::uint32_t size) {
    if (size > 0 && !data)
        return RegStatus::InvalidParameter;
    if (!IsStringType(type))
        return SetValue(SystemToUtf16(name), type, data, size);
    std::u16string wide = SystemToUtf16(std::string_view(static_cast<const char*>(data), size));
    return SetValue(SystemToUtf16(name), type, ToBytes(wide));
}

RegStatus RegKey::GetString(std::u16string_view name, std::u16string& out) const {
    RegValue v;
    if (RegStatus s = QueryAs(
            *this, name, v,
            [](const RegValue& v) { return v.type == RegType::Sz || v.type == RegType::ExpandSz; });
        s != RegStatus::Success)
        return s;
    std::u16string text = FromBytes(v.data);
    if (auto zero = text.find(u'\0'); zero != std::u16string::npos)
        text.resize(zero);
    out = std::move(text);
    return RegStatus::Success;
}

RegStatus RegKey::GetDword(std::u16string_view name, std::uint32_t& out) const {
    RegValue v;
    if (RegStatus s = QueryAs(
            *this, name, v,
            [](const RegValue& v) { return v.type == RegType::Dword && v.data.size() == 4; });
        s != RegStatus::Success)
        return s;
    out = std::uint32_t(v.data[0]) | std::uint32_t(v.data[1]) << 8 |
          std::uint32_t(v.data[2]) << 16 | std::uint32_t(v.data[3]) << 24;
    return RegStatus::Success;
}

RegStatus RegKey::GetMultiString(std::u16string_view name, std::vector<std::u16string>& out) const {
    RegValue v;
    if (RegStatus s =
            QueryAs(*this, name, v, [](const RegValue& v) { return v.type == RegType::MultiSz; });
        s != RegStatus::Success)
        return s;
    std::u16string all = FromBytes(v.data);
    std::vector<std::u16string> texts;
    std::size_t start = 0;
    // Texts end at a zero; an empty text (or the end of the data) ends the list.
    while (start < all.size()) {
        std::size_t end = all.find(u'\0', start);
        if (end == std::u16string::npos)
            end = all.size();
        if (end == start)
            break;
        texts.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    out = std::move(texts);
    return RegStatus::Success;
}

RegStatus RegKey::GetBinary(std::u16string_view name, std::vector<std::uint8_t>& out) const {
    RegValue v;
    if (RegStatus s =
            QueryAs(*this, name, v, [](const RegValue& v) { return v.type == RegType::Binary; });
        s != RegStatus::Success)
        return s;
    out = std::move(v.data);
    return RegStatus::Success;
}

RegStatus RegKey::SetString(std::u16string_view name, std::u16string_view text, RegType type,
                            RegTerminator end) {
    std::vector<std::uint8_t> bytes = ToBytes(text);
    if (end == RegTerminator::Include)
        bytes.insert(bytes.end(), {0, 0});
    return SetValue(name, type, bytes);
}

RegStatus RegKey::SetDword(std::u16string_view name, std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                   std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    return SetValue(name, RegType::Dword, bytes);
}

RegStatus RegKey::SetMultiString(std::u16string_view name,
                                 const std::vector<std::u16string>& texts) {
    std::u16string all;
    for (const auto& t : texts) {
        all += t;
        all.push_back(u'\0');
    }
    all.push_back(u'\0');
    return SetValue(name, RegType::MultiSz, ToBytes(all));
}

RegStatus RegKey::SetBinary(std::u16string_view name, std::span<const std::uint8_t> data) {
    return SetValue(name, RegType::Binary, data);
}

}  // namespace platform
