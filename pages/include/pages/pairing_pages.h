// The pairing pages: wireless pairing over USB (2000 to 2100), easy Wi-Fi
// (2200 to 2500) and network pairing through the enumerator (2600 to 2640).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base_page.h"
#include "app/wizard_state.h"
#include "device/pairing_handshake.h"
#include "device/registry_monitor.h"
#include "wlan/kwiklet_wifi.h"

class ProfileDataset;

// The remembered-password procedure: the stored password, then once its
// backslash/yen variant.
struct RememberedPasswordTrial {
    enum class Outcome { Accepted, Retrying, Refused };
    Outcome OnAnswer(bool accepted);
    bool variantTried = false;
    std::string variant;
};

// The typed-password procedure of the password pages.
struct TypedPasswordTrial {
    enum class Outcome { Accepted, Retrying, WrongPassword, TransportError };
    void Start(std::string text);
    Outcome OnAnswer(bool accepted, std::intptr_t transportError);
    bool variantTried = false;
    std::string variant;
    std::string typed;  // after Accepted: the form the device took
};

// What every pairing page shares: a busy bar, its own Cancel, which tells the
// device the set-up did not complete and closes on the answer, or at once
// when no answer can come.
class CPairingBasePage : public CBasePage {
public:
    static constexpr int kCloseTimer = 90, kCloseWaitMs = 10000;
    CPairingBasePage(CLQMainWindow& f, int pageId, int layoutId, int progressId = 0)
        : CBasePage(f, pageId, layoutId), progressId_(progressId) {}
    void AboutToHide() override;
    void CancelButtonClicked() override;
    bool CancelRequested() const { return cancelRequested_; }
    // Where a pairing path shows how it ended, and with which texts.
    struct PairingEnd {
        void (WizardState::*setResult)(std::u16string);
        const char* success;
        const char* failure;
        int resultPage;
    };

protected:
    void OnTimer(int id) override;
    void StartBusy();
    void FinishBusy();
    // Cancelled: close; true when the answer was taken.
    bool OnCompletePairingAnswer();
    // The saving pages' shared ending: the device stored the stamped profile (or
    // not), the completion is sent, and its answer leads to the result page.
    void FailPairing(const PairingEnd& end);
    void OnProfileSaved(const PairingEnd& end, bool ok);
    void OnPairingCompleted(const PairingEnd& end);
    void AddCaptionTexts(int caption, int explanation, int second);
    int progressId_;
    bool cancelRequested_ = false;
};

// Pages 2000 and 2200: log in with the remembered password.
class CLoginStartPage : public CPairingBasePage {
public:
    struct Ids {
        int caption, explanation, second, progress;
        int passwordPage, nextPage;
    };
    CLoginStartPage(CLQMainWindow& f, int pageId, int layoutId, Ids ids)
        : CPairingBasePage(f, pageId, layoutId, ids.progress), ids_(ids) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void OnShown() override;

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;
    virtual void OnConfigFailed() = 0;
    virtual void OnCompleteAnswer() = 0;
    Ids ids_;
    RememberedPasswordTrial trial_;
};

class CPairingStartView : public CLoginStartPage {
public:
    explicit CPairingStartView(CLQMainWindow& f)
        : CLoginStartPage(f, 2000, 187, {1163, 1164, 1165, 1166, 2010, 2050}) {}

protected:
    void OnConfigFailed() override;
    void OnCompleteAnswer() override;
};

class CKwikLetStartView : public CLoginStartPage {
public:
    explicit CKwikLetStartView(CLQMainWindow& f)
        : CLoginStartPage(f, 2200, 177, {1147, 1148, 1149, 1150, 2210, 2250}) {}

protected:
    void OnConfigFailed() override;
    void OnCompleteAnswer() override;
};

// Pages 2010 and 2210: the password the user types.
class CLoginPasswordPage : public CPairingBasePage {
public:
    struct Ids {
        int caption, explanation, label, entry, error;
        int nextPage;
        bool keepText;
    };
    CLoginPasswordPage(CLQMainWindow& f, int pageId, int layoutId, Ids ids)
        : CPairingBasePage(f, pageId, layoutId), ids_(ids) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;
    virtual void OnTransportError() = 0;
    Ids ids_;
    TypedPasswordTrial trial_;
    bool configAsked_ = false;
};

class CPairingEnterPasswordView : public CLoginPasswordPage {
public:
    explicit CPairingEnterPasswordView(CLQMainWindow& f)
        : CLoginPasswordPage(f, 2010, 193, {1181, 1182, 1183, 1184, 1185, 2050, false}) {}

protected:
    void OnTransportError() override;
};

class CKwikLetEnterPasswordView : public CLoginPasswordPage {
public:
    explicit CKwikLetEnterPasswordView(CLQMainWindow& f)
        : CLoginPasswordPage(f, 2210, 195, {1186, 1187, 1188, 1189, 1190, 2250, true}) {}

protected:
    void OnTransportError() override;
};

// The slot the set-up reads and replaces; -1 without a responder configuration.
int PairingSlot();
// The profile read from that slot, when the read really produced one.
const ProfileDataset* ReadPairingProfile(int slot);

class CPairingSavingProfileView : public CPairingBasePage {
public:
    explicit CPairingSavingProfileView(CLQMainWindow& f) : CPairingBasePage(f, 2050, 197, 1194) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void OnShown() override;

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void Fail();
};

// Pages 2100 and 2500: the outcome; on to the destination folder or the end.
class CPairingResultPage : public CBasePage {
public:
    CPairingResultPage(CLQMainWindow& f, int pageId, int layoutId, int caption, int explanation)
        : CBasePage(f, pageId, layoutId), caption_(caption), explanation_(explanation) {}
    int AboutToShow() override;
    void NextButtonClicked() override;
    void CancelButtonClicked() override;
    bool Succeeded() const { return success_; }

protected:
    virtual std::u16string ResultText() const = 0;
    virtual const char* FailureKey() const = 0;
    virtual void OnFailureEnd() {}
    int caption_, explanation_;
    bool success_ = false;
};

