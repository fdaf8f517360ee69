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
#define LW_HIGHTARN_ENTRIES(X)                                                                  \
    X(CreatePortDevMngrInstance)                                                                \
    X(DevMgrRelease) X(GetDevices) X(LHMFreeMemory) X(CreatePortDevInstance)                    \
        X(CreatePortDevValInstance) X(CreatePortDevPropVarColInstance) X(DevRelease) X(LHMOpen) \
            X(LHMClose) X(SetGuidValue) X(SetUnsignedIntegerValue) X(SetStringValue)            \
                X(SetBufferValue) X(SetIPortableDevicePropVariantCollectionValue)               \
                    X(GetUnsignedIntegerValue) X(GetStringValue) X(GetBufferValue)              \
                        X(GetErrorValue) X(GetIPortableDevicePropVariantCollectionValue)        \
                            X(DevPropVarColAdd) X(GetCount) X(GetAt) X(LHMPropVariantClear)     \
                                X(SendCommand)

struct Entries {
#define LW_HIGHTARN_ENTRY_FIELD(name) PFN_##name name = nullptr;
    LW_HIGHTARN_ENTRIES(LW_HIGHTARN_ENTRY_FIELD)
#undef LW_HIGHTARN_ENTRY_FIELD
};

// The entries of the process-wide handle (all null without a library). The
// table stays valid for the process's life, as the library it came from does.
const Entries& Bound();

// A private load of the library for one operation; freed when it goes.
std::unique_ptr<platform::DynamicLibrary> LoadPrivately();

}  // namespace hightarn_binding
