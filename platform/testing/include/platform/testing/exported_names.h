// The dynamic symbols a library beside the test program defines, read with nm
// (empty when nm is missing); `demangled` gives C++ names as written in code.
#pragma once

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace platform::testing {

inline std::set<std::string> ExportedNames(const std::string& library, bool demangled) {
    const std::filesystem::path lib =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / library;
    const std::string cmd = std::string("nm -D ") + (demangled ? "-C " : "") + "--defined-only '" +
                            lib.string() + "' 2>/dev/null";
    std::set<std::string> names;
    std::FILE* out = popen(cmd.c_str(), "r");
    if (!out)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        // "<address> <type> <name>"
        const std::size_t first = s.find(' '), second = s.find(' ', first + 1);
        if (second == std::string::npos)
            continue;
        std::string name = s.substr(second + 1);
        if (const std::size_t version = name.find("@@"); version != std::string::npos)
            name.resize(version);
        names.insert(name);
    }
    pclose(out);
    return names;
}

}  // namespace platform::testing
