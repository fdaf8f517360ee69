// The library's export table, read back with nm: what the programs import by
// name is there, and nothing of the library's insides is.
#include <gtest/gtest.h>

#include "platform/testing/exported_names.h"

#include <set>
#include <string>

namespace {

std::set<std::string> ExportedNames() {
    return platform::testing::ExportedNames("libZvMailornRTL3.so", true);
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
