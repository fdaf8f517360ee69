// The enumerator's command words, its -d option and its usage text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ptpenum {

enum class Command {
    Register = 1,
    Unregister = 2,
    Service = 3,
    Run = 4,
    Disable = 5,
    ForUpdater = 6
};

struct CommandLine {
    Command command = Command::Run;
    std::string dllName;  // empty: the default transport module
};

// The arguments after the program name; nothing when they don't form a command
// (the caller shows the usage).
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text for a program whose base name is `base`.
std::string UsageText(const std::string& base);

struct ProgramNames {
    std::string baseName;                     // file name without folder and extension
    std::filesystem::path configurationFile;  // same folder and name, ".cfg"
};
// Only a dot in the file name itself starts the extension, never one in a
// folder name such as ~/.local.
ProgramNames NamesFromProgramPath(const std::filesystem::path& program);

}  // namespace ptpenum
