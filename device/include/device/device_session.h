// The one object through which every wizard page works with the connected
// camera or transmitter. Pages ask it for work; each request queues one
// command; the command's event comes back to the main window, which hands it
// to OnDeviceEvent; the controller then posts one result message
// (device_messages.h) to the main window.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/camera.h"
#include "device/command_queue.h"
#include "device/device_messages.h"
#include "device/lq_event.h"
#include "device/profile_dataset.h"
#include "device/responder_config.h"
#include "platform/messages.h"
#include "ptp/codes.h"
#include "ptp/device_info.h"

class DetectVx1Command;
class ReleaseVx1Command;
class WirelessPairingModeCommand;
class LQ3Command;

struct CameraInfoEntry {
    std::string productId;  // as the PID file writes it
    std::string name;
    std::string isNew;
};

struct LinkEntry {
    std::string type;
    std::string name;
    std::string value;
};

// Property whose enumeration says whether the camera may use its Wi-Fi.
inline constexpr std::uint16_t kPropWifiAllowed = ptp::ToU16(ptp::PropertyCode::WifiAllowed);

class DeviceSession {
public:
    static DeviceSession& Instance();

    // --- life cycle ---
    // Where results go; the main window's target.
    void SetMainWindow(platform::TargetHandle window) { mainWindow_ = window; }
    platform::TargetHandle GetMainWindow() const { return mainWindow_; }
    void Initialize();
    void Shutdown();
    // Handler of WMU_DEVICE_EVENT: takes the event (wParam) over.
    void OnDeviceEvent(LQEvent* event);

    // --- requests ---
    void FindDevice(int singlePass);
    void ReleaseDevice();
    void ResetPassword();
    void ChangePassword(std::string_view oldPassword, std::string_view newPassword);
    void Authenticate(std::string_view password);
    void RequestResponderConfig();
    void RequestProfile(int slot);
    void SaveEditedProfile(ProfileDataset* profile);
    void DeleteProfile(int slot);
    void RequestWizardMode();
    void CompletePairing(int accept);
    void RequestProfileMode();
    void SetProfileMode(int mode);
    void RequestSupportedProfileType();
    void RequestCommandFeature();
    void RequestHardwareType();
    void RequestPossessionFaculty();
    void TestWirelessPairingMode();
    void RequestDevicePropDesc(std::uint16_t propertyCode);

    // --- posting, from the commands' Complete on the worker ---
    bool PostCommandEvent(LQ3Command* command, std::uint16_t operationCode);
    bool PostFindEvent(DetectVx1Command* command);
    bool PostReleaseEvent(ReleaseVx1Command* command);
    bool PostPairingModeEvent(WirelessPairingModeCommand* command);

    // --- accessors ---
    const ResponderConfig* GetResponderConfig() const { return responderConfig_.get(); }
    ProfileDataset* GetEditedProfile() const { return editedProfile_.get(); }
    const std::map<int, std::unique_ptr<ProfileDataset>>& GetProfileMap() const {
        return profiles_;
    }
    void SetEditKind(int kind) { editKind_ = kind; }
    int GetEditKind() const { return editKind_; }
    void SetSetupMethod(int method) { setupMethod_ = method; }
    int GetSetupMethod() const { return setupMethod_; }
    void SetHardwareKind(int kind) { hardwareKind_ = kind; }
    int GetHardwareKind() const { return hardwareKind_; }
    std::uint32_t GetStateFlags() const { return hardwareFlags_; }
    std::uint32_t GetSupportedProfileTypes() const { return supportedProfileTypes_; }
    bool GetCommandFeatureFlag() const { return commandFeature_ != 0; }
    void SetCategoryFlag(bool flag) { categoryFlag_ = flag; }
    bool GetCategoryFlag() const { return categoryFlag_; }
    void SetCameraPid(std::uint32_t pid) { cameraPid_ = pid; }
    std::uint32_t GetCameraPid() const { return cameraPid_; }
    // From the last search: the device another program held (when none was
    // found), and which devices the library drives (LHM_BACKEND_*).
    const std::optional<DeviceHeld>& GetDeviceHeld() const { return deviceHeld_; }
    std::optional<std::uint32_t> GetDeviceBackend() const { return deviceBackend_; }
    void SetNetworkKeyKept(bool kept) { networkKeyKept_ = kept; }
    bool GetNetworkKeyKept() const { return networkKeyKept_; }
    std::int32_t GetPossessionFaculty() const { return possessionFaculty_; }
    int GetSelectedSlot() const { return selectedSlot_; }
    void SetSelectedSlot(int slot) { selectedSlot_ = slot; }
    int GetCameraCategory() const { return category_; }
    void SetConfigMissing(bool missing) { configMissing_ = missing; }
    bool IsConfigMissing() const { return configMissing_; }
    void SetSkipVersion(int skip) { skipVersion_ = skip; }
    int GetSkipVersion() const { return skipVersion_; }
    std::string GetConfigVersion() const { return categoryConfigVersion_; }
    // The computer's adapter chosen for automatic set-up, by its adapter name: the
    // adapter objects are replaced whenever the network layer refreshes its list.
    void SetSelectedAdapter(std::string adapterName) { selectedAdapter_ = std::move(adapterName); }
    const std::string& GetSelectedAdapter() const { return selectedAdapter_; }
    void ClearSelectedAdapter() {
        selectedAdapter_.clear();
        listedAdapterName_.clear();
    }
    void SetListedAdapterName(std::u16string name) { listedAdapterName_ = std::move(name); }
    std::u16string GetListedAdapterName() const { return listedAdapterName_; }
    // The WLAN interface record is kept as a copy; no field of it is touched here.
    void SetWlanInterfaceInfo(std::any info) { wlanInterface_ = std::move(info); }
    std::any GetWlanInterfaceInfo() const { return wlanInterface_; }
    bool IsDeviceOpen() const { return device_ != nullptr; }
    // A device request is running or queued: quitting now waits for it.
    bool IsRequestRunning() const;
    // The held device's DeviceInfo; null without a device.
    const ptp::DeviceInfo* GetDeviceInfo() const;

