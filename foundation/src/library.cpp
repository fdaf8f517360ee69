#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "foundation/crypt.h"
#include "foundation/foundation.h"
#include "foundation/hash.h"
#include "foundation/key_value.h"
#include "foundation/services.h"
#include "library_state.h"
#include "platform/crypto.h"
#include "platform/text.h"

namespace foundation {
namespace {

std::unique_ptr<LibraryState> g_state;
bool g_initialised = false;

// Default key material; the setting ZORVEL_LIBRARY_KEYS (160 hex digits:
// AES key, AES IV, WAKE key) replaces it.
constexpr std::uint8_t kDefaultKeys[80] = {
    0x4c, 0x77, 0x1f, 0x93, 0x0a, 0xd2, 0x6e, 0x35, 0xb8, 0x21, 0xc4, 0x7d, 0x58, 0xe0, 0x13, 0x9a,
    0x66, 0x2b, 0xf1, 0x04, 0x8d, 0x3e, 0xa7, 0x50, 0x19, 0xcb, 0x72, 0xe5, 0x0f, 0x94, 0x3a, 0xd6,
    0x81, 0x5c, 0x27, 0xee, 0x49, 0x10, 0xb3, 0x6a, 0xf5, 0x38, 0x9e, 0x02, 0xc7, 0x64, 0x1d, 0xa9,
    0x33, 0xd8, 0x7e, 0x45, 0x0c, 0x91, 0xea, 0x26, 0x5f, 0xb0, 0x17, 0x8c, 0xd3, 0x4a, 0x79, 0xe2,
    0x2e, 0x95, 0x60, 0x0b, 0xc2, 0x5d, 0xf8, 0x37, 0xa4, 0x1b, 0x86, 0x6f, 0xda, 0x43, 0x08, 0xbd,
};

void LoadKeyMaterial(LibraryState& s) {
    std::memcpy(s.keys, kDefaultKeys, sizeof s.keys);
    const char* setting = std::getenv("ZORVEL_LIBRARY_KEYS");
    if (!setting || std::strlen(setting) != 2 * sizeof s.keys)
        return;
    std::uint8_t keys[sizeof s.keys];
    for (std::size_t i = 0; i < sizeof keys; ++i) {
        const int hi = platform::HexDigitValue(setting[2 * i]),
                  lo = platform::HexDigitValue(setting[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return;  // a malformed setting keeps the default
        keys[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    std::memcpy(s.keys, keys, sizeof keys);
    platform::crypto::SecureZero(keys);
}

// The program's stored texts. They hold names and formats, no secrets.
const std::map<int, std::string>& BuiltInBlocks() {
    static const std::map<int, std::string> blocks = {
        {kBlockRegistryKey, ".DEFAULT\\Software\\Zorvel\\Foundation"},
        {kBlockNamingPrefix, "Local\\ZorvelFoundation"},
        {kBlockNamePattern, "ZorvelFoundation"},
        {kBlockAccount, "S-1-5-32-545"},
        {kBlockMethod, "POST"},
        {kBlockHeaders, "Content-Type: text/xml; charset=utf-8\r\nCache-Control: no-cache\r\n"},
        {kBlockXmlQueries,
         "/*/status\n/*/date\n/*/client\n/*/error\n/*/result\n/*/detail\n/*/count"},
    };
    return blocks;
}

void Fail(int* result, int operation, int step, int code) {
    *result = code;
    TraceFailure(operation, step, code);
}

bool IsOptionKnown(std::int32_t id) {
    static constexpr std::int32_t kCommon[] = {1110, 1140, 1150, 1160, 1170, 1200, 1610, 1630,
                                               1640, 1650, 1660, 2010, 2240, 2250, 2270, 2280};
    for (const auto known : kCommon)
        if (id == known)
            return true;
#ifdef LW_FOUNDATION_UPLOADER
    return id == 2030;
#else
    return id == 1530 || id == 1600;
#endif
}

}  // namespace

bool Begin(int* result) {
    if (!result)
        return false;
    *result = kOk;
    LibraryInitialize(result);
    if (*result == kOk)
        LibraryPrepare(result);
    return *result == kOk;
}

LibraryState* State() {
    return g_state.get();
}

LibraryState::LibraryState() = default;
LibraryState::~LibraryState() = default;

void LibraryInitialize(int* result) {
    if (!result)
        return;
    *result = kOk;
    if (g_initialised)
        return;
    try {
        auto s = std::make_unique<LibraryState>();
        s->working = std::make_unique<CKeyValue>();
        s->store = std::make_unique<CKeyValue>();
        s->environment = std::make_unique<CEnvironment>();
        s->date = std::make_unique<CDate>();
        s->naming = std::make_unique<CUniqueNaming>();
        s->registry = std::make_unique<CRegistry>();
        s->network = std::make_unique<CNetwork>();
        s->xml = std::make_unique<CXML>();
        s->png = std::make_unique<CPNG>();
        s->process = std::make_unique<CProcess>();
        s->crc32 = std::make_unique<CHashCRC32>();
        s->md5 = std::make_unique<CHashMD5>();
        s->sha1 = std::make_unique<CHashSHA1>();
        s->sha256 = std::make_unique<CHashSHA256>();
        s->aes = std::make_unique<CCryptAES>();
        s->wake = std::make_unique<CCryptWAKEOFB>();
        g_state = std::move(s);
        g_initialised = true;
    } catch (const std::bad_alloc&) {
        *result = GuardedStep(1);
    }
}

void LibraryTerminate(int* result) {
    if (!result)
        return;
    *result = kOk;
    g_initialised = false;
    if (!g_state)
        return;
    const std::unique_ptr<LibraryState> s = std::move(g_state);
    // Destroyed in the order they were made.
    s->trace.clear();
    s->failures.clear();
    s->locks.clear();
    s->working.reset();
    s->store.reset();
    s->environment.reset();
    s->date.reset();
    s->naming.reset();
    s->registry.reset();
    s->network.reset();
    s->xml.reset();
    s->png.reset();
    s->process.reset();
    s->crc32.reset();
    s->md5.reset();
    s->sha1.reset();
    s->sha256.reset();
    s->aes.reset();
    s->wake.reset();
    s->mergeBuffer.clear();
    platform::crypto::SecureZero(s->keys);
}

void LibraryPrepare(int* result) {
    if (!result || !g_state)
        return;
    LoadKeyMaterial(*g_state);
    // The library record must decode; it names the library's version.
    std::int32_t length = 0;
    DecodeDataBlock(result, kBlockNamePattern, nullptr, &length);
}

void TraceStep(int operation, int step, int value) {
    if (!g_state || g_state->tracing)
        return;
    g_state->tracing = true;
    try {
        g_state->trace.push_back({1, 1, operation, step, value});
    } catch (...) {
    }
    g_state->tracing = false;
}

void TraceFailure(int operation, int step, int code) {
    if (!g_state || g_state->tracing)
        return;
    g_state->tracing = true;
    try {
        g_state->failures.push_back({operation, step, code});
        g_state->trace.push_back({255, 255, 255, step, code});
    } catch (...) {
    }
    g_state->tracing = false;
}

std::string TraceFilePath() {
    if (g_state) {
        if (const auto* item = g_state->working->Find(kRecordTraceFile); item && !item->empty())
            return std::string(item->begin(), item->end()).c_str();
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base =
        cache && *cache ? cache : std::filesystem::path(home ? home : "/tmp") / ".cache";
    return (base / "zorvel" / "foundation.trace").string();
}

void FlushTrace() {
    if (!g_state)
        return;
    const std::string path = TraceFilePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    auto put32 = [&out](std::uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    };
    // Header: "LWTR", record count, time of writing.
    out.write("LWTR", 4);
    put32(static_cast<std::uint32_t>(g_state->trace.size()));
    put32(static_cast<std::uint32_t>(std::time(nullptr)));
    for (const auto& r : g_state->trace) {
        const char head[4] = {char(r.kindA), char(r.kindB), char(r.operation),
                              char(r.operation >> 8)};
        out.write(head, 4);
        put32(static_cast<std::uint32_t>(r.step));
        put32(static_cast<std::uint32_t>(r.value));
    }
    g_state->trace.clear();
}

#define LW_SERVICE(Name, Type, member)                    \
    Type* Name() {                                        \
        int r = 0;                                        \
        LibraryInitialize(&r);                            \
        return g_state ? g_state->member.get() : nullptr; \
    }
LW_SERVICE(PngService, IPNG, png)
LW_SERVICE(NetworkService, INetwork, network)
LW_SERVICE(XmlService, IXML, xml)
LW_SERVICE(DateService, IDate, date)
LW_SERVICE(EnvironmentService, IEnvironment, environment)
LW_SERVICE(RegistryService, IRegistry, registry)
LW_SERVICE(NamingService, IUniqueNaming, naming)
LW_SERVICE(ProcessService, IProcess, process)
LW_SERVICE(WorkingItems, CKeyValue, working)
LW_SERVICE(StoreItems, CKeyValue, store)
#undef LW_SERVICE

void FormatDecimal(int* result, std::int32_t value, char* buffer, std::int32_t* length) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (!length)
            return Fail(result, kOpVersion, 1, kBadLength);
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%d", value);
        if (buffer) {
            if (*length < n + 1) {
                *length = n + 1;
                return Fail(result, kOpVersion, 2, kTooShort);
            }
            std::memcpy(buffer, text, static_cast<std::size_t>(n) + 1);
        }
        *length = n + 1;
    });
}

void DecodeDataBlock(int* result, int type, char* buffer, std::int32_t* length) {
    if (!result)
        return;
    *result = kOk;
    if (!g_state)
        LibraryInitialize(result);
    if (*result != kOk)
        return;
    TraceStep(kOpRecordDecode, 1, type);
    if (!length)
        return Fail(result, kOpRecordDecode, 1, kBadLength);
    const std::string* text = nullptr;
    if (const auto it = g_state->blocks.find(type); it != g_state->blocks.end()) {
        text = &it->second;
    } else if (const auto b = BuiltInBlocks().find(type); b != BuiltInBlocks().end()) {
        text = &b->second;
    }
    if (!text)
        return Fail(result, kOpRecordDecode, 2, kUnknownId);
    const auto needed = static_cast<std::int32_t>(text->size() + 1);
    if (buffer) {
        if (*length < needed) {
            *length = needed;
            return Fail(result, kOpRecordDecode, 3, kTooShort);
        }
        std::memcpy(buffer, text->c_str(), text->size() + 1);
    }
    *length = needed;
}

void RegisterDataBlock(int* result, int type, const char* text) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        if (!text)
            return Fail(result, kOpRecordDecode, 4, kNoInput);
        g_state->blocks[type] = text;
    });
}

