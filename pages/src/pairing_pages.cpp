// Wireless pairing over USB (pages 2000, 2010, 2050, 2100) and what the easy
// Wi-Fi pages share with it: the busy bar, Cancel, the password procedures.
#include "pages/pairing_pages.h"
#include "device/app_settings.h"
#include "page_common.h"
#include "pages/page_ids.h"
#include "platform/text.h"

using ui::Line;

// ---- the password procedures ----

RememberedPasswordTrial::Outcome RememberedPasswordTrial::OnAnswer(bool accepted) {
    if (accepted) {
        if (variantTried) {
            variantTried = false;
            DeviceKeyRegistry::Write(variant);
        }
        return Outcome::Accepted;
    }
    if (variantTried) {
        variantTried = false;
        return Outcome::Refused;
    }
    bool backslash = false, yen = false;
    variant = MakeYenBackslashVariant(DeviceKeyRegistry::Read(), backslash, yen);
    if (!backslash && !yen)
        return Outcome::Refused;
    variantTried = true;
    Session().Authenticate(variant);
    return Outcome::Retrying;
}

void TypedPasswordTrial::Start(std::string text) {
    typed = std::move(text);
    variantTried = false;
    Session().Authenticate(typed);
}

TypedPasswordTrial::Outcome TypedPasswordTrial::OnAnswer(bool accepted,
                                                         std::intptr_t transportError) {
    if (accepted) {
        if (variantTried) {
            variantTried = false;
            typed = variant;
        }
        return Outcome::Accepted;
    }
    if (transportError != 0) {
        variantTried = false;
        return Outcome::TransportError;
    }
    if (variantTried) {
        variantTried = false;
        return Outcome::WrongPassword;
    }
    bool backslash = false, yen = false;
    variant = MakeYenBackslashVariant(typed, backslash, yen);
    if (!backslash && !yen)
        return Outcome::WrongPassword;
    variantTried = true;
    Session().Authenticate(variant);
    return Outcome::Retrying;
}

// ---- shared page behaviour ----

void CPairingBasePage::AddCaptionTexts(int caption, int explanation, int second) {
    AddStatic(caption);
    AddStatic(explanation);
    AddStatic(second);
    if (progressId_)
        AddProgress(progressId_);
    BindCaption(caption);
    CBasePage::OnInitPage();
    SetTextByKey(caption, "IDS_PAGE2000_CAPTION");
    SetTextByKey(explanation, "IDS_PAGE2000_EXPLANATION");
    SetTextByKey(second, "IDS_PAGE2000_C_EXPLANATION");
    SetLayout({{Line(caption, 336),
                Line(explanation, 336),
                ui::Gap(1),
                Line(second, 336),
                {{ui::LayoutItem::Control(progressId_, ui::Size::Px(336), ui::Size::Px(20))}},
                ui::Gap(30)}});
}

void CPairingBasePage::StartBusy() {
    ProgressSetRange(progressId_, 0, 100);
    ProgressSetPos(progressId_, 0);
    SetTimer(progressId_, 10);
}

void CPairingBasePage::FinishBusy() {
    if (!progressId_)
        return;
    ProgressSetPos(progressId_, 100);
    KillTimer(progressId_);
}

void CPairingBasePage::OnTimer(int id) {
    if (id == kCloseTimer) {
        // The device never answered the cancel: close anyway.
        KillTimer(kCloseTimer);
        WizardState::Instance().CloseWizard();
    } else if (progressId_ && id == progressId_) {
        if (ProgressPos(id) >= 100) {
            ProgressSetPos(id, 0);
        } else {
            ProgressDelta(id, 1);
        }
    }
}

void CPairingBasePage::AboutToHide() {
    if (progressId_)
        KillTimer(progressId_);
    CBasePage::AboutToHide();
}

