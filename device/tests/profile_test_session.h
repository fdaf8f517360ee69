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
    int newEditedCalls = 0;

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
    ProfileDataset& NewEditedProfile() override {
        ++newEditedCalls;
        edited = ProfileDataset(kProfileVersion400);
        return edited;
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
