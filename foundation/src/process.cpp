#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/results.h"
#include "foundation/services.h"
#include "platform/process.h"

namespace foundation {
namespace {

constexpr std::size_t kCommandLineCapacity = 8192;

std::array<std::optional<platform::Process>, 4>& Slots() {
    static std::array<std::optional<platform::Process>, 4> slots;
    return slots;
}

// The program named first, found as the system's process start finds it: a
// path as given, else along PATH.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        auto end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string BuildCommandLine(std::int32_t count, const char* const* arguments) {
    std::string line;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string arg = arguments[i] ? arguments[i] : "";
        if (i)
            line += ' ';
        line += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
    }
    return line;
}

int CProcess::Start(std::uint32_t slot, std::int32_t count, const char* const* arguments) {
    if (slot > 3 || count <= 0 || !arguments)
        return kNoData;
    auto& slots = Slots();
    slots[slot].reset();  // the old process goes on; only its handle is let go
    const std::string line = BuildCommandLine(count, arguments);
    if (line.empty())
        return kOk;
    if (line.size() >= kCommandLineCapacity)
        return 320;
    // The arguments go to the program as they are; nothing re-parses the line.
    const std::string program = FindProgram(arguments[0] ? arguments[0] : "");
    if (program.empty())
        return 320;
    std::vector<std::string> rest;
    for (std::int32_t i = 1; i < count; ++i)
        rest.emplace_back(arguments[i] ? arguments[i] : "");
    // A group of its own, so that Terminate also ends what it started.
    platform::StartOptions options;
    options.ownProcessGroup = true;
    auto started = platform::Process::Start(program, rest, options);
    if (!started)
        return 320;
    slots[slot].emplace(std::move(*started));
    return kOk;
}

int CProcess::Terminate(std::uint32_t slot) {
    if (slot > 3)
        return kNoData;
    auto& slots = Slots();
    if (!slots[slot])
        return kBadArgument;
    const auto error = slots[slot]->KillGroup();
    slots[slot].reset();
    return error ? 320 : kOk;
}

}  // namespace foundation
