#include "device/device_session.h"

#include <cstdio>
#include <cstdlib>

#include "device/detect_commands.h"
#include "device/device_trace.h"
#include "device/lq3_commands.h"

namespace {

using ptp::OperationCode;
constexpr std::uint32_t kFixedCameraPids[] = {0x0440, 0x0441, 0x0442, 0x0443};

bool Is(std::int32_t code, OperationCode op) {
    return code == ptp::ToU16(op);
}

// Closes a device that a new search replaced, in queue order and without a result message.
class RetireDeviceCommand : public ThreadCommand {
public:
    explicit RetireDeviceCommand(std::unique_ptr<ICamera> device) : device_(std::move(device)) {}
    void Execute(std::int64_t) override {
        if (device_)
            device_->Close();
        device_.reset();
    }
    bool Complete(std::int64_t) override { return false; }

private:
    std::unique_ptr<ICamera> device_;
};

// An event still queued when the main window went: it and its command go as
// OnDeviceEvent would free them, so a found device is closed and a secret wiped.
void DisposeUnhandledEvent(const platform::Message& message) {
    std::unique_ptr<LQEvent> event(reinterpret_cast<LQEvent*>(message.wParam));
    std::unique_ptr<ThreadCommand> command(event->GetCommand());
}

}  // namespace

DeviceSession& DeviceSession::Instance() {
    static DeviceSession session;
    return session;
}

DeviceSession::DeviceSession() : queue_(std::make_unique<CommandQueue>()) {}

void DeviceSession::Initialize() {
    // A session shut down and initialised again takes events again.
    closing_ = false;
    responderConfig_.reset();
    editedProfile_.reset();
    editKind_ = setupMethod_ = hardwareKind_ = selectedSlot_ = 0;
    // Nothing is known yet of what a device can do.
    hardwareFlags_ = 255;
    profileModeCapable_ = false;
    possessionFaculty_ = 0;
    supportedProfileTypes_ = supportedProfileTypesCopy_ = 0;
    commandFeature_ = 0;
    DeleteProfiles();
    queue_->Start();
    ClearSelectedAdapter();
}

void DeviceSession::Shutdown() {
    closing_ = true;
    if (device_) {
        queue_->ReplaceAndStop(ReleaseVx1Command::Create(std::move(device_)), 0,
                               WaitForWorker::Yes);
    } else {
        queue_->Discard();
        queue_->Stop(WaitForWorker::Yes);
    }
    responderConfig_.reset();
    editedProfile_.reset();
    editKind_ = setupMethod_ = 0;
    DeleteProfiles();
}

bool DeviceSession::IsRequestRunning() const {
    return queue_ && !closing_ && queue_->IsBusy();
}

void DeviceSession::Post(DeviceMessage message, platform::WParam wParam,
                         platform::LParam lParam) const {
    platform::PostMessage(mainWindow_, ToMsg(message), wParam, lParam);
}

void DeviceSession::Queue(std::unique_ptr<ThreadCommand> command) {
    if (command)
        queue_->Enqueue(std::move(command), 0);
}

bool DeviceSession::PostEvent(LQEvent* event) {
    std::unique_ptr<LQEvent> owned(event);
    if (closing_)
        return false;
    const platform::Message message{mainWindow_, ToMsg(DeviceMessage::WMU_DEVICE_EVENT),
                                    reinterpret_cast<platform::WParam>(event), 0,
                                    &DisposeUnhandledEvent};
    // Not queued: the event is freed here and its command stays with the worker.
    if (const std::error_code notQueued = platform::PostMessage(message))
        return false;
    owned.release();  // the window's handler, or the disposer, frees it now
    return true;
}

bool DeviceSession::PostCommandEvent(LQ3Command* command, std::uint16_t operationCode) {
    return PostEvent(new LQ3CommandEvent(command, operationCode));
}
bool DeviceSession::PostFindEvent(DetectVx1Command* command) {
    return PostEvent(new FindCameraEvent(command));
}
bool DeviceSession::PostReleaseEvent(ReleaseVx1Command* command) {
    return PostEvent(new ReleaseCameraEvent(command));
}
bool DeviceSession::PostPairingModeEvent(WirelessPairingModeCommand* command) {
    return PostEvent(new WirelessPairingModeEvent(command));
}

