#include "foundation/store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "library_state.h"
#include "platform/crypto.h"

namespace foundation {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kTries = 3;
constexpr int kPauseMs = 500;
constexpr std::size_t kDigest = 32;

void Fail(int* result, int step, int code) {
    *result = code;
    TraceFailure(kOpStoreLoad, step, code);
}

void Put32(Bytes& out, std::uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
}
void Put16Be(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// A reader over bytes that checks the length before every read.
struct Cursor {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t pos = 0;
    bool Has(std::size_t n) const { return length - pos >= n; }
    bool U8(std::uint8_t& v) {
        if (!Has(1))
            return false;
        v = data[pos++];
        return true;
    }
    bool U16Be(std::uint32_t& v) {
        if (!Has(2))
            return false;
        v = static_cast<std::uint32_t>(data[pos]) << 8 | data[pos + 1];
        pos += 2;
        return true;
    }
    bool U32(std::uint32_t& v, bool bigEndian) {
        if (!Has(4))
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(data[pos + static_cast<std::size_t>(i)])
                 << (bigEndian ? 24 - 8 * i : 8 * i);
        pos += 4;
        return true;
    }
    bool Take(std::size_t n, const std::uint8_t*& p) {
        if (!Has(n))
            return false;
        p = data + pos;
        pos += n;
        return true;
    }
};

// The store's writer lock of one log id, taken (three tries) for the life of
// the object, so an exception on the way out never leaves it held.
class StoreLock {
public:
    explicit StoreLock(std::uint16_t logId) : logId_(logId) {
        for (int attempt = 0; attempt < kTries && !held_; ++attempt) {
            int r = kOk;
            NamedLock(&r, logId, kLockStore);
            held_ = r == kOk;
            if (!held_ && attempt + 1 < kTries) {
                CLock pause;
                pause.Pause(&r, kPauseMs);
            }
        }
    }
    ~StoreLock() {
        if (held_) {
            int r = kOk;
            NamedUnlock(&r, logId_, kLockStore);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return held_; }

private:
    std::uint16_t logId_;
    bool held_ = false;
};

// Releases an entry's named lock on every way out until Keep() is called.
class EntryLockGuard {
public:
    explicit EntryLockGuard(std::uint16_t id) : id_(id) {}
    ~EntryLockGuard() {
        if (release_) {
            int r = kOk;
            NamedUnlock(&r, id_, kLockEntry);
        }
    }
    EntryLockGuard(const EntryLockGuard&) = delete;
    EntryLockGuard& operator=(const EntryLockGuard&) = delete;
    void Keep() { release_ = false; }

private:
    std::uint16_t id_;
    bool release_ = true;
};

// digest(32) || AES(block), block = length (4, LE) || bytes || zeros to 16.
int Seal(const std::uint8_t* bytes, std::int32_t length, Bytes& out) {
    Bytes block;
    Put32(block, static_cast<std::uint32_t>(length), false);
    if (length > 0)
        block.insert(block.end(), bytes, bytes + length);
    block.resize((block.size() + 15) / 16 * 16, 0);
    out.assign(kDigest, 0);
    int r = kOk;
    std::int32_t n = kDigest;
    ComputeDigest(&r, kMethodSha256, block.data(), static_cast<std::int32_t>(block.size()),
                  out.data(), &n);
    if (r != kOk)
        return r;
    n = static_cast<std::int32_t>(block.size());
    out.resize(kDigest + block.size());
    EncryptData(&r, kMethodAes, block.data(), n, out.data() + kDigest, &n);
    platform::crypto::SecureZero(block);
    return r;
}

int Open(const Bytes& sealed, Bytes& plain) {
    if (sealed.size() < kDigest + 16 || (sealed.size() - kDigest) % 16 != 0)
        return kDigestMismatch;
    Bytes block(sealed.size() - kDigest);
    int r = kOk;
    auto n = static_cast<std::int32_t>(block.size());
    DecryptData(&r, kMethodAes, sealed.data() + kDigest, n, block.data(), &n);
    if (r != kOk)
        return r;
    std::uint8_t digest[kDigest];
    std::int32_t d = kDigest;
    ComputeDigest(&r, kMethodSha256, block.data(), n, digest, &d);
    if (r != kOk || std::memcmp(digest, sealed.data(), kDigest) != 0)
        return kDigestMismatch;
    Cursor c{block.data(), block.size()};
    std::uint32_t length = 0;
    const std::uint8_t* body = nullptr;
    if (!c.U32(length, false) || !c.Take(length, body))
        return kDigestMismatch;
    plain.assign(body, body + length);
    return kOk;
}

LibraryState& S() {
    return *State();
}

int ReadStored(std::uint16_t logId, std::int32_t kind, Bytes& plain) {
    int r = kOk;
    std::int32_t length = 0;
    ProtectedStoreRead(&r, logId, kind, nullptr, &length);
    if (r != kOk)
        return r;
    plain.assign(static_cast<std::size_t>(length), 0);
    ProtectedStoreRead(&r, logId, kind, plain.data(), &length);
    return r;
}

int WriteStored(std::uint16_t logId, std::int32_t kind, const Bytes& plain) {
    int r = kOk;
    ProtectedStoreWrite(&r, logId, kind, static_cast<std::int32_t>(plain.size()), plain.data());
    return r;
}

bool IsEntryItem(std::int32_t id) {
    return (id >= 5000 && id < 6000) || id == 9100 || id == 9300 || id == 9400;
}

std::uint16_t EntryId(const std::uint8_t* entry) {
    return static_cast<std::uint16_t>(entry[kLogEntryIdOffset] | entry[kLogEntryIdOffset + 1] << 8);
}

ValueRecord* FindRecord(std::uint16_t logId, std::uint32_t groupKey, std::string_view name) {
    for (auto& r : S().values)
        if (r.logId == logId && r.groupKey == groupKey && r.name == name)
            return &r;
    return nullptr;
}

}  // namespace

void ProtectedStoreWrite(int* result, std::uint16_t logId, std::int32_t kind, std::int32_t length,
                         const std::uint8_t* bytes) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpItemWrite, 2, kind);
        if (length < 0 || (length > 0 && !bytes))
            return Fail(result, 1, kBadArgument);
        Bytes sealed;
        if (const int r = Seal(bytes, length, sealed); r != kOk)
            return Fail(result, 2, r);
        int r = kOk;
        {
            StoreLock lock(logId);
            if (!lock.held())
                return Fail(result, 3, GuardedStep(1));
            auto n = static_cast<std::int32_t>(sealed.size());
            r = NamedItemOperation(5, kind, logId, &n, sealed.data(), nullptr);
        }
        if (r != kOk)
            Fail(result, 4, r);
    });
}

