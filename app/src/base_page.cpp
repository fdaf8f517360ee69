#include "app/base_page.h"

#include <set>

#include "app/language.h"
#include "app/main_window.h"
#include "app/wizard_state.h"
#include "device/device_session.h"

CBasePage::CBasePage(CLQMainWindow& parent, int pageId, int layoutId)
    : ui::Dialog(&parent), frame_(parent), pageId_(pageId), layoutId_(layoutId) {}

CBasePage::~CBasePage() = default;

std::string CBasePage::Text(const char* key) {
    CZvqStringResource s;
    return s.LoadByKey(key) ? s.Utf8() : std::string(key ? key : "");
}

void CBasePage::BindCaption(int id) {
    captionId_ = id;
    SetFont(id, 12, true);
}

void CBasePage::BindMessage(int id) {
    messageId_ = id;
    SetTextColour(id, ui::kMessageRed);
}

void CBasePage::OnInitPage() {
    SetBackground(0xF4F4F4);
    if (captionId_)
        SetFont(captionId_, 12, true);
}

int CBasePage::AboutToShow() {
    static const std::set<int> kRunningModePages = {200,  210,  400,  410,  700,  750,  800,
                                                    900,  1000, 1100, 1200, 1300, 1400, 1410,
                                                    2200, 2210, 2250, 2300, 2310, 2400, 2500};
    ShowWindow(true);
    frame_.ShowRunningMode(DeviceSession::Instance().GetHardwareKind(),
                           kRunningModePages.count(pageId_) != 0);
    frame_.ShowStepIndicator(pageId_);
    return 0;
}

void CBasePage::AboutToHide() {
    ShowWindow(false);
}

void CBasePage::SetStepText(const std::string& text) {
    frame_.SetStepText(text);
}
void CBasePage::SetButtonText(const std::string& text, int index) {
    frame_.SetFrameButtonText(text, index);
}
ui::Rect CBasePage::GetFrameItemRect(int index) {
    return frame_.GetFrameButtonRect(index);
}
void CBasePage::MoveFrameItem(int index, const ui::Rect& rect) {
    frame_.MoveFrameButton(index, rect);
}

void CBasePage::BackButtonClicked() {
    WizardState& s = WizardState::Instance();
    const int top = s.TopHistory();
    s.PopHistory();
    s.GoToPage(top);
}

void CBasePage::CancelButtonClicked() {
    cancelled_ = true;
    WizardState::Instance().CloseWizard();
}

void CBasePage::SetButtonsDisabled(bool back, bool next, bool cancel) {
    WizardState& s = WizardState::Instance();
    s.PostDisableBack(back);
    s.PostDisableNext(next);
    s.PostDisableCancel(cancel);
}

void CBasePage::SetButtonsHidden(bool back, bool next, bool cancel) {
    WizardState& s = WizardState::Instance();
    s.PostHideBack(back);
    s.PostHideNext(next);
    s.PostHideCancel(cancel);
}

void CBasePage::GoNext(int pageId) {
    WizardState::Instance().PushHistory(pageId_);
    WizardState::Instance().GoToPage(pageId);
}

void CBasePage::ShowRunningMode(bool on) {
    frame_.ShowRunningMode(DeviceSession::Instance().GetHardwareKind(), on);
}

void CBasePage::SetControlFont(int id, double points, bool bold, bool underline) {
    SetFont(id, points, bold, underline);
}

bool CBasePage::OnEscape() {
    frame_.RequestClose();
    return true;
}
