#include "device/app_settings.h"
#include "device/camera.h"
#include "page_common.h"
#include "pages/device_pages.h"
#include "pages/page_ids.h"
#include "ui/common_dialogs.h"

using ui::Line;

// ---- page 200 ----

void CConnectCameraCheckView::OnInitPage() {
    AddStatic(1017);
    AddStatic(1018);
    AddStatic(1019, "Connecting to camera...");
    AddProgress(1016);
    BindCaption(1017);
    CBasePage::OnInitPage();
    SetTextByKey(1017, "IDS_PAGE0200_CAPTION");
    SetTextByKey(1018, "IDS_PAGE0200_EXPLANATION");
    SetTextByKey(1019, "IDS_PAGE0200_C_EXPLANATION");
    SetLayout({{Line(1017, 336),
                Line(1018, 336),
                ui::Gap(1),
                Line(1019, 336),
                {{ui::LayoutItem::Control(1016, ui::Size::Px(336), ui::Size::Px(20))}},
                ui::Gap(30)}});
}

int CConnectCameraCheckView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    ProgressSetRange(1016, 0, 100);
    ProgressSetPos(1016, 0);
    SetTimer(1016, 10);
    PlaceLayout();
    configReread_ = false;
    return 0;
}

void CConnectCameraCheckView::AboutToHide() {
    KillTimer(1016);
    CBasePage::AboutToHide();
}

void CConnectCameraCheckView::OnTimer(int id) {
    if (id != 1016)
        return;
    if (ProgressPos(1016) >= 100) {
        ProgressSetPos(1016, 0);
    } else {
        ProgressDelta(1016, 1);
    }
}

void CConnectCameraCheckView::OnShown() {
    Session().ReleaseDevice();
}
void CConnectCameraCheckView::NextButtonClicked() {
    State().GoToPage(page::kPassword);
}
void CConnectCameraCheckView::BackButtonClicked() {
    State().GoToPage(page::kWelcome);
}

bool CConnectCameraCheckView::IsListedDeviceConnected() {
    return FindUsbDeviceByPid(kListedPids.data(), kListedPids.size());
}

bool CConnectCameraCheckView::IsOtherListedDeviceConnected() {
    return FindUsbDeviceByPid(kOtherListedPids.data(), kOtherListedPids.size());
}

bool CConnectCameraCheckView::FindUsbDeviceByPid(const std::uint16_t* pids, std::size_t count) {
    if (!pids)
        return false;
    return IsUsbDeviceWithProductIdPresent(std::span<const std::uint16_t>(pids, count));
}

void CConnectCameraCheckView::Fail(const char* key) {
    State().SetResultSucceeded(0);
    State().SetResultCaption(Wide("IDS_PAGE1500_CAPTION_FAIL"));
    State().SetResultExplanation(key ? Wide(key) : std::u16string{});
    State().GoToPage(page::kCompleted);
}

void CConnectCameraCheckView::SupportDecision() {
    const std::uint32_t f = Session().GetStateFlags();
    const int k = Session().GetHardwareKind();
    const bool c4 = flags::IsWpa3Family(Session().GetCameraCategory());
    const bool fromFile = Session().GetEditKind() == 4;
    bool supported = false;
    int mode = -1;
    const char* key = nullptr;
    switch (k) {
        case 1:
            supported = flags::HasLqkBit(f);
            mode = 2;
            key = "IDS_ERR_CAMERA_NOTSUPPORT_LQK";
            break;
        case 2:
            supported = !c4 && flags::HasWirelessBits(f);
            mode = 1;
            key = "IDS_ERR_CAMERA_NOTSUPPORT_LQM";
            break;
        case 3:
        case 6:
        case 7:
            supported = flags::HasWiredBits(f);
            mode = 0;
            key = "IDS_ERR_CAMERA_NOTSUPPORT_ETHER";
            break;
        case 4:
        case 8:
        case 9:
            supported = c4 && flags::HasWirelessBits(f);
            key = c4 ? "IDS_ERR_CAMERA_NOTSUPPORT_LQM" : nullptr;
            break;
        default:
            break;
    }
    if (fromFile && key)
        key = "IDS_ERR_CAMERA_NOTSUPPORT_FILE";
    if (supported && fromFile) {
        const ProfileDataset* p = Session().GetEditedProfile();
        if (p) {
            if (Session().GetPossessionFaculty() == 2 && p->GetConnectionMode() == 7) {
                supported = false;
            } else if ((p->GetWlanMode() == 1 && Session().HasStateFlags60()) ||
                       (p->GetWlanMode() == 2 && !Session().HasStateFlags60())) {
                supported = false;
            }
        }
        key = "IDS_ERR_CAMERA_NOTSUPPORT_FILE";
    }
    State().SetResultSucceeded(supported ? 1 : 0);
    if (!supported)
        return Fail(key);
    if (c4) {
        Session().SetHardwareKind(k == 4 || k == 8 ? 8 : 6);
        Session().SetProfileMode(3);
    } else {
        Session().SetProfileMode(mode);
    }
}