void ProtectedStoreRead(int* result, std::uint16_t logId, std::int32_t kind, std::uint8_t* buffer,
                        std::int32_t* length) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpStoreLoad, 1, kind);
        if (!length)
            return Fail(result, 5, kBadLength);
        std::int32_t size = 0;
        if (const int r = NamedItemOperation(3, kind, logId, &size, nullptr, nullptr); r != kOk)
            return void(*result = r);  // 102: nothing stored
        Bytes sealed(static_cast<std::size_t>(size));
        if (const int r = NamedItemOperation(3, kind, logId, &size, sealed.data(), nullptr);
            r != kOk)
            return Fail(result, 6, r);
        Bytes plain;
        if (const int r = Open(sealed, plain); r != kOk)
            return Fail(result, 7, r);
        const auto needed = static_cast<std::int32_t>(plain.size());
        if (buffer) {
            if (*length < needed) {
                *length = needed;
                return Fail(result, 8, kTooShort);
            }
            std::copy(plain.begin(), plain.end(), buffer);
        }
        *length = needed;
    });
}

void GetLogEntryList(int* result, std::uint8_t* out, std::int32_t* count) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (!count)
            return Fail(result, 9, kNoCount);
        Bytes list;
        const int r = ReadStored(0, kStoredEntries, list);
        if (r == kNoFile)
            list.clear();
        else if (r != kOk)
            return Fail(result, 10, r);
        if (list.size() % kLogEntrySize != 0)
            return Fail(result, 11, kDigestMismatch);
        *count = static_cast<std::int32_t>(list.size() / kLogEntrySize);
        if (out && !list.empty())
            std::memcpy(out, list.data(), list.size());
    });
}

