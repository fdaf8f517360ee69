// Field-by-field comparison of a profile with what came back from a file.
#pragma once

#include <gtest/gtest.h>

#include "device/profile_dataset.h"

enum class CompareFields {
    kInUse,  // only the fields the profile's kind uses (the text file writes no others)
    kAll,    // every field a file carries, used or not
};

// Secrets never travel in a file: b holds no WLAN key and no FTP password.
inline void ExpectSameExportedFields(const ProfileDataset& a, const ProfileDataset& b,
                                     CompareFields which = CompareFields::kInUse) {
    const bool all = which == CompareFields::kAll;
    EXPECT_EQ(a.GetProfileName(), b.GetProfileName());
    EXPECT_EQ(a.GetProfileType(), b.GetProfileType());
    EXPECT_EQ(a.GetConnectionMode(), b.GetConnectionMode());
    EXPECT_EQ(a.GetInterface(), b.GetInterface());
    EXPECT_EQ(a.GetTcpIpFlags(), b.GetTcpIpFlags());
    if (all || (a.GetTcpIpFlags() & kTcpIpAuto) != kTcpIpAuto) {
        EXPECT_EQ(a.GetIpAddress(), b.GetIpAddress());
        EXPECT_EQ(a.GetSubnetPrefixLength(), b.GetSubnetPrefixLength());
        if (all || (a.GetTcpIpFlags() & kTcpIpGateway)) {
            EXPECT_EQ(a.GetGateway(), b.GetGateway());
        }
        if (all || (a.GetTcpIpFlags() & kTcpIpDns)) {
            EXPECT_EQ(a.GetDnsServer(), b.GetDnsServer());
        }
    }
    if (all || a.GetInterface() == 3) {
        EXPECT_EQ(a.GetSsid(), b.GetSsid());
        EXPECT_EQ(a.GetWlanMode(), b.GetWlanMode());
        EXPECT_EQ(a.GetWlanChannel(), b.GetWlanChannel());
        EXPECT_EQ(a.GetAuthType(), b.GetAuthType());
        EXPECT_EQ(a.GetEncryptionMode(), b.GetEncryptionMode());
        EXPECT_EQ(a.GetKeyIndex(), b.GetKeyIndex());
    }
    if (all || a.GetProfileType() == 2) {
        EXPECT_EQ(a.GetFtpServerType(), b.GetFtpServerType());
        EXPECT_EQ(a.GetFtpServer(), b.GetFtpServer());
        EXPECT_EQ(a.GetFtpPath(), b.GetFtpPath());
        EXPECT_EQ(a.GetFtpPort(), b.GetFtpPort());
        // The user without anonymous login and the proxy while it is used.
        if (!(a.GetFtpServerType() & kFtpAnonymous)) {
            EXPECT_EQ(a.GetFtpUser(), b.GetFtpUser());
        }
        if (a.GetFtpServerType() & kFtpProxy) {
            EXPECT_EQ(a.GetFtpProxyServer(), b.GetFtpProxyServer());
            EXPECT_EQ(a.GetFtpProxyPort(), b.GetFtpProxyPort());
        }
    }
    EXPECT_TRUE(b.GetEncryptionKey().empty());
    EXPECT_TRUE(b.GetFtpPassword().empty());
}
