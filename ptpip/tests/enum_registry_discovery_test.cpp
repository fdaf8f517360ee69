// The device list and pairing values in the enumerator key, on a real hive.
#include <gtest/gtest.h>

#include <fstream>

#include "discovery_reports.h"
#include "enum_registry.h"
#include "guid_text.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"

namespace ptpip {
namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;
using platform::RegType;
using testing::ReportLog;

constexpr std::u16string_view kId = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";

// A device with a full id and no applications; tests change single fields of it.
ListedDevice Device() {
    ListedDevice d;
    d.address[0] = 192, d.address[1] = 168, d.address[2] = 0, d.address[3] = 5;
    d.port = 15740;
    d.instanceName = "Studio Camera";
    d.deviceId = std::u16string(kId);
    d.vendorId = 0xC2D;
    d.productId = 0x1A2;
    d.sequence = 3;
    d.version = 0x10;
    return d;
}

// A missing key comes back as one that is not open, which is how tests check that an entry was
// deleted.
RegKey OpenDevice(std::u16string_view id) {
    auto key =
        RegKey::Open(RegHive::LocalMachine,
                     std::u16string(kEnumListKey) + u"\\" + std::u16string(id), RegAccess::Read);
    return std::move(key.key);
}

// A failed read is a test failure in itself, with the value's name in the message.
std::uint32_t Dword(const RegKey& k, std::u16string_view name) {
    std::uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(k.GetDword(name, v), RegStatus::Success) << std::string(name.begin(), name.end());
    return v;
}

class EnumRegistryTest : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
    ReportLog log;
    // The report is made before this returns, so tests read the log without waiting.
    void Write(const ListedDevice& d, std::u16string_view name, bool arrived) {
        WriteEnumListEntry(d, name, arrived, &ReportLog::Routine, &log);
    }
};

// Fixes the stored layout value by value, because other programs read these entries; a changed
// name, width or byte order shows up here.
TEST_F(EnumRegistryTest, ArrivedDeviceGetsEveryValueInTheListedForm) {
    Write(Device(), u"Studio Camera", true);
    RegKey k = OpenDevice(kId);
    ASSERT_TRUE(k.IsOpen());
    EXPECT_EQ(Dword(k, u"IPType"), 4u);
    EXPECT_EQ(Dword(k, u"IPV4_1"), 192u);
    EXPECT_EQ(Dword(k, u"IPV4_2"), 168u);
    EXPECT_EQ(Dword(k, u"IPV4_3"), 0u);
    EXPECT_EQ(Dword(k, u"IPV4_4"), 5u);
    // Byte-swapped: 15740 is 0x3D7C and is stored as 0x7C3D.
    EXPECT_EQ(Dword(k, u"IPV4Port"), 0x7C3Du);
    EXPECT_EQ(Dword(k, u"IPV6_1"), 0x0500A8C0u);
    EXPECT_EQ(Dword(k, u"IPV6_2"), 0x7C3Du);
    EXPECT_EQ(Dword(k, u"IPV6_3"), 0u);
    EXPECT_EQ(Dword(k, u"IPV6Port"), 0u);
    EXPECT_EQ(Dword(k, u"vendorID"), 0xC2Du);
    EXPECT_EQ(Dword(k, u"productID"), 0x1A2u);
    EXPECT_EQ(Dword(k, u"SEQ"), 3u);
    EXPECT_EQ(Dword(k, u"VER"), 0x10u);
    platform::RegValue url;
    ASSERT_EQ(k.QueryValue(u"URL", url), RegStatus::Success);
    EXPECT_EQ(url.type, RegType::Sz);
    // A fixed field of 40 UTF-16 units, 80 bytes, whatever the length of the text.
    ASSERT_EQ(url.data.size(), 80u);
    std::u16string text(reinterpret_cast<const char16_t*>(url.data.data()), 40);
    EXPECT_EQ(text.substr(0, text.find(u'\0')), u"ptp://192.168.0.5:15740/");
    // From the first zero on there must be nothing but zeros: the URL takes 24 units and the other
    // 16 are padding, so no leftover memory gets into the registry.
    EXPECT_EQ(text.find_first_not_of(u'\0', text.find(u'\0')), std::u16string::npos);
    // Without applications there is neither an APP value nor appProtocol.
    platform::RegValue none;
    EXPECT_EQ(k.QueryValue(u"APP1", none), RegStatus::FileNotFound);
    EXPECT_EQ(k.QueryValue(u"appProtocol", none), RegStatus::FileNotFound);

    auto seen = log.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 1u);
    EXPECT_EQ(seen[0].url, u"ptp://192.168.0.5:15740/");
    EXPECT_EQ(seen[0].deviceId, kId);
    // Ids are reported as eight upper-case hex digits, padded with zeros, while the registry holds
    // them as numbers.
    EXPECT_EQ(seen[0].vendor, u"00000C2D");
    EXPECT_EQ(seen[0].product, u"000001A2");
    EXPECT_EQ(seen[0].transport, u"PTPIP");
    EXPECT_EQ(seen[0].version, 0x10u);
    EXPECT_TRUE(seen[0].appsNull);
}

