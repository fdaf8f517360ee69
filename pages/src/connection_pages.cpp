#include "device/app_settings.h"
#include "device/camera.h"
#include "page_common.h"
#include "pages/device_pages.h"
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
    State().GoToPage(300);
}
void CConnectCameraCheckView::BackButtonClicked() {
    State().GoToPage(100);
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
    State().GoToPage(1500);
}

void CConnectCameraCheckView::SupportDecision() {
    const std::uint32_t f = Session().GetStateFlags();
    const int k = Session().GetHardwareKind();
    const bool c4 = (Session().GetCameraCategory() & 0x4) != 0;
    const bool fromFile = Session().GetEditKind() == 4;
    bool supported = false;
    int mode = -1;
    const char* key = nullptr;
    switch (k) {
        case 1:
            supported = (f & 0x04) != 0;
            mode = 2;
            key = "IDS_ERR_CAMERA_NOTSUPPORT_LQK";
            break;
        case 2:
            supported = !c4 && (f & 0x7A) != 0;
            mode = 1;
            key = "IDS_ERR_CAMERA_NOTSUPPORT_LQM";
            break;
        case 3:
        case 6:
        case 7:
            supported = (f & 0x59) != 0;
            mode = 0;
            key = "IDS_ERR_CAMERA_NOTSUPPORT_ETHER";
            break;
        case 4:
        case 8:
        case 9:
            supported = c4 && (f & 0x7A) != 0;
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
    if ((category & 0x3) == 0)
        return State().GoToPage(210);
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
            State().GoToPage(300);
        }
    } else {
        State().GoToPage(300);
    }
}

bool CConnectCameraCheckView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (Is(m, DeviceMessage::WMU_DEVICE_RELEASED)) {
        Session().FindDevice(0);
    } else if (Is(m, DeviceMessage::WMU_DEVICE_OPENED)) {
        if (w == 0) {
            State().GoToPage(210);
            return true;
        }
        if (Session().GetCameraCategory() & 0x4) {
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
            State().GoToPage(210);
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
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    State().PostFocusNext();
    PlaceLayout();
    return 0;
}

void CPTPmodeCheckView::NextButtonClicked() {
    State().GoToPage(200);
}
void CPTPmodeCheckView::BackButtonClicked() {
    State().GoToPage(Session().GetEditKind() == 4 ? 150 : 400);
}

// ---- page 300 ----

void CEnterPasswordView::OnInitPage() {
    AddStatic(1058);
    AddStatic(1059);
    AddCheck(1060, Text("IDS_REST_PASSWORD"));
    AddStatic(1061);
    AddEdit(1062, {.filter = &CLQXEdit::Control(), .password = true});
    AddStatic(1063);
    BindCaption(1058);
    BindMessage(1063);
    CBasePage::OnInitPage();
    SetTextByKey(1058, "IDS_PAGE0300_CAPTION");
    SetTextByKey(1059, "IDS_PAGE0300_EXPLANATION");
    SetTextByKey(1061, "IDS_PASSWORD");
    SetTextByKey(1063, "IDS_ERROR_PASSWORD");
    using ui::LayoutItem;
    using ui::Size;
    SetLayout({{Line(1058, 336),
                Line(1059, 336),
                ui::Gap(40),
                Line(1060, 336),
                {{LayoutItem::Control(1061), LayoutItem::Control(1062, Size::Px(180))},
                 ui::Align::Left,
                 ui::VAlign::Middle},
                ui::Gap(30),
                Line(1063, 336)}});
}

int CEnterPasswordView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, false, false);
    State().PostHideHelp(true);
    ShowControl(1063, false);
    PlaceLayout();
    return 0;
}

void CEnterPasswordView::ShowErrorLine(bool show) {
    ShowControl(1063, show);
}

void CEnterPasswordView::OnCommand(int id, ui::Notify n) {
    if (id == 1060 && n == ui::Notify::Clicked) {
        const bool reset = IsChecked(1060);
        Enable(1061, !reset);
        Enable(1062, !reset);
        if (reset)
            State().PostDisableNext(false);
        ShowErrorLine(false);
    } else if (id == 1062 && n == ui::Notify::Changed) {
        ShowErrorLine(false);
    }
}

void CEnterPasswordView::NextButtonClicked() {
    if (IsChecked(1060)) {
        const std::string text = Text("IDS_PAGE0600_RESET_PASSWORD_CAPTION") + "\r\n\r\n" +
                                 Text("IDS_PAGE0600_RESET_PASSWORD_PROMPT");
        if (ui::MessageBox(this, text, "", ui::MbButtons::YesNo, ui::MbIcon::Warning,
                           ui::MbDefault::Second) == ui::MbResult::Yes) {
            entered_.clear();
            Session().ResetPassword();
        }
        return;
    }
    entered_ = GetText(1062);
    Session().Authenticate(entered_);
}

void CEnterPasswordView::BackButtonClicked() {
    State().GoToPage(200);
}

bool CEnterPasswordView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (Is(m, DeviceMessage::WMU_RESET_PASSWORD_DONE)) {
        if (w)
            Session().Authenticate("");
    } else if (Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE)) {
        if (w) {
            if (variantTried_) {
                variantTried_ = false;
                entered_ = variantText_;
            }
            Session().SetProfileMode(ProfileModeForKind(Session().GetHardwareKind()));
        } else if (variantTried_) {
            variantTried_ = false;
            ShowErrorLine(true);
        } else {
            bool backslash = false, yen = false;
            variantText_ = MakeYenBackslashVariant(entered_, backslash, yen);
            if (backslash || yen) {
                variantTried_ = true;
                Session().Authenticate(variantText_);
            } else {
                ShowErrorLine(true);
            }
        }
    } else if (Is(m, DeviceMessage::WMU_SET_PROFILE_MODE_DONE)) {
        Session().RequestResponderConfig();
    } else if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        if (w) {
            DeviceKeyRegistry::Write(entered_);
            State().GoToPage(State().GetPendingPage());
        }
    } else {
        return false;
    }
    return true;
}
