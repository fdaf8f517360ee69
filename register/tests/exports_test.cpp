// Every export of both builds against the machine hive of a scratch folder;
// no older library is reachable from here, so libJDLRecLib3 works on the store alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "jdl_binding.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

JDLBinding& Lib3() {
    static JDLBinding lib((platform::ProgramFolder() / "libJDLRecLib3.so").string());
    return lib;
}
JDLBinding& Lib2() {
    static JDLBinding lib((platform::ProgramFolder() / "libJDLRecLib2.so").string());
    return lib;
}

JDLRecord Rec(const std::string& name, const std::string& region = "JP",
              const std::string& language = "en", const std::string& version = "130",
              std::uint32_t flags = 0) {
    JDLRecord r;
    std::memset(&r, 0x55, sizeof r);  // garbage where no text goes
    auto put = [](char* f, std::size_t n, const std::string& t) {
        std::memset(f, 0, n);
        std::memcpy(f, t.data(), std::min(n, t.size()));
    };
    put(r.name, 32, name);
    put(r.region, 4, region);
    put(r.language, 4, language);
    put(r.version, 4, version);
    r.flags = flags;
    return r;
}

JDLRec3Info Info(const std::string& major, const std::string& minor, const std::string& patch,
                 const std::string& productId = "P1", const std::string& env = "x64") {
    JDLRec3Info i{};
    std::memcpy(i.region, "JP", 2);
    std::memcpy(i.language, "ja", 2);
    std::memcpy(i.versionMajor, major.data(), std::min<std::size_t>(4, major.size()));
    std::memcpy(i.versionMinor, minor.data(), std::min<std::size_t>(4, minor.size()));
    std::memcpy(i.versionPatch, patch.data(), std::min<std::size_t>(4, patch.size()));
    std::memcpy(i.productId, productId.data(), std::min<std::size_t>(16, productId.size()));
    std::memcpy(i.deliveryRoot, "root", 4);
    std::memcpy(i.executionEnv, env.data(), std::min<std::size_t>(32, env.size()));
    i.flags = 1;
    return i;
}

std::string Field(const char* f, std::size_t n) {
    return std::string(f, n);
}

const std::u16string kRoot = u"Software\\Zorvel\\JDL2";

RegKey OpenRecord(const std::u16string& path, RegAccess view = RegAccess::Wow64_64Key) {
    auto k = RegKey::Open(RegHive::LocalMachine, kRoot + u"\\" + path, RegAccess::Read | view);
    return std::move(k.key);
}

bool KeyExists(const std::u16string& path, RegAccess view = RegAccess::Wow64_64Key) {
    return OpenRecord(path, view).IsOpen();
}

// A record written straight into the store, as another writer could leave it.
void Store(const std::u16string& path,
           const std::vector<std::pair<std::u16string, std::u16string>>& texts,
           RegAccess view = RegAccess::Wow64_64Key) {
    auto k =
        RegKey::Create(RegHive::LocalMachine, kRoot + u"\\" + path, RegAccess::AllAccess | view);
    ASSERT_TRUE(k);
    for (const auto& [name, text] : texts)
        ASSERT_EQ(k.key.SetString(name, text), RegStatus::Success);
}

TEST(JDLRecExports, BuildsExportTheirFamilies) {
    ASSERT_TRUE(Lib3().handle && Lib2().handle);
    for (JDLBinding* lib : {&Lib3(), &Lib2()}) {
        EXPECT_TRUE(lib->Write && lib->WriteAppInfo && lib->Read && lib->ArrayRead &&
                    lib->AllRead && lib->ReadAppInfo && lib->Delete && lib->AllDelete &&
                    lib->GetCount && lib->GetAllCount);
    }
    EXPECT_TRUE(Lib3().Read3 && Lib3().Write3 && Lib3().ArrayRead3 && Lib3().AllRead3 &&
                Lib3().ArrayWrite3 && Lib3().Delete3);
    EXPECT_FALSE(Lib2().Read3 || Lib2().Write3 || Lib2().ArrayRead3 || Lib2().AllRead3 ||
                 Lib2().ArrayWrite3 || Lib2().Delete3);
}

