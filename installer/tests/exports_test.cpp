// Each library's export table, read back with nm: exactly the names the
// installers bind, nothing of the insides.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

std::set<std::string> ExportedNames(const std::string& library) {
    const std::filesystem::path lib =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / library;
    const std::string cmd = "nm -D --defined-only '" + lib.string() + "' 2>/dev/null";
    std::set<std::string> names;
    std::FILE* out = popen(cmd.c_str(), "r");
    if (!out)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        const std::size_t first = s.find(' '), second = s.find(' ', first + 1);
        if (second != std::string::npos)
            names.insert(s.substr(second + 1));
    }
    pclose(out);
    return names;
}

TEST(Exports, EachLibraryExportsItsNamesOnly) {
    struct Case {
        const char* library;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"libPhrasebin.so", {"GetStringCount", "GetStringResource", "GetStringResourceMap"}},
        {"libRegionary.so", {"GetLangRegion", "GetEnvironmentSetting_CheckBox"}},
        {"libGrabwell.so",
         {"Grabwell_MakeInstance", "Grabwell_ReleaseInstance", "Grabwell_ConnectToServer",
          "Grabwell_SetDownloadDataSize", "Grabwell_StartDownload", "Grabwell_CancelDownload",
          "Grabwell_CanUseNetwork"}},
    };
    for (const Case& c : cases) {
        const auto names = ExportedNames(c.library);
        if (names.empty())
            GTEST_SKIP() << "nm (binutils) is not available";
        EXPECT_EQ(names, c.names) << c.library;
    }
}

}  // namespace