void CPairingBasePage::CancelButtonClicked() {
    cancelRequested_ = true;
    if (!Session().IsDeviceOpen()) {
        // No device, no answer to wait for.
        WizardState::Instance().CloseWizard();
        return;
    }
    Session().CompletePairing(false);
    SetTimer(kCloseTimer, kCloseWaitMs);
}

bool CPairingBasePage::OnCompletePairingAnswer() {
    if (!cancelRequested_)
        return false;
    KillTimer(kCloseTimer);
    WizardState::Instance().CloseWizard();
    return true;
}

void CPairingBasePage::FailPairing(const PairingEnd& end) {
    (State().*end.setResult)(Wide(end.failure));
    if (Session().IsDeviceOpen()) {
        Session().CompletePairing(false);
    } else {
        FinishBusy();
        State().GoToPage(end.resultPage);
    }
}

void CPairingBasePage::OnProfileSaved(const PairingEnd& end, bool ok) {
    if (cancelRequested_)
        return;
    if (ok)
        Session().RegisterPairedDevice();
    (State().*end.setResult)(Wide(ok ? end.success : end.failure));
    Session().CompletePairing(ok);
}

void CPairingBasePage::OnPairingCompleted(const PairingEnd& end) {
    if (!OnCompletePairingAnswer()) {
        FinishBusy();
        State().GoToPage(end.resultPage);
    }
}

int PairingSlot() {
    const ResponderConfig* config = Session().GetResponderConfig();
    return config ? static_cast<int>(config->workingSlot) : -1;
}

const ProfileDataset* ReadPairingProfile(int slot) {
    if (slot < 0)
        return nullptr;
    const auto& map = Session().GetProfileMap();
    auto it = map.find(slot);
    // A failed read leaves an empty, marked data set: never stamp or join that.
    if (it == map.end() || !it->second || it->second->IsEmptySlot())
        return nullptr;
    return it->second.get();
}

// ---- pages 2000 and 2200 ----

void CLoginStartPage::OnInitPage() {
    AddCaptionTexts(ids_.caption, ids_.explanation, ids_.second);
}

int CLoginStartPage::AboutToShow() {
    CBasePage::AboutToShow();
    cancelRequested_ = false;
    trial_ = {};
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    StartBusy();
    PlaceLayout();
    return 0;
}

void CLoginStartPage::OnShown() {
    Session().RequestResponderConfig();
}

bool CLoginStartPage::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        if (w && Session().GetResponderConfig()) {
            Session().Authenticate(DeviceKeyRegistry::Read());
        } else {
            OnConfigFailed();
        }
    } else if (Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE)) {
        if (cancelRequested_)
            return true;  // the wizard closes on the cancel's answer
        switch (trial_.OnAnswer(w == 1)) {
            case RememberedPasswordTrial::Outcome::Accepted:
                State().GoToPage(ids_.nextPage);
                break;
            case RememberedPasswordTrial::Outcome::Refused:
                State().GoToPage(ids_.passwordPage);
                break;
            case RememberedPasswordTrial::Outcome::Retrying:
                break;
        }
    } else if (Is(m, DeviceMessage::WMU_COMPLETE_PAIRING_DONE)) {
        if (!OnCompletePairingAnswer())
            OnCompleteAnswer();
    } else {
        return false;
    }
    return true;
}

void CPairingStartView::OnConfigFailed() {
    State().SetPairingResultText(Wide("IDS_PARING_FAILED"));
    if (Session().IsDeviceOpen()) {
        Session().CompletePairing(false);
    } else {
        OnCompleteAnswer();  // nobody to tell
    }
}

void CPairingStartView::OnCompleteAnswer() {
    FinishBusy();
    State().GoToPage(2100);
}

void CKwikLetStartView::OnConfigFailed() {
    State().GoToPage(2310);
}

void CKwikLetStartView::OnCompleteAnswer() {}

// ---- pages 2010 and 2210 ----