class CPairingCompleteView : public CPairingResultPage {
public:
    explicit CPairingCompleteView(CLQMainWindow& f)
        : CPairingResultPage(f, 2100, 189, 1167, 1168) {}
    void OnInitPage() override;

protected:
    std::u16string ResultText() const override;
    const char* FailureKey() const override { return "IDS_PARING_FAILED"; }
};

class CKwikLetSetupCompleteView : public CPairingResultPage {
public:
    explicit CKwikLetSetupCompleteView(CLQMainWindow& f)
        : CPairingResultPage(f, 2500, 185, 1161, 1162) {}
    void OnInitPage() override;
    int AboutToShow() override;

protected:
    std::u16string ResultText() const override;
    const char* FailureKey() const override { return "IDS_PAGE1500_CAPTION_FAIL"; }
    void OnFailureEnd() override;
};

// ---- easy Wi-Fi ----

// The computer's Wi-Fi interfaces as the library lists them; empty on failure.
std::vector<KWIKLET::WiFiInterfaceInfo> ListWifiInterfaces();

// Page 2400's records from the device profile.
KWIKLET::WiFiProfile MakeWifiProfile(const ProfileDataset& profile, int cameraCategory);
KWIKLET::WiFiInterfaceAddrInfo MakeWifiAddressInfo(const ProfileDataset& profile);
// A 169.254.x.y address (x, y in 2..249) other than `avoid`.
std::string PickLinkLocalAddress(const std::string& avoid);

class CKwikLetGetAdapterView : public CPairingBasePage {
public:
    explicit CKwikLetGetAdapterView(CLQMainWindow& f) : CPairingBasePage(f, 2250, 199, 1198) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void OnShown() override;

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;
};

class CKwikLetSelectAdapterView : public CPairingBasePage {
public:
    explicit CKwikLetSelectAdapterView(CLQMainWindow& f) : CPairingBasePage(f, 2300, 179) {}
    ~CKwikLetSelectAdapterView() override;
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void Fill(const std::vector<KWIKLET::WiFiInterfaceInfo>& list);
    std::vector<KWIKLET::WiFiInterfaceInfo> listed_;
};

class CKwikLetSavingProfileView : public CPairingBasePage {
public:
    static constexpr std::uint32_t WMU_WLAN_NOTIFICATION = platform::WM_APP + 0x3E8;
    explicit CKwikLetSavingProfileView(CLQMainWindow& f);
    ~CKwikLetSavingProfileView() override;
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void RegisterAndConnect();

protected:
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void OnWlanNotification(int code);
    void Fail();
    std::unique_ptr<KWIKLET::KwikletWifiSetting> wifi_;
    bool waitingForWlan_ = false;
};

class CKwikLetSetupErrorView : public CBasePage {
public:
    explicit CKwikLetSetupErrorView(CLQMainWindow& f) : CBasePage(f, 2310, 181) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void OnShown() override;
    void NextButtonClicked() override;
};

// ---- network pairing ----

class CBonjourSelectView : public CBasePage {
public:
    static constexpr std::uint32_t WMU_FOCUS_DEVICE_LIST = platform::WM_APP + 0x6A;
    explicit CBonjourSelectView(CLQMainWindow& f) : CBasePage(f, 2600, 201) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void NextButtonClicked() override;
    void RefreshDeviceList();
    const std::vector<EnumList::PairingDeviceRow>& Rows() const { return rows_; }

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    std::vector<EnumList::PairingDeviceRow> rows_;
    CRegistryMonitor monitor_;
};

class CBonjourWaitPasswordView : public CBasePage {
public:
    static constexpr int kTimeoutMs = 60000;
    explicit CBonjourWaitPasswordView(CLQMainWindow& f) : CBasePage(f, 2610, 203) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;
    void CancelButtonClicked() override;

protected:
    void OnTimer(int id) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void OnRegistryChanged();
    CRegistryMonitor monitor_;
};

class CBonjourEnterPasswordView : public CBasePage {
public:
    explicit CBonjourEnterPasswordView(CLQMainWindow& f) : CBasePage(f, 2620, 205) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;
    void CancelButtonClicked() override;

protected:
    void OnCommand(int id, ui::Notify n) override;
    bool OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override;

private:
    void OnRegistryChanged();
    std::string expectedCode_;
    CRegistryMonitor monitor_;
};

class CBonjourWaitCompleteView : public CBasePage {
public:
    static constexpr int kTimeoutMs = 60000;
    // After the enumerator took the accept, how long its paired-list entry may take.
    static constexpr int kEntryWaitMs = 15000;
    explicit CBonjourWaitCompleteView(CLQMainWindow& f) : CBasePage(f, 2630, 207) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void AboutToHide() override;
    void NextButtonClicked() override;
    void BackButtonClicked() override;
    void CancelButtonClicked() override;

protected:
    void OnTimer(int id) override;

private:
    bool taken_ = false;
};

class CBonjourCompleteView : public CBasePage {
public:
    explicit CBonjourCompleteView(CLQMainWindow& f) : CBasePage(f, 2640, 209) {}
    void OnInitPage() override;
    int AboutToShow() override;
    void NextButtonClicked() override;
    void CancelButtonClicked() override;
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

// The paired list's entry of the device being paired, as it was when the pair
// request went out: an entry no newer than that is an earlier pairing's.
void RememberPairRequest(std::u16string guid);
bool IsPairedByThisRequest();