// --- requests ---

void DeviceSession::FindDevice(int singlePass) {
    Queue(DetectVx1Command::Create(singlePass));
}

void DeviceSession::ReleaseDevice() {
    if (!device_) {
        Post(DeviceMessage::WMU_DEVICE_RELEASED, 0);
        return;
    }
    Queue(ReleaseVx1Command::Create(std::move(device_)));
}

void DeviceSession::ResetPassword() {
    Queue(WsResetPassword::Create(device_.get()));
}

void DeviceSession::ChangePassword(std::string_view oldPassword, std::string_view newPassword) {
    Queue(WsChangePassword::Create(device_.get(), oldPassword, newPassword));
}

void DeviceSession::Authenticate(std::string_view password) {
    Queue(WsAuthenticate::Create(device_.get(), password));
}

void DeviceSession::RequestResponderConfig() {
    responderConfig_.reset();
    Queue(WsGetResponderCfg::Create(device_.get()));
}

void DeviceSession::RequestProfile(int slot) {
    Queue(WsGetProfile::Create(device_.get(), static_cast<std::uint32_t>(slot)));
}

void DeviceSession::SaveEditedProfile(ProfileDataset* profile) {
    if (!profile || (editKind_ != 1 && editKind_ != 2 && editKind_ != 4))
        return;
    const bool add = editKind_ != 2;
    if (add)
        profile->StampCreationDate();
    profile->StampModificationDate();
    if ((category_ & 0x04) && (category_ & 0x08))
        profile->SetInterface(2);
    std::vector<std::uint8_t> record;
    profile->Build(record, GetProfileFormatVersion());
    if (add) {
        Queue(WsAddProfile::Create(device_.get(), 0, std::move(record)));
    } else {
        Queue(WsReplaceProfile::Create(device_.get(), static_cast<std::uint32_t>(selectedSlot_),
                                       std::move(record)));
    }
}

void DeviceSession::DeleteProfile(int slot) {
    Queue(WsDeleteProfile::Create(device_.get(), static_cast<std::uint32_t>(slot)));
}

void DeviceSession::RequestWizardMode() {
    Queue(WsGetWizardMode::Create(device_.get()));
}

void DeviceSession::CompletePairing(int accept) {
    Queue(WsCompleteParing::Create(device_.get(), accept != 0));
}

void DeviceSession::RequestProfileMode() {
    Queue(WsGetProfileMode::Create(device_.get()));
}

void DeviceSession::SetProfileMode(int mode) {
    if (!profileModeCapable_) {
        Post(DeviceMessage::WMU_SET_PROFILE_MODE_DONE, 0);
        return;
    }
    Queue(WsSetProfileMode::Create(device_.get(), static_cast<std::uint32_t>(mode)));
}

void DeviceSession::RequestSupportedProfileType() {
    Queue(WsGetSupportedProfileType::Create(device_.get()));
}

void DeviceSession::RequestCommandFeature() {
    Queue(WsGetCommandFeature::Create(device_.get()));
}

void DeviceSession::RequestHardwareType() {
    Queue(WsGetHardwareType::Create(device_.get()));
}

void DeviceSession::RequestPossessionFaculty() {
    Queue(WsGetPossessionFaculty::Create(device_.get()));
}

void DeviceSession::TestWirelessPairingMode() {
    Queue(WirelessPairingModeCommand::Create());
}

void DeviceSession::RequestDevicePropDesc(std::uint16_t propertyCode) {
    Queue(WsGetDevicePropDesc::Create(device_.get(), propertyCode));
}

// --- events ---

