// The device-manager library as the device session uses it: one process-wide
// handle, loaded from the program's folder, through which every entry is
// bound anew at each use. Without the library or an entry, the caller takes
// its failure path.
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

// The entry named so from the process-wide handle, or null.
void* Lookup(const char* name);
template <typename Fn>
Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(Lookup(name));
}

// A private load of the library for one operation; freed when it goes.
std::unique_ptr<platform::DynamicLibrary> LoadPrivately();

}  // namespace hightarn_binding
