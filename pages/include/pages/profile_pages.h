// The profile editor: loading, the profile lists, name and type, set-up method,
// wireless auto-configuration, wireless, TCP/IP and FTP settings, the summary
// and saving.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base_page.h"
#include "netcfg/interface_list.h"
#include "pages/profile_rules.h"

class CLoadingProfilesView : public CBasePage {
public:
    explicit CLoadingProfilesView(CLQMainWindow& f) : CBasePage(f, 410, 173) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    int Finish();
    std::uint32_t profileCount_ = 0;
    bool reading_ = false;  // this visit's reads are running
};

// Page 700; page 750 is the same list with the FTP/HTTP type choice.
class CSelectProfileView : public CBasePage {
public:
    explicit CSelectProfileView(CLQMainWindow& f) : CSelectProfileView(f, 700, 145) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

    struct Ids {
        int caption, explanation, listLabel, list, remove, message, typeLabel, type, busy;
    };

protected:
    CSelectProfileView(CLQMainWindow& f, int pageId, int layoutId)
        : CBasePage(f, pageId, layoutId) {}
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;
    virtual const Ids& ControlIds() const;
    virtual bool HasTypeChoice() const { return false; }
    void FillList();
    void UpdateButtons();
    void Lock(bool busy);
    void ShowMessage(const std::string& text);
    void HideMessage();
    std::vector<profile_rules::SlotFacts> Slots() const;
    void AskDelete();
    void OnTypeChanged();

    bool pendingDelete_ = false;  // confirmed; waits for the profile mode
    int deleteSlot_ = -1;         // the slot the user confirmed
    bool deleting_ = false;
    bool rereading_ = false;  // a type change reads the profiles again
    std::uint32_t profileCount_ = 0;
    std::vector<std::string> typeTexts_;
};

class CSelectFtpHttpfileView : public CSelectProfileView {
public:
    explicit CSelectFtpHttpfileView(CLQMainWindow& f) : CSelectProfileView(f, 750, 214) {}

protected:
    const Ids& ControlIds() const override;
    bool HasTypeChoice() const override { return true; }
};

class CEnterProfileNameView : public CBasePage {
public:
    explicit CEnterProfileNameView(CLQMainWindow& f) : CBasePage(f, 800, 147) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void ResetInputs() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;

private:
    void CheckName();
};

class CSelectSetupMethodView : public CBasePage {
public:
    explicit CSelectSetupMethodView(CLQMainWindow& f) : CBasePage(f, 900, 149) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void ResetInputs() override { refill_ = true; }
    void NextButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;

private:
    void FillAdapters();
    void MethodChanged();
    void CheckAdapter();
    void ShowAdapterMessage(bool show);
    std::string SelectedAdapterName() const;
    std::vector<std::string> adapterNames_;  // by row; looked up again when used
    int listedInterface_ = 0;
    bool refill_ = false;
};

class CWirelessAutoConfigView : public CBasePage {
public:
    explicit CWirelessAutoConfigView(CLQMainWindow& f) : CBasePage(f, 1000, 151) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;

private:
    void PlaceModeChoice();
    void FillNetworkList();
    void OnModeClicked();
    void OnNetworkChanged();
    void OnKeyChanged();
    void ShowMessage(const char* key);
    void HideMessage();
    int StoreToProfile();
    const netcfg::WlanProfileEntry* Selected() const;
    std::optional<std::string> listedAdapter_;  // adapter name the list was filled for
    std::vector<std::string> networkNames_;     // stored profile names, by list position
};

class CWirelessSettingsView : public CBasePage {
public:
    explicit CWirelessSettingsView(CLQMainWindow& f) : CBasePage(f, 1100, 165) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void ResetInputs() override;
    void NextButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;

private:
    void OnModeChanged();
    void OnAuthenticationChanged();
    bool CheckKey(profile_rules::KeyCheck mode);
    void FillFromProfile();
    void PostNextState();
    int SelectedMode() const;  // table position, -1 none
    int SelectedAuth() const;
    int SelectedEncryption() const;
    void SelectByText(int id, const std::string& text);
    bool ssidEntered_ = false;
    bool keyPresent_ = false;
};

class CTCPIPSettingsView : public CBasePage {
public:
    explicit CTCPIPSettingsView(CLQMainWindow& f) : CBasePage(f, 1200, 167) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void ResetInputs() override;
    void NextButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;

private:
    void ApplyAutomaticAddressing();
    void OnAddressChanged(int id);
    void UpdateNextState();
    void FillFromProfile();
    void HideMessage();
    bool ok_[4] = {};
};

class CFTPSettingsView : public CBasePage {
public:
    explicit CFTPSettingsView(CLQMainWindow& f) : CBasePage(f, 1300, 169) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void ResetInputs() override;
    void NextButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;

private:
    void UpdateNextState();
    void OnAnonymousClicked();
    void OnProxyClicked();
    void OnServerTypeChanged();
    void FilterPort(int id);
    void FillFromProfile();
    bool filtering_ = false;
};

class CProfileInformationView : public CBasePage {
public:
    explicit CProfileInformationView(CLQMainWindow& f) : CBasePage(f, 1400, 153) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
};

class CSavingProfileView : public CBasePage {
public:
    explicit CSavingProfileView(CLQMainWindow& f) : CBasePage(f, 1410, 171) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void OnShown() override;
    void NextButtonClicked() override;
    // Writes the new network into the chosen adapter's Wi-Fi profiles.
    static void ConfigurePcWlan();

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;
    void OnTimer(int id) override;

private:
    enum class Step { kIdle, kSettingMode, kSaving };
    Step step_ = Step::kIdle;
};
