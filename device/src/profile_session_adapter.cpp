#include "device/profile_session_adapter.h"

#include <mutex>

#include "device/device_session.h"
#include "device/profile_fields.h"
#include "device/ptpip_transport.h"
#include "platform/text.h"

namespace {

std::mutex g_textLock;
std::string g_appTitle = "Linkwright";
std::string g_productVersion = "1.0";

class DeviceSessionContext final : public ProfileSessionContext {
public:
    int GetHardwareKind() const override { return S().GetHardwareKind(); }
    void SetHardwareKind(int kind) override { S().SetHardwareKind(kind); }
    int GetCameraCategory() const override { return S().GetCameraCategory(); }
    bool HasStateFlags60() const override { return S().HasStateFlags60(); }
    std::uint32_t GetSupportedProfileTypes() const override {
        return S().GetSupportedProfileTypes();
    }
    int GetPossessionFaculty() const override { return S().GetPossessionFaculty(); }
    ProfileDataset PrepareEditedProfile() const override { return S().MakeEditedProfile(); }
    void CommitEditedProfile(const ProfileDataset& profile) override {
        *S().NewEditedProfile() = profile;
    }

    std::string GetDeviceModel() const override {
        if (!S().IsDeviceOpen())
            return {};
        const ptp::DeviceInfo* info = S().GetDeviceInfo();
        return info ? info->Model.ToUtf8() : std::string();
    }
    bool GetResponderGuid(std::array<std::uint8_t, 16>& guid) const override {
        const ResponderConfig* config = S().GetResponderConfig();
        if (!config)
            return false;
        guid = config->guid;
        return true;
    }
    bool GetComputerGuid(std::array<std::uint8_t, 16>& guid) const override {
        std::u16string text;
        return PtpipTransport().GetDeviceId(text) && GuidTextToBytes(text, guid);
    }
    std::string GetAppTitle() const override {
        std::lock_guard<std::mutex> guard(g_textLock);
        return g_appTitle;
    }
    std::string GetProductVersionMajorMinor() const override {
        std::lock_guard<std::mutex> guard(g_textLock);
        return g_productVersion;
    }

private:
    static DeviceSession& S() { return DeviceSession::Instance(); }
};

}  // namespace

void SetProfileFileHeaderTexts(std::string appTitle, std::string productVersion) {
    std::lock_guard<std::mutex> guard(g_textLock);
    g_appTitle = std::move(appTitle);
    g_productVersion = std::move(productVersion);
}

bool GuidTextToBytes(std::u16string_view text, std::array<std::uint8_t, 16>& guid) {
    if (text.size() == 38 && text.front() == u'{' && text.back() == u'}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return false;
    std::uint8_t b[16];
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != u'-')
                return false;
            continue;
        }
        int hi = platform::HexDigitValue(text[i]), lo = platform::HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        b[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    // The first three groups are little-endian numbers in memory.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        guid[i] = b[order[i]];
    return true;
}

ProfileSessionContext& DeviceSessionProfileContext() {
    static DeviceSessionContext context;
    return context;
}
