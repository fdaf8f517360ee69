// Process-wide state of the foundation library (one instance, no locking).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/crypt.h"
#include "foundation/hash.h"
#include "foundation/key_value.h"
#include "foundation/results.h"
#include "foundation/services.h"
#include "foundation/store.h"

namespace foundation {

// Stored text blocks by type.
enum : int {
    kBlockRegistryKey = 1,
    kBlockNamingPrefix = 2,
    kBlockNamePattern = 3,
    kBlockAccount = 4,
    kBlockMethod = 5,
    kBlockRequestTemplate = 6,
    kBlockHeaders = 7,
    kBlockXmlQueries = 8,
};

// Item ids with a role in the library.
enum : std::int32_t {
    kItemClientValue = 1110,
    kRecordTraceFile = 1180,
    kItemLocalTime = 1510,
    kOptionEntry = 2010,
    kOptionOutputReset = 2240,
    kOptionOutputPath = 2250,
    kOptionOutputText = 2270,
};

struct TraceRecord {
    int kindA, kindB, operation, step, value;
};
struct FailureRecord {
    int operation, step, code;
};

struct LibraryState {
    LibraryState();
    ~LibraryState();

    std::deque<TraceRecord> trace;
    std::vector<FailureRecord> failures;
    bool tracing = false;
    std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<ILock>> locks;
    std::uint8_t clientValue[16] = {};
    bool haveClientValue = false;
    std::unique_ptr<CKeyValue> working;
    std::unique_ptr<CKeyValue> store;
    std::unique_ptr<CEnvironment> environment;
    std::unique_ptr<CDate> date;
    std::unique_ptr<CUniqueNaming> naming;
    std::unique_ptr<CRegistry> registry;
    std::unique_ptr<CNetwork> network;
    std::unique_ptr<CXML> xml;
    std::unique_ptr<CPNG> png;
    std::unique_ptr<CProcess> process;
    std::unique_ptr<CHashCRC32> crc32;
    std::unique_ptr<CHashMD5> md5;
    std::unique_ptr<CHashSHA1> sha1;
    std::unique_ptr<CHashSHA256> sha256;
    std::unique_ptr<CCryptAES> aes;
    std::unique_ptr<CCryptWAKEOFB> wake;
    std::vector<std::uint8_t> mergeBuffer;
    std::map<int, std::string> blocks;  // registered at run time
    std::string outputPath;
    int storedMode = 0;
    std::vector<ValueRecord> values;
    std::vector<std::uint16_t> loadedTables;
    std::uint8_t keys[80] = {};  // AES key 32, AES IV 16, WAKE key 32
};

// Null before LibraryInitialize and after LibraryTerminate.
LibraryState* State();

// A decoded block as text (empty with *result set on failure).
std::string DecodedBlock(int* result, int type);

// Environment facts as data items; false when id is none of them.
bool EnvironmentItem(std::int32_t id, std::vector<std::uint8_t>& value, int* result);

bool EnvironmentHasConnection();

// The frame's trace file path (record 1180, else the cache folder).
std::string TraceFilePath();

// Steps every flat operation runs first: the library is set up and ready.
bool Begin(int* result);

// Allocation failures and other exceptions stay inside: they become result numbers.
template <typename F>
void Guard(int* result, F&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        *result = kOutOfMemory;
    } catch (...) {
        *result = GuardedStep(12);
    }
}

}  // namespace foundation
