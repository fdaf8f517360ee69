// The wizard's frame: Back, Next, Cancel and Help, the running-mode label, the
// step indicator and the menu; it hosts the pages and routes device results.
#pragma once

#include <memory>
#include <string>

#include "app/page_manager.h"
#include "ui/dialog.h"

class CLQMainWindow : public ui::Dialog {
public:
    static constexpr int kIdBack = 1000, kIdNext = 1001, kIdCancel = 2, kIdHelp = 1028;
    static constexpr int kIdRunningMode = 1180, kIdStep = 1203, kIdPicture = 1008;
    static constexpr int kPageArea = 131;  // the frame layout's page place
    static constexpr int kMenuLocalHelp = 40004, kMenuAbout = 40005;
    // The frame's size when its content needs no more; it never resizes.
    static constexpr int kFrameWidth = 640, kFrameHeight = 500;

    explicit CLQMainWindow(PageFactory factory);
    ~CLQMainWindow() override;

    bool OnInitDialog();
    PageManager& Pages() { return pages_; }

    void ShowRunningMode(int hardwareKind, bool on);
    void ShowStepIndicator(int pageId);
    void SetStepText(const std::string& text);
    void SetFrameButtonText(const std::string& text, int index);
    ui::Rect GetFrameButtonRect(int index);
    void MoveFrameButton(int index, const ui::Rect& rect);
    // Escape, the close box and pages' Escape: ends the wizard, after asking
    // when a device request is still running.
    void RequestClose();

    // Addresses the help commands open; settings, overridable for tests.
    std::string OnlineHelpUrl(int pageId) const;
    std::string LocalHelpPath() const;

protected:
    void OnCommand(int id, ui::Notify code) override;
    bool OnMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override;
    void OnClose() override;
    bool OnEscape() override;
    void OnShowWindow() override;

private:
    static int ButtonId(int index);
    bool ConfirmQuit();
    void OnHelp();
    void OnLocalHelp();
    void OnAbout();
    void BuildMenu();

    PageFactory factory_;
    PageManager pages_;
};

// The running-mode kind text's key for a hardware kind; null for none.
const char* RunningModeKey(int hardwareKind);
// The step indicator's text for a page; null hides the indicator.
const char* StepText(int pageId);
// The online help folder for a language code ("JP" gives "ja").
std::string HelpLanguageFolder(const std::string& language);