std::string DecodedBlock(int* result, int type) {
    std::int32_t length = 0;
    DecodeDataBlock(result, type, nullptr, &length);
    if (*result != kOk)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    DecodeDataBlock(result, type, text.data(), &length);
    if (*result != kOk)
        return {};
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

void ComputeDigest(int* result, int method, const std::uint8_t* data, std::int32_t length,
                   std::uint8_t* out, std::int32_t* outLength) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpDigest, 1, method);
        if (!data)
            return Fail(result, kOpDigest, 1, kNoInput);
        if (length < 0)
            return Fail(result, kOpDigest, 2, kBadLength);
        if (!outLength)
            return Fail(result, kOpDigest, 3, kBadLength);
        CHashBase* hash = nullptr;
        std::int32_t size = 0;
        switch (method) {
            case kMethodCopy:
                size = length;
                break;
            case kMethodCrc32:
                hash = g_state->crc32.get();
                break;
            case kMethodMd5:
                hash = g_state->md5.get();
                break;
            case kMethodSha1:
                hash = g_state->sha1.get();
                break;
            case kMethodSha256:
                hash = g_state->sha256.get();
                break;
            default:
                return Fail(result, kOpDigest, 4, kBadArgument);
        }
        if (hash)
            size = hash->digestLength();
        if (size > 32)
            return Fail(result, kOpDigest, 5, kTooShort);
        if (out) {
            if (*outLength < size) {
                *outLength = size;
                return Fail(result, kOpDigest, 6, kTooShort);
            }
            try {
                if (hash) {
                    hash->Compute(out, data, length);
                } else if (size) {
                    std::memcpy(out, data, static_cast<std::size_t>(size));
                }
            } catch (const CCryptLibException& e) {
                return Fail(result, kOpDigest, 7, GuardedStep(1));
            }
        }
        *outLength = size;
    });
}

