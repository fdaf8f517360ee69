#include "device/hightarn_library.h"

#include <filesystem>
#include <mutex>

#include "platform/folders.h"

namespace hightarn_binding {
namespace {

std::mutex g_lock;
// Replaced by each load, never freed before exit: cameras keep entries of it.
std::shared_ptr<platform::DynamicLibrary> g_library;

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
        return;
    }
    // The loader counts references, so a second load of the same file is the
    // same library: keep the handle already held (entries bound from it may be
    // in use on the worker) and let the new reference go.
    if (g_library && g_library->IsLoaded() && g_library->path() == loaded->path())
        return;
    g_library = std::make_shared<platform::DynamicLibrary>(std::move(*loaded));
}

bool IsDeviceManagerInstalled() {
    std::error_code ec;
    return std::filesystem::exists(
        platform::ProgramFolder() / platform::LibraryFileName(kLibraryName), ec);
}

void* Lookup(const char* name) {
    std::lock_guard lock(g_lock);
    return g_library ? g_library->Symbol(name) : nullptr;
}

std::unique_ptr<platform::DynamicLibrary> LoadPrivately() {
    auto loaded = platform::DynamicLibrary::Load(LibraryPath());
    if (!loaded)
        return nullptr;
    return std::make_unique<platform::DynamicLibrary>(std::move(*loaded));
}

}  // namespace hightarn_binding
