// The foundation library's flat operations. Each takes a pointer to an int
// result first: a null pointer makes the operation do nothing; otherwise the
// result is set to 0, the library is initialised when it is not yet, the
// preparation step runs, and each later step runs only while it is still 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/results.h"

namespace foundation {

class IPNG;
class INetwork;
class IXML;
class IDate;
class IEnvironment;
class IRegistry;
class IUniqueNaming;
class IProcess;
class CKeyValue;

// --- frame ---
void LibraryInitialize(int* result);
void LibraryTerminate(int* result);
void LibraryPrepare(int* result);

void TraceStep(int operation, int step, int value);
void TraceFailure(int operation, int step, int code);
// Writes the queued trace records to the trace file and empties the queue.
void FlushTrace();

// Operation numbers used in traces.
enum : int {
    kOpEnvironment = 2,
    kOpDecrypt = 4,
    kOpDigest = 5,
    kOpItemRead = 6,
    kOpVersion = 10,
    kOpIdentity = 11,
    kOpRecordDecode = 12,
    kOpStoreLoad = 13,
    kOpNetwork = 15,
    kOpItemWrite = 17,
    kOpParameterSet = 18,
};

// The services (initialising the library first); null after LibraryTerminate.
IPNG* PngService();
INetwork* NetworkService();
IXML* XmlService();
IDate* DateService();
IEnvironment* EnvironmentService();
IRegistry* RegistryService();
IUniqueNaming* NamingService();
IProcess* ProcessService();
CKeyValue* WorkingItems();
CKeyValue* StoreItems();

// --- small operations ---
// Decimal text of value; *length in: buffer size, out: text length + 1.
void FormatDecimal(int* result, std::int32_t value, char* buffer, std::int32_t* length);

// Algorithm dispatcher: 1 copy, 2 CRC-32, 3 MD5, 4 SHA-1, 5 SHA-256, 6 AES, 7 WAKE-OFB.
enum : int {
    kMethodCopy = 1,
    kMethodCrc32,
    kMethodMd5,
    kMethodSha1,
    kMethodSha256,
    kMethodAes,
    kMethodWake
};
// Digest of data (methods 1-5). out null: *outLength receives the size only.
void ComputeDigest(int* result, int method, const std::uint8_t* data, std::int32_t length,
                   std::uint8_t* out, std::int32_t* outLength);
// Methods 1, 6, 7 with the library's keys. AES works in CBC without padding on
// the data rounded up to 16 bytes with zeros. out null: size only; *outLength
// in: capacity of out.
void EncryptData(int* result, int method, const std::uint8_t* data, std::int32_t length,
                 std::uint8_t* out, std::int32_t* outLength);
void DecryptData(int* result, int method, const std::uint8_t* data, std::int32_t length,
                 std::uint8_t* out, std::int32_t* outLength);

// The program's stored texts by block type (two passes: buffer null for the
// length including the terminator, then the text). Unknown type: 104.
void DecodeDataBlock(int* result, int type, char* buffer, std::int32_t* length);
// Adds or replaces a block (a program's own texts, such as the uploader's).
void RegisterDataBlock(int* result, int type, const char* text);

// --- data items by id ---
// Computed items (1510 local date and time, environment facts) or the working
// items. *length in: buffer size, out: the item's size; buffer null asks the size.
void GetDataItem(int* result, std::int32_t id, void* buffer, std::int32_t* length);
// Writes an item of the working container unchanged.
void SetDataItem(int* result, std::int32_t id, const void* data, std::int32_t length);
// The option ids this build knows; others give 104.
void SetLibraryOption(int* result, std::int32_t id, std::int32_t length, const void* value);

// 107 in *result when the computer has a network connection, else 108.
void GetConnectionState(int* result);

// --- named locks (lock kind = naming type) ---
void NamedLock(int* result, std::int32_t key, std::int32_t kind);
void NamedUnlock(int* result, std::int32_t key, std::int32_t kind);

// --- named items (Part of the protected store's plumbing) ---
class ILock;
// type 1 remove (kind 5 in the registry, a missing value is no failure; else the
// file), 2 hand the name to lock->Acquire, 3 read the file into data (*length
// in: capacity, out: size), 4 write length bytes, 5 replace the file
// atomically. Returns the operation's own result number.
int NamedItemOperation(int type, std::int32_t kind, std::int32_t value, std::int32_t* length,
                       std::uint8_t* data, ILock* lock);
// type 3 reads, type 4 writes the registry value named for the value (kind 5).
int RegistryItemOperation(int type, std::int32_t value, std::int32_t* length, std::uint8_t* data);
// Copies the source's items into the target and gathers the feedback items
// (9100, 9300, 9400 and ids above 9999) of both into the merge buffer; id 1110
// of the target goes to the frame's 16-byte item. 0, 301, 351 to 354.
int MergeKeyValue(CKeyValue& target, const CKeyValue& source);
// The merge buffer's bytes (empty before the first merge).
const std::vector<std::uint8_t>& MergeBuffer();

// The file service: whole files, with results 0 or a number (102: no file).
int FileRead(const std::string& path, std::vector<std::uint8_t>& out);
// Written to a temporary file beside it and renamed into place, mode 0600;
// missing folders are made (0700).
int FileWrite(const std::string& path, const std::uint8_t* data, std::size_t length);
int FileDelete(const std::string& path);
// Renames within one file system (102 when the source is missing).
int FileMove(const std::string& from, const std::string& to);
// Makes the folder and its parents; a new folder is private to the user (0700).
int FolderCreate(const std::string& path);
// Restricts an existing file to its owner (0600).
int FileSecure(const std::string& path);
// The user's private temporary folder (made when missing).
int TempPath(std::string& out);

// The library's version text ("01.02.02.3000"), two passes as FormatDecimal.
void GetVersionText(int* result, char* buffer, std::int32_t* length);
// The environment service's GetValue as a flat operation.
void GetEnvironmentValue(int* result, std::int32_t kind, std::int32_t* index, std::int32_t* size,
                         void* buffer);

}  // namespace foundation