namespace {

void Cipher(int* result, bool encrypt, int method, const std::uint8_t* data, std::int32_t length,
            std::uint8_t* out, std::int32_t* outLength) {
    const int op = encrypt ? kOpDigest : kOpDecrypt;
    TraceStep(op, 1, method);
    if (!data)
        return Fail(result, op, 1, kNoInput);
    if (length <= 0)
        return Fail(result, op, 2, kBadLength);
    if (!outLength)
        return Fail(result, op, 3, encrypt ? kBadLength : kNoDecryptLength);
    if (method != kMethodCopy && method != kMethodAes && method != kMethodWake)
        return Fail(result, op, 4, kBadArgument);
    // AES here runs CBC without padding over the data rounded up with zeros.
    const std::int32_t size =
        method == kMethodAes
            ? static_cast<std::int32_t>((static_cast<std::int64_t>(length) + 15) / 16 * 16)
            : length;
    if (size < length)
        return Fail(result, op, 5, kBadLength);
    if (!out) {
        *outLength = size;
        return;
    }
    if (*outLength < size) {
        *outLength = size;
        return Fail(result, op, 6, kTooShort);
    }
    std::vector<std::uint8_t> work(static_cast<std::size_t>(size), 0);
    std::memcpy(work.data(), data, static_cast<std::size_t>(length));
    std::int32_t n = size;
    try {
        if (method == kMethodAes) {
            CCryptAES& aes = *g_state->aes;
            aes.SetKey(g_state->keys);
            aes.SetIV(g_state->keys + 32);
            aes.SetMode(kModeCbc);
            aes.SetPadding(kPadNone);
            encrypt ? aes.Encrypt(work.data(), &n, size) : aes.Decrypt(work.data(), &n, size);
        } else if (method == kMethodWake) {
            g_state->wake->SetWakeKey(g_state->keys + 48);
            g_state->wake->Encrypt(work.data(), &n, size);
        }
    } catch (const CCryptLibException&) {
        platform::crypto::SecureZero(work);
        return Fail(result, op, 7, GuardedStep(2));
    }
    std::memcpy(out, work.data(), static_cast<std::size_t>(n));
    platform::crypto::SecureZero(work);
    *outLength = n;
}

}  // namespace

