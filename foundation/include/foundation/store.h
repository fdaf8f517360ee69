// The protected item store, the pending log entries and the value tables.
//
// Stored items are addressed by log id (0: the library's own, else a log
// entry's id) and item kind; each lives in a file named by the unique-naming
// service, enciphered with the library cipher and checked by a SHA-256 digest
// (302 when it does not match). Writers take the named lock of the log id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {

inline constexpr std::int32_t kLogEntrySize = 848;
inline constexpr std::int32_t kLogEntryIdOffset = 832;    // unsigned 16 bits
inline constexpr std::int32_t kLogEntryKindOffset = 834;  // 16 bits

// Item kinds of the store.
enum : std::int32_t {
    kStoredEntries = 13,     // log id 0: the pending LogEntry records
    kStoredValueTable = 10,  // a log id's value table
    kStoredEntryItems = 11,  // a log id's own items
};

// Lock kinds: the entry while it is loaded, the store's writers.
enum : std::int32_t { kLockEntry = 7, kLockStore = 8 };

// Enciphers and writes one stored item (an empty one when length is 0).
void ProtectedStoreWrite(int* result, std::uint16_t logId, std::int32_t kind, std::int32_t length,
                         const std::uint8_t* bytes);
// Reads one stored item: 102 when there is none, 302 when it fails its check.
// *length in: capacity of buffer; buffer null asks the size.
void ProtectedStoreRead(int* result, std::uint16_t logId, std::int32_t kind, std::uint8_t* buffer,
                        std::int32_t* length);

// The pending entries: count (out null), then all of them (848 bytes each).
void GetLogEntryList(int* result, std::uint8_t* out, std::int32_t* count);
// Adds an entry, or replaces the one of the same id (which must not be 0).
void AddLogEntry(int* result, const std::uint8_t* entry);
// Removes the entry, its stored items and its value records.
void DeleteLogEntry(int* result, std::uint16_t id);
// Locks the entry (lock kind 7) and merges its stored items into the working items.
void LoadLogEntry(int* result, std::uint16_t id);
// Stores the entry's working items (ids 5000-5999, 9100, 9300, 9400).
void SaveLogEntryItems(int* result, std::uint16_t id);
// Releases the entry's lock.
void UnloadLogEntry(int* result, std::uint16_t id);

struct ValueRecord {
    std::uint16_t logId = 0;
    std::uint32_t groupKey = 0;
    std::string name;
    std::int8_t elementSize = 0;
    std::int32_t count = 0;
    std::vector<std::uint8_t> value;  // elementSize * count bytes
    std::uint8_t removed = 0;
};

// Loads the log id's value table (stored kind 10) and marks it loaded.
void ValueTableLoad(int* result, std::uint16_t logId);
void ValueTableSave(int* result, std::uint16_t logId);
// Replaces or appends a record; does nothing until the log id's table was loaded.
void ValueTableSet(int* result, std::uint16_t logId, std::uint32_t groupKey, const char* name,
                   std::int8_t elementSize, const void* value, std::int32_t count);
// Removes every record of the log id (the table stays loaded).
void ValueTableClear(int* result, std::uint16_t logId);
bool ValueTableLoaded(std::uint16_t logId);
// All records in insertion order.
const std::vector<ValueRecord>& ValueTable();

// The stored form of one log id's records, and its parser (false: malformed).
std::vector<std::uint8_t> EncodeValueTable(const std::vector<ValueRecord>& records,
                                           std::uint16_t logId);
bool DecodeValueTable(const std::uint8_t* data, std::size_t length, std::uint16_t logId,
                      std::vector<ValueRecord>& out);

// The item table: named settings of a log id in group key 1.
void ItemTableOpen(int* result, std::uint16_t logId);
void ItemTableClose(int* result, std::uint16_t logId);
void ItemTableReadNumber(int* result, std::uint16_t logId, const char* name,
                         std::int32_t defaultValue, std::int32_t* out);
void ItemTableStoreNumber(int* result, std::uint16_t logId, const char* name, std::int32_t value);
void ItemTableStoreText(int* result, std::uint16_t logId, const char* name, const char* text);
// *length: the text's size with its terminator; 104 when there is none.
void ItemTableReadText(int* result, std::uint16_t logId, const char* name, char* buffer,
                       std::int32_t* length);

// A key-value container's stored form, and its parser (false: malformed).
class CKeyValue;
std::vector<std::uint8_t> EncodeItems(const CKeyValue& items);
bool DecodeItems(const std::uint8_t* data, std::size_t length, CKeyValue& out);

}  // namespace foundation
