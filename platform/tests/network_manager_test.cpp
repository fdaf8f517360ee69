/*
 * Checks the conversions between hardware addresses, adapter keys in GUID form and raw GUID bytes,
 * and how errors reported over D-Bus are classed.
 */
#include "platform/network_manager.h"

#include <gtest/gtest.h>

namespace platform::nm {
namespace {

TEST(AdapterKeyTest, OneKeyPerHardwareAddress) {
    // The key is a fixed prefix followed by the twelve address digits in upper case. Input that is
    // not six pairs of hex digits gives an empty key.
    EXPECT_EQ(AdapterKey("a2:b9:a6:cd:b3:c9"), "{4C574E4D-0000-0000-0000-A2B9A6CDB3C9}");
    EXPECT_EQ(AdapterKey("A2:B9:A6:CD:B3:C9"), AdapterKey("a2:b9:a6:cd:b3:c9"));
    for (const char* bad : {"", "00:11:22:33:44", "00:11:22:33:44:55:66", "zz:11:22:33:44:55"})
        EXPECT_EQ(AdapterKey(bad), "") << bad;
}

// The Wi-Fi library's 16 bytes and the adapter list's text name the same adapter.
TEST(AdapterKeyTest, GuidBytesRoundTrip) {
    std::string key = "{01234567-89AB-CDEF-0011-A2B9A6CDB3C9}";
    auto guid = KeyToGuid(key);
    ASSERT_TRUE(guid);
    // The groups 01234567, 89AB and CDEF are stored with their bytes reversed, so the array starts
    // 67 45 23 01 AB 89. The last two groups keep their written order.
    EXPECT_EQ((*guid)[0], 0x67);  // the first group is little-endian
    EXPECT_EQ((*guid)[3], 0x01);
    EXPECT_EQ((*guid)[4], 0xAB);
    EXPECT_EQ((*guid)[8], 0x00);
    EXPECT_EQ((*guid)[15], 0xC9);
    EXPECT_EQ(GuidToKey(*guid), key);
    // The last entry has the right length, braces and digit count, and fails only because its
    // hyphens are in the wrong places.
    for (const char* bad :
         {"", "01234567-89AB-CDEF-0011-A2B9A6CDB3C9", "{01234567-89AB-CDEF-0011-A2B9A6CDB3CG}",
          "{0123456789AB-CDEF-0011-A2B9A6CDB3C9-}"})
        EXPECT_FALSE(KeyToGuid(bad)) << bad;
}

TEST(NmErrorTest, RefusalsAndAbsenceAreTold) {
    EXPECT_TRUE((NmError{"org.freedesktop.NetworkManager.PermissionDenied", ""}).Denied());
    EXPECT_TRUE((NmError{"org.freedesktop.NetworkManager.Settings.PermissionDenied", ""}).Denied());
    EXPECT_FALSE((NmError{"org.freedesktop.NetworkManager.Failed", ""}).Denied());
    EXPECT_TRUE((NmError{"org.freedesktop.DBus.Error.ServiceUnknown", ""}).NotRunning());
    // A default-made error converts to false, which stands for success.
    EXPECT_FALSE(NmError{});
}

}  // namespace
}  // namespace platform::nm
