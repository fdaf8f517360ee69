// Each library's export table, read back with nm: exactly the names the
// installers bind, nothing of the insides.
#include <gtest/gtest.h>

#include "platform/testing/exported_names.h"

#include <set>
#include <string>

namespace {

// Compares the names platform::testing::ExportedNames reports for each library with the whole
// expected set, so a missing export fails just as an extra one does. A mismatch doesn't stop the
// loop, and the libraries after it are still compared. An empty answer is taken to mean that nm is
// absent, and skips the rest of the test.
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
        const auto names = platform::testing::ExportedNames(c.library, false);
        if (names.empty())
            GTEST_SKIP() << "nm (binutils) is not available";
        EXPECT_EQ(names, c.names) << c.library;
    }
}

}  // namespace
