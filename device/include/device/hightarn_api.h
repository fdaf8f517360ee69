// The device-manager library's flat entries, as the device session binds them
// by name from libZvHightarn.so beside the program. Plain C types only: the
// library and its callers share nothing but this contract.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results are HRESULT-like: negative is failure.
typedef int32_t LHMRESULT;
#define LHM_S_OK ((LHMRESULT)0)
#define LHM_E_FAIL ((LHMRESULT)0x80004005)
#define LHM_E_INVALIDARG ((LHMRESULT)0x80070057)
#define LHM_E_OUTOFMEMORY ((LHMRESULT)0x8007000E)
#define LHM_E_NOT_AVAILABLE ((LHMRESULT)0x80070032) /* ERROR_NOT_SUPPORTED */
#define LHM_E_TIMEOUT ((LHMRESULT)0x800705B4)       /* ERROR_TIMEOUT */
#define LHM_E_DEVICE_GONE ((LHMRESULT)0x8007048F)   /* ERROR_DEVICE_NOT_CONNECTED */
#define LHM_E_INVALID_DATA ((LHMRESULT)0x8007000D)  /* ERROR_INVALID_DATA */
#define LHM_E_NOT_FOUND ((LHMRESULT)0x80070490)     /* ERROR_NOT_FOUND */
#define LHM_E_ACCESS_DENIED ((LHMRESULT)0x80070005) /* E_ACCESSDENIED */
#define LHM_E_BUSY ((LHMRESULT)0x800700AA)          /* ERROR_BUSY: another program holds it */

// Opaque objects, each released with DevRelease (the manager with DevMgrRelease).
typedef struct LHMManager LHMManager;
typedef struct LHMDevice LHMDevice;
typedef struct LHMValues LHMValues;
typedef struct LHMCollection LHMCollection;

// A collection element; only unsigned 32-bit values travel in collections.
#define LHM_VT_EMPTY 0u
#define LHM_VT_UI4 19u
typedef struct LHMVariant {
    uint32_t vt;
    uint32_t ulVal;
} LHMVariant;

// Keys of a values object.
enum LHMKey {
    LHM_KEY_COMMAND_CATEGORY = 1,              // guid
    LHM_KEY_COMMAND_ID = 2,                    // uint
    LHM_KEY_HRESULT = 3,                       // error value
    LHM_KEY_OPERATION_CODE = 10,               // uint
    LHM_KEY_OPERATION_PARAMS = 11,             // collection of LHM_VT_UI4
    LHM_KEY_RESPONSE_CODE = 12,                // uint
    LHM_KEY_RESPONSE_PARAMS = 13,              // collection of LHM_VT_UI4
    LHM_KEY_TRANSFER_CONTEXT = 20,             // string
    LHM_KEY_TRANSFER_TOTAL_DATA_SIZE = 21,     // uint
    LHM_KEY_TRANSFER_NUM_BYTES_TO_READ = 22,   // uint
    LHM_KEY_TRANSFER_NUM_BYTES_READ = 23,      // uint
    LHM_KEY_TRANSFER_NUM_BYTES_TO_WRITE = 24,  // uint
    LHM_KEY_TRANSFER_NUM_BYTES_WRITTEN = 25,   // uint
    LHM_KEY_TRANSFER_DATA = 26,                // buffer
    LHM_KEY_CLIENT_NAME = 40,                  // string
    LHM_KEY_CLIENT_MAJOR_VERSION = 41,         // uint
};

// The MTP-extension command category {4D545058-1A2E-4106-A357-771E0819FC56},
// in the byte order of a GUID in memory.
#define LHM_MTP_EXT_CATEGORY_BYTES                                                                \
    {                                                                                             \
        0x58, 0x50, 0x54, 0x4D, 0x2E, 0x1A, 0x06, 0x41, 0xA3, 0x57, 0x77, 0x1E, 0x08, 0x19, 0xFC, \
            0x56                                                                                  \
    }

