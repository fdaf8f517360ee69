#include "device/hightarn_library.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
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
#define LW_HIGHTARN_BIND(name)                                         \
    table->name = reinterpret_cast<PFN_##name>(library.Symbol(#name)); \
    if (!table->name)                                                  \
        missing += std::string(missing.empty() ? "" : ", ") + #name;
    LW_HIGHTARN_ENTRIES(LW_HIGHTARN_BIND)
#undef LW_HIGHTARN_BIND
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