void DeviceSession::OnDeviceEvent(LQEvent* event) {
    if (!event)
        return;
    std::unique_ptr<LQEvent> owned(event);
    std::unique_ptr<ThreadCommand> command(event->GetCommand());
    // After shutdown began, events still queued are freed without acting on them.
    if (closing_)
        return;
    switch (event->GetKind()) {
        case LQEventKind::FindCamera: {
            if (auto* detect = dynamic_cast<DetectVx1Command*>(command.get())) {
                // Commands already queued may still use the device held so far: it is
                // closed on the worker after them, never here under their feet.
                if (device_)
                    Queue(std::make_unique<RetireDeviceCommand>(std::move(device_)));
                device_ = detect->TakeFoundDevice();
                deviceHeld_ = detect->Held();
                deviceBackend_ = detect->Backend();
            }
            Post(DeviceMessage::WMU_DEVICE_OPENED, device_ ? 1 : 0);
            break;
        }
        case LQEventKind::ReleaseCamera:
            DeleteProfiles();
            responderConfig_.reset();
            Post(DeviceMessage::WMU_DEVICE_RELEASED, 0);
            break;
        case LQEventKind::LQ3Command: {
            auto* lq3 = dynamic_cast<LQ3Command*>(command.get());
            auto* lq3Event = static_cast<LQ3CommandEvent*>(event);
            if (lq3)
                OnVendorCommand(*lq3, lq3Event->GetOperationCode());
            break;
        }
        case LQEventKind::WirelessPairingMode: {
            auto* pairing = dynamic_cast<WirelessPairingModeCommand*>(command.get());
            Post(DeviceMessage::WMU_REGISTRY_CHANGED, pairing ? pairing->GetResult() : 0);
            break;
        }
    }
}

