// The process-wide state the wizard's pages share, and the helpers through
// which a page asks the main window to change its frame buttons.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "ui/types.h"

class PageManager;

class WizardState {
public:
    static WizardState& Instance();

    ui::Colour GetWizardColour() const { return 0xC8C8C8; }

    void SetPageManager(PageManager* manager) { pages_ = manager; }
    PageManager* GetPageManager() const { return pages_; }
    void SetMainWindow(platform::TargetHandle window) { mainWindow_ = window; }
    // Ends the main window's dialog; set by the main window.
    void SetEndDialog(void (*end)(void*), void* context) {
        endDialog_ = end;
        endContext_ = context;
    }

    void GoToPage(int id);
    void ShowStartPage();
    void ClickNext();
    void ClickBack();
    void Cancel();
    void CloseWizard();
    void ResetAllPages();

    void PushHistory(int id) { history_.push_back(id); }
    void PopHistory() {
        if (!history_.empty())
            history_.pop_back();
    }
    int TopHistory() const { return history_.empty() ? 0 : history_.back(); }
    void ClearHistory() { history_.clear(); }

    void SetValue(int key) { visited_[key] = key; }
    bool FindValue(int key) const { return visited_.count(key) != 0; }
    void ClearValues() { visited_.clear(); }

    void SetCurrentPageId(int id) { currentPage_ = id; }
    int GetCurrentPageId() const { return currentPage_; }
    void SetPendingPage(int id) { pendingPage_ = id; }
    int GetPendingPage() const { return pendingPage_; }
    void SetResultSucceeded(int ok) { resultSucceeded_ = ok; }
    int GetResultSucceeded() const { return resultSucceeded_; }
    void SetResultCaption(std::u16string t) { resultCaption_ = std::move(t); }
    std::u16string GetResultCaption() const { return resultCaption_; }
    void SetResultExplanation(std::u16string t) { resultExplanation_ = std::move(t); }
    std::u16string GetResultExplanation() const { return resultExplanation_; }
    void SetKwikLetResultText(std::u16string t) { kwikLetResult_ = std::move(t); }
    std::u16string GetKwikLetResultText() const { return kwikLetResult_; }
    void SetPairingResultText(std::u16string t) { pairingResult_ = std::move(t); }
    std::u16string GetPairingResultText() const { return pairingResult_; }
    void SetKwikLetErrorText(std::u16string t) { kwikLetError_ = std::move(t); }
    std::u16string GetKwikLetErrorText() const { return kwikLetError_; }
    void SetNetworkPairingResultText(std::u16string t) { networkPairingResult_ = std::move(t); }
    std::u16string GetNetworkPairingResultText() const { return networkPairingResult_; }
    void SetLastProfileName(std::string t) { lastProfileName_ = std::move(t); }
    std::string GetLastProfileName() const { return lastProfileName_; }

    void PostDisableBack(bool flag);
    void PostDisableNext(bool flag);
    void PostDisableCancel(bool flag);
    void PostHideHelp(bool flag);
    void PostFocusNext();
    void PostFocusAlternate();
    void PostHideBack(bool flag);
    void PostHideNext(bool flag);
    void PostHideCancel(bool flag);

private:
    WizardState() = default;
    void PostFrame(std::uint32_t msg, bool flag);

    PageManager* pages_ = nullptr;
    platform::TargetHandle mainWindow_ = platform::TargetHandle::None;
    void (*endDialog_)(void*) = nullptr;
    void* endContext_ = nullptr;
    std::vector<int> history_;
    std::map<int, int> visited_;
    int currentPage_ = 0;
    int pendingPage_ = 0;
    int resultSucceeded_ = 1;
    std::u16string resultCaption_, resultExplanation_, kwikLetResult_, pairingResult_,
        kwikLetError_, networkPairingResult_;
    std::string lastProfileName_;
};
