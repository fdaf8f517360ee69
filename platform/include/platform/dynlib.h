// Shared libraries loaded at run time and bound by name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

// "ZvHightarn.dll" -> "libZvHightarn.so" (the extension is matched without regard
// to case); a name that already ends in ".so" or has no ".dll" is kept as it is.
std::string LibraryFileName(std::string_view systemName);

class DynamicLibrary {
public:
    // A bare name ("X.dll", "libX.so") is looked for as libX.so in the program's
    // own folder first, then by the loader's normal search. A path ("dir/X.dll")
    // loads libX.so in that folder only. Symbols stay local to the library.
    static Result<DynamicLibrary> Load(std::string_view name);

    DynamicLibrary() = default;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    bool IsLoaded() const { return handle_ != nullptr; }
    // The file that was loaded.
    const std::filesystem::path& path() const { return path_; }
    // The loader's text for the last failed Load on this thread.
    static std::string LastLoadError();

    // The entry named so, or null.
    void* Symbol(const char* name) const;
    template <typename Fn>
    Fn* Bind(const char* name) const {
        return reinterpret_cast<Fn*>(Symbol(name));
    }

    // Unloads now; entries bound from it must no longer be called.
    void Unload();

private:
    DynamicLibrary(void* handle, std::filesystem::path path)
        : handle_(handle), path_(std::move(path)) {}
    void* handle_ = nullptr;
    std::filesystem::path path_;
};

}  // namespace platform
