#include "app/config_files.h"
#include "device/hightarn_library.h"
#include "device/ptpip_transport.h"
#include "page_common.h"
#include "pages/device_pages.h"
#include "pages/page_ids.h"

using ui::Line;

// ---- page 50 ----

void CConfirmingCameraStatusView::OnInitPage() {
    AddStatic(1169);
    AddStatic(1170);
    AddStatic(1171);
    AddProgress(1172);
    BindCaption(1169);
    CBasePage::OnInitPage();
    SetTextByKey(1169, "IDS_PAGE0050_CAPTION");
    SetTextByKey(1170, "IDS_PAGE0050_EXPLANATION");
    SetTextByKey(1171, "IDS_PAGE0050_C_EXPLANATION");
    SetLayout({{Line(1169, 336), Line(1170, 336), ui::Gap(15), Line(1171, 336), Line(1172, 336),
                ui::Gap(30)}});
}

int CConfirmingCameraStatusView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    ProgressSetRange(1172, 0, 100);
    ProgressSetPos(1172, 0);
    SetTimer(1172, 10);
    PlaceLayout();
    return 0;
}

void CConfirmingCameraStatusView::AboutToHide() {
    KillTimer(1172);
    CBasePage::AboutToHide();
}

void CConfirmingCameraStatusView::OnShown() {
    Session().ReleaseDevice();
}

void CConfirmingCameraStatusView::OnTimer(int id) {
    if (id != 1172)
        return;
    if (ProgressPos(1172) >= 100) {
        ProgressSetPos(1172, 0);
    } else {
        ProgressDelta(1172, 1);
    }
}

bool CConfirmingCameraStatusView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    if (Is(m, DeviceMessage::WMU_DEVICE_RELEASED)) {
        PrepareConfigFolders();
        RunProfileCheckTool(this, false);
        if (!SelectConfigFolder()) {
            Session().SetConfigMissing(true);
        } else {
            if (!LoadPidTable())
                Session().SetConfigMissing(true);
            if (!LoadCameraCategories())
                Session().SetConfigMissing(true);
            LoadServerLinks();
        }
        Session().FindDevice(1);
    } else if (Is(m, DeviceMessage::WMU_DEVICE_OPENED)) {
        if (w) {
            Session().RequestHardwareType();
        } else {
            Session().TestWirelessPairingMode();
        }
    } else if (Is(m, DeviceMessage::WMU_GET_HARDWARE_TYPE_DONE)) {
        Session().RequestWizardMode();
    } else if (Is(m, DeviceMessage::WMU_GET_WIZARD_MODE_DONE)) {
        if (flags::IsWpa3Family(Session().GetCameraCategory()))
            Session().RequestSupportedProfileType();
        chosenPage_ = page::kWelcome;
        if (w == 1 && l == 2)
            chosenPage_ = 2000;
        if (w == 1 && l == 1) {
            chosenPage_ = 2200;
            Session().SetHardwareKind(2);
        }
        if (chosenPage_ == page::kWelcome) {
            State().GoToPage(page::kWelcome);
        } else {
            SetUpOrRefuse();
        }
    } else if (Is(m, DeviceMessage::WMU_REGISTRY_CHANGED)) {
        if (w == 0) {
            State().GoToPage(page::kWelcome);
        } else {
            chosenPage_ = 2600;
            SetUpOrRefuse();
        }
    } else {
        return false;
    }
    return true;
}

void CConfirmingCameraStatusView::SetUpOrRefuse() {
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    State().PostFocusNext();
    if (hightarn_binding::IsDeviceManagerInstalled() && !Session().IsConfigMissing()) {
        State().PostDisableCancel(false);
        State().PostDisableNext(false);
        State().PostFocusNext();
        if (chosenPage_ == 2600) {
            Session().SetEditKind(0);
            Session().SetHardwareKind(5);
        }
        State().GoToPage(chosenPage_);  // pages of later work are not in the table yet
        return;
    }
    SetTextByKey(1170, "IDS_ERR_FILE_MISSING");
    PlaceLayout();
    State().PostDisableCancel(false);
    State().PostFocusAlternate();
    error_ = true;
    SetTextColour(1170, ui::kMessageRed);
    Repaint();
}

// ---- page 100 ----

