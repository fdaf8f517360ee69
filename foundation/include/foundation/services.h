// The singleton services of the foundation library, as interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace foundation {

// 7-byte calendar date in UTC: year (high byte first), month, day, hour, minute, second.
using DateBytes = std::uint8_t[7];

class IPNG {
public:
    virtual ~IPNG() = default;
    // Packs data as the pixels (B, G, R each) of a one-row 24-bit image. *outLength:
    // in, the capacity of out (when out is given); out, the PNG's length.
    virtual void Encode(int* result, const std::uint8_t* data, std::int32_t length,
                        std::uint8_t* out, std::int32_t* outLength) = 0;
};

class CPNG : public IPNG {
public:
    void Encode(int* result, const std::uint8_t* data, std::int32_t length, std::uint8_t* out,
                std::int32_t* outLength) override;
};

class ILock {
public:
    virtual ~ILock() = default;
    virtual void Acquire(int* result, const char* name) = 0;
    virtual void Release(int* result) = 0;
    virtual void Pause(int* result, std::int32_t milliseconds) = 0;
};

class IDate {
public:
    virtual ~IDate() = default;
    virtual std::int32_t GetSize() = 0;
    virtual void GetNow(int* result, std::uint8_t* out) = 0;
    virtual void Add(int* result, const std::uint8_t* date, std::int32_t unit, std::int32_t amount,
                     std::uint8_t* out) = 0;
    virtual void Difference(int* result, const std::uint8_t* first, const std::uint8_t* second,
                            std::int32_t unit, std::int32_t* out) = 0;
    virtual void Split(int* result, const std::uint8_t* date, int* year, int* month, int* day,
                       int* hour, int* minute, int* second) = 0;
    virtual void Build(int* result, std::uint8_t* out, int year, int month, int day, int hour,
                       int minute, int second) = 0;
};

// Units of IDate::Add and IDate::Difference.
enum : std::int32_t {
    kUnitYears = 1,
    kUnitMonths,
    kUnitDays,
    kUnitHours,
    kUnitMinutes,
    kUnitSeconds
};

class CDate : public IDate {
public:
    std::int32_t GetSize() override { return 7; }
    void GetNow(int* result, std::uint8_t* out) override;
    void Add(int* result, const std::uint8_t* date, std::int32_t unit, std::int32_t amount,
             std::uint8_t* out) override;
    void Difference(int* result, const std::uint8_t* first, const std::uint8_t* second,
                    std::int32_t unit, std::int32_t* out) override;
    void Split(int* result, const std::uint8_t* date, int* year, int* month, int* day, int* hour,
               int* minute, int* second) override;
    void Build(int* result, std::uint8_t* out, int year, int month, int day, int hour, int minute,
               int second) override;
};

// Form 3: fourteen digits (year 4, month, day, hour, minute, second 2 each)
// into the 7-byte date. *outLength in: capacity of out; out: 7, or 0 on failure
// (372 for text that is not such a date, 105 for a short buffer).
void ConvertDateText(int* result, std::int32_t form, const char* text, std::uint8_t* out,
                     std::int32_t* outLength);

class INetwork {
public:
    virtual ~INetwork() = default;
    virtual void GetConnectedState(int* result) = 0;
    virtual void SendRequest(int* result, const char* url, const char* body,
                             std::int32_t timeoutMs) = 0;
    // The kept response, NUL-terminated (null when none), and its length.
    virtual const char* GetResponse(std::int32_t* length) = 0;
    virtual void FreeResponse() = 0;
};

class CNetwork : public INetwork {
public:
    void GetConnectedState(int* result) override;
    void SendRequest(int* result, const char* url, const char* body,
                     std::int32_t timeoutMs) override;
    const char* GetResponse(std::int32_t* length) override;
    void FreeResponse() override;