TEST(JDLRecExports, WriteThenReadVersionOne) {
    const struct {
        const char* what;
        JDLBinding* lib;
        JDLRecord in;
        std::string region, language, version;  // the 4 bytes of each field read back
        std::uint32_t flags;
    } cases[] = {
        {"plain", &Lib3(), Rec("App", "JP", "en", "130", 0x31), std::string("JP\0 ", 4),
         std::string("en\0 ", 4), std::string("130\0", 4), 0x31},
        {"language cut to 2", &Lib3(), Rec("App", "JP", "eng"), std::string("JP\0 ", 4),
         std::string("en\0 ", 4), std::string("130\0", 4), 0},
        {"language cut to 3 in the x86 build", &Lib2(), Rec("App", "JP", "eng"),
         std::string("JP\0 ", 4), std::string("eng\0", 4), std::string("130\0", 4), 0},
        {"other flag bits dropped", &Lib3(), Rec("App", "US", "en", "130", 0xFFFFFFFF),
         std::string("US\0 ", 4), std::string("en\0 ", 4), std::string("130\0", 4), 0x31},
        {"unterminated region cut to 3", &Lib3(), Rec("App", "JPNX", "en"), std::string("JPN\0", 4),
         std::string("en\0 ", 4), std::string("130\0", 4), 0},
        {"version of 4 characters", &Lib3(), Rec("App", "JP", "en", "2105"),
         std::string("JP\0 ", 4), std::string("en\0 ", 4), std::string("210\0", 4), 0},
        {"1.3 comes back through 1.-2.3", &Lib3(), Rec("App", "JP", "en", "1.3"),
         std::string("JP\0 ", 4), std::string("en\0 ", 4), std::string("1.3\0", 4), 0},
    };
    for (const auto& c : cases) {
        platform::testing::ScratchDir scratch;
        JDLRecord in = c.in;
        ASSERT_EQ(c.lib->Write("Group", &in), 1) << c.what;
        JDLRecord out = Rec("App");
        std::memset(out.region, 'z', 24);
        ASSERT_EQ(c.lib->Read("Group", &out), 1) << c.what;
        EXPECT_EQ(Field(out.name, 32), std::string("App") + std::string(29, '\0')) << c.what;
        EXPECT_EQ(Field(out.region, 4), c.region) << c.what;
        EXPECT_EQ(Field(out.language, 4), c.language) << c.what;
        EXPECT_EQ(Field(out.version, 4), c.version) << c.what;
        EXPECT_EQ(out.flags, c.flags) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.reserved), 8), std::string(8, '\0'));
    }
}

TEST(JDLRecExports, StoreLayout) {
    platform::testing::ScratchDir scratch;
    JDLRecord r = Rec("App", "JP", "en", "130", 0x21);
    ASSERT_EQ(Lib3().Write("Group", &r), 1);
    RegKey k = OpenRecord(u"Group\\App");
    ASSERT_TRUE(k.IsOpen());
    EXPECT_EQ(k.ValueNames(),
              (std::vector<std::u16string>{u"Version", u"Region", u"Language", u"ExecutionEnv",
                                           u"Additional", u"UnchkRegion", u"UnchkLanguage"}));
    platform::RegValue v;
    ASSERT_EQ(k.QueryValue(u"Version", v), RegStatus::Success);
    EXPECT_EQ(v.type, platform::RegType::Sz);
    EXPECT_EQ(v.data.size(), 10u);  // "1.3.0" without a terminator
    ASSERT_EQ(k.QueryValue(u"ExecutionEnv", v), RegStatus::Success);
    EXPECT_TRUE(v.data.empty());
    std::uint32_t d = 9;
    EXPECT_EQ(k.GetDword(u"Additional", d), RegStatus::Success);
    EXPECT_EQ(d, 1u);
    EXPECT_EQ(k.GetDword(u"UnchkRegion", d), RegStatus::Success);
    EXPECT_EQ(d, 0u);
    EXPECT_EQ(k.GetDword(u"UnchkLanguage", d), RegStatus::Success);
    EXPECT_EQ(d, 1u);
}