void CWelcomeView::OnInitPage() {
    for (int id : {1004, 1232, 1005, 1200, 1233, 1234})
        AddStatic(id);
    BindCaption(1004);
    CBasePage::OnInitPage();
    SetTextByKey(1004, "IDS_PAGE0100_CAPTION");
    SetTextByKey(1232, "IDS_PAGE0100_LABEL_SETTING");
    SetControlFont(1232, 10, true, false);
    SetTextByKey(1005, "IDS_PAGE0100_EXPLANATION");
    SetControlFont(1005, 10, false, true);
    SetText(1200, "");
    SetTextByKey(1233, "IDS_PAGE0100_LABEL_WIFI");
    SetControlFont(1233, 10, true, false);
    SetTextByKey(1234, "IDS_PAGE0100_WIFI_EXPLANATION");
    SetControlFont(1234, 10, false, false);
    using ui::LayoutItem;
    using ui::Size;
    SetLayout({{Line(1004, 336),
                Line(1232, 336),
                {{LayoutItem::Spacer(Size::Px(5)), LayoutItem::Control(1005, Size::Px(336))}},
                {{LayoutItem::Spacer(Size::Px(5)), LayoutItem::Control(1006, Size::Px(336))}},
                Line(1233, 390),
                {{LayoutItem::Spacer(Size::Px(5)), LayoutItem::Control(1234, Size::Px(336))}},
                Line(1200, 336)}});
}

void CWelcomeView::ShowError(const char* key) {
    SetTextByKey(1005, key);
    SetControlFont(1005, 8, false, false);
}

void CWelcomeView::UpdateLabels() {
    ShowControl(1200, false);
    ShowControl(1005, true);
    for (int id : {1232, 1233, 1234})
        ShowControl(id, !error_);
    SetTextColour(1005, error_ ? std::optional<ui::Colour>(ui::kMessageRed) : std::nullopt);
    Repaint();
}

void CWelcomeView::ErrorSteps() {
    PlaceLayout();
    State().PostDisableCancel(false);
    State().PostFocusAlternate();
    error_ = true;
    UpdateLabels();
}

int CWelcomeView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, true);
    State().PostHideHelp(true);
    State().PostFocusNext();
    PlaceLayout();
    if (!hightarn_binding::IsDeviceManagerInstalled() || Session().IsConfigMissing()) {
        ShowError("IDS_ERR_FILE_MISSING");
        ErrorSteps();
        return 0;
    }
    if (PtpipTransport().GetTransportIdLength() != 16) {
        ShowError("IDS_ERR_GUID_LENGTH");
        ErrorSteps();
        return 0;
    }
    UpdateLabels();
    State().PostDisableCancel(false);
    State().PostDisableNext(false);
    State().PostFocusNext();
    Session().TestWirelessPairingMode();
    UpdateLabels();
    return 0;
}

bool CWelcomeView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (!Is(m, DeviceMessage::WMU_REGISTRY_CHANGED))
        return false;
    if (w == 0) {
        // Asked again after a pause, not at once: the answer comes from the
        // registry, and an immediate repeat would keep the worker busy.
        if (State().GetCurrentPageId() == GetPageId())
            SetTimer(kPairingRetryTimer, kPairingRetryMs);
    } else if (hightarn_binding::IsDeviceManagerInstalled() && !Session().IsConfigMissing()) {
        Session().SetEditKind(0);
        Session().SetHardwareKind(5);
        State().GoToPage(2600);
    } else {
        ShowError("IDS_ERR_FILE_MISSING");
        ErrorSteps();
    }
    return true;
}

void CWelcomeView::OnTimer(int id) {
    if (id != kPairingRetryTimer)
        return;
    KillTimer(kPairingRetryTimer);
    if (State().GetCurrentPageId() == GetPageId())
        Session().TestWirelessPairingMode();
}

void CWelcomeView::AboutToHide() {
    KillTimer(kPairingRetryTimer);
    CBasePage::AboutToHide();
}

void CWelcomeView::NextButtonClicked() {
    State().GoToPage(page::kHardware);
}

// ---- page 4000 ----

void CEndingView::OnInitPage() {
    AddStatic(1230);
    AddStatic(1231);
    BindCaption(1230);
    CBasePage::OnInitPage();
    SetTextByKey(1230, "IDS_PAGE4000_CAPTION");
    SetTextByKey(1231, "IDS_PAGE4000_EXPLANATION");
    SetControlFont(1231, 10, false, false);
    SetLayout({{Line(1230, 336), Line(1231, 426)}});
}

int CEndingView::AboutToShow() {
    CBasePage::AboutToShow();
    // The page being left is still the current one here: Cancel on the folder
    // page ends without a change, and the texts say so.
    const bool cancelled = State().GetCurrentPageId() == page::kFolder;
    SetTextByKey(1230, cancelled ? "IDS_PAGE4000_CAPTION_CANCELLED" : "IDS_PAGE4000_CAPTION");
    SetTextByKey(1231,
                 cancelled ? "IDS_PAGE4000_EXPLANATION_CANCELLED" : "IDS_PAGE4000_EXPLANATION");
    SetButtonsDisabled(true, true, false);
    SetButtonsHidden(true, true, false);
    State().PostHideHelp(true);
    SetButtonText(Text("IDS_CLOSE"), 3);
    State().PostFocusAlternate();
    PlaceLayout();
    return 0;
}

void CEndingView::CancelButtonClicked() {
    State().CloseWizard();
}
