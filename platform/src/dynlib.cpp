#include "platform/dynlib.h"

#include <dlfcn.h>

#include <cctype>

#include "platform/folders.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

thread_local std::string t_lastLoadError;

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

void* Open(const std::string& file) {
    dlerror();
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        t_lastLoadError = why ? why : "cannot load " + file;
    }
    return h;
}

}  // namespace

std::string LibraryFileName(std::string_view name) {
    if (!EndsWithNoCase(name, ".dll"))
        return std::string(name);
    std::string stem(name.substr(0, name.size() - 4));
    return "lib" + stem + ".so";
}

Result<DynamicLibrary> DynamicLibrary::Load(std::string_view name) {
    if (name.empty())
        return MakeError(std::errc::invalid_argument);
    const fs::path given(name);
    const std::string file = LibraryFileName(given.filename().string());
    if (given.has_parent_path()) {
        const fs::path full = given.parent_path() / file;
        if (void* h = Open(full.string()))
            return DynamicLibrary(h, full);
        return MakeError(std::errc::no_such_file_or_directory);
    }
    const fs::path beside = ProgramFolder() / file;
    std::error_code ec;
    if (fs::exists(beside, ec)) {
        if (void* h = Open(beside.string()))
            return DynamicLibrary(h, beside);
        return MakeError(std::errc::executable_format_error);
    }
    if (void* h = Open(file))
        return DynamicLibrary(h, file);
    return MakeError(std::errc::no_such_file_or_directory);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

std::string DynamicLibrary::LastLoadError() {
    return t_lastLoadError;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (!handle_ || !name)
        return nullptr;
    return dlsym(handle_, name);
}

void DynamicLibrary::Unload() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace platform
