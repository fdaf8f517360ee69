// Session values for the profile-file tests: what a device session would
// report after reading a device, set per case.
#pragma once

#include "device/profile_dataset.h"
#include "device/profile_fields.h"

struct TestProfileSession final : ProfileSessionContext {
    int hardwareKind = 0;
    int category = 0;
    std::uint32_t hardwareFlags = 255;
    std::uint32_t supportedTypes = 0;
    int possessionFaculty = 0;
    std::string model = "LQ-M 2";
    ProfileDataset edited;
    int commits = 0;

    TestProfileSession() { SetProfileSessionContext(this); }
    ~TestProfileSession() override { SetProfileSessionContext(nullptr); }

    int GetHardwareKind() const override { return hardwareKind; }
    void SetHardwareKind(int kind) override { hardwareKind = kind; }
    int GetCameraCategory() const override { return category; }
    bool HasStateFlags60() const override {
        return hardwareFlags != 255 && (hardwareFlags & 0x60) != 0;
    }
    std::uint32_t GetSupportedProfileTypes() const override { return supportedTypes; }
    int GetPossessionFaculty() const override { return possessionFaculty; }
    ProfileDataset PrepareEditedProfile() const override {
        return ProfileDataset(kProfileVersion400);
    }
    void CommitEditedProfile(const ProfileDataset& profile) override {
        ++commits;
        edited = profile;
    }
    std::string GetDeviceModel() const override { return model; }
    bool GetResponderGuid(std::array<std::uint8_t, 16>& guid) const override {
        for (int i = 0; i < 16; ++i)
            guid[i] = static_cast<std::uint8_t>(i);
        return true;
    }
    bool GetComputerGuid(std::array<std::uint8_t, 16>& guid) const override {
        guid.fill(0xAB);
        return true;
    }
    std::string GetAppTitle() const override { return "Linkwright"; }
    std::string GetProductVersionMajorMinor() const override { return "2.1"; }
};

// Two profiles of the kinds the fixture files hold.
inline ProfileDataset FtpOverWlan() {
    ProfileDataset p;
    p.SetProfileName("Studio, \"A\"");
    p.SetProfileType(2);
    p.SetConnectionMode(3);
    p.SetInterface(3);
    p.SetTcpIpFlags(kTcpIpGateway | kTcpIpDns);
    p.SetIpAddressText("192.168.1.100");
    p.SetSubnetMaskText("255.255.255.0");
    p.SetGatewayText("192.168.1.1");
    p.SetDnsText("8.8.4.4");
    p.SetSsid("Office Net");
    p.SetWlanMode(0);
    p.SetWlanChannel(6);
    p.SetAuthType(4);
    p.SetEncryptionMode(4);
    p.SetEncryptionKey("wlan-secret-key");
    p.SetFtpServerType(kFtpSftp | kFtpPassive | kFtpProxy);
    p.SetFtpServer("ftp.example.org");
    p.SetFtpPath("/upload/cam1");
    p.SetFtpPort(22);
    p.SetFtpUser("photographer");
    p.SetFtpPassword("ftp-secret-pw");
    p.SetFtpProxyServer("proxy.example.org");
    p.SetFtpProxyPort(8080);
    return p;
}

inline ProfileDataset PtpIpOverLan() {
    ProfileDataset p;
    p.SetProfileName("Tethered");
    p.SetProfileType(1);
    p.SetConnectionMode(1);
    p.SetInterface(1);
    p.SetTcpIpFlags(kTcpIpAuto);
    p.SetIpAddressText("10.1.1.1");  // not written with automatic addressing
    return p;
}
