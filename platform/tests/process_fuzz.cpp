// Command lines come from configuration files and the registry: splitting any
// text must stay in bounds, and words quoted by the system's rules come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

std::string Quote(const std::string& word) {
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * slashes + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)platform::SplitCommandLine(text);

    // Round trip: the input cut into words at NUL bytes, quoted, joined, split.
    std::vector<std::string> words{"program"};
    std::string current;
    for (char c : text) {
        if (c == '\0') {
            words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    words.push_back(current);
    std::string line = "program";
    for (std::size_t i = 1; i < words.size(); ++i)
        line += " " + Quote(words[i]);
    if (platform::SplitCommandLine(line) != words)
        __builtin_trap();
    return 0;
}