// Command ids within that category.
enum LHMCommandId {
    LHM_CMD_EXECUTE_NO_DATA = 12,
    LHM_CMD_EXECUTE_DATA_READ = 13,
    LHM_CMD_EXECUTE_DATA_WRITE = 14,
    LHM_CMD_READ_DATA = 15,
    LHM_CMD_WRITE_DATA = 16,
    LHM_CMD_END_DATA_TRANSFER = 17,
};

// The pairing record: six 8-byte slots.
typedef struct LHMPairedDeviceRecord {
    uint64_t version;          // 1
    uint64_t size;             // 48
    const char16_t* name;      // device name
    const char16_t* guidText;  // device identity as GUID text
    const char16_t* kind;      // "0000000A"
    const char16_t* reserved;  // empty text
} LHMPairedDeviceRecord;

// A device report of the PTP-IP enumeration, in the PTP-IP library's own layout
// (PTPI_DEVICE_REPORT): bit 0 of its kind says the device is present.
struct PTPI_DEVICE_REPORT;
typedef void (*LHMPtpiEnumRoutine)(void* context, const char16_t* devicePath,
                                   const struct PTPI_DEVICE_REPORT* report);
// Modes of LHMPtpiTransportSetEnumRoutine.
#define LHM_PTPI_ENUM_ONCE 0u   // every known device once, on the caller's thread
#define LHM_PTPI_ENUM_WATCH 1u  // arrivals and departures from the library's threads
// The version LHMPtpiTransportGetApiVersion gives from which PingDev is worth calling.
#define LHM_PTPI_API_VERSION_WITH_PING 0x20004u
// The PTP-IP library's answer to a ping of a device busy with another host.
#define LHM_E_BUSY ((LHMRESULT)0x800700AA) /* ERROR_BUSY */

// The parameter block of LHMAddRemoveDevice: a device node made or removed for
// a PTP-IP device. Texts are NUL-terminated; hardwareIds is a list of
// NUL-terminated texts ended by an empty one.
typedef struct LHMAddRemoveDeviceBlock {
    uint32_t add;  // 1 arrival, 0 removal
    uint32_t reserved;
    const void* setupClassGuid;  // 16 bytes
    const char16_t* deviceId;
    const char16_t* hardwareIds;
    const char16_t* enumeratorName;
    const char16_t* friendlyName;
    const char16_t* devicePath;
    const char16_t* devicePathAgain;
    const char16_t* vendorId;
    const char16_t* productId;
} LHMAddRemoveDeviceBlock;

// Function types of the entries, in the order the library's interface lists them.
typedef LHMRESULT (*PFN_CreatePortDevMngrInstance)(LHMManager** manager);
typedef LHMRESULT (*PFN_DevMgrRelease)(LHMManager* manager, int32_t reserved);
typedef LHMRESULT (*PFN_GetDevices)(char16_t** paths, uint32_t* count, LHMManager* manager);
typedef void (*PFN_LHMFreeMemory)(void* memory);
typedef LHMRESULT (*PFN_CreatePortDevInstance)(LHMDevice** device);
typedef LHMRESULT (*PFN_CreatePortDevValInstance)(LHMValues** values);
typedef LHMRESULT (*PFN_CreatePortDevPropVarColInstance)(LHMCollection** collection);
typedef LHMRESULT (*PFN_DevRelease)(void* object);
typedef LHMRESULT (*PFN_LHMOpen)(const char16_t* path, LHMValues* client, LHMDevice* device);
typedef LHMRESULT (*PFN_LHMClose)(LHMDevice* device);
typedef LHMRESULT (*PFN_Clear)(LHMValues* values);
typedef LHMRESULT (*PFN_SetGuidValue)(uint32_t key, const uint8_t* guid16, LHMValues* values);
typedef LHMRESULT (*PFN_SetUnsignedIntegerValue)(uint32_t key, uint32_t value, LHMValues* values);
typedef LHMRESULT (*PFN_SetStringValue)(uint32_t key, const char16_t* text, LHMValues* values);
typedef LHMRESULT (*PFN_SetBufferValue)(uint32_t key, const uint8_t* bytes, uint32_t length,
                                        LHMValues* values);
