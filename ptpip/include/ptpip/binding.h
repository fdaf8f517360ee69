// Binds a PTP-IP transport library as a PTPI_TRANSPORT: through its own
// PtpiCreateTransport when it has one, else through adapters over the twelve
// flat entries of the older generation of the library.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dynlib.h"
#include "ptpip/ptpi.h"

extern "C" {
// The flat entries, as the adapters call them; handles are opaque.
typedef PTPI_HRESULT (*PFN_PtpCreateEnum)(std::uint32_t flags, PTPI_ENUM_ROUTINE routine,
                                          void* context, void** enumHandle);
typedef PTPI_HRESULT (*PFN_PtpCloseEnum)(void* enumHandle);
typedef PTPI_HRESULT (*PFN_PtpOpenDevice)(const char16_t* url, std::uint32_t reserved,
                                          void** deviceHandle);
typedef PTPI_HRESULT (*PFN_PtpCloseDevice)(void* deviceHandle);
typedef PTPI_HRESULT (*PFN_PtpSendCmd)(void* deviceHandle, PTPI_COMMAND* command);
typedef PTPI_HRESULT (*PFN_PtpWriteData)(void* deviceHandle, const void* data,
                                         std::uint64_t* count);
typedef PTPI_HRESULT (*PFN_PtpWaitAck)(void* deviceHandle, std::uint32_t* dataLength);
typedef PTPI_HRESULT (*PFN_PtpReadData)(void* deviceHandle, void* buffer, std::uint64_t* count);
typedef PTPI_HRESULT (*PFN_PtpGetRsp)(void* deviceHandle, PTPI_RESPONSE* response);
typedef PTPI_HRESULT (*PFN_PtpCancelTransaction)(void* deviceHandle, std::uint32_t transactionId);
typedef PTPI_HRESULT (*PFN_PtpGetEvt)(void* deviceHandle, PTPI_EVENT* event);
typedef PTPI_HRESULT (*PFN_PtpCancelGetEvt)(void* deviceHandle);
typedef PTPI_HRESULT (*PFN_PeSvcCreate)(std::uint32_t* value);
}

namespace ptpip {

// A library the caller loaded and keeps loaded while any object made here lives.
// A library that is not loaded gives E_FAIL; one with PtpiCreateTransport gets
// that entry's result unchanged; else the adapter, or E_FAIL when any of the
// twelve flat entries is missing (nothing stays allocated).
PTPI_HRESULT CreateTransportFromModule(const platform::DynamicLibrary& library,
                                       PTPI_TRANSPORT** transport);

// Loads the library by its system name or path; a library that gave a transport
// stays loaded for the rest of the process, one that did not is unloaded.
PTPI_HRESULT CreateTransportFromDll(std::u16string_view name, PTPI_TRANSPORT** transport);

// Calls the library's PeSvcCreate when it has one; 0xFFFFFFFF otherwise.
PTPI_HRESULT CallPeSvcCreate(const platform::DynamicLibrary* library, std::uint32_t* value);

}  // namespace ptpip