TEST(JDLRecExports, StoredTextsAsTheyRead) {
    const std::u16string long259(259, u'e'), long260(260, u'e');
    const struct {
        const char* what;
        std::vector<std::pair<std::u16string, std::u16string>> stored;
        std::string version, region, env;
    } cases[] = {
        {"compact version", {{u"Version", u"130"}}, "1.3.0", "", ""},
        {"three characters", {{u"Version", u"1.3"}}, "1.-2.3", "", ""},
        {"no region", {{u"Version", u"1.3.0"}}, "1.3.0", "", ""},
        {"259 units",
         {{u"Region", u"JP"}, {u"ExecutionEnv", long259}},
         "..",
         "JP",
         std::string(31, 'e')},
        {"260 units fill the buffer",
         {{u"Region", long260}, {u"ExecutionEnv", u"x64"}},
         "..",
         "",
         "x64"},
    };
    for (const auto& c : cases) {
        platform::testing::ScratchDir scratch;
        Store(u"G\\App", c.stored);
        JDLRec3Info info;
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(Lib3().Read3("G", "App", &info), 1) << c.what;
        EXPECT_EQ(
            std::string(info.versionMajor) + "." + info.versionMinor + "." + info.versionPatch,
            c.version)
            << c.what;
        EXPECT_STREQ(info.region, c.region.substr(0, 3).c_str()) << c.what;
        EXPECT_EQ(info.flags, 0u) << c.what;  // no flag values stored
        char env[32];
        std::memset(env, 0x55, sizeof env);
        ASSERT_EQ(Lib3().ReadAppInfo("G", "App", env), 1) << c.what;
        EXPECT_EQ(std::string(env, strnlen(env, 32)), c.env) << c.what;
        EXPECT_EQ(env[31], '\0');
    }
}

TEST(JDLRecExports, VersionThreeWriteAndRead) {
    platform::testing::ScratchDir scratch;
    JDLRec3Info in = Info("2", "10", "1", std::string(16, 'p'), std::string(32, 'v'));
    ASSERT_EQ(Lib3().Write3("G", "App", &in), 1);
    // The caller's text fields were terminated in place.
    for (std::size_t last : {3, 7, 15, 19, 23, 39, 55, 87})
        EXPECT_EQ(reinterpret_cast<char*>(&in)[last], '\0') << last;
    JDLRec3Info out{};
    ASSERT_EQ(Lib3().Read3("G", "App", &out), 1);
    EXPECT_STREQ(out.productId, std::string(15, 'p').c_str());
    EXPECT_STREQ(out.executionEnv, std::string(31, 'v').c_str());
    EXPECT_STREQ(out.versionMinor, "10");
    EXPECT_STREQ(out.deliveryRoot, "root");
    EXPECT_EQ(out.flags, 1u);
    JDLRecord v1 = Rec("App");
    ASSERT_EQ(Lib3().Read("G", &v1), 1);
    EXPECT_EQ(Field(v1.version, 4), std::string("2:1\0", 4));

    // A version-1 write keeps the version-3 values; only ExecutionEnv is rewritten.
    JDLRecord again = Rec("App", "US", "en", "130");
    ASSERT_EQ(Lib3().Write("G", &again), 1);
    ASSERT_EQ(Lib3().Read3("G", "App", &out), 1);
    EXPECT_STREQ(out.productId, std::string(15, 'p').c_str());
    EXPECT_STREQ(out.region, "US");
    EXPECT_STREQ(out.executionEnv, "");
}

