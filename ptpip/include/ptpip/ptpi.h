// The C-style interface of the PTP-IP transport library: the transport and
// device function tables, the blocks passed through them, the device report
// and the one export. Shared by the library, its binding and every caller.
#pragma once

#include <cstdint>

using PTPI_HRESULT = std::int32_t;

// Result codes, numbered as the system's callers expect them.
namespace ptpi {
inline constexpr PTPI_HRESULT kOk = 0;
inline constexpr PTPI_HRESULT kFail = static_cast<PTPI_HRESULT>(0x80004005);
inline constexpr PTPI_HRESULT kInvalidArg = static_cast<PTPI_HRESULT>(0x80070057);
inline constexpr PTPI_HRESULT kOutOfMemory = static_cast<PTPI_HRESULT>(0x80070008);
inline constexpr PTPI_HRESULT kAccessDenied = static_cast<PTPI_HRESULT>(0x80070005);
inline constexpr PTPI_HRESULT kBusy = static_cast<PTPI_HRESULT>(0x800700AA);
inline constexpr PTPI_HRESULT kConnectionLost = static_cast<PTPI_HRESULT>(0x80070037);
inline constexpr PTPI_HRESULT kProtocolError = static_cast<PTPI_HRESULT>(0x8007045D);
inline constexpr PTPI_HRESULT kWrongState = static_cast<PTPI_HRESULT>(0x80070001);
inline constexpr PTPI_HRESULT kCancelled = static_cast<PTPI_HRESULT>(0x800703E3);
inline constexpr PTPI_HRESULT kNotSupported = static_cast<PTPI_HRESULT>(0x80070032);

inline constexpr std::uint32_t kApiVersion = 0x20004;
inline constexpr std::uint32_t kFlatApiVersion = 0x20001;
inline constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;
inline constexpr std::uint32_t kCurrentTransaction = 0xFFFFFFFF;

// SetEnumRoutine flags.
inline constexpr std::uint32_t kEnumKeepWatching = 0x1;
inline constexpr std::uint32_t kEnumReportExtraChanges = 0x2;

// Device report kinds.
inline constexpr std::uint32_t kReportGone = 0;
inline constexpr std::uint32_t kReportArrived = 1;
inline constexpr std::uint32_t kReportExtraChanged = 2;
}  // namespace ptpi

extern "C" {

struct PTPI_TRANSPORT;
struct PTPI_DEV;

// Laid out with natural x86-64 alignment; readers test size before later fields.
struct PTPI_DEVICE_REPORT {
    std::uint64_t size;  // 88
    std::uint32_t kind;
    std::uint32_t reserved1;
    const char16_t* name;
    const char16_t* deviceId;
    const char16_t* transportKind;
    const char16_t* vendorId;
    const char16_t* productId;
    const void* extraData;
    std::uint64_t extraDataLength;
    std::uint32_t version;
    std::uint32_t reserved2;
    const char16_t* const* applications;
};
static_assert(sizeof(PTPI_DEVICE_REPORT) == 88);

// The URL and everything the report points to are valid only during the call.
typedef void (*PTPI_ENUM_ROUTINE)(void* context, const char16_t* url,
                                  const PTPI_DEVICE_REPORT* report);

#pragma pack(push, 1)
struct PTPI_COMMAND {
    std::uint16_t operationCode;
    std::uint32_t dataOutSize;  // 0: no data phase; kUnknownLength: size unknown
    std::uint32_t transactionId;
    std::uint32_t paramCount;
    std::uint32_t params[5];
};
struct PTPI_RESPONSE {
    std::uint16_t responseCode;
    std::uint32_t transactionId;
    std::uint32_t paramCount;
    std::uint32_t params[5];
};
struct PTPI_EVENT {
    std::uint16_t eventCode;
    std::uint32_t transactionId;
    std::uint32_t paramCount;
    std::uint32_t params[3];
};
#pragma pack(pop)
static_assert(sizeof(PTPI_COMMAND) == 34 && sizeof(PTPI_RESPONSE) == 30 &&
              sizeof(PTPI_EVENT) == 22);

struct PTPI_TRANSPORT_VTBL {
    std::uint32_t (*AddRef)(PTPI_TRANSPORT* self);
    std::uint32_t (*Release)(PTPI_TRANSPORT* self);
    PTPI_HRESULT(*SetEnumRoutine)
    (PTPI_TRANSPORT* self, std::uint32_t flags, PTPI_ENUM_ROUTINE routine, void* context);
    PTPI_HRESULT(*OpenDevice)
    (PTPI_TRANSPORT* self, const char16_t* url, std::uint32_t reserved, PTPI_DEV** device);
    PTPI_HRESULT (*RefreshEnum)(PTPI_TRANSPORT* self);
    PTPI_HRESULT (*GetApiVersion)(PTPI_TRANSPORT* self, std::uint32_t* version);
    PTPI_HRESULT (*GetInitiatorGuid)(PTPI_TRANSPORT* self, const char16_t** guidText);
    PTPI_HRESULT (*GetInitiatorName)(PTPI_TRANSPORT* self, const char16_t** name);
    PTPI_HRESULT (*PingDev)(PTPI_TRANSPORT* self, const char16_t* url);
};

struct PTPI_DEV_VTBL {
    std::uint32_t (*AddRef)(PTPI_DEV* self);
    std::uint32_t (*Release)(PTPI_DEV* self);
    PTPI_HRESULT (*SendCmd)(PTPI_DEV* self, PTPI_COMMAND* command);
    PTPI_HRESULT (*WriteData)(PTPI_DEV* self, const void* data, std::uint64_t* count);
    PTPI_HRESULT (*WaitAck)(PTPI_DEV* self, std::uint32_t* dataLength);
    PTPI_HRESULT (*ReadData)(PTPI_DEV* self, void* buffer, std::uint64_t* count);
    PTPI_HRESULT (*GetRsp)(PTPI_DEV* self, PTPI_RESPONSE* response);
    PTPI_HRESULT (*CancelTransaction)(PTPI_DEV* self, std::uint32_t transactionId);
    PTPI_HRESULT (*GetEvt)(PTPI_DEV* self, PTPI_EVENT* event);
    PTPI_HRESULT (*CancelGetEvt)(PTPI_DEV* self);
    PTPI_HRESULT (*GetTransport)(PTPI_DEV* self, PTPI_TRANSPORT** transport);
    PTPI_HRESULT (*GetResponderGuid)(PTPI_DEV* self, const char16_t** guidText);
    PTPI_HRESULT (*GetResponderName)(PTPI_DEV* self, const char16_t** name);
};

// Callers hold the address of this member; its first field points to the table.
struct PTPI_TRANSPORT {
    const PTPI_TRANSPORT_VTBL* vtbl;
};
struct PTPI_DEV {
    const PTPI_DEV_VTBL* vtbl;
};

typedef PTPI_HRESULT (*PFN_PtpiCreateTransport)(PTPI_TRANSPORT** transport);

// The library's one export (libZvPtpip.so).
__attribute__((visibility("default"))) PTPI_HRESULT PtpiCreateTransport(PTPI_TRANSPORT** transport);

}  // extern "C"