void AddLogEntry(int* result, const std::uint8_t* entry) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (!entry || EntryId(entry) == 0)
            return Fail(result, 12, kBadArgument);
        Bytes list;
        if (const int r = ReadStored(0, kStoredEntries, list); r != kOk && r != kNoFile)
            return Fail(result, 10, r);
        if (list.size() % kLogEntrySize != 0)
            return Fail(result, 11, kDigestMismatch);
        bool replaced = false;
        for (std::size_t at = 0; at < list.size(); at += kLogEntrySize) {
            if (EntryId(&list[at]) == EntryId(entry)) {
                std::memcpy(&list[at], entry, kLogEntrySize);
                replaced = true;
            }
        }
        if (!replaced)
            list.insert(list.end(), entry, entry + kLogEntrySize);
        if (const int r = WriteStored(0, kStoredEntries, list); r != kOk)
            Fail(result, 13, r);
    });
}

void DeleteLogEntry(int* result, std::uint16_t id) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        Bytes list, kept;
        if (const int r = ReadStored(0, kStoredEntries, list); r != kOk && r != kNoFile)
            return Fail(result, 10, r);
        for (std::size_t at = 0; at + kLogEntrySize <= list.size(); at += kLogEntrySize)
            if (EntryId(&list[at]) != id)
                kept.insert(kept.end(), &list[at], &list[at] + kLogEntrySize);
        auto& values = S().values;
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [id](const ValueRecord& v) { return v.logId == id; }),
                     values.end());
        for (const std::int32_t kind : {kStoredValueTable, kStoredEntryItems}) {
            const int r = NamedItemOperation(1, kind, id, nullptr, nullptr, nullptr);
            if (r != kOk && r != kNoFile)
                return Fail(result, 14, r);
        }
        if (const int r = WriteStored(0, kStoredEntries, kept); r != kOk)
            Fail(result, 13, r);
    });
}

void LoadLogEntry(int* result, std::uint16_t id) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpStoreLoad, 2, id);
        int r = kOk;
        NamedLock(&r, id, kLockEntry);
        if (r != kOk)
            return Fail(result, 15, r);
        // A loaded entry stays locked until it is unloaded; a failed load, by
        // result or by exception, gives its lock back.
        EntryLockGuard lock(id);
        Bytes stored;
        r = ReadStored(id, kStoredEntryItems, stored);
        if (r == kNoFile)
            return lock.Keep();  // nothing stored yet
        CKeyValue items;
        if (r == kOk && !DecodeItems(stored.data(), stored.size(), items))
            r = kDigestMismatch;
        if (r == kOk)
            r = MergeKeyValue(*S().working, items);
        if (r != kOk)
            return Fail(result, 16, r);
        lock.Keep();
    });
}

void SaveLogEntryItems(int* result, std::uint16_t id) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        CKeyValue items;
        for (const std::int32_t item : S().working->Ids()) {
            if (!IsEntryItem(item))
                continue;
            const auto* value = S().working->Find(item);
            items.Write(item, value->data(), static_cast<std::int32_t>(value->size()));
        }
        if (const int r = WriteStored(id, kStoredEntryItems, EncodeItems(items)); r != kOk)
            Fail(result, 17, r);
    });
}

void UnloadLogEntry(int* result, std::uint16_t id) {
    if (!Begin(result))
        return;
    Guard(result, [&] { NamedUnlock(result, id, kLockEntry); });
}

