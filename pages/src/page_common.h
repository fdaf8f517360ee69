// Shorthands the device pages share.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "app/base_page.h"
#include "app/helpers.h"
#include "app/language.h"
#include "app/lq_edit.h"
#include "app/wizard_state.h"
#include "device/device_command.h"
#include "device/device_messages.h"
#include "device/device_session.h"
#include "device/profile_fields.h"
#include "ui/layout.h"

inline bool Is(std::uint32_t m, DeviceMessage d) {
    return m == ToMsg(d);
}
inline DeviceSession& Session() {
    return DeviceSession::Instance();
}
inline WizardState& State() {
    return WizardState::Instance();
}
inline std::u16string Wide(const char* key) {
    return MultiByteToWide(CBasePage::Text(key));
}

// Ends an action: the texts page 1500 shows.
inline void SetResult(bool ok, const char* captionKey, const char* explanationKey) {
    State().SetResultSucceeded(ok ? 1 : 0);
    State().SetResultCaption(Wide(captionKey));
    State().SetResultExplanation(explanationKey ? Wide(explanationKey) : std::u16string{});
}

// A request the device never answered (the transport's error in the result
// message): the text that says so, or null when the device answered itself.
inline const char* TransportFaultKey(std::intptr_t error) {
    if (error == 0)
        return nullptr;
    return error == static_cast<std::intptr_t>(TransportError::Timeout) ? "IDS_ERR_DEVICE_TIMEOUT"
                                                                        : "IDS_ERR_DEVICE_LOST";
}

// While a device request runs the page shows a busy line and takes no input;
// the transport ends every request within its time-out.
inline void ShowBusy(CBasePage& page, std::initializer_list<int> inputs, int busyLine, bool busy) {
    for (int id : inputs)
        page.Enable(id, !busy);
    page.ShowControl(busyLine, busy);
    State().PostDisableBack(busy);
    State().PostDisableNext(busy);
}