TEST(JDLRecExports, AppInfo) {
    platform::testing::ScratchDir scratch;
    char env[32] = {};
    EXPECT_EQ(Lib3().WriteAppInfo("G", "Never", "x64"), 0);
    EXPECT_FALSE(KeyExists(u"G"));
    EXPECT_EQ(Lib3().ReadAppInfo("G", "Never", env), 0);

    JDLRecord r = Rec("App");
    ASSERT_EQ(Lib3().Write("G", &r), 1);
    EXPECT_EQ(Lib3().WriteAppInfo("G", "App", "x64"), 1);
    EXPECT_EQ(Lib3().WriteAppInfo("G", "App", std::string(32, 'e').c_str()), 0);  // too long
    ASSERT_EQ(Lib3().ReadAppInfo("G", "App", env), 1);
    EXPECT_STREQ(env, "x64");
    ASSERT_EQ(Lib3().Write("G", &r), 1);  // a version-1 write clears it again
    ASSERT_EQ(Lib3().ReadAppInfo("G", "App", env), 1);
    EXPECT_STREQ(env, "");
}

TEST(JDLRecExports, Views) {
    platform::testing::ScratchDir scratch;
    // Only in the 32-bit view: found through the fallback.
    Store(u"Old\\App", {{u"Version", u"2.0.0"}}, RegAccess::Wow64_32Key);
    JDLRecord r = Rec("App");
    ASSERT_EQ(Lib3().Read("Old", &r), 1);
    EXPECT_EQ(Field(r.version, 4), std::string("200\0", 4));
    // In both views: the 64-bit one wins, and its group hides 32-bit-only records.
    Store(u"Both\\App", {{u"Version", u"1.0.0"}});
    Store(u"Both\\App", {{u"Version", u"3.0.0"}}, RegAccess::Wow64_32Key);
    Store(u"Both\\Only32", {{u"Version", u"3.0.0"}}, RegAccess::Wow64_32Key);
    r = Rec("App");
    ASSERT_EQ(Lib3().Read("Both", &r), 1);
    EXPECT_EQ(Field(r.version, 4), std::string("100\0", 4));
    JDLRecord list[4];
    ASSERT_EQ(Lib3().ArrayRead("Both", 4, list), 1);
    EXPECT_STREQ(list[0].name, "App");
    r = Rec("Only32");
    EXPECT_EQ(Lib3().Read("Both", &r),
              1);  // a record key of its own still opens in the 32-bit view
}

TEST(JDLRecExports, DeletesAndTheirGroups) {
    for (JDLBinding* lib : {&Lib3(), &Lib2()}) {
        platform::testing::ScratchDir scratch;
        EXPECT_EQ(lib->AllDelete("G"), 1);  // no root
        JDLRecord a = Rec("A"), b = Rec("B");
        ASSERT_EQ(lib->Write("G", &a), 1);
        ASSERT_EQ(lib->Write("G", &b), 1);
        EXPECT_EQ(lib->AllDelete("G"), 1);  // still holds records: all stays
        EXPECT_EQ(lib->GetCount("G"), 2);
        EXPECT_EQ(lib->Delete("G", "A"), 1);
        EXPECT_TRUE(KeyExists(u"G"));
        EXPECT_EQ(lib->Delete("G", "B"), 1);
        EXPECT_FALSE(KeyExists(u"G"));  // the last record took its group along
        EXPECT_EQ(lib->Delete("G", "B"), 0);
        // A missing record in an empty group: 0, and the group key goes.
        ASSERT_TRUE(
            RegKey::Create(RegHive::LocalMachine, kRoot + u"\\Empty", RegAccess::AllAccess));
        EXPECT_EQ(lib->Delete("Empty", "None"), 0);
        EXPECT_FALSE(KeyExists(u"Empty"));
        ASSERT_TRUE(
            RegKey::Create(RegHive::LocalMachine, kRoot + u"\\Empty", RegAccess::AllAccess));
        EXPECT_EQ(lib->AllDelete("Empty"), 0);  // 0 means deleted here
        EXPECT_FALSE(KeyExists(u"Empty"));
    }
}

