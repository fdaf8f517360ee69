#include "device/detect_commands.h"

#include <array>

#include "device/device_session.h"
#include "device/device_trace.h"
#include "device/hightarn_library.h"
#include "device/registry_monitor.h"
#include "device/responder_config.h"

std::unique_ptr<DetectVx1Command> DetectVx1Command::Create(int singlePass) {
    return std::make_unique<DetectVx1Command>(singlePass);
}

DetectVx1Command::DetectVx1Command(int singlePass) : singlePass_(singlePass) {
    hightarn_binding::LoadDeviceManagerLibrary();
}

void DetectVx1Command::Execute(std::int64_t) {
    if (IsCancelled())
        return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    DeviceSession& session = DeviceSession::Instance();
    LHMManager* manager = nullptr;
    std::unique_ptr<CameraWin32> camera;
    bool searching = true;
    while (searching) {
        if (Clock::now() - start > kSearchLimit || IsCancelled())
            break;
        std::array<std::u16string, kMaxUsbPaths> paths;
        std::size_t kept = 0;
        bool listed = ListUsbDevicePaths(paths, kept, [&](std::u16string_view path) {
            return session.IsListedDevicePath(path);
        });
        if (listed) {
            ReleaseDeviceManager(manager);
            if (CreateDeviceManager(&manager) >= 0 && manager) {
                searching = false;
                if (IsCancelled())
                    break;
                for (std::size_t i = 0; i < kept; ++i) {
                    std::optional<DeviceHeld> held;
                    camera = OpenCamera(manager, paths[i], &held);
                    if (held)
                        held_ = std::move(held);
                    if (camera && camera->IsReady() && camera->ReadDeviceInfo() &&
                        ptp::SupportsOperation(*camera->GetDeviceInfoRecord(),
                                               ptp::ToU16(ptp::OperationCode::TransmitterMarker))) {
                        break;
                    }
                    camera.reset();
                }
                continue;
            }
        }
        if (singlePass_)
            break;
    }
    backend_ = DeviceBackend();
    std::uint32_t pid = 0;
    if (camera) {
        held_.reset();
        camera->SetDeviceManager(manager);
        pid = camera->GetProductId();
        found_ = std::move(camera);
    } else {
        ReleaseDeviceManager(manager);
    }
    DeviceTrace("detection: %s, product id 0x%04X", found_ ? "found" : "none", pid);
    session.SetCameraPid(pid);
    session.LookupCameraCategory();
}

bool DetectVx1Command::Complete(std::int64_t) {
    return DeviceSession::Instance().PostFindEvent(this);
}

std::unique_ptr<ReleaseVx1Command> ReleaseVx1Command::Create(std::unique_ptr<ICamera> device) {
    return std::make_unique<ReleaseVx1Command>(std::move(device));
}

void ReleaseVx1Command::Execute(std::int64_t) {
    if (!device_)
        return;
    device_->Close();
    device_.reset();
}

bool ReleaseVx1Command::Complete(std::int64_t) {
    return DeviceSession::Instance().PostReleaseEvent(this);
}

std::unique_ptr<WirelessPairingModeCommand> WirelessPairingModeCommand::Create() {
    return std::make_unique<WirelessPairingModeCommand>();
}

void WirelessPairingModeCommand::Execute(std::int64_t) {
    result_ = IsPairingRequested() ? 1 : 0;
}

bool WirelessPairingModeCommand::Complete(std::int64_t) {
    return DeviceSession::Instance().PostPairingModeEvent(this);
}

bool ResponderConfig::RegisterPairing() const {
    auto library = hightarn_binding::LoadPrivately();
    if (!library)
        return false;
    auto create = library->Bind<LHMRESULT()>("LHMPeSvcCreate");
    if (!create || create() != 0)
        return false;
    auto add = library->Bind<LHMRESULT(const LHMPairedDeviceRecord*)>("LHMAddPairedDevice");
    if (!add)
        return false;
    std::u16string deviceName = name.ToWide();
    std::u16string guidText = GuidText();
    LHMPairedDeviceRecord record{
        1, sizeof(LHMPairedDeviceRecord), deviceName.c_str(), guidText.c_str(), u"0000000A", u""};
    return add(&record) == 0;
}
