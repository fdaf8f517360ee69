// Requests pages post to the main window to change its frame buttons.
#pragma once

#include <cstdint>

#include "platform/messages.h"

enum class FrameMessage : std::uint32_t {
    WMU_DISABLE_BACK = platform::WM_APP + 0x64,
    WMU_DISABLE_NEXT = platform::WM_APP + 0x65,
    WMU_DISABLE_CANCEL = platform::WM_APP + 0x66,
    WMU_HIDE_HELP = platform::WM_APP + 0x67,
    WMU_FOCUS_NEXT = platform::WM_APP + 0x68,
    WMU_FOCUS_ALTERNATE = platform::WM_APP + 0x69,
    WMU_HIDE_BACK = platform::WM_APP + 0x6B,
    WMU_HIDE_NEXT = platform::WM_APP + 0x6C,
    WMU_HIDE_CANCEL = platform::WM_APP + 0x6D,
};

constexpr std::uint32_t ToMsg(FrameMessage m) {
    return static_cast<std::uint32_t>(m);
}

// Frame button indexes pages use.
enum class FrameButton { Back = 1, Next = 2, Cancel = 3 };
