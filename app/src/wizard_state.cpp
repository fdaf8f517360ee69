/*
 * Holds what the frame and the pages share: the page manager, the main window's handle and the way
 * to end the dialog. Clicks pass through it to the current page, and requests from the pages go
 * back to the frame as posted messages. Each link may be missing, and a call that needs it then
 * does nothing.
 */
#include "app/wizard_state.h"

#include "app/base_page.h"
#include "app/frame_messages.h"
#include "app/page_manager.h"

WizardState& WizardState::Instance() {
    static WizardState state;
    return state;
}

void WizardState::GoToPage(int id) {
    if (pages_)
        pages_->ShowPage(id);
}

void WizardState::ShowStartPage() {
    if (pages_ && pages_->GetPage(50))
        pages_->ShowPage(50);
}

void WizardState::ClickNext() {
    if (CBasePage* p = pages_ ? pages_->GetCurrentPage() : nullptr)
        p->NextButtonClicked();
}

void WizardState::ClickBack() {
    if (CBasePage* p = pages_ ? pages_->GetCurrentPage() : nullptr)
        p->BackButtonClicked();
}

void WizardState::Cancel() {
    if (pages_) {
        // With a page manager the page handles the cancel; the dialog is ended directly only when
        // there is none.
        pages_->CancelCurrentPage();
    } else if (endDialog_) {
        endDialog_(endContext_);
    }
}

void WizardState::CloseWizard() {
    // The pages hear AboutToHide while the dialog still exists.
    if (pages_)
        pages_->HideAllPages();
    if (endDialog_)
        endDialog_(endContext_);
}

void WizardState::ResetAllPages() {
    if (pages_)
        pages_->ResetAllPages();
}

void WizardState::PostFrame(std::uint32_t msg, bool flag) {
    if (mainWindow_ != platform::TargetHandle::None) {
        platform::PostMessage(mainWindow_, msg, flag ? 1 : 0, 0);
    }
}

void WizardState::PostDisableBack(bool f) {
    PostFrame(ToMsg(FrameMessage::WMU_DISABLE_BACK), f);
}
void WizardState::PostDisableNext(bool f) {
    PostFrame(ToMsg(FrameMessage::WMU_DISABLE_NEXT), f);
}
void WizardState::PostDisableCancel(bool f) {
    PostFrame(ToMsg(FrameMessage::WMU_DISABLE_CANCEL), f);
}
void WizardState::PostHideHelp(bool f) {
    PostFrame(ToMsg(FrameMessage::WMU_HIDE_HELP), f);
}
void WizardState::PostFocusNext() {
    PostFrame(ToMsg(FrameMessage::WMU_FOCUS_NEXT), false);
}
void WizardState::PostFocusAlternate() {
    PostFrame(ToMsg(FrameMessage::WMU_FOCUS_ALTERNATE), false);
}
void WizardState::PostHideBack(bool f) {
    PostFrame(ToMsg(FrameMessage::WMU_HIDE_BACK), f);
}
void WizardState::PostHideNext(bool f) {
    PostFrame(ToMsg(FrameMessage::WMU_HIDE_NEXT), f);
}
void WizardState::PostHideCancel(bool f) {
    PostFrame(ToMsg(FrameMessage::WMU_HIDE_CANCEL), f);
}
