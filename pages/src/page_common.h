// Shorthands the device pages share.
#pragma once

#include <cstdint>

#include "app/base_page.h"
#include "app/helpers.h"
#include "app/language.h"
#include "app/lq_edit.h"
#include "app/wizard_state.h"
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