void CLoginPasswordPage::OnInitPage() {
    AddStatic(ids_.caption);
    AddStatic(ids_.explanation);
    AddStatic(ids_.label);
    AddEdit(ids_.entry, {.filter = &CLQXEdit::Control(), .password = true});
    AddStatic(ids_.error);
    BindCaption(ids_.caption);
    BindMessage(ids_.error);
    CBasePage::OnInitPage();
    SetTextByKey(ids_.caption, "IDS_PAGE2010_CAPTION");
    SetTextByKey(ids_.explanation, "IDS_PAGE2010_EXPLANATION");
    SetTextByKey(ids_.label, "IDS_PASSWORD");
    SetTextByKey(ids_.error, "IDS_ERROR_PASSWORD");
    using ui::LayoutItem;
    using ui::Size;
    SetLayout({{Line(ids_.caption, 336),
                Line(ids_.explanation, 336),
                ui::Gap(40),
                {{LayoutItem::Control(ids_.label), LayoutItem::Control(ids_.entry, Size::Px(180))},
                 ui::Align::Left,
                 ui::VAlign::Middle},
                ui::Gap(30),
                Line(ids_.error, 336)}});
}

int CLoginPasswordPage::AboutToShow() {
    CBasePage::AboutToShow();
    cancelRequested_ = false;
    configAsked_ = false;
    SetButtonsDisabled(true, false, false);
    State().PostHideHelp(true);
    ShowControl(ids_.error, false);
    if (!ids_.keepText)
        SetText(ids_.entry, "");
    SetFocus(ids_.entry);
    PlaceLayout();
    return 0;
}

void CLoginPasswordPage::OnCommand(int id, ui::Notify n) {
    if (id == ids_.entry && n == ui::Notify::Changed) {
        ShowControl(ids_.error, false);
        Repaint();
    }
}

void CLoginPasswordPage::NextButtonClicked() {
    ShowControl(ids_.error, false);
    configAsked_ = false;
    trial_.Start(GetText(ids_.entry));
}

bool CLoginPasswordPage::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    if (Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE)) {
        if (cancelRequested_)
            return true;
        switch (trial_.OnAnswer(w == 1, l)) {
            case TypedPasswordTrial::Outcome::Accepted:
                configAsked_ = true;
                Session().RequestResponderConfig();
                break;
            case TypedPasswordTrial::Outcome::TransportError:
                OnTransportError();
                break;
            case TypedPasswordTrial::Outcome::WrongPassword:
                ShowControl(ids_.error, true);
                Repaint();
                break;
            case TypedPasswordTrial::Outcome::Retrying:
                break;
        }
    } else if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        // Only the read this page asked for after a log-in moves on.
        if (w && configAsked_ && !cancelRequested_ && Session().GetResponderConfig()) {
            configAsked_ = false;
            DeviceKeyRegistry::Write(trial_.typed);
            State().GoToPage(ids_.nextPage);
        }
    } else if (Is(m, DeviceMessage::WMU_COMPLETE_PAIRING_DONE)) {
        OnCompletePairingAnswer();
    } else {
        return false;
    }
    return true;
}

void CPairingEnterPasswordView::OnTransportError() {
    State().SetPairingResultText(Wide("IDS_PARING_FAILED"));
    State().GoToPage(2100);
}

void CKwikLetEnterPasswordView::OnTransportError() {
    State().SetKwikLetResultText(Wide("IDS_PAGE1500_CAPTION_FAIL"));
    State().GoToPage(2500);
}

// ---- page 2050 ----

void CPairingSavingProfileView::OnInitPage() {
    AddCaptionTexts(1191, 1192, 1193);
}

int CPairingSavingProfileView::AboutToShow() {
    CBasePage::AboutToShow();
    cancelRequested_ = false;
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    StartBusy();
    PlaceLayout();
    return 0;
}

void CPairingSavingProfileView::OnShown() {
    const int slot = PairingSlot();
    if (slot < 0) {
        Fail();
        return;
    }
    Session().RequestProfile(slot);
}

