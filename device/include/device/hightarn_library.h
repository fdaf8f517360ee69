// The device-manager library as the device session uses it: one process-wide
// handle, loaded from the program's folder, whose entries are bound once into
// a table when it loads. Without the library or an entry, the caller takes
// its failure path; a library that lacks an entry says so on stderr at load.
#pragma once

#include <memory>

#include "device/hightarn_api.h"
#include "platform/dynlib.h"

namespace hightarn_binding {

inline constexpr const char* kLibraryName = "ZvHightarn.dll";

// Loads the library into the process-wide handle (replacing the one held).
void LoadDeviceManagerLibrary();
// True when the library file is in the program's folder.
bool IsDeviceManagerInstalled();

// The entries the device session calls, each by its own name.
struct Entries {
    PFN_CreatePortDevMngrInstance CreatePortDevMngrInstance = nullptr;
    PFN_DevMgrRelease DevMgrRelease = nullptr;
    PFN_GetDevices GetDevices = nullptr;
    PFN_LHMFreeMemory LHMFreeMemory = nullptr;
    PFN_CreatePortDevInstance CreatePortDevInstance = nullptr;
    PFN_CreatePortDevValInstance CreatePortDevValInstance = nullptr;
    PFN_CreatePortDevPropVarColInstance CreatePortDevPropVarColInstance = nullptr;
    PFN_DevRelease DevRelease = nullptr;
    PFN_LHMOpen LHMOpen = nullptr;
    PFN_LHMClose LHMClose = nullptr;
    PFN_SetGuidValue SetGuidValue = nullptr;
    PFN_SetUnsignedIntegerValue SetUnsignedIntegerValue = nullptr;
    PFN_SetStringValue SetStringValue = nullptr;
    PFN_SetBufferValue SetBufferValue = nullptr;
    PFN_SetIPortableDevicePropVariantCollectionValue SetIPortableDevicePropVariantCollectionValue =
        nullptr;
    PFN_GetUnsignedIntegerValue GetUnsignedIntegerValue = nullptr;
    PFN_GetStringValue GetStringValue = nullptr;
    PFN_GetBufferValue GetBufferValue = nullptr;
    PFN_GetErrorValue GetErrorValue = nullptr;
    PFN_GetIPortableDevicePropVariantCollectionValue GetIPortableDevicePropVariantCollectionValue =
        nullptr;
    PFN_DevPropVarColAdd DevPropVarColAdd = nullptr;
    PFN_GetCount GetCount = nullptr;
    PFN_GetAt GetAt = nullptr;
    PFN_LHMPropVariantClear LHMPropVariantClear = nullptr;
    PFN_SendCommand SendCommand = nullptr;
    // Optional: an older library lacks them and the wizard shows less.
    PFN_LHMGetBackend LHMGetBackend = nullptr;
    PFN_LHMGetDeviceHolder LHMGetDeviceHolder = nullptr;
};

// The entries of the process-wide handle (all null without a library). The
// table stays valid for the process's life, as the library it came from does.
const Entries& Bound();

// A private load of the library for one operation; freed when it goes.
std::unique_ptr<platform::DynamicLibrary> LoadPrivately();

}  // namespace hightarn_binding