void DeviceSession::OnVendorCommand(LQ3Command& command, std::int32_t code) {
    DeviceCommand& t = command.Transaction();
    const bool ok = IsCommandSuccessful(t);
    const std::uint32_t p1 = t.GetResponseParam(0);
    const platform::WParam w = ok ? 1 : 0;
    std::span<const std::uint8_t> data(t.DataBuffer());

    if (Is(code, OperationCode::Authenticate)) {
        Post(DeviceMessage::WMU_AUTHENTICATE_DONE, w,
             ok ? 0 : static_cast<platform::LParam>(t.GetError()));
    } else if (Is(code, OperationCode::ChangePassword)) {
        Post(DeviceMessage::WMU_CHANGE_PASSWORD_DONE, w,
             static_cast<platform::LParam>(t.GetError()));
    } else if (Is(code, OperationCode::ResetPassword)) {
        if (ok) {
            responderConfig_.reset();
            DeleteProfiles();
        }
        Post(DeviceMessage::WMU_RESET_PASSWORD_DONE, w,
             static_cast<platform::LParam>(t.GetError()));
    } else if (Is(code, OperationCode::GetResponderCfg)) {
        bool parsed = false;
        if (ok) {
            responderConfig_.reset();
            auto config = std::make_unique<ResponderConfig>();
            // A reply too short for its own fields is a failure, never half a configuration.
            if (config->Parse(data) == ptp::CodecStatus::kOk) {
                responderConfig_ = std::move(config);
                parsed = true;
            }
        }
        Post(DeviceMessage::WMU_GET_RESPONDER_CFG_DONE, parsed ? 1 : 0);
    } else if (Is(code, OperationCode::GetProfile)) {
        const int slot = static_cast<int>(t.GetParams()[0]);
        auto profile = std::make_unique<ProfileDataset>(GetProfileParseVersion());
        bool parsed = ok && profile->Parse(data, GetProfileParseVersion()) == ptp::CodecStatus::kOk;
        if (!parsed)
            profile = std::make_unique<ProfileDataset>(GetProfileParseVersion());
        profile->SetEmptySlot(!parsed);
        profiles_[slot] = std::move(profile);
        Post(DeviceMessage::WMU_GET_PROFILE_DONE, 1, slot);
    } else if (Is(code, OperationCode::SetProfile)) {
        if (t.GetParams()[1] == 1) {
            Post(DeviceMessage::WMU_SET_PROFILE_DONE, w);
        } else {
            if (ok && editedProfile_)
                profiles_[selectedSlot_] = std::move(editedProfile_);
            Post(DeviceMessage::WMU_PROFILE_LIST_UPDATED, w);
        }
    } else if (Is(code, OperationCode::DeleteProfile)) {
        const int slot = static_cast<int>(t.GetParams()[0]);
        if (ok) {
            std::map<int, std::unique_ptr<ProfileDataset>> renumbered;
            for (auto& [index, profile] : profiles_) {
                if (index < slot)
                    renumbered[index] = std::move(profile);
                if (index > slot)
                    renumbered[index - 1] = std::move(profile);
            }
            profiles_ = std::move(renumbered);
            if (responderConfig_ && responderConfig_->profileCount > 0)
                --responderConfig_->profileCount;
        }
        Post(DeviceMessage::WMU_DELETE_PROFILE_DONE, w, slot);
    } else if (Is(code, OperationCode::GetWizardMode)) {
        if (ok && ((p1 & 0xFF) == 1 || (p1 & 0xFF) == 2))
            profileModeCapable_ = true;
        Post(DeviceMessage::WMU_GET_WIZARD_MODE_DONE, w, static_cast<platform::LParam>(p1));
    } else if (Is(code, OperationCode::GetProfileMode)) {
        Post(DeviceMessage::WMU_GET_PROFILE_MODE_DONE, w, static_cast<platform::LParam>(p1));
    } else if (Is(code, OperationCode::SetProfileMode)) {
        Post(DeviceMessage::WMU_SET_PROFILE_MODE_DONE, w);
    } else if (Is(code, OperationCode::CompleteParing)) {
        Post(DeviceMessage::WMU_COMPLETE_PAIRING_DONE, w);
    } else if (Is(code, OperationCode::GetHardwareType)) {
        if (ok) {
            std::uint32_t f = p1;
            if ((f & 0x04) && (f & 0x1B))
                profileModeCapable_ = true;
            if (f & 0x20) {
                profileModeCapable_ = true;
                if (!(device_ && device_->GetProductId() == kHardwareRuleExceptionPid))
                    f += 2;
            }
            if (f & 0x40)
                profileModeCapable_ = true;
            hardwareFlags_ = f;
        } else {
            hardwareFlags_ = 255;
        }
        Post(DeviceMessage::WMU_GET_HARDWARE_TYPE_DONE, w);
    } else if (Is(code, OperationCode::GetPossessionFaculty)) {
        possessionFaculty_ = ok ? static_cast<std::int32_t>(p1) : 0;
        if (ok && (p1 & 0x06)) {
            if (editKind_ == 4 && editedProfile_)
                editedProfile_->SetVersion(kProfileVersion300);
            profileModeCapable_ = true;
        }
        Post(DeviceMessage::WMU_GET_POSSESSION_FACULTY_DONE, w);
    } else if (Is(code, OperationCode::GetSupportedProfileType)) {
        if (ok)
            supportedProfileTypes_ = supportedProfileTypesCopy_ = p1 & ~0x2u;
    } else if (Is(code, OperationCode::GetCommandFeature)) {
        ptp::CommandFeatureReply reply;
        commandFeature_ = ok && reply.Parse(data) == ptp::CodecStatus::kOk && reply.Third() ? 1 : 0;
    } else if (Is(code, OperationCode::GetDevicePropDesc)) {
        ptp::PropDescUint8Reply reply;
        bool parsed = ok && reply.Parse(data) == ptp::CodecStatus::kOk;
        Post(DeviceMessage::WMU_GET_DEVICE_PROP_DESC_DONE, parsed && reply.hasValue2 ? 1 : 0);
    }
}

// --- queries ---

const ptp::DeviceInfo* DeviceSession::GetDeviceInfo() const {
    return device_ ? device_->GetDeviceInfoRecord() : nullptr;
}

ProfileDataset DeviceSession::MakeEditedProfile() const {
    ProfileDataset fresh(GetProfileFormatVersion());
    if (editKind_ != 2)
        return fresh;
    auto it = profiles_.find(selectedSlot_);
    if (it == profiles_.end() || !it->second)
        return fresh;
    // Through the record, so nothing is shared with the slot's profile.
    ProfileDataset slot = *it->second;
    std::vector<std::uint8_t> record;
    const std::uint16_t version = slot.GetVersion();
    slot.Build(record, version);
    (void)fresh.Parse(record, version);
    return fresh;
}

