/*
 * A plain page with a caption and an explanation, which PageManager shows when a page id has no
 * page of its own.
 */
#include "app/not_available_page.h"

#include "app/wizard_state.h"

void CNotAvailableView::OnInitPage() {
    AddStatic(1);
    AddStatic(2);
    BindCaption(1);
    CBasePage::OnInitPage();
    SetTextByKey(1, "IDS_PAGE_NOT_AVAILABLE_CAPTION");
    SetTextByKey(2, "IDS_PAGE_NOT_AVAILABLE_EXPLANATION");
    SetLayout({{ui::Line(1, 336), ui::Gap(10), ui::Line(2, 336)}});
}

int CNotAvailableView::AboutToShow() {
    CBasePage::AboutToShow();
    WizardState& s = WizardState::Instance();
    // A top of 0 means there is no page to return to, so Back is disabled and the focus goes to
    // Cancel.
    const bool canGoBack = s.TopHistory() != 0;
    // Disabled, not hidden: the pages after Back do not show buttons again.
    SetButtonsDisabled(!canGoBack, true, false);
    s.PostHideHelp(true);
    s.PostFocusAlternate();
    PlaceLayout();
    return 0;
}
