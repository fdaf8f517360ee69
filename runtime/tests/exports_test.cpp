// The library's export table, read back with nm: what the programs import by
// name is there, and nothing of the library's insides is.
#include <gtest/gtest.h>

#include "platform/testing/exported_names.h"

#include <fstream>
#include <set>
#include <string>

namespace {

std::set<std::string> ExportedNames(const char* library = "libZvMailornRTL3.so") {
    return platform::testing::ExportedNames(library, true);
}

// The export table is exactly the list: every class member and function the
// programs may call, the two polymorphic classes' vtables and type information,
// and no private member or helper of the library.
TEST(Exports, ExactlyTheList) {
    const std::set<std::string> names = ExportedNames();
    if (names.empty())
        GTEST_SKIP() << "nm (binutils) is not available";
    std::set<std::string> listed;
    std::ifstream in(std::string(LW_TEST_DATA_DIR) + "/exports.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            listed.insert(line);
    ASSERT_GT(listed.size(), 100u);
    for (const std::string& name : names)
        EXPECT_EQ(listed.count(name), 1u) << "exported but not listed: " << name;
    for (const std::string& name : listed)
        EXPECT_EQ(names.count(name), 1u) << "listed but not exported: " << name;
    for (const char* hidden : {"CZvqStringData::Join(CZvqStringData const&)",
                               "CZvqFilePath::Leave()", "CZvqFileHandle::ResetCaches()"})
        EXPECT_EQ(listed.count(hidden), 0u) << hidden;
}

// The libraries loaded by name export their C entries and nothing of C++: no
// type information, vtables or template instances of the standard library.
TEST(Exports, LoadedLibrariesExportOnlyTheirCEntries) {
    const std::set<std::string> ptpip = ExportedNames("libZvPtpip.so");
    if (ptpip.empty())
        GTEST_SKIP() << "nm (binutils) is not available";
    EXPECT_EQ(ptpip, std::set<std::string>{"PtpiCreateTransport"});
    const std::set<std::string> hightarn = ExportedNames("libZvHightarn.so");
    EXPECT_EQ(hightarn.count("LHMOpen"), 1u);
    for (const std::string& name : hightarn)
        EXPECT_EQ(name.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789"),
                  std::string::npos)
            << "not a C entry: " << name;
}

}  // namespace
