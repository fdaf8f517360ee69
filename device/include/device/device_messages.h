// Window-message numbers of the device session: what the command worker posts
// to the main window and what the controller posts as results. The one place
// these numbers live.
#pragma once

#include <cstdint>

#include "platform/messages.h"

enum class DeviceMessage : std::uint32_t {
    WMU_DEVICE_EVENT = platform::WM_APP + 0x00,  // wParam: the LQEvent*, owned by the receiver
    WMU_DEVICE_OPENED = platform::WM_APP + 0x01,
    WMU_DEVICE_RELEASED = platform::WM_APP + 0x02,
    WMU_RESET_PASSWORD_DONE = platform::WM_APP + 0x03,
    WMU_CHANGE_PASSWORD_DONE = platform::WM_APP + 0x04,
    WMU_AUTHENTICATE_DONE = platform::WM_APP + 0x05,
    WMU_GET_RESPONDER_CFG_DONE = platform::WM_APP + 0x06,
    WMU_GET_PROFILE_DONE = platform::WM_APP + 0x07,
    WMU_SET_PROFILE_DONE = platform::WM_APP + 0x08,
    WMU_PROFILE_LIST_UPDATED = platform::WM_APP + 0x09,
    WMU_DELETE_PROFILE_DONE = platform::WM_APP + 0x0A,
    WMU_GET_WIZARD_MODE_DONE = platform::WM_APP + 0x0B,
    WMU_GET_PROFILE_MODE_DONE = platform::WM_APP + 0x0C,
    WMU_SET_PROFILE_MODE_DONE = platform::WM_APP + 0x0D,
    WMU_GET_HARDWARE_TYPE_DONE = platform::WM_APP + 0x0E,
    WMU_COMPLETE_PAIRING_DONE = platform::WM_APP + 0x0F,
    WMU_GET_POSSESSION_FACULTY_DONE = platform::WM_APP + 0x10,
    WMU_STOP_MONITOR = platform::WM_APP + 0x3E9,  // thread message: ends a registry monitor
    WMU_REGISTRY_CHANGED = platform::WM_APP + 0x3EA,
    WMU_GET_DEVICE_PROP_DESC_DONE = platform::WM_APP + 0x3EB,
};

constexpr std::uint32_t ToMsg(DeviceMessage m) {
    return static_cast<std::uint32_t>(m);
}
