// The page shown in place of a step this version does not have, so that no
// way through the wizard ends in a wait: it says so, and offers Back and Cancel.
#pragma once

#include "app/base_page.h"

class CNotAvailableView : public CBasePage {
public:
    static constexpr int kPageId = 9000;

    explicit CNotAvailableView(CLQMainWindow& frame) : CBasePage(frame, kPageId, kPageId + 1) {}

    void OnInitPage() override;
    int AboutToShow() override;
    // The step that was asked for (for tests and the log).
    int RequestedPage() const { return requested_; }
    void SetRequestedPage(int id) { requested_ = id; }

private:
    int requested_ = 0;
};