void EncryptData(int* result, int method, const std::uint8_t* data, std::int32_t length,
                 std::uint8_t* out, std::int32_t* outLength) {
    if (Begin(result))
        Guard(result, [&] { Cipher(result, true, method, data, length, out, outLength); });
}

void DecryptData(int* result, int method, const std::uint8_t* data, std::int32_t length,
                 std::uint8_t* out, std::int32_t* outLength) {
    if (Begin(result))
        Guard(result, [&] { Cipher(result, false, method, data, length, out, outLength); });
}

namespace {

// Items the library computes when asked.
bool ComputedItem(std::int32_t id, std::vector<std::uint8_t>& value, int* result) {
    if (id == kItemLocalTime) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        const int year = tm.tm_year + 1900;
        value = {static_cast<std::uint8_t>(year >> 8),     static_cast<std::uint8_t>(year),
                 static_cast<std::uint8_t>(tm.tm_mon + 1), static_cast<std::uint8_t>(tm.tm_mday),
                 static_cast<std::uint8_t>(tm.tm_hour),    static_cast<std::uint8_t>(tm.tm_min),
                 static_cast<std::uint8_t>(tm.tm_sec)};
        return true;
    }
    if (id == kItemClientValue) {
        if (!g_state->haveClientValue) {
            *result = kUnknownId;
            return true;
        }
        value.assign(g_state->clientValue, g_state->clientValue + 16);
        return true;
    }
    return EnvironmentItem(id, value, result);
}

}  // namespace

void GetDataItem(int* result, std::int32_t id, void* buffer, std::int32_t* length) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpItemRead, 1, id);
        if (!length)
            return Fail(result, kOpItemRead, 1, kBadLength);
        std::vector<std::uint8_t> computed;
        const std::vector<std::uint8_t>* value = nullptr;
        if (ComputedItem(id, computed, result)) {
            if (*result != kOk)
                return Fail(result, kOpItemRead, 2, *result);
            value = &computed;
        } else {
            value = g_state->working->Find(id);
            if (!value)
                value = g_state->store->Find(id);
        }
        if (!value)
            return Fail(result, kOpItemRead, 3, kUnknownId);
        const auto size = static_cast<std::int32_t>(value->size());
        if (buffer) {
            if (*length < size) {
                *length = size;
                return Fail(result, kOpItemRead, 4, kTooShort);
            }
            if (size)
                std::memcpy(buffer, value->data(), value->size());
        }
        *length = size;
    });
}