std::vector<std::uint8_t> EncodeValueTable(const std::vector<ValueRecord>& records,
                                           std::uint16_t logId) {
    std::vector<std::uint32_t> groups;
    for (const auto& r : records)
        if (r.logId == logId && std::find(groups.begin(), groups.end(), r.groupKey) == groups.end())
            groups.push_back(r.groupKey);
    Bytes out{1};
    Put16Be(out, static_cast<std::uint32_t>(groups.size()));
    for (const std::uint32_t key : groups) {
        Put32(out, key, true);
        std::uint32_t n = 0;
        for (const auto& r : records)
            n += r.logId == logId && r.groupKey == key;
        Put16Be(out, n);
        for (const auto& r : records) {
            if (r.logId != logId || r.groupKey != key)
                continue;
            out.push_back(static_cast<std::uint8_t>(r.name.size()));
            out.insert(out.end(), r.name.begin(), r.name.end());
            out.push_back(static_cast<std::uint8_t>(r.elementSize));
            Put16Be(out, static_cast<std::uint32_t>(r.count));
            out.insert(out.end(), r.value.begin(), r.value.end());
        }
    }
    return out;
}

bool DecodeValueTable(const std::uint8_t* data, std::size_t length, std::uint16_t logId,
                      std::vector<ValueRecord>& out) {
    Cursor c{data, length};
    std::uint8_t version = 0;
    std::uint32_t groups = 0;
    if (!c.U8(version) || version != 1 || !c.U16Be(groups))
        return false;
    std::vector<ValueRecord> records;
    for (std::uint32_t g = 0; g < groups; ++g) {
        std::uint32_t key = 0, n = 0;
        if (!c.U32(key, true) || !c.U16Be(n))
            return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            ValueRecord r;
            r.logId = logId;
            r.groupKey = key;
            std::uint8_t nameLength = 0, size = 0;
            std::uint32_t count = 0;
            const std::uint8_t* p = nullptr;
            if (!c.U8(nameLength) || !c.Take(nameLength, p))
                return false;
            r.name.assign(reinterpret_cast<const char*>(p), nameLength);
            if (!c.U8(size) || !c.U16Be(count))
                return false;
            r.elementSize = static_cast<std::int8_t>(size);
            r.count = static_cast<std::int32_t>(count);
            const std::size_t bytes =
                r.elementSize > 0 ? static_cast<std::size_t>(r.elementSize) * count : 0;
            if (!c.Take(bytes, p))
                return false;
            r.value.assign(p, p + bytes);
            records.push_back(std::move(r));
        }
    }
    if (c.pos != length)
        return false;
    out.swap(records);
    return true;
}

void ValueTableLoad(int* result, std::uint16_t logId) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        Bytes stored;
        std::vector<ValueRecord> loaded;
        const int r = ReadStored(logId, kStoredValueTable, stored);
        if (r == kOk) {
            if (!DecodeValueTable(stored.data(), stored.size(), logId, loaded))
                return Fail(result, 18, kDigestMismatch);
        } else if (r != kNoFile) {
            return Fail(result, 19, r);
        }
        auto& values = S().values;
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [logId](const ValueRecord& v) { return v.logId == logId; }),
                     values.end());
        values.insert(values.end(), loaded.begin(), loaded.end());
        auto& flags = S().loadedTables;
        if (std::find(flags.begin(), flags.end(), logId) == flags.end())
            flags.push_back(logId);
    });
}

void ValueTableSave(int* result, std::uint16_t logId) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (const int r =
                WriteStored(logId, kStoredValueTable, EncodeValueTable(S().values, logId));
            r != kOk)
            Fail(result, 20, r);
    });
}

bool ValueTableLoaded(std::uint16_t logId) {
    const LibraryState* s = State();
    return s && std::find(s->loadedTables.begin(), s->loadedTables.end(), logId) !=
                    s->loadedTables.end();
}