void CConnectCameraCheckView::HardwareTypeFailed() {
    const int category = Session().GetCameraCategory();
    const int k = Session().GetHardwareKind();
    if (!flags::HasFallbackBits(category))
        return State().GoToPage(page::kPtpMode);
    if (k == 1 && (category & 0x1)) {
        State().SetResultSucceeded(1);
        Session().SetProfileMode(2);
        return;
    }
    const bool fromFile = Session().GetEditKind() == 4;
    const char* key = k == 1   ? "IDS_ERR_CAMERA_NOTSUPPORT_LQK"
                      : k == 2 ? "IDS_ERR_CAMERA_NOTSUPPORT_LQM"
                      : k == 3 ? "IDS_ERR_CAMERA_NOTSUPPORT_ETHER"
                               : nullptr;
    if (fromFile && key)
        key = "IDS_ERR_CAMERA_NOTSUPPORT_FILE";
    Fail(key);
}

void CConnectCameraCheckView::OnAuthenticated(bool ok) {
    if (ok) {
        if (variantTried_) {
            variantTried_ = false;
            DeviceKeyRegistry::Write(variantText_);
        }
        State().GoToPage(State().GetPendingPage());
    } else if (!configReread_) {
        configReread_ = true;
        Session().RequestResponderConfig();
    } else if (!variantTried_) {
        bool backslash = false, yen = false;
        variantText_ = MakeYenBackslashVariant(DeviceKeyRegistry::Read(), backslash, yen);
        if (backslash || yen) {
            variantTried_ = true;
            Session().Authenticate(variantText_);
        } else {
            State().GoToPage(page::kPassword);
        }
    } else {
        State().GoToPage(page::kPassword);
    }
}

bool CConnectCameraCheckView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (Is(m, DeviceMessage::WMU_DEVICE_RELEASED)) {
        Session().FindDevice(0);
    } else if (Is(m, DeviceMessage::WMU_DEVICE_OPENED)) {
        ShowRunningMode(true);  // the search has said which devices the wizard talks to
        if (w == 0) {
            State().GoToPage(page::kPtpMode);
            return true;
        }
        if (flags::IsWpa3Family(Session().GetCameraCategory())) {
            Session().RequestHardwareType();
        } else {
            Session().RequestPossessionFaculty();
        }
        Session().RequestCommandFeature();
    } else if (Is(m, DeviceMessage::WMU_GET_POSSESSION_FACULTY_DONE)) {
        Session().RequestHardwareType();
    } else if (Is(m, DeviceMessage::WMU_GET_HARDWARE_TYPE_DONE)) {
        if (w) {
            SupportDecision();
        } else {
            HardwareTypeFailed();
        }
    } else if (Is(m, DeviceMessage::WMU_SET_PROFILE_MODE_DONE)) {
        Session().RequestResponderConfig();
    } else if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        if (w == 0) {
            State().GoToPage(page::kPtpMode);
        } else {
            Session().Authenticate(DeviceKeyRegistry::Read());
        }
    } else if (Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE)) {
        OnAuthenticated(w == 1);
    } else {
        return false;
    }
    return true;
}

