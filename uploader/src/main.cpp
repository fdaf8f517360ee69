// ulbexGLog: reads or changes the stored upload setting (/s [N]), uploads the
// pending usage logs when the setting allows it (/g) and writes the setting
// to a file (/o PATH).
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "glog.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 0;
    // The user's locale, as the texts of the command line are in its encoding.
    if (const char* name = std::setlocale(LC_ALL, "")) {
        const std::string chosen = name;
        std::setlocale(LC_ALL, chosen.c_str());
    }
    if (static_cast<std::size_t>(argc) > uploader::kMaxArguments) {
        std::fprintf(stderr, "ulbexGLog: more than %zu arguments\n", uploader::kMaxArguments - 1);
        return 1;
    }
    // Each argument whole: the texts are already in the locale's encoding.
    std::vector<std::string> table(argv, argv + argc);
    std::vector<const char*> arguments;
    for (const auto& a : table)
        arguments.push_back(a.c_str());
    uploader::CGLog log;
    return log.Run(argc, arguments.data());
}