ProfileDataset* DeviceSession::NewEditedProfile() {
    editedProfile_ = std::make_unique<ProfileDataset>(MakeEditedProfile());
    return editedProfile_.get();
}

int DeviceSession::GetProfileTypeAt(int slot) const {
    auto it = profiles_.find(slot);
    return it != profiles_.end() && it->second ? it->second->GetProfileType() : 0;
}

int DeviceSession::FindProfileSlotByName(std::string_view name) const {
    for (const auto& [slot, profile] : profiles_) {
        if (profile && profile->GetProfileName() == name)
            return slot;
    }
    return -1;
}

bool DeviceSession::IsProfileNameUsedElsewhere(std::string_view name, int slot) const {
    for (const auto& [index, profile] : profiles_) {
        if (index != slot && profile && profile->GetProfileName() == name)
            return true;
    }
    return false;
}

bool DeviceSession::HasStateFlags60() const {
    return hardwareFlags_ != 255 && (hardwareFlags_ & 0x60) != 0;
}

bool DeviceSession::IsPidInFixedList() const {
    for (auto pid : kFixedCameraPids) {
        if (pid == cameraPid_)
            return true;
    }
    return false;
}

std::uint16_t DeviceSession::GetProfileParseVersion() const {
    switch (possessionFaculty_) {
        case 0:
            return HasStateFlags60() ? kProfileVersion400 : kProfileVersion100;
        case 2:
        case 4:
            return kProfileVersion300;
        case 8:
            return kProfileVersion400;
        default:
            return kProfileVersion100;
    }
}

std::uint16_t DeviceSession::GetProfileFormatVersion() const {
    if (responderConfig_ &&
        responderConfig_->version >= ResponderConfig::kVersionWithProfileVersion)
        return static_cast<std::uint16_t>(responderConfig_->profileVersion);
    return GetProfileParseVersion();
}

std::u16string DeviceSession::GetDeviceGuidText() const {
    return responderConfig_ ? responderConfig_->GuidText() : std::u16string();
}

bool DeviceSession::RegisterPairedDevice() {
    // Without a configuration there is nothing to register.
    return responderConfig_ && responderConfig_->RegisterPairing();
}

void DeviceSession::CommitAddedProfile() {
    std::map<int, std::unique_ptr<ProfileDataset>> shifted;
    for (auto& [slot, profile] : profiles_)
        shifted[slot + 1] = std::move(profile);
    shifted[0] = std::move(editedProfile_);
    profiles_ = std::move(shifted);
    // The device now holds one more, as a deletion lowers the count by one.
    if (responderConfig_)
        ++responderConfig_->profileCount;
}

void DeviceSession::LookupCameraCategory() {
    category_ = 0;
    if (cameraPid_ == 0)
        return;
    const std::string mark = std::to_string(cameraPid_.load());
    for (const auto& entry : categoryEntries_) {
        if (entry.find(mark) == std::string::npos)
            continue;
        auto colon = entry.find(':');
        auto close = entry.find('>');
        if (colon != std::string::npos && close != std::string::npos && close > colon)
            category_ = std::atoi(entry.substr(colon + 1, close - colon - 1).c_str());
        return;
    }
}

std::string DeviceSession::GetProfileVersionText() const {
    for (const auto& link : links_) {
        if (link.name == "ProfileVersion")
            return link.value;
    }
    return {};
}

bool DeviceSession::IsListedDevicePath(std::u16string_view path) const {
    for (const auto& camera : cameraList_) {
        char mark[16];
        std::snprintf(mark, sizeof mark, "pid_%04lx",
                      std::strtoul(camera.productId.c_str(), nullptr, 10));
        std::u16string wide(mark, mark + std::char_traits<char>::length(mark));
        if (path.find(wide) != std::u16string_view::npos)
            return true;
    }
    return false;
}