TEST_F(EnumRegistryTest, ApplicationsNameLengthAndGoneReport) {
    ListedDevice d = Device();
    d.applications = {u"PAIR", u"LQ3T"};
    Write(d, u"A name of fifty characters, far more than it keeps", true);
    RegKey k = OpenDevice(kId);
    ASSERT_TRUE(k.IsOpen());
    std::u16string s;
    EXPECT_EQ(k.GetString(u"APP1", s), RegStatus::Success);
    EXPECT_EQ(s, u"PAIR");
    EXPECT_EQ(k.GetString(u"APP2", s), RegStatus::Success);
    EXPECT_EQ(s, u"LQ3T");
    platform::RegValue raw;
    ASSERT_EQ(k.QueryValue(u"appProtocol", raw), RegStatus::Success);
    // The four units of "PAIR" at 2 bytes each. Read raw, as GetString would not show whether a
    // zero was stored.
    EXPECT_EQ(raw.data.size(), 8u);  // no terminating zero
    ASSERT_EQ(k.QueryValue(u"NAME", raw), RegStatus::Success);
    ASSERT_EQ(raw.data.size(), 80u);
    std::u16string name(reinterpret_cast<const char16_t*>(raw.data.data()), 40);
    // 39 characters are kept of the 50, which leaves the last of the 40 units for the terminating
    // zero.
    EXPECT_EQ(name.substr(0, name.find(u'\0')), u"A name of fifty characters, far more th");
    // The test's own handle is closed before the next call deletes the key.
    k.Close();

    // With arrived false the subkey is removed, and the report still carries the device's values,
    // applications included.
    Write(d, u"x", false);
    EXPECT_FALSE(OpenDevice(kId).IsOpen());
    auto seen = log.All();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, 0u);
    EXPECT_EQ(seen[1].apps, (std::vector<std::u16string>{u"PAIR", u"LQ3T"}));
}

// An id from the network that is no GUID text never names a key; the device
// is still reported.
TEST_F(EnumRegistryTest, DeviceIdOtherThanGuidTextWritesNothing) {
    // Only the exact braced upper-case form is accepted. The fourth id is a proper GUID in lower
    // case and the last has one character too many, so neither a loose parse nor a prefix match
    // would pass.
    for (std::u16string id :
         {std::u16string(), std::u16string(u"{}"), std::u16string(u"{..\\..\\X}"),
          std::u16string(u"{01234567-89ab-cdef-0123-456789abcdef}"),
          std::u16string(u"{01234567-89AB-CDEF-0123-456789ABCDEF}x")}) {
        ListedDevice d = Device();
        d.deviceId = id;
        Write(d, u"n", true);
    }
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::Read);
    // The list key need not exist, as nothing valid was written; if it does, it has to be empty.
    if (list) {
        EXPECT_TRUE(list.key.SubKeyNames().empty());
        EXPECT_TRUE(list.key.ValueNames().empty());
    }
    // One report for each of the five ids.
    EXPECT_EQ(log.Count(), 5u);
}

