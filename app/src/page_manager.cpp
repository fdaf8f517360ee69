#include "app/page_manager.h"

#include "app/base_page.h"
#include "app/main_window.h"
#include "app/not_available_page.h"
#include "app/wizard_state.h"

PageManager::~PageManager() {
    pages_.clear();
}

void PageManager::CreatePages(CLQMainWindow& frame, const PageFactory& factory) {
    if (!factory)
        return;
    for (auto& page : factory(frame)) {
        CBasePage* raw = page.get();
        AddPage(std::move(page));
        // The first page from the factory becomes the start page. AddPage resets start_ when that
        // page is replaced, so its replacement takes the role.
        if (!start_)
            start_ = raw;
    }
    if (start_ && !GetPage(CNotAvailableView::kPageId))
        AddPage(std::make_unique<CNotAvailableView>(frame));
    for (auto& [id, page] : pages_) {
        page->AttachTo(frame, page->GetLayoutId());
        page->ShowWindow(page.get() == start_);
    }
}

void PageManager::AddPage(std::unique_ptr<CBasePage> page) {
    CBasePage* raw = page.get();
    const int id = raw->GetPageId();
    // The assignment below destroys an earlier page with the same id, so pointers to it are
    // cleared first.
    if (auto it = pages_.find(id); it != pages_.end()) {
        if (start_ == it->second.get())
            start_ = nullptr;
        if (current_ == it->second.get())
            current_ = nullptr;
    }
    pages_[id] = std::move(page);
    raw->OnInitPage();
}

void PageManager::ShowPage(int id) {
    auto it = pages_.find(id);
    if (it == pages_.end()) {
        // A step this version does not have: a plain page says so, instead of
        // the asking page waiting for ever.
        auto* stand = dynamic_cast<CNotAvailableView*>(GetPage(CNotAvailableView::kPageId));
        if (id <= 0 || !stand)
            return;
        stand->SetRequestedPage(id);
        it = pages_.find(CNotAvailableView::kPageId);
        id = CNotAvailableView::kPageId;
    }
    CBasePage* next = it->second.get();
    if (next == current_)
        return;
    CBasePage* old = current_;
    if (old) {
        old->ShowWindow(false);
        old->AboutToHide();
    }
    // current_ still names the old page while these calls run. The old page hears AboutToHide
    // before the new one is prepared, and OnHidden only afterwards.
    next->ShowWindow(true);
    const int focusAsked = next->FocusRequests();
    const int redirect = next->AboutToShow();
    if (old)
        old->OnHidden();
    next->OnShown();
    // A page that chose no focus of its own starts on its first input.
    if (redirect == 0 && next->FocusRequests() == focusAsked)
        next->FocusFirstInput();
    // Must be set before the redirect: if page 100 sends on to 300, the nested call finds 100 as
    // the old page and hides it.
    current_ = next;
    WizardState::Instance().SetCurrentPageId(id);
    if (redirect != 0)
        ShowPage(redirect);
    if (current_)
        current_->Repaint();
}

void PageManager::ResetAllPages() {
    for (auto& [id, page] : pages_)
        page->ResetInputs();
}

void PageManager::HideAllPages() {
    for (auto& [id, page] : pages_)
        page->AboutToHide();
}

void PageManager::CancelCurrentPage() {
    if (current_)
        current_->CancelButtonClicked();
}

void PageManager::PostToCurrentPage(std::uint32_t msg, platform::WParam w, platform::LParam l) {
    if (current_)
        current_->Post(msg, w, l);
}

CBasePage* PageManager::GetPage(int id) const {
    auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : it->second.get();
}
