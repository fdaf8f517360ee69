#include "device/hightarn_library.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/folders.h"

namespace hightarn_binding {
namespace {

std::mutex g_lock;
// Replaced by each load, never freed before exit: cameras keep entries of it.
std::shared_ptr<platform::DynamicLibrary> g_library;
const Entries kNone{};
const Entries* g_entries = &kNone;

// Binds every entry once; the tables are kept, like the libraries, for calls
// still running on a table of an earlier load.
const Entries* BindEntries(platform::DynamicLibrary& library) {
    static std::vector<std::unique_ptr<Entries>> tables;
    auto table = std::make_unique<Entries>();
    std::string missing;
    auto bind = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.Symbol(name));
        if (!entry)
            missing += std::string(missing.empty() ? "" : ", ") + name;
    };
    bind(table->CreatePortDevMngrInstance, "CreatePortDevMngrInstance");
    bind(table->DevMgrRelease, "DevMgrRelease");
    bind(table->GetDevices, "GetDevices");
    bind(table->LHMFreeMemory, "LHMFreeMemory");
    bind(table->CreatePortDevInstance, "CreatePortDevInstance");
    bind(table->CreatePortDevValInstance, "CreatePortDevValInstance");
    bind(table->CreatePortDevPropVarColInstance, "CreatePortDevPropVarColInstance");
    bind(table->DevRelease, "DevRelease");
    bind(table->LHMOpen, "LHMOpen");
    bind(table->LHMClose, "LHMClose");
    bind(table->SetGuidValue, "SetGuidValue");
    bind(table->SetUnsignedIntegerValue, "SetUnsignedIntegerValue");
    bind(table->SetStringValue, "SetStringValue");
    bind(table->SetBufferValue, "SetBufferValue");
    bind(table->SetIPortableDevicePropVariantCollectionValue,
         "SetIPortableDevicePropVariantCollectionValue");
    bind(table->GetUnsignedIntegerValue, "GetUnsignedIntegerValue");
    bind(table->GetStringValue, "GetStringValue");
    bind(table->GetBufferValue, "GetBufferValue");
    bind(table->GetErrorValue, "GetErrorValue");
    bind(table->GetIPortableDevicePropVariantCollectionValue,
         "GetIPortableDevicePropVariantCollectionValue");
    bind(table->DevPropVarColAdd, "DevPropVarColAdd");
    bind(table->GetCount, "GetCount");
    bind(table->GetAt, "GetAt");
    bind(table->LHMPropVariantClear, "LHMPropVariantClear");
    bind(table->SendCommand, "SendCommand");
    table->LHMGetBackend = reinterpret_cast<PFN_LHMGetBackend>(library.Symbol("LHMGetBackend"));
    table->LHMGetDeviceHolder =
        reinterpret_cast<PFN_LHMGetDeviceHolder>(library.Symbol("LHMGetDeviceHolder"));
    if (!missing.empty())
        std::fprintf(stderr, "%s lacks %s: the device functions that need them fail\n",
                     library.path().c_str(), missing.c_str());
    tables.push_back(std::move(table));
    return tables.back().get();
}

std::string LibraryPath() {
    return (platform::ProgramFolder() / kLibraryName).string();
}

}  // namespace

void LoadDeviceManagerLibrary() {
    auto loaded = platform::DynamicLibrary::Load(LibraryPath());
    std::lock_guard lock(g_lock);
    if (!loaded) {
        // Later binds fail; the old library stays mapped for calls still running.
        static std::shared_ptr<platform::DynamicLibrary> retired;
        if (g_library)
            retired = std::move(g_library);
        g_library.reset();
        g_entries = &kNone;
        return;
    }
    // The loader counts references, so a second load of the same file is the
    // same library: keep the handle already held (entries bound from it may be
    // in use on the worker) and let the new reference go.
    if (g_library && g_library->IsLoaded() && g_library->path() == loaded->path())
        return;
    g_library = std::make_shared<platform::DynamicLibrary>(std::move(*loaded));
    g_entries = BindEntries(*g_library);
}

bool IsDeviceManagerInstalled() {
    std::error_code ec;
    return std::filesystem::exists(
        platform::ProgramFolder() / platform::LibraryFileName(kLibraryName), ec);
}

const Entries& Bound() {
    std::lock_guard lock(g_lock);
    return *g_entries;
}

std::unique_ptr<platform::DynamicLibrary> LoadPrivately() {
    auto loaded = platform::DynamicLibrary::Load(LibraryPath());
    if (!loaded)
        return nullptr;
    return std::make_unique<platform::DynamicLibrary>(std::move(*loaded));
}

}  // namespace hightarn_binding