    // Trust anchors for the TLS peer (tests); empty: the system's.
    void SetTrustFile(std::string path) { trustFile_ = std::move(path); }

private:
    std::uint16_t port_ = 0;
    std::string host_;
    std::string path_;
    std::unique_ptr<char[]> response_;
    std::int32_t responseLength_ = 0;
    std::int32_t timeoutMs_ = 0;
    std::string trustFile_;
};

// Size of the record IXML::ReadRecord fills, and its seven fields.
inline constexpr std::int32_t kXmlRecordSize = 144;
struct XmlField {
    std::int32_t offset;
    std::int32_t size;
};
inline constexpr XmlField kXmlFields[7] = {{0, 32},  {32, 16},  {48, 16}, {64, 32},
                                           {96, 16}, {112, 16}, {128, 16}};

class IXML {
public:
    virtual ~IXML() = default;
    // source: XML text (when it starts with '<'), else a file path; length: its length.
    virtual void ReadRecord(int* result, std::uint8_t* record, std::int32_t length,
                            const char* source) = 0;
};

class CXML : public IXML {
public:
    void ReadRecord(int* result, std::uint8_t* record, std::int32_t length,
                    const char* source) override;
};

class CLock : public ILock {
public:
    CLock();
    ~CLock() override;
    // 101 when the name is held already (anywhere on the machine) or this lock holds one.
    void Acquire(int* result, const char* name) override;
    void Release(int* result) override;
    void Pause(int* result, std::int32_t milliseconds) override;

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

// Kinds of IEnvironment::GetValue.
enum : std::int32_t {
    kEnvOsName = 1,
    kEnvOsVersion,
    kEnvCountry,
    kEnvLanguage,
    kEnvHardwareAddress,
    kEnvProcessor,
    kEnvVideo,
    kEnvMemory,
    kEnvMonitor,
    kEnvReserved,
    kEnvRandom,
};

class IEnvironment {
public:
    virtual ~IEnvironment() = default;
    // size null: count mode (*index := highest index); buffer null: size mode;
    // both: the value of instance *index.
    virtual void GetValue(int* result, std::int32_t kind, std::int32_t* index, std::int32_t* size,
                          void* buffer) = 0;
};

class CEnvironment : public IEnvironment {
public:
    void GetValue(int* result, std::int32_t kind, std::int32_t* index, std::int32_t* size,
                  void* buffer) override;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;
    virtual void SecureKey(int* result) = 0;
    virtual void ReadValue(int* result, const char* name, std::int32_t* size, void* buffer) = 0;
    virtual void WriteValue(int* result, const char* name, std::int32_t length,
                            const void* data) = 0;
};

class CRegistry : public IRegistry {
public:
    void SecureKey(int* result) override;
    void ReadValue(int* result, const char* name, std::int32_t* size, void* buffer) override;
    void WriteValue(int* result, const char* name, std::int32_t length, const void* data) override;
};

class IUniqueNaming {
public:
    virtual ~IUniqueNaming() = default;
    virtual void GetName(int* result, const char* baseName, std::uint16_t id, std::int32_t type,
                         std::int32_t* size, char* buffer) = 0;
};

class CUniqueNaming : public IUniqueNaming {
public:
    void GetName(int* result, const char* baseName, std::uint16_t id, std::int32_t type,
                 std::int32_t* size, char* buffer) override;
};

class IProcess {
public:
    virtual ~IProcess() = default;
    virtual int Start(std::uint32_t slot, std::int32_t count, const char* const* arguments) = 0;
    virtual int Terminate(std::uint32_t slot) = 0;
};

class CProcess : public IProcess {
public:
    int Start(std::uint32_t slot, std::int32_t count, const char* const* arguments) override;
    int Terminate(std::uint32_t slot) override;
};

// The command line Start builds: arguments joined by one blank, those with a
// blank enclosed in double quotes.
std::string BuildCommandLine(std::int32_t count, const char* const* arguments);

}  // namespace foundation