// ---- page 210 ----

void CPTPmodeCheckView::OnInitPage() {
    AddStatic(1020);
    AddStatic(1021);
    BindCaption(1020);
    CBasePage::OnInitPage();
    SetTextByKey(1020, "IDS_PAGE0210_CAPTION");
    SetTextByKey(1021, "IDS_PAGE0210_EXPLANATION");
    SetLayout({{Line(1020, 336), Line(1021, 336)}});
}

int CPTPmodeCheckView::AboutToShow() {
    CBasePage::AboutToShow();
    // A device another program holds needs that program closed, not the USB option changed.
    if (const auto& held = Session().GetDeviceHeld()) {
        const std::string who =
            held->holder.empty() ? Text("IDS_DEVICE_HELD_UNKNOWN") : held->holder;
        SetTextByKey(1020, "IDS_DEVICE_HELD_CAPTION");
        SetText(1021, FormatLanguageText(Text("IDS_DEVICE_HELD"), {who}));
    } else {
        SetTextByKey(1020, "IDS_PAGE0210_CAPTION");
        SetTextByKey(1021, "IDS_PAGE0210_EXPLANATION");
    }
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    State().PostFocusNext();
    PlaceLayout();
    return 0;
}

void CPTPmodeCheckView::NextButtonClicked() {
    State().GoToPage(page::kConnect);
}
void CPTPmodeCheckView::BackButtonClicked() {
    State().GoToPage(Session().GetEditKind() == 4 ? page::kHardware : page::kAction);
}

// ---- page 300 ----

namespace {
constexpr int kResetBox = 1060, kPasswordLabel = 1061, kPasswordBox = 1062, kMessage = 1063,
              kBusyLine = 1250;
constexpr std::initializer_list<int> kPasswordInputs = {kResetBox, kPasswordLabel, kPasswordBox};
}  // namespace

void CEnterPasswordView::OnInitPage() {
    AddStatic(1058);
    AddStatic(1059);
    AddCheck(kResetBox, Text("IDS_REST_PASSWORD"));
    AddStatic(kPasswordLabel);
    AddEdit(kPasswordBox, {.filter = &CLQXEdit::Control(), .password = true});
    AddStatic(kMessage);
    AddStatic(kBusyLine);
    BindCaption(1058);
    BindMessage(kMessage);
    CBasePage::OnInitPage();
    SetTextByKey(1058, "IDS_PAGE0300_CAPTION");
    SetTextByKey(1059, "IDS_PAGE0300_EXPLANATION");
    SetTextByKey(kPasswordLabel, "IDS_PASSWORD");
    SetTextByKey(kMessage, "IDS_ERROR_PASSWORD");
    SetTextByKey(kBusyLine, "IDS_WAITING_FOR_DEVICE");
    using ui::LayoutItem;
    using ui::Size;
    SetLayout(
        {{Line(1058, 336),
          Line(1059, 336),
          ui::Gap(40),
          Line(kResetBox, 336),
          {{LayoutItem::Control(kPasswordLabel), LayoutItem::Control(kPasswordBox, Size::Px(180))},
           ui::Align::Left,
           ui::VAlign::Middle},
          ui::Gap(30),
          Line(kMessage, 336),
          Line(kBusyLine, 336)}});
}

int CEnterPasswordView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, false, false);
    State().PostHideHelp(true);
    ShowControl(kMessage, false);
    ShowControl(kBusyLine, false);
    resetDone_ = false;
    PlaceLayout();
    if (IsEnabled(kPasswordBox))
        SetFocus(kPasswordBox);  // a typed password goes where it belongs
    return 0;
}

void CEnterPasswordView::ShowErrorLine(bool show) {
    ShowControl(kMessage, show);
}

