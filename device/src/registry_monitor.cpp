#include "device/registry_monitor.h"

#include <thread>

#include "device/device_messages.h"
#include "device/device_trace.h"

using platform::RegAccess;
using platform::RegHive;
using platform::RegStatus;

CChangeMonitor::~CChangeMonitor() {
    CChangeMonitor::EndMoniter();
}

bool CChangeMonitor::StartThread(platform::TargetHandle window) {
    if (hasThread_) {
        lastError_ = ERROR_NOTIFY_ALREADY_START;
        DeviceTrace("CChangeMonitor::StartMoniter failed with error [ERROR_NOTIFY_ALREADY_START]");
        return false;
    }
    if (window == platform::TargetHandle::None) {
        lastError_ = 87;  // ERROR_INVALID_PARAMETER
        DeviceTrace("CChangeMonitor::StartMoniter failed with error [ERROR_INVALID_PARAMETER]");
        return false;
    }
    window_ = window;
    auto thread =
        platform::Thread::Create([this] { return Loop(); }, platform::StartMode::Suspended);
    if (!thread)
        return false;
    thread_ = std::move(*thread);
    hasThread_ = true;
    return true;
}

bool CChangeMonitor::StartMoniter(platform::TargetHandle window) {
    return StartThread(window);
}

int CChangeMonitor::EndMoniter() {
    if (hasThread_) {
        if (thread_.IsRunning()) {
            platform::PostThreadMessage(thread_.id(), ToMsg(DeviceMessage::WMU_STOP_MONITOR), 0, 0);
            if (thread_.Join(std::chrono::milliseconds(500)) != platform::WaitResult::Signalled) {
                DeviceTrace("CChangeMonitor::EndMoniter failed with error [WAIT_TIMEOUT]");
                thread_.Detach();
            }
        }
        thread_ = platform::Thread();
        hasThread_ = false;
    }
    window_ = platform::TargetHandle::None;
    return 0;
}

void CChangeMonitor::SendNotify(std::uint32_t message) {
    if (auto e = platform::PostMessage(window_, message, 0, 0))
        DeviceTrace("CChangeMonitor::SendNotify failed with error [LastError=%d]", e.value());
}

std::uint32_t CChangeMonitor::Loop() {
    auto queue = platform::MessageQueue::ForCurrentThread();
    const std::uint32_t stop = ToMsg(DeviceMessage::WMU_STOP_MONITOR);
    for (;;) {
        platform::Message m;
        if (queue->Peek(m, platform::PeekMode::Remove, stop, stop))
            return 0;
        if (IsChangeSignalled()) {
            SendNotify(ToMsg(DeviceMessage::WMU_REGISTRY_CHANGED));
            CallNextMoniter();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

CRegistryMonitor::~CRegistryMonitor() {
    CRegistryMonitor::EndMoniter();
}

bool CRegistryMonitor::StartMoniter(platform::TargetHandle window, RegHive root,
                                    const std::string& subKey, platform::RegNotifyFilter filter) {
    if (!StartThread(window))
        return false;
    filter_ = filter;
    auto opened = platform::RegKey::Open(root, subKey, RegAccess::Notify);
    if (!opened) {
        lastError_ = static_cast<std::uint32_t>(opened.status);
        DeviceTrace("CRegistryMonitor::StartMoniter failed with error [LastError=%d]",
                    static_cast<int>(opened.status));
        return false;
    }
    key_ = std::move(opened.key);
    CallNextMoniter();
    ResumeThread();
    return true;
}

int CRegistryMonitor::EndMoniter() {
    CChangeMonitor::EndMoniter();
    notification_ = platform::RegChangeNotification();
    key_.Close();
    return 0;
}

bool CRegistryMonitor::CallNextMoniter() {
    // The notification stays armed across waits; arm it once per key.
    if (notification_.IsArmed())
        return true;
    auto armed = key_.NotifyChange(platform::RegSubtree::WithSubtree, filter_);
    if (!armed) {
        DeviceTrace("CRegistryMonitor::CallNextMoniter failed with error [LastError=%d]",
                    static_cast<int>(armed.status));
        return false;
    }
    notification_ = std::move(armed.notification);
    return true;
}

bool CRegistryMonitor::IsChangeSignalled() {
    return notification_.IsArmed() && notification_.IsSignalled();
}

namespace EnumList {

std::uint32_t ReadState() {
    auto opened =
        platform::RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::QueryValue);
    std::uint32_t state = 0;
    if (!opened || opened.key.GetDword(u"STATE", state) != RegStatus::Success)
        return 0;
    return state;
}

void WriteState(std::uint32_t state) {
    auto opened = platform::RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::SetValue);
    if (!opened)
        return;
    DeviceTrace("g_RegistrySetState state=%u", state);
    (void)opened.key.SetDword(u"STATE", state);
}

}  // namespace EnumList

bool IsPairingRequested() {
    auto opened =
        platform::RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::EnumerateSubKeys);
    if (!opened)
        return false;
    for (const auto& name : opened.key.SubKeyNames()) {
        std::u16string path =
            std::u16string(
                u"SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}\\EnumList\\") +
            name;
        auto sub = platform::RegKey::Open(RegHive::LocalMachine, path, RegAccess::QueryValue);
        std::u16string protocol;
        if (!sub || sub.key.GetString(u"appProtocol", protocol) != RegStatus::Success)
            continue;
        if (protocol.size() > 255)
            continue;
        std::u16string upper;
        for (char16_t c : protocol)
            upper.push_back(c >= u'a' && c <= u'z' ? c - 32 : c);
        if (upper == u"PAIR")
            return true;
    }
    return false;
}