void ValueTableSet(int* result, std::uint16_t logId, std::uint32_t groupKey, const char* name,
                   std::int8_t elementSize, const void* value, std::int32_t count) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (!ValueTableLoaded(logId))
            return;  // nothing until loaded in this run
        const std::string_view n = name ? name : "";
        if (n.size() > 255 || elementSize <= 0 || count < 0 || count > 0xFFFF ||
            (count > 0 && !value))
            return Fail(result, 21, kBadArgument);
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        const std::size_t size =
            static_cast<std::size_t>(elementSize) * static_cast<std::size_t>(count);
        ValueRecord* r = FindRecord(logId, groupKey, n);
        if (!r) {
            S().values.push_back({logId, groupKey, std::string(n), elementSize, 0, {}, 0});
            r = &S().values.back();
        }
        r->elementSize = elementSize;
        r->count = count;
        r->value.assign(bytes, bytes + size);
        r->removed = 0;
    });
}

void ValueTableClear(int* result, std::uint16_t logId) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        auto& values = S().values;
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [logId](const ValueRecord& v) { return v.logId == logId; }),
                     values.end());
    });
}

const std::vector<ValueRecord>& ValueTable() {
    static const std::vector<ValueRecord> none;
    const LibraryState* s = State();
    return s ? s->values : none;
}

void ItemTableOpen(int* result, std::uint16_t logId) {
    ValueTableLoad(result, logId);
}

void ItemTableClose(int* result, std::uint16_t logId) {
    ValueTableSave(result, logId);
}

void ItemTableReadNumber(int* result, std::uint16_t logId, const char* name,
                         std::int32_t defaultValue, std::int32_t* out) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (!out)
            return Fail(result, 22, kNoOutput);
        *out = defaultValue;
        if (const ValueRecord* r = FindRecord(logId, 1, name ? name : "");
            r && r->elementSize == 4 && r->value.size() >= 4)
            std::memcpy(out, r->value.data(), 4);
    });
}

void ItemTableStoreNumber(int* result, std::uint16_t logId, const char* name, std::int32_t value) {
    ValueTableSet(result, logId, 1, name, 4, &value, 1);
}

void ItemTableStoreText(int* result, std::uint16_t logId, const char* name, const char* text) {
    if (!result)
        return;
    if (!text)
        return void(*result = kNoInput);
    const std::size_t n = std::strlen(text) + 1;
    if (n > 0xFFFF)
        return void(*result = kBadArgument);
    ValueTableSet(result, logId, 1, name, 1, text, static_cast<std::int32_t>(n));
}

void ItemTableReadText(int* result, std::uint16_t logId, const char* name, char* buffer,
                       std::int32_t* length) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (!length)
            return Fail(result, 23, kBadLength);
        const ValueRecord* r = FindRecord(logId, 1, name ? name : "");
        if (!r || r->elementSize != 1)
            return Fail(result, 24, kUnknownId);
        const auto needed = static_cast<std::int32_t>(r->value.size());
        if (buffer) {
            if (*length < needed) {
                *length = needed;
                return Fail(result, 25, kTooShort);
            }
            std::memcpy(buffer, r->value.data(), r->value.size());
        }
        *length = needed;
    });
}

std::vector<std::uint8_t> EncodeItems(const CKeyValue& items) {
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(items.Count()), false);
    for (const std::int32_t id : items.Ids()) {
        const auto* value = items.Find(id);
        Put32(out, static_cast<std::uint32_t>(id), false);
        Put32(out, static_cast<std::uint32_t>(value->size()), false);
        out.insert(out.end(), value->begin(), value->end());
    }
    return out;
}

bool DecodeItems(const std::uint8_t* data, std::size_t length, CKeyValue& out) {
    Cursor c{data, length};
    std::uint32_t count = 0;
    if (!c.U32(count, false))
        return false;
    CKeyValue items;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0, size = 0;
        const std::uint8_t* p = nullptr;
        if (!c.U32(id, false) || !c.U32(size, false) || !c.Take(size, p))
            return false;
        if (items.Write(static_cast<std::int32_t>(id), p, static_cast<std::int32_t>(size)) != kOk)
            return false;
    }
    if (c.pos != length)
        return false;
    out = std::move(items);
    return true;
}

}  // namespace foundation
