// The device pages: status, welcome and ending, hardware, connection, password,
// action, printer, change password, completion and destination folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/base_page.h"
#include "platform/messages.h"

class CConfirmingCameraStatusView : public CBasePage {
public:
    explicit CConfirmingCameraStatusView(CLQMainWindow& f) : CBasePage(f, 50, 191) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void OnShown() override;

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;
    void OnTimer(int id) override;

private:
    void SetUpOrRefuse();
    int chosenPage_ = 0;
    bool error_ = false;
};

class CWelcomeView : public CBasePage {
public:
    static constexpr int kPairingRetryTimer = 1, kPairingRetryMs = 500;
    explicit CWelcomeView(CLQMainWindow& f) : CBasePage(f, 100, 130) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override {}

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

    void OnTimer(int id) override;

private:
    void ShowError(const char* key);
    void UpdateLabels();
    void ErrorSteps();
    bool error_ = false;
};

class CEndingView : public CBasePage {
public:
    explicit CEndingView(CLQMainWindow& f) : CBasePage(f, 4000, 211) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void CancelButtonClicked() override;
};

class CSelectHardwareView : public CBasePage {
public:
    explicit CSelectHardwareView(CLQMainWindow& f) : CBasePage(f, 150, 175) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void OnShown() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void AskCapabilities();
    void OnHardwareType(bool ok);
    void RadioChanged();
    void ChooseFile();
    int CheckedHardware() const;
    void ShowFileError(const char* key);
    std::uint32_t hardwareCopy_ = 255;
    bool wifiAllowed_ = true;
};

class CConnectCameraCheckView : public CBasePage {
public:
    explicit CConnectCameraCheckView(CLQMainWindow& f) : CBasePage(f, 200, 141) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void OnShown() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

    // Whether one of the listed products is on USB; the connection sequence
    // itself does not ask.
    static constexpr std::array<std::uint16_t, 7> kListedPids = {0x041A, 0x0425, 0x0422, 0x0420,
                                                                 0x0426, 0x041C, 0x0428};
    static constexpr std::array<std::uint16_t, 4> kOtherListedPids = {0x0444, 0x0448, 0x044F,
                                                                      0x0452};
    virtual bool IsListedDeviceConnected();
    virtual bool IsOtherListedDeviceConnected();
    virtual bool FindUsbDeviceByPid(const std::uint16_t* pids, std::size_t count);

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;
    void OnTimer(int id) override;

private:
    void SupportDecision();
    void HardwareTypeFailed();
    void Fail(const char* explanationKey);
    void OnAuthenticated(bool ok);
    bool variantTried_ = false;
    std::string variantText_;
    bool configReread_ = false;
};

class CPTPmodeCheckView : public CBasePage {
public:
    explicit CPTPmodeCheckView(CLQMainWindow& f) : CBasePage(f, 210, 143) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;
};

class CEnterPasswordView : public CBasePage {
public:
    explicit CEnterPasswordView(CLQMainWindow& f) : CBasePage(f, 300, 157) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void ShowErrorLine(bool show);
    void ShowError(const char* key);
    void Unlock();
    std::string entered_;
    bool variantTried_ = false;
    bool resetDone_ = false;
    std::string variantText_;
};

class CSelectActionView : public CBasePage {
public:
    explicit CSelectActionView(CLQMainWindow& f) : CBasePage(f, 400, 139) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;

private:
    void ShowExplanation();
};

class CSelectPrinterView : public CBasePage {
public:
    explicit CSelectPrinterView(CLQMainWindow& f) : CBasePage(f, 500, 159) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

private:
    void SelectRememberedPrinter();

    // The print server is asked on a thread of its own; its answer comes here.
    std::unique_ptr<platform::MessageTarget> printersListed_;
    bool printersKnown_ = false;
};

class CChangePasswordView : public CBasePage {
public:
    explicit CChangePasswordView(CLQMainWindow& f) : CBasePage(f, 600, 163) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;
    bool InputsValid() const;

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void Finish(bool ok, const char* explanationKey);
    void ShowWhyNextIsDisabled();
    bool variantSent_ = false;
};

class CActionCompletedView : public CBasePage {
public:
    explicit CActionCompletedView(CLQMainWindow& f) : CBasePage(f, 1500, 155) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    bool CaptionIsOk() const;
    void ExportProfile();
    ui::Rect nextRect_;
};

class CSelectDestinationFolderView : public CBasePage {
public:
    explicit CSelectDestinationFolderView(CLQMainWindow& f) : CBasePage(f, 550, 161) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void OnShown() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;
    void CancelButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void NoDeviceState(bool disableFirst);
    void DeviceState();
    void NextDecision(const std::string& name);
    void CheckFolder();
    void CheckName();
    void ShowWhyNextIsDisabled(bool ok);
    bool SaveSettings();
    void Browse();
    bool filtered_ = false;  // characters were taken out of the sub-folder name
    std::string browseStart_;
    std::string deviceKey_, model_, serial_;
    bool writeFailed_ = false;
    bool inCheck_ = false;
};
