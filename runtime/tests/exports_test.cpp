// The library's export table, read back with nm: what the programs import by
// name is there, and nothing of the library's insides is.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

std::set<std::string> ExportedNames() {
    const std::filesystem::path lib =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libZvMailornRTL3.so";
    const std::string cmd = "nm -D -C --defined-only '" + lib.string() + "' 2>/dev/null";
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

TEST(Exports, WhatTheProgramsImport) {
    const std::set<std::string> names = ExportedNames();
    if (names.empty())
        GTEST_SKIP() << "nm (binutils) is not available";
    for (const char* wanted : {
             "CZvqStringData::CZvqStringData()",
             "CZvqStringData::~CZvqStringData()",
             "CZvqStringData::Clear()",
             "CZvqStringData::IsEmpty() const",
             "CZvqStringData::InitWithUtf8(char const*)",
             "CZvqStringData::InitWithChar(ZvqCharPlatform const&)",
             "CZvqStringData::GetPtrPlatform() const",
             "CZvqStringData::GetPtrUtf8() const",
             "CZvqStringData::GetLengthByteUtf8() const",
             "CZvqStringData::Mid(unsigned long, unsigned long) const",
             "typeinfo for CZvqFilePath",
             "ZvqStringDataSplit(CZvqStringData const&, CZvqStringData const&, "
             "std::vector<CZvqStringData, std::allocator<CZvqStringData> >*)",
             "CZvqTime::ConvertToString(CZvqStringData*, bool, bool) const",
             "CZvqFileHandle::GetAttribute()",
             "ZvqCopyFileEx(CZvqStringData const&, CZvqStringData const&, bool (*)(void*), void*)",
             "ZvqMoveToTrashEx(CZvqFilePath const&, bool (*)(void*), void*)",
             "vtable for CZvqFileHandle",
         })
        EXPECT_EQ(names.count(wanted), 1u) << wanted;
}

TEST(Exports, NothingElse) {
    const std::set<std::string> names = ExportedNames();
    if (names.empty())
        GTEST_SKIP() << "nm (binutils) is not available";
    for (const std::string& name : names) {
        const bool ours = name.rfind("CZvq", 0) == 0 || name.rfind("Zvq", 0) == 0 ||
                          name.find(" for CZvq") != std::string::npos || name == "ZVQ_RTL3";
        EXPECT_TRUE(ours) << name;
        EXPECT_EQ(name.find("ZvqText("), std::string::npos) << "internal helper exported: " << name;
    }
}

}  // namespace
