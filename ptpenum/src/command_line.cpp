#include "command_line.h"

#include <strings.h>

#include <array>
#include <utility>

namespace ptpenum {

namespace {

bool SameWord(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::optional<Command> CommandWord(const std::string& word) {
    static constexpr std::array<std::pair<const char*, Command>, 10> kWords{{
        {"register", Command::Register},
        {"-r", Command::Register},
        {"unregister", Command::Unregister},
        {"-u", Command::Unregister},
        {"service", Command::Service},
        {"-a", Command::Service},
        {"run", Command::Run},
        {"disable", Command::Disable},
        {"forUpdater", Command::ForUpdater},
        {"-f", Command::ForUpdater},
    }};
    for (const auto& [text, command] : kWords)
        if (SameWord(word, text))
            return command;
    return std::nullopt;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return std::nullopt;
    auto command = CommandWord(arguments[0]);
    if (!command)
        return std::nullopt;
    CommandLine line{*command, {}};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.size() < 2 || (a[0] != '-' && a[0] != '/') || (a[1] != 'd' && a[1] != 'D'))
            return std::nullopt;
        std::size_t at = 2;
        if (at < a.size() && (a[at] == ':' || a[at] == '='))
            ++at;
        if (at == a.size())
            return std::nullopt;
        line.dllName = a.substr(at);  // a later option replaces an earlier one
    }
    return line;
}

std::string UsageText(const std::string& base) {
    return base + " register [-d=<dll>]\n" + base + " unregister\n" + base + " disable\n" + base +
           " forUpdater\nwhere:\n  dll - PTP transport DLL name (default: ZvPtpip.dll)\n";
}

ProgramNames NamesFromProgramPath(const std::filesystem::path& program) {
    ProgramNames names;
    const std::string file = program.filename().string();
    const auto dot = file.rfind('.');
    names.baseName = dot == std::string::npos ? file : file.substr(0, dot);
    names.configurationFile = program.parent_path() / (names.baseName + ".cfg");
    return names;
}

}  // namespace ptpenum
