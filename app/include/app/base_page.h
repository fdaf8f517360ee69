// The base of every wizard page: the protocol the page manager drives, the
// helpers for the frame buttons, and the common look.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialog.h"

class CLQMainWindow;

class CBasePage : public ui::Dialog {
public:
    CBasePage(CLQMainWindow& parent, int pageId, int layoutId);
    ~CBasePage() override;

    int GetPageId() const { return pageId_; }
    int GetLayoutId() const { return layoutId_; }
    bool IsCancelled() const { return cancelled_; }

    virtual void OnInitPage();
    virtual int AboutToShow();  // a page id to move on to at once, or 0
    virtual void AboutToHide();
    virtual void OnShown() {}
    virtual void OnHidden() {}
    virtual void ResetInputs() {}
    virtual void OnBusyHook() {}
    virtual void SetStepText(const std::string& text);
    virtual void SetButtonText(const std::string& text, int index);
    virtual ui::Rect GetFrameItemRect(int index);
    virtual void MoveFrameItem(int index, const ui::Rect& rect);
    virtual void NextButtonClicked() {}
    virtual void BackButtonClicked();
    virtual void CancelButtonClicked();

    // Helpers for pages.
    void SetButtonsDisabled(bool back, bool next, bool cancel);
    void SetButtonsHidden(bool back, bool next, bool cancel);
    void GoNext(int pageId);
    void RedrawInFrame() { Repaint(); }
    void ShowRunningMode(bool on);
    void SetControlFont(int id, double points, bool bold, bool underline);

    // The language text of a key; the key itself when the file lacks it, so a
    // short language file shows which text is missing instead of nothing.
    static std::string Text(const char* key);
    void SetTextByKey(int id, const char* key) { SetText(id, Text(key)); }

protected:
    void BindCaption(int id);
    void BindMessage(int id);  // drawn red while visible
    CLQMainWindow& Frame() const { return frame_; }
    bool OnEscape() override;

private:
    CLQMainWindow& frame_;
    int pageId_;
    int layoutId_;
    bool cancelled_ = false;
    int captionId_ = 0;
    int messageId_ = 0;
};
