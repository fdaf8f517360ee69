/*
 * Drives RegKey and the functions around it from a single process, against hive files in a scratch
 * folder that each test gets anew. A typical test makes a key, changes it, and reads it back
 * through the same or a second handle, comparing statuses as well as data. Tests about broken,
 * foreign or older hives put the file in place before the registry call that opens it. Others
 * point ZORVEL_HIVE_DIR to another folder, and the calls after that follow it. The notification
 * tests arm first and change afterwards, because only later changes count.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <optional>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "platform/folders.h"
#include "platform/text.h"

#include "platform/testing/scratch.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;

constexpr auto kAll = RegAccess::AllAccess;

// GoogleTest builds a new fixture for each test, so scratch exists before the body runs and no key
// made by one test is there for the next. Tests that handle the hive files directly find them in
// the "hives" folder below it.
class Registry : public testing::Test {
protected:
    platform::testing::ScratchDir scratch;

    // Creates the key, or opens it if it exists, with full access. The check is an EXPECT because
    // ASSERT needs a function returning void, so after a failure the test goes on with whatever
    // key came back.
    RegKey Make(std::u16string_view path, RegHive hive = RegHive::CurrentUser) {
        auto r = RegKey::Create(hive, path, kAll);
        EXPECT_EQ(r.status, RegStatus::Success);
        return std::move(r.key);
    }
};

TEST_F(Registry, OpenFailsUntilCreatedAndNamesAreCaseBlindButKept) {
    EXPECT_EQ(RegKey::Open(RegHive::CurrentUser, u"Software\\Zorvel", RegAccess::Read).status,
              RegStatus::FileNotFound);
    auto made = RegKey::Create(RegHive::CurrentUser, u"Software\\Zorvel\\Linkwright", kAll);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made.created);
    // The path differs from the first only in case, so it must open the same key and report
    // created as false.
    auto again = RegKey::Create(RegHive::CurrentUser, u"SOFTWARE\\zorvel\\LINKWRIGHT", kAll);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.created);

    ASSERT_EQ(made.key.SetDword(u"ShowWithApp", 3), RegStatus::Success);
    std::uint32_t v = 0;
    // Set through one handle under one spelling and read through the other under another, so
    // lookup goes by the case-blind name in the hive.
    EXPECT_EQ(again.key.GetDword(u"SHOWWITHAPP", v), RegStatus::Success);
    EXPECT_EQ(v, 3u);

    // The path is a narrow string here, a form that Open takes as well.
    auto parent = RegKey::Open(RegHive::CurrentUser, "software\\ZORVEL", RegAccess::Read);
    ASSERT_TRUE(parent);
    // Enumeration gives the spelling of the first creation, not that of the later LINKWRIGHT.
    EXPECT_EQ(parent.key.SubKeyNames(), std::vector<std::u16string>{u"Linkwright"});
    // One trailing backslash in a path is accepted. Empty parts elsewhere are not, as
    // BadPathsAndOverLongNamesAreRefused shows.
    EXPECT_EQ(parent.key.OpenSubKey(u"linkWRIGHT\\", RegAccess::Read).status, RegStatus::Success);
    auto values = again.key.ValueNames();
    EXPECT_EQ(values, std::vector<std::u16string>{u"ShowWithApp"});
}

TEST_F(Registry, ValuesKeepTypeAndExactSize) {
    RegKey key = Make(u"Software\\Vintrel\\PtpITcp\\Parameters");
    // A string without its terminator stays without it.
    ASSERT_EQ(key.SetString(u"Authenticate", u"123456", RegType::Sz, platform::RegTerminator::Omit),
              RegStatus::Success);
    const std::uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(key.SetBinary(u"DeviceGUID", guid), RegStatus::Success);
    // Three bytes cannot be whole UTF-16 units, yet the raw form stores them as they are, without
    // rounding or padding.
    ASSERT_EQ(key.SetValue(u"Odd", RegType::Sz, "abc", 3), RegStatus::Success);
    ASSERT_EQ(key.SetMultiString(u"IPAddress", {u"10.0.0.1", u"169.254.1.2"}), RegStatus::Success);
    // A null pointer is valid data when the size is 0. The value then exists and is empty, which
    // is not the same as missing.
    ASSERT_EQ(key.SetValue(u"Empty", RegType::Binary, nullptr, 0), RegStatus::Success);
    // A type number outside the named ones is stored and given back unchanged.
    ASSERT_EQ(key.SetValue(u"Custom", RegType(0x1234), "\x01", 1), RegStatus::Success);

    // Sizes are in bytes. Authenticate has 6 units and no terminator, so 12. IPAddress has 8 + 1
    // and 11 + 1 units plus one closing terminator, 22 units in all, so 44.
    struct Row {
        const char16_t* name;
        RegType type;
        std::uint32_t size;
    } rows[] = {{u"Authenticate", RegType::Sz, 12}, {u"DeviceGUID", RegType::Binary, 16},
                {u"Odd", RegType::Sz, 3},           {u"IPAddress", RegType::MultiSz, 44},
                {u"Empty", RegType::Binary, 0},     {u"Custom", RegType(0x1234), 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(platform::Utf16ToUtf8(row.name)));
        RegType type{};
        std::uint32_t size = 0;
        // With a null buffer the call succeeds and only reports type and size, which is how a
        // caller learns how much to allocate.
        ASSERT_EQ(key.QueryValue(row.name, &type, nullptr, &size), RegStatus::Success);
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(size, row.size);
    }
    std::u16string text;
    // The typed read copes with the missing terminator and gives the same six characters.
    EXPECT_EQ(key.GetString(u"Authenticate", text), RegStatus::Success);
    EXPECT_EQ(text, u"123456");
    std::vector<std::u16string> multi;
    EXPECT_EQ(key.GetMultiString(u"IPAddress", multi), RegStatus::Success);
    EXPECT_EQ(multi, (std::vector<std::u16string>{u"10.0.0.1", u"169.254.1.2"}));
    std::uint32_t dword = 0;
    // The typed getters check the stored type, so 16 bytes of binary are refused and not cut down
    // to four.
    EXPECT_EQ(key.GetDword(u"DeviceGUID", dword), RegStatus::InvalidDatatype);
}

TEST_F(Registry, ShortBufferReportsMoreDataAndNeededSize) {
    RegKey key = Make(u"Software\\Zorvel\\Linkwright");
    ASSERT_EQ(key.SetString(u"DestinationFolderPath", u"/home/u/Pictures/Linkwright"),
              RegStatus::Success);
    // Smaller than the value on purpose. The path has 27 characters, and with the terminator that
    // SetString adds by default it takes 28 * 2 = 56 bytes.
    char small[8];
    std::uint32_t size = sizeof small;
    EXPECT_EQ(key.QueryValue(u"DestinationFolderPath", nullptr, small, &size), RegStatus::MoreData);
    EXPECT_EQ(size, 56u);
    // size now holds the 56 from the failed call, so the second call has exactly enough room.
    std::vector<char> big(size);
    EXPECT_EQ(key.QueryValue(u"DestinationFolderPath", nullptr, big.data(), &size),
              RegStatus::Success);
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(key.QueryValue(u"DestinationFolderPath", nullptr, big.data(), nullptr),
              RegStatus::InvalidParameter);
    EXPECT_EQ(key.QueryValue(u"Missing", nullptr, nullptr, &size), RegStatus::FileNotFound);
}

TEST_F(Registry, NarrowFormsConvertStringData) {
    RegKey key = Make(u"SOFTWARE\\Classes\\CLSID\\{b753a2ae}\\EnumList");
    ASSERT_EQ(key.SetValueNarrow("Authenticate", RegType::Sz, "4711", 4), RegStatus::Success);
    // Stored as UTF-16 without a terminator, read back narrow with the narrow size.
    std::uint32_t size = 0;
    // The four narrow characters were widened on the way in, so the wide view reports 4 * 2 = 8
    // bytes.
    ASSERT_EQ(key.QueryValue(u"Authenticate", nullptr, nullptr, &size), RegStatus::Success);
    EXPECT_EQ(size, 8u);
    char buf[16] = {};
    size = sizeof buf;
    RegType type{};
    // size goes in as the 16 bytes of buf and comes out as the 4 narrow characters, with no
    // terminator counted, hence the explicit length in the comparison below.
    ASSERT_EQ(key.QueryValueNarrow("AUTHENTICATE", &type, buf, &size), RegStatus::Success);
    EXPECT_EQ(type, RegType::Sz);
    EXPECT_EQ(std::string(buf, size), "4711");
    // Only string data is converted. These four bytes are kept as they are and read as a
    // little-endian dword, so 7C 3D 00 00 is 0x3D7C.
    const std::uint8_t four[4] = {0x7C, 0x3D, 0, 0};
    ASSERT_EQ(key.SetValueNarrow("IPV4Port", RegType::Dword, four, 4), RegStatus::Success);
    std::uint32_t port = 0;
    EXPECT_EQ(key.GetDword(u"IPV4Port", port), RegStatus::Success);
    EXPECT_EQ(port, 0x3D7Cu);
}

TEST_F(Registry, EnumerationOrderIsStable) {
    RegKey key = Make(u"Software\\Zorvel\\JDL2");
    for (auto name : {u"beta", u"Alpha", u"gamma", u"ALPHA2"}) {
        ASSERT_TRUE(key.CreateSubKey(name, kAll));
    }
    // Subkeys come sorted without regard to case, whatever the order of creation: Alpha before
    // ALPHA2, and both before beta.
    EXPECT_EQ(key.SubKeyNames(),
              (std::vector<std::u16string>{u"Alpha", u"ALPHA2", u"beta", u"gamma"}));
    for (auto name : {u"Version", u"Region", u"Language"})
        key.SetDword(name, 1);
    key.SetDword(u"REGION", 2);  // an update keeps the first place and spelling
    // Values, unlike subkeys, come in the order they were first set.
    EXPECT_EQ(key.ValueNames(), (std::vector<std::u16string>{u"Version", u"Region", u"Language"}));
    std::u16string name;
    EXPECT_EQ(key.EnumKey(4, name), RegStatus::NoMoreItems);
    // The limit counts the terminator: "Alpha" has 5 characters and needs 6.
    EXPECT_EQ(key.EnumKey(0, name, 5), RegStatus::MoreData);
    EXPECT_EQ(key.EnumKey(0, name, 6), RegStatus::Success);

    platform::RegKeyInfo info;
    ASSERT_EQ(key.QueryInfo(info), RegStatus::Success);
    EXPECT_EQ(info.subKeys, 4u);
    // The lengths here leave the terminator out: 6 for ALPHA2 and 8 for Language. The largest
    // value is a dword of 4 bytes.
    EXPECT_EQ(info.maxSubKeyLength, 6u);
    EXPECT_EQ(info.values, 3u);
    EXPECT_EQ(info.maxValueNameLength, 8u);
    EXPECT_EQ(info.maxValueSize, 4u);
}

// Enumeration goes on from where the last call stopped; a change in between,
// through another handle, gives what counting from the start gives.
TEST_F(Registry, EnumerationAfterAChangeInBetweenCountsFromTheStart) {
    RegKey key = Make(u"Software\\Zorvel\\Enum");
    for (auto name : {u"k0", u"k1", u"k2", u"k3", u"k4"}) {
        ASSERT_TRUE(key.CreateSubKey(name, kAll));
        ASSERT_EQ(key.SetDword(name, 1), RegStatus::Success);
    }
    auto other = RegKey::Open(RegHive::CurrentUser, u"Software\\Zorvel\\Enum", kAll);
    ASSERT_TRUE(other);
    std::u16string name;
    // Moves both enumerations of this handle past k0 and k1, so that a remembered place exists for
    // the deletions to make stale.
    for (std::uint32_t i : {0u, 1u}) {
        ASSERT_EQ(key.EnumKey(i, name), RegStatus::Success);
        ASSERT_EQ(key.EnumValue(i, name), RegStatus::Success);
        EXPECT_EQ(name, u"k" + std::u16string(1, char16_t(u'0' + i)));
    }
    ASSERT_EQ(other.key.DeleteKey(u"k0"), RegStatus::Success);
    ASSERT_EQ(other.key.DeleteValue(u"k0"), RegStatus::Success);
    // With k0 gone the list is k1, k2, k3, k4, so index 2 is k3. Going on from the remembered
    // place after k1 would give k2.
    ASSERT_EQ(key.EnumKey(2, name), RegStatus::Success);
    EXPECT_EQ(name, u"k3");
    ASSERT_EQ(key.EnumValue(2, name), RegStatus::Success);
    EXPECT_EQ(name, u"k3");
    // The new value goes to the end, so index 3 is still k4 and k5 follows at 4. No subkey was
    // added, so EnumKey has nothing at 4.
    ASSERT_EQ(other.key.SetDword(u"k5", 1), RegStatus::Success);
    ASSERT_EQ(key.EnumValue(3, name), RegStatus::Success);
    EXPECT_EQ(name, u"k4");
    ASSERT_EQ(key.EnumValue(4, name), RegStatus::Success);
    EXPECT_EQ(name, u"k5");
    EXPECT_EQ(key.EnumValue(5, name), RegStatus::NoMoreItems);
    EXPECT_EQ(key.EnumKey(4, name), RegStatus::NoMoreItems);
    // A short buffer leaves the place unchanged for the retry.
    ASSERT_EQ(key.EnumKey(0, name), RegStatus::Success);
    // "k2" needs room for 3 with its terminator. The retry must give k2 again and not skip to k3.
    EXPECT_EQ(key.EnumKey(1, name, 2), RegStatus::MoreData);
    ASSERT_EQ(key.EnumKey(1, name), RegStatus::Success);
    EXPECT_EQ(name, u"k2");
    // Without a path this empties the key but keeps it, so the first handle sees an empty list and
    // not a deleted key.
    ASSERT_EQ(other.key.DeleteTree(), RegStatus::Success);
    EXPECT_EQ(key.EnumKey(2, name), RegStatus::NoMoreItems);
    EXPECT_EQ(key.EnumValue(0, name), RegStatus::NoMoreItems);
}

TEST_F(Registry, DeleteKeyRefusesChildrenDeleteTreeTakesAll) {
    RegKey root = Make(u"Software\\Zorvel\\JDL2");
    ASSERT_TRUE(root.CreateSubKey(u"Group\\Record", kAll));
    // Record still exists below Group. Once it is deleted, the same call on Group succeeds.
    EXPECT_EQ(root.DeleteKey(u"Group"), RegStatus::AccessDenied);
    EXPECT_EQ(root.DeleteKey(u"Group\\Record"), RegStatus::Success);
    EXPECT_EQ(root.DeleteKey(u"Group\\Record"), RegStatus::FileNotFound);
    EXPECT_EQ(root.DeleteKey(u"Group"), RegStatus::Success);

    // Creates the missing keys on the way too, so Dev and Dev\A exist as well as B.
    auto dev = root.CreateSubKey(u"Dev\\A\\B", kAll);
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev.key.SetDword(u"x", 1), RegStatus::Success);
    ASSERT_EQ(root.SetDword(u"kept", 1), RegStatus::Success);
    auto sibling = root.CreateSubKey(u"Devices", kAll);  // shares a prefix, must survive
    ASSERT_TRUE(sibling);
    // Spelled in lower case to show that the tree is found case-blind. Devices must not match, so
    // the deletion has to stop at whole path parts and not at a bare prefix.
    EXPECT_EQ(root.DeleteTree(u"dev"), RegStatus::Success);
    EXPECT_EQ(root.SubKeyNames(), std::vector<std::u16string>{u"Devices"});
    // The handle outlives its key. Reads and writes through it report KeyDeleted and do not bring
    // the key back.
    EXPECT_EQ(dev.key.SetDword(u"y", 1), RegStatus::KeyDeleted);
    std::uint32_t v = 0;
    EXPECT_EQ(dev.key.GetDword(u"x", v), RegStatus::KeyDeleted);

    // An empty path empties the key and keeps it.
    EXPECT_EQ(root.DeleteTree(), RegStatus::Success);
    EXPECT_TRUE(root.SubKeyNames().empty());
    EXPECT_TRUE(root.ValueNames().empty());
    EXPECT_TRUE(RegKey::Open(RegHive::CurrentUser, u"Software\\Zorvel\\JDL2", RegAccess::Read));

    // The value went with the emptying above, so there is nothing left to delete.
    EXPECT_EQ(root.DeleteValue(u"kept"), RegStatus::FileNotFound);
    // An empty path opens the root of the hive, which can be opened but not deleted.
    auto top = RegKey::Open(RegHive::CurrentUser, u"", kAll);
    ASSERT_TRUE(top);
    EXPECT_EQ(top.key.DeleteKey(u""), RegStatus::AccessDenied);
}

TEST_F(Registry, ThirtyTwoBitViewIsASeparateSoftwareSubtree) {
    // With the 32-bit flag the path lands below SOFTWARE\WOW6432Node. The 64-bit view therefore
    // does not find the key, while spelling out the node does.
    auto k32 = RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Zorvel\\Linkwright",
                              kAll | RegAccess::Wow64_32Key);
    ASSERT_TRUE(k32);
    ASSERT_EQ(k32.key.SetString(u"language", u"DE"), RegStatus::Success);
    EXPECT_EQ(RegKey::Open(RegHive::LocalMachine, u"SOFTWARE\\Zorvel\\Linkwright",
                           RegAccess::Read | RegAccess::Wow64_64Key)
                  .status,
              RegStatus::FileNotFound);
    auto direct = RegKey::Open(RegHive::LocalMachine, u"Software\\WOW6432Node\\Zorvel\\Linkwright",
                               RegAccess::Read);
    ASSERT_TRUE(direct);
    std::u16string lang;
    EXPECT_EQ(direct.key.GetString(u"language", lang), RegStatus::Success);
    EXPECT_EQ(lang, u"DE");
    // Relative opens from SOFTWARE follow the view too; the user hive has one view.
    auto software = RegKey::Open(RegHive::LocalMachine, u"SOFTWARE", RegAccess::Read);
    ASSERT_TRUE(software);
    // The parent was opened without a view flag, so the flag on this relative open alone decides
    // where Zorvel is looked up.
    EXPECT_TRUE(software.key.OpenSubKey(u"Zorvel", RegAccess::Read | RegAccess::Wow64_32Key));
    auto user = RegKey::Create(RegHive::CurrentUser, u"Software\\X", kAll | RegAccess::Wow64_32Key);
    ASSERT_TRUE(user);
    // Opened without the flag, it finds the key created with it, so the flag has no effect in the
    // user hive.
    EXPECT_TRUE(RegKey::Open(RegHive::CurrentUser, u"Software\\X", RegAccess::Read));
}

TEST_F(Registry, HandlesEnforceTheirAccess) {
    Make(u"Software\\Zorvel");
    auto read = RegKey::Open(RegHive::CurrentUser, u"Software\\Zorvel", RegAccess::Read);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.key.SetDword(u"v", 1), RegStatus::AccessDenied);
    // Asking for full access on the new subkey does not help: the rights of the parent handle
    // decide whether it may be created.
    EXPECT_EQ(read.key.CreateSubKey(u"New", kAll).status, RegStatus::AccessDenied);
    // SetValue grants writing alone. Reading a value, listing subkeys and asking for notifications
    // are each refused on this handle.
    auto write = RegKey::Open(RegHive::CurrentUser, u"Software\\Zorvel", RegAccess::SetValue);
    ASSERT_TRUE(write);
    EXPECT_EQ(write.key.SetDword(u"v", 1), RegStatus::Success);
    std::uint32_t v = 0;
    EXPECT_EQ(write.key.GetDword(u"v", v), RegStatus::AccessDenied);
    std::u16string name;
    EXPECT_EQ(write.key.EnumKey(0, name), RegStatus::AccessDenied);
    EXPECT_EQ(write.key.NotifyChange(platform::RegSubtree::KeyOnly, platform::RegNotifyFilter::All)
                  .status,
              RegStatus::AccessDenied);
}

struct NameCase {
    const char* label;
    std::u16string name;
};

// GoogleTest finds this by its name and prints the label for a parameter, not the raw contents,
// which may hold a NUL or quotes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryNames : public Registry, public testing::WithParamInterface<NameCase> {};

// Names are data: none of them may turn into a file, a folder or SQL.
TEST_P(RegistryNames, StayNames) {
    const std::u16string& name = GetParam().name;
    RegKey key = Make(u"Software\\Names");
    ASSERT_EQ(key.SetDword(name, 7), RegStatus::Success);
    std::uint32_t v = 0;
    EXPECT_EQ(key.GetDword(name, v), RegStatus::Success);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(key.ValueNames(), std::vector<std::u16string>{name});
    // A backslash separates keys in a path, so that name can be a value name but not the name of a
    // single subkey.
    if (name.find(u'\\') == std::u16string::npos) {
        auto sub = key.CreateSubKey(name, kAll);
        ASSERT_TRUE(sub);
        EXPECT_EQ(key.SubKeyNames(), std::vector<std::u16string>{name});
    }
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(scratch / "hives"))
        files.push_back(e.path().filename().string());
    // A test for the start of the name, so side files that the database keeps beside user.db pass.
    // A name that had turned into a file or folder here would not.
    for (const auto& f : files)
        EXPECT_EQ(f.rfind("user.db", 0), 0u) << f;
}

// The Nul name is built with its length of 3, because a string made from the bare literal would
// end at the NUL and test only "a".
INSTANTIATE_TEST_SUITE_P(
    Table, RegistryNames,
    testing::Values(NameCase{"Dots", u".."}, NameCase{"Slashes", u"../../etc/passwd"},
                    NameCase{"Backslash", u"a\\b"}, NameCase{"Nul", std::u16string(u"a\0b", 3)},
                    NameCase{"Quote", u"x'); DROP TABLE keys; --"},
                    NameCase{"Percent", u"%s%n*?[]"}, NameCase{"NonBmp", u"\U0001F4F7 K\u00E9y"}),
    [](const auto& info) { return info.param.label; });

TEST_F(Registry, BadPathsAndOverLongNamesAreRefused) {
    // The last two rows fix the limit for one part of a path: 255 characters are accepted and 256
    // are not.
    struct Row {
        std::u16string path;
        RegStatus status;
    } rows[] = {{u"\\Software", RegStatus::BadPathname},
                {u"Software\\\\Zorvel", RegStatus::BadPathname},
                {std::u16string(256, u'k'), RegStatus::InvalidParameter},
                {std::u16string(255, u'k'), RegStatus::Success}};
    for (const auto& row : rows) {
        EXPECT_EQ(RegKey::Create(RegHive::CurrentUser, row.path, kAll).status, row.status)
            << row.path.size();
    }
    // Each part is a single character, so it is the depth of 513 keys that is refused here, not
    // the length of a name.
    std::u16string deep;
    for (int i = 0; i < 513; ++i)
        deep += u"d\\";
    EXPECT_EQ(RegKey::Create(RegHive::CurrentUser, deep, kAll).status, RegStatus::InvalidParameter);
    RegKey key = Make(u"Software");
    // Value names have a limit of their own, far above that of key names: 16383 characters pass
    // and one more does not.
    EXPECT_EQ(key.SetDword(std::u16string(16384, u'v'), 1), RegStatus::InvalidParameter);
    EXPECT_EQ(key.SetDword(std::u16string(16383, u'v'), 1), RegStatus::Success);
    // One byte above the largest value size.
    std::vector<std::uint8_t> huge(platform::kRegMaxValueSize + 1);
    EXPECT_EQ(key.SetBinary(u"huge", huge), RegStatus::InvalidParameter);
    // A hive number outside the enumeration is reported as a status like other bad arguments.
    EXPECT_EQ(RegKey::Open(RegHive(7), u"x", kAll).status, RegStatus::InvalidParameter);
}

TEST_F(Registry, MissingUserFolderIsCreatedPrivate) {
    // Several levels are missing, so the registry has to create the parents as well before it can
    // place the hive.
    const auto dir = scratch / "deep" / "er" / "hives";
    setenv("ZORVEL_HIVE_DIR", dir.c_str(), 1);
    ASSERT_TRUE(RegKey::Create(RegHive::CurrentUser, u"Software", kAll));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The folder must be open to its owner only, and the hive file must give no rights to group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "user.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // Without ZORVEL_HIVE_DIR the user hive goes below XDG_CONFIG_HOME.
    unsetenv("ZORVEL_HIVE_DIR");
    // RegHivePath reads the environment anew. This expects XDG_CONFIG_HOME to point at the config
    // folder in scratch.
    EXPECT_EQ(platform::RegHivePath(RegHive::CurrentUser),
              (scratch / "config" / "zorvel" / "user.db").string());
    EXPECT_EQ(platform::RegHivePath(RegHive::LocalMachine),
              (platform::MachineDataFolder() / "machine.db").string());
    // Environment changes outlast the test body, so the variable is set back to the scratch hive
    // folder.
    setenv("ZORVEL_HIVE_DIR", (scratch / "hives").c_str(), 1);
}

TEST_F(Registry, CorruptHiveGivesBadDbAndIsNotOverwritten) {
    // The broken files differ in how far they look like SQLite: not at all, a header cut after 9
    // bytes, and the full 16-byte header followed by 4000 bytes of garbage. The lengths are given
    // because that header ends in a NUL.
    struct Row {
        const char* label;
        std::string bytes;
    } rows[] = {
        {"Text", "this is not a database\n"},
        {"TruncatedHeader", std::string("SQLite fo", 9)},
        {"GarbageAfterHeader", std::string("SQLite format 3\0", 16) + std::string(4000, 'x')}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto file = scratch / "hives" / "machine.db";
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << row.bytes; }
        // Create is the call most likely to replace the file with a new hive. It must report BadDb
        // just as Open and the consistency check do.
        EXPECT_EQ(RegKey::Create(RegHive::LocalMachine, u"SOFTWARE", kAll).status,
                  RegStatus::BadDb);
        EXPECT_EQ(RegKey::Open(RegHive::LocalMachine, u"", RegAccess::Read).status,
                  RegStatus::BadDb);
        EXPECT_EQ(platform::RegVerifyHive(RegHive::LocalMachine), RegStatus::BadDb);
        // Compares the whole contents after the three calls, so even a partial repair or a
        // rewritten header would show.
        std::ifstream in(file, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(now, row.bytes);
    }
}

// Runs the sqlite3 program on the file: nullopt when it is not installed,
// else whether it ran the statements.
std::optional<bool> MakeWithSqlite(const std::filesystem::path& file, std::string sql) {
    std::string path = file.string();
    char* argv[] = {const_cast<char*>("sqlite3"), path.data(), sql.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv, environ) != 0)
        return std::nullopt;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(Registry, ForeignSqliteDatabaseIsRefused) {
    // A sound SQLite file that is not a hive, made by the sqlite3 program.
    const auto file = scratch / "hives" / "user.db";
    // The table is called keys, as in a real hive, so a matching table name must not be enough for
    // the file to be accepted.
    const auto made = MakeWithSqlite(file, "CREATE TABLE keys(x); INSERT INTO keys VALUES(1);");
    if (!made)
        GTEST_SKIP() << "the sqlite3 program is not installed";
    ASSERT_TRUE(*made);
    const auto before = std::filesystem::file_size(file);
    EXPECT_EQ(RegKey::Create(RegHive::CurrentUser, u"Software", kAll).status, RegStatus::BadDb);
    // Neither a hive's tables nor other pages may have been added to the refused file.
    EXPECT_EQ(std::filesystem::file_size(file), before);
}

// The wall clock in nanoseconds since 1970, the unit of lastWriteUnixNs, so the two can be
// compared directly. A steady clock has no such epoch.
std::int64_t NowUnixNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A key's last-write time is that of its newest change, whether the change was
// to a value written anew, rewritten or deleted; it never goes back.
TEST_F(Registry, LastWriteTimeIsThatOfTheNewestChange) {
    RegKey key = Make(u"Software\\Stamped");
    ASSERT_EQ(key.SetDword(u"kept", 1), RegStatus::Success);
    // The rows run in order and build on each other: KEPT rewrites the value set above and makes
    // it the newest, and the third row deletes it. The key's time must then move forward, though
    // the newest value is gone.
    const struct {
        const char* change;
        std::function<RegStatus()> run;
    } rows[] = {
        {"new value", [&] { return key.SetDword(u"fresh", 2); }},
        {"value rewritten", [&] { return key.SetDword(u"KEPT", 3); }},
        {"newest value deleted", [&] { return key.DeleteValue(u"kept"); }},
        {"value written through another handle",
         [&] {
             auto other = RegKey::Open(RegHive::CurrentUser, u"software\\stamped", kAll);
             return other ? other.key.SetDword(u"other", 4) : other.status;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        // Taken right before and after the change. The stamp must lie between the two, so one left
        // over from an earlier row fails the lower bound.
        const std::int64_t before = NowUnixNs();
        ASSERT_EQ(row.run(), RegStatus::Success);
        const std::int64_t after = NowUnixNs();
        platform::RegKeyInfo info;
        ASSERT_EQ(key.QueryInfo(info), RegStatus::Success);
        EXPECT_GE(info.lastWriteUnixNs, before);
        EXPECT_LE(info.lastWriteUnixNs, after);
    }
}

// A hive made before values carried their own stamps opens, reads as it was
// and takes writes.
TEST_F(Registry, HiveOfTheEarlierLayoutOpensAndTakesWrites) {
    const auto file = scratch / "hives" / "user.db";
    // Key "Old" (stamp 1000) with the dword V = 7, in the layout of that time.
    std::string sql =
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " path BLOB NOT NULL UNIQUE, fold BLOB NOT NULL, name BLOB NOT NULL,"
        " stamp INTEGER NOT NULL);"
        "CREATE INDEX keys_children ON keys(parent, fold);"
        "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
        " fold BLOB NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
        " UNIQUE(key, fold));"
        "CREATE TABLE changes(seq INTEGER PRIMARY KEY, path BLOB NOT NULL,"
        " filter INTEGER NOT NULL);"
        "INSERT INTO keys VALUES(1, 0, x'', x'', x'', 0);"
        "INSERT INTO keys VALUES(2, 1, x'004F004C0044', x'004F004C0044', x'4F006C006400', 1000);"
        "INSERT INTO vals VALUES(1, 2, x'0056', x'5600', 4, x'07000000');"
        "PRAGMA application_id = 1515341617; PRAGMA user_version = 1;"
        "PRAGMA journal_mode = WAL;";
    const auto made = MakeWithSqlite(file, sql);
    if (!made)
        GTEST_SKIP() << "the sqlite3 program is not installed";
    ASSERT_TRUE(*made);

    // The stored name is Old, so the case-blind lookup has to work on rows that this code did not
    // write.
    auto old = RegKey::Open(RegHive::CurrentUser, u"old", kAll);
    ASSERT_TRUE(old) << platform::ToWin32(old.status);
    std::uint32_t v = 0;
    EXPECT_EQ(old.key.GetDword(u"v", v), RegStatus::Success);
    EXPECT_EQ(v, 7u);
    platform::RegKeyInfo info;
    ASSERT_EQ(old.key.QueryInfo(info), RegStatus::Success);
    // Values of this layout have no stamp, so the key's own 1000 is what counts until something is
    // written.
    EXPECT_EQ(info.lastWriteUnixNs, 1000);
    EXPECT_EQ(info.values, 1u);

    const std::int64_t before = NowUnixNs();
    ASSERT_EQ(old.key.SetDword(u"w", 8), RegStatus::Success);
    ASSERT_EQ(old.key.QueryInfo(info), RegStatus::Success);
    // The first write has to move the time from 1000 to the present.
    EXPECT_GE(info.lastWriteUnixNs, before);
    // The old value keeps its spelling and its place before the new one.
    EXPECT_EQ(old.key.ValueNames(), (std::vector<std::u16string>{u"V", u"w"}));
    EXPECT_EQ(platform::RegVerifyHive(RegHive::CurrentUser), RegStatus::Success);
}

TEST_F(Registry, NotificationSeesMatchingChangesOnly) {
    RegKey key = Make(u"SOFTWARE\\Classes\\CLSID\\{b753a2ae}\\EnumList", RegHive::LocalMachine);
    auto other = RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Other", kAll);
    ASSERT_TRUE(other);
    // Two notifications on one key with different scope: this one covers the subtree and all kinds
    // of change, flat only values of the key itself. Each has its own signal, so waiting on one
    // does not clear the other.
    auto sub = key.NotifyChange(platform::RegSubtree::WithSubtree, platform::RegNotifyFilter::All);
    ASSERT_TRUE(sub);
    auto flat = key.NotifyChange(platform::RegSubtree::KeyOnly, platform::RegNotifyFilter::LastSet);
    ASSERT_TRUE(flat);
    EXPECT_FALSE(sub.notification.IsSignalled());

    // A change in the same hive but outside the watched key. The short wait gives a wrong signal
    // time to arrive.
    ASSERT_EQ(other.key.SetDword(u"unrelated", 1), RegStatus::Success);
    EXPECT_FALSE(sub.notification.Wait(std::chrono::milliseconds(100)));

    // Creating the subkey and setting its value are two changes below the key. Both concern sub,
    // and neither concerns flat.
    auto dev = key.CreateSubKey(u"{DEVICE}", kAll);
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev.key.SetString(u"appProtocol", u"PAIR"), RegStatus::Success);
    EXPECT_TRUE(sub.notification.Wait(std::chrono::seconds(2)));
    // Both changes came before the wait: one notification for the batch.
    EXPECT_FALSE(sub.notification.IsSignalled());
    EXPECT_FALSE(flat.notification.Wait(std::chrono::milliseconds(100)));

    // A value of the key itself matches both, so each notification must signal.
    ASSERT_EQ(key.SetDword(u"STATE", 1), RegStatus::Success);
    EXPECT_TRUE(flat.notification.Wait(std::chrono::seconds(2)));
    EXPECT_TRUE(sub.notification.Wait(std::chrono::seconds(2)));
}

TEST_F(Registry, SubscriptionCallsBackAndDeletionOfTheKeyFires) {
    RegKey key = Make(u"Software\\Watched");
    // Declared before the subscription and so destroyed after it, because the callback uses them
    // by reference. The mutex guards calls, which the callback may change while the test waits.
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    RegStatus status{};
    auto sub = key.Subscribe(
        platform::RegSubtree::KeyOnly, platform::RegNotifyFilter::LastSet,
        [&] {
            std::lock_guard lock(mu);
            ++calls;
            cv.notify_all();
        },
        &status);
    ASSERT_EQ(status, RegStatus::Success);
    ASSERT_TRUE(sub.IsActive());
    auto parent = RegKey::Open(RegHive::CurrentUser, u"Software", kAll);
    ASSERT_TRUE(parent);
    ASSERT_EQ(key.SetDword(u"a", 1), RegStatus::Success);
    {
        std::unique_lock lock(mu);
        // The predicate covers a callback that ran before the wait began. It asks for at least one
        // call, since the test does not fix how many calls a change brings.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(2), [&] { return calls >= 1; }));
    }
    // Deleted through the parent handle. The subscription asks only for value changes of the key
    // itself, yet the end of that key must still reach it.
    ASSERT_EQ(parent.key.DeleteTree(u"Watched"), RegStatus::Success);
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(2), [&] { return calls >= 2; }));
    }
    sub.Stop();
    EXPECT_FALSE(sub.IsActive());
}

}  // namespace