namespace {
const CPairingBasePage::PairingEnd kWirelessPairingEnd{&WizardState::SetPairingResultText,
                                                       "IDS_PAGE2640_SUCCESS", "IDS_PARING_FAILED",
                                                       page::kPairingComplete};
}  // namespace

void CPairingSavingProfileView::Fail() {
    FailPairing(kWirelessPairingEnd);
}

bool CPairingSavingProfileView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    if (Is(m, DeviceMessage::WMU_GET_PROFILE_DONE)) {
        if (cancelRequested_)
            return true;
        const int slot = PairingSlot();
        if (!w || static_cast<int>(l) != slot || !ReadPairingProfile(slot)) {
            Fail();
            return true;
        }
        Session().SetEditKind(2);
        Session().SetSelectedSlot(slot);
        ProfileDataset* edited = Session().NewEditedProfile();
        edited->SetHostIdentity();
        Session().SaveEditedProfile(edited);
    } else if (Is(m, DeviceMessage::WMU_PROFILE_LIST_UPDATED)) {
        OnProfileSaved(kWirelessPairingEnd, w != 0);
    } else if (Is(m, DeviceMessage::WMU_COMPLETE_PAIRING_DONE)) {
        OnPairingCompleted(kWirelessPairingEnd);
    } else {
        return false;
    }
    return true;
}

// ---- pages 2100 and 2500 ----

int CPairingResultPage::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, false, false);
    State().PostHideHelp(true);
    State().PostFocusNext();
    const std::u16string result = ResultText();
    SetText(caption_, platform::Utf16ToUtf8(result));
    if (result != Wide(FailureKey())) {
        success_ = true;
        SetTextByKey(explanation_, "IDS_PARING_SUCCESS");
        SetButtonText(Text("IDS_CLOSE"), 3);
    }
    PlaceLayout();
    return 0;
}

void CPairingResultPage::NextButtonClicked() {
    if (success_) {
        State().PushHistory(GetPageId());
        State().GoToPage(550);
    } else {
        OnFailureEnd();
        State().Cancel();
    }
}

void CPairingResultPage::CancelButtonClicked() {
    if (success_) {
        State().PushHistory(GetPageId());
        State().GoToPage(4000);
    } else {
        OnFailureEnd();
        CBasePage::CancelButtonClicked();
    }
}

void CPairingCompleteView::OnInitPage() {
    AddStatic(1167);
    AddStatic(1168);
    BindCaption(1167);
    CBasePage::OnInitPage();
    SetTextByKey(1167, "IDS_PAGE2100_CAPTION");
    SetText(1168, "");
    SetLayout({{Line(1167, 336), Line(1168, 336)}});
}

std::u16string CPairingCompleteView::ResultText() const {
    return State().GetPairingResultText();
}

void CKwikLetSetupCompleteView::OnInitPage() {
    AddStatic(1161);
    AddStatic(1162);
    BindCaption(1161);
    CBasePage::OnInitPage();
    SetTextByKey(1161, "IDS_PAGE2500_CAPTION");
    SetTextByKey(1162, "IDS_PAGE2500_EXPLANATION");
    SetLayout({{Line(1161, 336), Line(1162, 336)}});
}

int CKwikLetSetupCompleteView::AboutToShow() {
    SetTextByKey(1162, "IDS_PAGE2500_EXPLANATION");
    CPairingResultPage::AboutToShow();
    if (success_) {
        // What the wizard changed on the computer, and how to take it back.
        SetText(1162, Text("IDS_PARING_SUCCESS") + "\n\n" + Text("IDS_PAGE2500_APPLIED"));
        PlaceLayout();
    }
    return 0;
}

std::u16string CKwikLetSetupCompleteView::ResultText() const {
    return State().GetKwikLetResultText();
}

void CKwikLetSetupCompleteView::OnFailureEnd() {
    Session().SetEditKind(0);
}