    // Contents of the configuration files, filled by their readers.
    void SetCategoryConfigVersion(std::string v) { categoryConfigVersion_ = std::move(v); }
    std::vector<std::string>& CategoryEntries() { return categoryEntries_; }
    std::vector<CameraInfoEntry>& CameraList() { return cameraList_; }
    std::vector<LinkEntry>& Links() { return links_; }
    // LQXVersion and AppCompatibilityVersion of the category file; LQXVersion,
    // ConfigVersion and AppCompatibilityVersion of the PID file.
    std::array<std::string, 5>& ConfigTexts() { return configTexts_; }

    // --- queries with logic ---
    ProfileDataset* NewEditedProfile();
    // The profile NewEditedProfile would make, without touching the session: empty,
    // or with edit kind 2 an independent copy of the selected slot's profile.
    ProfileDataset MakeEditedProfile() const;
    int GetProfileTypeAt(int slot) const;
    int FindProfileSlotByName(std::string_view name) const;
    bool IsProfileNameUsedElsewhere(std::string_view name, int slot) const;
    bool HasStateFlags60() const;
    bool IsPidInFixedList() const;
    std::uint16_t GetProfileFormatVersion() const;
    std::uint16_t GetProfileParseVersion() const;
    bool RegisterPairedDevice();
    void CommitAddedProfile();
    void LookupCameraCategory();
    std::string GetProfileVersionText() const;
    // The path carries the "pid_%04x" mark of one of the PID file's cameras.
    bool IsListedDevicePath(std::u16string_view path) const;
    // The responder configuration's device GUID as text; empty without one.
    std::u16string GetDeviceGuidText() const;

    // Product id that keeps its hardware flags as reported.
    static constexpr std::uint32_t kHardwareRuleExceptionPid = 0x0447;

private:
    DeviceSession();
    void Post(DeviceMessage message, platform::WParam wParam, platform::LParam lParam = 0) const;
    bool PostEvent(LQEvent* event);
    void Queue(std::unique_ptr<ThreadCommand> command);
    void OnVendorCommand(LQ3Command& command, std::int32_t operationCode);
    void DeleteProfiles() { profiles_.clear(); }

    std::unique_ptr<CommandQueue> queue_;
    std::atomic<bool> closing_{false};
    std::atomic<platform::TargetHandle> mainWindow_{platform::TargetHandle::None};
    std::unique_ptr<ICamera> device_;
    std::unique_ptr<ResponderConfig> responderConfig_;
    std::map<int, std::unique_ptr<ProfileDataset>> profiles_;
    std::unique_ptr<ProfileDataset> editedProfile_;
    int editKind_ = 0;
    int setupMethod_ = 0;
    int hardwareKind_ = 0;
    int selectedSlot_ = 0;
    std::uint32_t hardwareFlags_ = 255;
    bool profileModeCapable_ = false;
    std::int32_t possessionFaculty_ = 0;
    std::uint32_t supportedProfileTypes_ = 0;
    std::uint32_t supportedProfileTypesCopy_ = 0;
    std::uint8_t commandFeature_ = 0;
    bool categoryFlag_ = true;
    std::atomic<std::uint32_t> cameraPid_{0};
    bool networkKeyKept_ = false;
    std::atomic<int> category_{0};
    int skipVersion_ = 0;
    std::string categoryConfigVersion_;
    std::vector<LinkEntry> links_;
    std::string selectedAdapter_;
    std::u16string listedAdapterName_;
    std::vector<std::string> categoryEntries_;
    std::vector<CameraInfoEntry> cameraList_;
    bool configMissing_ = false;
    std::array<std::string, 5> configTexts_;
    std::any wlanInterface_;
    std::optional<DeviceHeld> deviceHeld_;
    std::optional<std::uint32_t> deviceBackend_;
};