void SetDataItem(int* result, std::int32_t id, const void* data, std::int32_t length) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpItemWrite, 1, id);
        if (length < 0 || (length > 0 && !data))
            return Fail(result, kOpItemWrite, 1, kBadArgument);
        if (id == kItemClientValue) {
            if (length != 16)
                return Fail(result, kOpItemWrite, 2, kBadArgument);
            std::memcpy(g_state->clientValue, data, 16);
            g_state->haveClientValue = true;
            return;
        }
        try {
            if (const int r = g_state->working->Write(id, data, length); r != kOk)
                return Fail(result, kOpItemWrite, 3, r);
        } catch (const std::bad_alloc&) {
            return Fail(result, kOpItemWrite, 4, kOutOfMemory);
        }
    });
}

void SetLibraryOption(int* result, std::int32_t id, std::int32_t length, const void* value) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpParameterSet, 1, id);
        if (!IsOptionKnown(id))
            return Fail(result, kOpParameterSet, 1, kUnknownId);
        if (length < 0 || (length > 0 && !value))
            return Fail(result, kOpParameterSet, 2, kBadArgument);
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        switch (id) {
            case 1610:
                g_state->storedMode = 1;
                break;
            case 1630:
                g_state->storedMode = 3;
                break;
            case 1640:
                g_state->storedMode = 4;
                break;
            case 1650:
                g_state->storedMode = 5;
                break;
            case 1660:
                g_state->storedMode = 6;
                break;
            case kOptionEntry:
                if (length != kLogEntrySize)
                    return Fail(result, kOpParameterSet, 3, kBadArgument);
                break;
            case 2030:
                if (length != 2208)
                    return Fail(result, kOpParameterSet, 3, kBadArgument);
                break;
            case kOptionOutputReset:
                g_state->outputPath.clear();
                return;
            case kOptionOutputPath:
                g_state->outputPath.assign(bytes, bytes + length);
                g_state->outputPath = g_state->outputPath.c_str();  // up to its terminator
                return;
            case kOptionOutputText: {
                if (g_state->outputPath.empty())
                    return Fail(result, kOpParameterSet, 4, kNoOutput);
                std::ofstream out(g_state->outputPath, std::ios::binary | std::ios::trunc);
                const std::string text(reinterpret_cast<const char*>(bytes),
                                       strnlen(reinterpret_cast<const char*>(bytes),
                                               static_cast<std::size_t>(length)));
                out << text;
                if (!out.flush())
                    return Fail(result, kOpParameterSet, 5, kNoFile);
                return;
            }
            default:
                break;
        }
        SetDataItem(result, id, value, length);
    });
}

void GetConnectionState(int* result) {
    if (!Begin(result))
        return;
    Guard(result, [&] {
        TraceStep(kOpNetwork, 1, 0);
        g_state->network->GetConnectedState(result);
    });
}

void GetVersionText(int* result, char* buffer, std::int32_t* length) {
    if (!Begin(result))
        return;
    static constexpr char kVersion[] = "01.02.02.3000";
    TraceStep(kOpIdentity, 1, 0);
    if (!length)
        return Fail(result, kOpIdentity, 1, kBadLength);
    if (buffer) {
        if (*length < static_cast<std::int32_t>(sizeof kVersion)) {
            *length = sizeof kVersion;
            return Fail(result, kOpIdentity, 2, kTooShort);
        }
        std::memcpy(buffer, kVersion, sizeof kVersion);
    }
    *length = sizeof kVersion;
}

void GetEnvironmentValue(int* result, std::int32_t kind, std::int32_t* index, std::int32_t* size,
                         void* buffer) {
    if (!Begin(result))
        return;
    TraceStep(kOpEnvironment, 1, kind);
    Guard(result, [&] { g_state->environment->GetValue(result, kind, index, size, buffer); });
    if (*result != kOk && *result != kNotFound)
        TraceFailure(kOpEnvironment, 1, *result);
}

}  // namespace foundation