void CEnterPasswordView::ShowError(const char* key) {
    Unlock();
    SetTextByKey(kMessage, key);
    PlaceLayout();
    ShowErrorLine(true);
}

// The inputs back as the reset choice leaves them, after a request ended.
void CEnterPasswordView::Unlock() {
    ShowBusy(*this, {kResetBox}, kBusyLine, false);
    const bool reset = IsChecked(kResetBox);
    Enable(kPasswordLabel, !reset);
    Enable(kPasswordBox, !reset);
    State().PostDisableBack(true);  // this page never goes back
    if (!reset)
        SetFocus(kPasswordBox);
}

void CEnterPasswordView::OnCommand(int id, ui::Notify n) {
    if (id == kResetBox && n == ui::Notify::Clicked) {
        const bool reset = IsChecked(kResetBox);
        Enable(kPasswordLabel, !reset);
        Enable(kPasswordBox, !reset);
        if (reset)
            State().PostDisableNext(false);
        ShowErrorLine(false);
    } else if (id == kPasswordBox && n == ui::Notify::Changed) {
        ShowErrorLine(false);
    }
}

void CEnterPasswordView::NextButtonClicked() {
    ShowErrorLine(false);
    if (IsChecked(kResetBox)) {
        const std::string text = Text("IDS_PAGE0600_RESET_PASSWORD_CAPTION") + "\r\n\r\n" +
                                 Text("IDS_PAGE0600_RESET_PASSWORD_PROMPT");
        if (ui::MessageBox(this, text, "", ui::MbButtons::YesNo, ui::MbIcon::Warning,
                           ui::MbDefault::Second) == ui::MbResult::Yes) {
            entered_.clear();
            ShowBusy(*this, kPasswordInputs, kBusyLine, true);
            Session().ResetPassword();
        }
        return;
    }
    entered_ = GetText(kPasswordBox);
    ShowBusy(*this, kPasswordInputs, kBusyLine, true);
    Session().Authenticate(entered_);
}

void CEnterPasswordView::BackButtonClicked() {
    State().GoToPage(page::kConnect);
}

bool CEnterPasswordView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    const bool carriesError = Is(m, DeviceMessage::WMU_RESET_PASSWORD_DONE) ||
                              Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE);
    if (carriesError && w == 0 && TransportFaultKey(l)) {
        variantTried_ = false;
        ShowError(TransportFaultKey(l));  // the device never answered
        return true;
    }
    if (Is(m, DeviceMessage::WMU_RESET_PASSWORD_DONE)) {
        if (w) {
            resetDone_ = true;
            Session().Authenticate("");
        } else {
            ShowError("IDS_PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL1");
        }
    } else if (Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE)) {
        if (w) {
            if (variantTried_) {
                variantTried_ = false;
                entered_ = variantText_;
            }
            Session().SetProfileMode(ProfileModeForKind(Session().GetHardwareKind()));
        } else if (resetDone_) {
            // Reset to a factory password that is not empty: the user types it now.
            resetDone_ = false;
            SetCheck(kResetBox, false);
            ShowError("IDS_ERR_FACTORY_PASSWORD");
        } else if (variantTried_) {
            variantTried_ = false;
            ShowError("IDS_ERROR_PASSWORD");
        } else {
            bool backslash = false, yen = false;
            variantText_ = MakeYenBackslashVariant(entered_, backslash, yen);
            if (backslash || yen) {
                variantTried_ = true;
                Session().Authenticate(variantText_);
            } else {
                ShowError("IDS_ERROR_PASSWORD");
            }
        }
    } else if (Is(m, DeviceMessage::WMU_SET_PROFILE_MODE_DONE)) {
        Session().RequestResponderConfig();
    } else if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        if (w) {
            ShowBusy(*this, {}, kBusyLine, false);
            DeviceKeyRegistry::Write(entered_);
            State().GoToPage(State().GetPendingPage());
        } else {
            ShowError("IDS_ERR_DEVICE_NO_SETTINGS");
        }
    } else {
        return false;
    }
    return true;
}