// Sets up one of each kind first: a device subkey, the digits and a state other than zero. STATE
// itself is kept and set to 0, not deleted.
TEST_F(EnumRegistryTest, ResetLeavesOnlyStateZero) {
    Write(Device(), u"n", true);
    WriteAuthenticate("123456");
    WriteState(PairingState::DigitsReady);
    ResetEnumList();
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::Read);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list.key.SubKeyNames().empty());
    EXPECT_EQ(list.key.ValueNames(), std::vector<std::u16string>{u"STATE"});
    EXPECT_EQ(Dword(list.key, u"STATE"), 0u);
}

TEST_F(EnumRegistryTest, PairingRequestReadsOnlyAValidGuidAndWritesThePairedEntry) {
    Write(Device(), u"Studio Camera", true);
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::AllAccess);
    ASSERT_TRUE(list);
    // No transport runs in this test, so STATE may go in before GUID; nothing acts on the
    // half-written request.
    ASSERT_EQ(list.key.SetDword(u"STATE", 1), RegStatus::Success);
    ASSERT_EQ(list.key.SetString(u"GUID", kId), RegStatus::Success);
    auto r = ReadPairingRequest();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, 1u);
    ASSERT_TRUE(r->guid);
    // The id is parsed to binary and formatted back, so equal text shows that no digit group was
    // swapped on the way.
    EXPECT_EQ(FormatGuidText(*r->guid), kId);
    // Name and URL are not part of the request; they are looked up in the device's subkey written
    // above.
    EXPECT_TRUE(r->haveDevice);
    EXPECT_EQ(r->name, u"Studio Camera");
    EXPECT_EQ(r->url, u"ptp://192.168.0.5:15740/");

    // Takes no argument: it works on whatever GUID the list key holds at the time, so it has to
    // check that text itself.
    WritePairedListEntry();
    auto paired =
        RegKey::Open(RegHive::LocalMachine,
                     std::u16string(kPairedListKey) + u"\\" + std::u16string(kId), RegAccess::Read);
    ASSERT_TRUE(paired);
    EXPECT_EQ(Dword(paired.key, u"flags"), 1u);
    EXPECT_EQ(Dword(paired.key, u"vendorID"), 0xC2Du);
    platform::RegValue v;
    ASSERT_EQ(paired.key.QueryValue(u"enumeratorID", v), RegStatus::Success);
    EXPECT_EQ(v.data.size(), 24u);  // "ZvPtpEnumLQ3" as UTF-16, no zero

    // Another process writing a path into GUID gets no key opened or made.
    ASSERT_EQ(list.key.SetString(u"GUID", u"..\\..\\Parameters"), RegStatus::Success);
    // The request is still returned, since STATE is readable; just the id is left out of it.
    r = ReadPairingRequest();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->guidText);
    WritePairedListEntry();
    auto pairedList = RegKey::Open(RegHive::LocalMachine, kPairedListKey, RegAccess::Read);
    ASSERT_TRUE(pairedList);
    // The entry from the first call is still the only one, so the second call wrote nothing.
    EXPECT_EQ(pairedList.key.SubKeyNames().size(), 1u);
}

TEST_F(EnumRegistryTest, WithoutAWritableMachineHiveDevicesAreStillReported) {
    // A folder cannot be made below a regular file, not even by root, so the hive is out of reach
    // whatever rights the test runs with.
    auto blocker = scratch.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    setenv("ZORVEL_HIVE_DIR", (blocker / "hives").c_str(), 1);
    Write(Device(), u"n", true);
    // These calls have no registry to work on and must simply return. They make no report either,
    // so the log holds just the one from Write.
    ResetEnumList();
    WriteState(PairingState::Pair);
    EXPECT_FALSE(ReadPairingRequest());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.All()[0].kind, 1u);
}

}  // namespace
}  // namespace ptpip
