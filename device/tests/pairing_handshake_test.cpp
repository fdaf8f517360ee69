// The network pairing handshake's registry values as the wizard reads them.
#include "device/pairing_handshake.h"

#include <gtest/gtest.h>

#include "device/registry_monitor.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

RegKey List() {
    return std::move(RegKey::Create(RegHive::LocalMachine, kEnumListKey, RegAccess::AllAccess).key);
}

void Device(const std::u16string& key, const char16_t* protocol, const char16_t* name) {
    auto d = List().CreateSubKey(key, RegAccess::AllAccess);
    ASSERT_TRUE(d);
    if (protocol) {
        ASSERT_EQ(d.key.SetString(u"appProtocol", protocol), RegStatus::Success);
    }
    if (name) {
        ASSERT_EQ(d.key.SetString(u"NAME", name), RegStatus::Success);
    }
}

class PairingHandshake : public ::testing::Test {
protected:
    platform::testing::ScratchDir scratch;
};

TEST_F(PairingHandshake, OnlyDevicesOfferingPairingAreListed) {
    EXPECT_TRUE(EnumList::ListPairingDevices().empty());  // no key at all
    EXPECT_FALSE(EnumList::ReadRequest().has_value());
    Device(u"{A}", u"PAIR", u"Camera");
    Device(u"{B}", u"pair", u"Camera");  // same name, other device; case of the protocol ignored
    Device(u"{C}", u"PAIR", nullptr);    // no name: not listed
    Device(u"{D}", u"LQ3T", u"Paired camera");
    Device(u"{E}", nullptr, u"No protocol");
    Device(u"{F}", u"PAIRS", u"Longer protocol");
    auto rows = EnumList::ListPairingDevices();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].subKey, u"{A}");
    EXPECT_EQ(rows[1].subKey, u"{B}");
    EXPECT_EQ(rows[0].name, u"Camera");
    EXPECT_EQ(rows[1].name, u"Camera");
}

TEST_F(PairingHandshake, PresenceOfTheDeviceBeingPaired) {
    Device(u"{A}", u"PAIR", u"Camera");
    Device(u"{D}", u"LQ3T", u"Paired camera");
    struct Case {
        const char16_t* guid;
        bool present;
    } cases[] = {{u"{A}", true}, {u"{a}", false}, {u"{D}", false}, {u"", false}, {u"{Z}", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.guid)));
        ASSERT_EQ(List().SetString(u"GUID", c.guid), RegStatus::Success);
        EXPECT_EQ(EnumList::IsPairingDevicePresent(), c.present);
    }
}

TEST_F(PairingHandshake, CodeIsReadWholeAndNeverLeftFromAnEarlierPairing) {
    struct Case {
        const char16_t* stored;
        std::string read;
    } cases[] = {{u"1234", "1234"},
                 {u"123456789", "123456789"},
                 {u"1234567890123456", "1234567890123456"},
                 {u"12345678901234567", ""},  // more than the wizard takes
                 {u"", ""},
                 {u"12\u00e934", ""}};  // no typed code can equal it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        ASSERT_EQ(List().SetString(u"Authenticate", c.stored), RegStatus::Success);
        EXPECT_EQ(EnumList::ReadCode(), c.read);
    }
    ASSERT_EQ(List().SetString(u"Authenticate", u"4321"), RegStatus::Success);
    ASSERT_TRUE(EnumList::WritePairRequest(u"{A}"));
    EXPECT_EQ(EnumList::ReadCode(), "");
    auto request = EnumList::ReadRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->guid, u"{A}");
    EXPECT_EQ(request->state, EnumList::kPairRequest);
}

TEST_F(PairingHandshake, RemovingTheEntryDeletesTheDeviceAndSetsState) {
    Device(u"{A}", u"PAIR", u"Camera");
    Device(u"{B}", u"PAIR", u"Other");
    ASSERT_TRUE(List().CreateSubKey(u"{A}\\deeper", RegAccess::AllAccess));
    ASSERT_EQ(List().SetString(u"GUID", u"{A}"), RegStatus::Success);
    EnumList::RemovePairingDeviceEntry(EnumList::kRefuse);
    auto rows = EnumList::ListPairingDevices();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].subKey, u"{B}");
    EXPECT_EQ(EnumList::ReadState(), EnumList::kRefuse);
}

}  // namespace
