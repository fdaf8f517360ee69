// A private folder for one test case, with the hive and XDG folders moved into
// it, so parallel test processes never share state or touch the user's files.
#pragma once

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform::testing {

class ScratchDir {
public:
    ScratchDir() {
        const char* root = std::getenv("LW_TEST_SCRATCH");
        // An unset or empty LW_TEST_SCRATCH falls back to the system's temporary folder.
        std::filesystem::path base = root && *root ? root : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(base);
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string, and path_ can be taken from it only after the call has succeeded.
        std::string pattern = (base / "case-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed under " + base.string());
        path_ = pattern;
        for (const char* sub : {"hives", "config", "data", "cache", "runtime"})
            std::filesystem::create_directories(path_ / sub);
        // The XDG rules want the runtime folder open to its owner alone; replace sets exactly
        // 0700, whatever the umask left.
        std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // The final 1 replaces values inherited from the shell. The variables are process-wide, so
        // build this object before the code under test reads them.
        setenv("ZORVEL_HIVE_DIR", (path_ / "hives").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path_ / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (path_ / "runtime").c_str(), 1);
    }
    ~ScratchDir() {
        // Given an error code, remove_all does not throw for a file it cannot delete; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        if (!std::getenv("LW_KEEP_SCRATCH"))
            std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace platform::testing