typedef LHMRESULT (*PFN_SetIPortableDevicePropVariantCollectionValue)(uint32_t key,
                                                                      LHMCollection* collection,
                                                                      LHMValues* values);
typedef LHMRESULT (*PFN_GetUnsignedIntegerValue)(uint32_t key, uint32_t* value, LHMValues* values);
// The text is freed with LHMFreeMemory.
typedef LHMRESULT (*PFN_GetStringValue)(uint32_t key, char16_t** text, LHMValues* values);
// The bytes are freed with LHMFreeMemory.
typedef LHMRESULT (*PFN_GetBufferValue)(uint32_t key, uint8_t** bytes, uint32_t* length,
                                        LHMValues* values);
typedef LHMRESULT (*PFN_GetErrorValue)(uint32_t key, LHMRESULT* value, LHMValues* values);
// The collection is released with DevRelease.
typedef LHMRESULT (*PFN_GetIPortableDevicePropVariantCollectionValue)(uint32_t key,
                                                                      LHMCollection** collection,
                                                                      LHMValues* values);
typedef LHMRESULT (*PFN_DevPropVarColAdd)(const LHMVariant* variant, LHMCollection* collection);
typedef LHMRESULT (*PFN_GetCount)(uint32_t* count, LHMCollection* collection);
typedef LHMRESULT (*PFN_GetAt)(uint32_t index, LHMVariant* variant, LHMCollection* collection);
typedef LHMRESULT (*PFN_LHMPropVariantClear)(LHMVariant* variant);
// results: a new values object released with DevRelease.
typedef LHMRESULT (*PFN_SendCommand)(uint32_t flags, LHMValues* parameters, LHMValues** results,
                                     LHMDevice* device);
typedef LHMRESULT (*PFN_LHMPtpiModuleCreateTransport)(void** transport);
typedef LHMRESULT (*PFN_LHMPtpiTransportGetDeviceID)(void* transport, char16_t** guidText);
typedef LHMRESULT (*PFN_LHMPtpiTransportRelease)(void* transport);
// routine null: reports stop reaching the caller (the library keeps watching).
typedef LHMRESULT (*PFN_LHMPtpiTransportSetEnumRoutine)(void* transport, uint32_t mode,
                                                        LHMPtpiEnumRoutine routine, void* context);
typedef LHMRESULT (*PFN_LHMPtpiTransportRefreshEnum)(void* transport);
typedef LHMRESULT (*PFN_LHMPtpiTransportGetApiVersion)(void* transport, uint32_t* version);
// 0 reachable, LHM_E_BUSY busy, another failure otherwise.
typedef LHMRESULT (*PFN_LHMPtpiTransportPingDev)(void* transport, const char16_t* devicePath,
                                                 uint32_t reserved);
typedef LHMRESULT (*PFN_LHMAddRemoveDevice)(const LHMAddRemoveDeviceBlock* block);
typedef LHMRESULT (*PFN_LHMPeSvcCreate)(void);
typedef LHMRESULT (*PFN_LHMAddPairedDevice)(const LHMPairedDeviceRecord* record);

// Which devices the library drives, for the wizard to show.
#define LHM_BACKEND_SIMULATED 0u
#define LHM_BACKEND_USB 1u
typedef LHMRESULT (*PFN_LHMGetBackend)(uint32_t* backend);
// The program that held the device when LHMOpen last failed on this device
// object with LHM_E_BUSY: empty text when unknown, LHM_E_NOT_FOUND when that
// open was not refused as busy. The text is freed with LHMFreeMemory.
typedef LHMRESULT (*PFN_LHMGetDeviceHolder)(LHMDevice* device, char16_t** holder);

#ifdef __cplusplus
}
#endif