TEST(JDLRecExports, ListsAndCounts) {
    platform::testing::ScratchDir scratch;
    for (const char* n : {"A1", "A2", "A3", "A4", "A5"}) {
        JDLRecord r = Rec(n);
        ASSERT_EQ(Lib3().Write("A", &r), 1);
    }
    JDLRecord b = Rec("B1");
    ASSERT_EQ(Lib3().Write("B", &b), 1);
    JDLRecord list[8];
    EXPECT_EQ(Lib3().ArrayRead("A", 0, list), 0);
    EXPECT_EQ(Lib3().ArrayRead("A", -1, list), 0);
    std::memset(list, 0x7F, sizeof list);
    EXPECT_EQ(Lib3().ArrayRead("A", 2, list), 2);
    EXPECT_STREQ(list[0].name, "A1");
    EXPECT_STREQ(list[1].name, "A2");
    EXPECT_EQ(list[2].name[0], 0x7F);  // nothing past the count
    EXPECT_EQ(Lib3().ArrayRead("A", 8, list), 5);
    EXPECT_EQ(Lib3().GetCount("A"), 5);
    EXPECT_EQ(Lib3().GetCount("None"), 0);
    EXPECT_EQ(Lib3().GetAllCount(), 6);
    JDLRecElement all[8];
    ASSERT_EQ(Lib3().AllRead(8, all), 6);
    EXPECT_STREQ(all[5].group, "B");
    EXPECT_STREQ(all[5].record.name, "B1");

    JDLRec3Element three[8];
    ASSERT_EQ(Lib3().ArrayRead3("A", 8, three), 5);
    EXPECT_STREQ(three[4].group, "A");
    EXPECT_STREQ(three[4].name, "A5");
    EXPECT_STREQ(three[4].info.versionMajor, "1");
    EXPECT_EQ(Lib3().AllRead3(8, three), 6);
    EXPECT_EQ(Lib3().Delete3("B", "B1"), 1);
    EXPECT_EQ(Lib3().GetAllCount(), 5);

    JDLRec3Element write[2] = {};
    std::strcpy(write[0].group, "C");
    std::strcpy(write[0].name, "C1");
    write[0].info = Info("1", "0", "0");
    std::strcpy(write[1].group, "C");
    std::memset(write[1].name, 'n', 32);  // no terminator: refused
    EXPECT_EQ(Lib3().ArrayWrite3(0, write), 0);
    EXPECT_EQ(Lib3().ArrayWrite3(2, write), 1);
    EXPECT_EQ(Lib3().GetCount("C"), 1);
}

TEST(JDLRecExports, NamesThatWouldReachOtherKeysAreRefused) {
    platform::testing::ScratchDir scratch;
    JDLRecord good = Rec("App");
    ASSERT_EQ(Lib3().Write("Group", &good), 1);
    const std::string max(31, 'g');
    const struct {
        std::string group, name;
        bool usable;
    } cases[] = {
        {"", "App", false},         {"Group", "", false},
        {"Group\\App", "x", false}, {"Group", "..\\Other", false},
        {"a/b", "App", false},      {".", "App", false},
        {"..", "App", false},       {"Group", ".", false},
        {max + "g", "App", false},  {"Group", max + "n", false},
        {max, max, true},
    };
    for (const auto& c : cases) {
        JDLRecord r = Rec(c.name);
        EXPECT_EQ(Lib3().Write(c.group.c_str(), &r), c.usable ? 1 : 0) << c.group << "/" << c.name;
        JDLRec3Info info = Info("1", "0", "0");
        EXPECT_EQ(Lib3().Write3(c.group.c_str(), c.name.c_str(), &info), c.usable ? 1 : 0);
        r = Rec(c.name);
        EXPECT_EQ(Lib3().Read(c.group.c_str(), &r), c.usable ? 1 : 0);
        EXPECT_EQ(Lib3().Delete(c.group.c_str(), c.name.c_str()), c.usable ? 1 : 0);
        EXPECT_EQ(Lib3().AllDelete(c.group.c_str()), 1);
    }
    JDLRecord unterminated = Rec("App");
    std::memset(unterminated.name, 'n', 32);
    EXPECT_EQ(Lib3().Write("Group", &unterminated), 0);
    EXPECT_EQ(Lib3().Read("Group", &unterminated), 0);
    EXPECT_EQ(Lib3().GetAllCount(), 1);  // only the good record exists
    EXPECT_TRUE(KeyExists(u"Group\\App"));
}

}  // namespace
