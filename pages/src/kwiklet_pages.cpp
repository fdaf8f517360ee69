// Easy Wi-Fi: the device's profile becomes a Wi-Fi connection of the computer
// (pages 2250, 2300, 2400, 2310; 2200, 2210 and 2500 share the pairing pages').
#include <random>

#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/pairing_pages.h"
#include "platform/text.h"
#include "wlan/kwiklet_wifi.h"

using ui::Line;

namespace {

constexpr std::uint32_t kWlanNotification = CKwikLetSavingProfileView::WMU_WLAN_NOTIFICATION;

// Runs on the library's watch thread: only posts.
void KwikLetNotificationCallback(KWIKLET::WiFiNotificationCode code, void* context) {
    auto window = static_cast<platform::TargetHandle>(reinterpret_cast<std::uintptr_t>(context));
    (void)platform::PostMessage(window, kWlanNotification,
                                static_cast<platform::WParam>(static_cast<std::uint32_t>(code)), 0);
}

std::u16string W(const std::string& utf8) {
    return platform::Utf8ToUtf16(utf8);
}

std::u16string AuthenticationText(int type, bool wpa3Allowed) {
    switch (type) {
        case 0:
            return u"open";
        case 1:
            return u"shared";
        case 2:
            return u"WPAPSK";
        case 4:
            return u"WPA2PSK";
        case 5:
            return wpa3Allowed ? u"WPA3SAE" : u"";
        case 6:
            return wpa3Allowed ? u"WPA2PSK/WPA3SAE" : u"";
        default:
            return u"";
    }
}

std::u16string CipherText(int mode) {
    static const char16_t* const kTexts[] = {u"none", u"WEP40", u"WEP104", u"TKIP", u"AES"};
    return mode >= 0 && mode <= 4 ? kTexts[mode] : u"";
}

}  // namespace

std::vector<KWIKLET::WiFiInterfaceInfo> ListWifiInterfaces() {
    std::vector<KWIKLET::WiFiInterfaceInfo> list;
    KWIKLET::KwikletWifiSetting wifi;
    if (wifi.GetWLANInterfaceList(&list) != 0)
        list.clear();  // a failed listing counts as no interface
    return list;
}

KWIKLET::WiFiProfile MakeWifiProfile(const ProfileDataset& p, int cameraCategory) {
    KWIKLET::WiFiProfile w;
    w.name = W(p.GetProfileName());
    w.ssid = W(p.GetSsidText());
    w.connectionType = p.GetWlanMode() == 0   ? u"Infrastructure"
                       : p.GetWlanMode() == 1 ? u"Independent"
                                              : u"";
    w.security = p.GetEncryptionMode() != 0 ? 1 : 0;
    w.authentication = AuthenticationText(p.GetAuthType(), (cameraCategory & 0x4) != 0);
    w.encryption = CipherText(p.GetEncryptionMode());
    w.key = W(p.GetEncryptionKeyText());
    return w;
}

std::string PickLinkLocalAddress(const std::string& avoid) {
    // One generator for every pick: reseeding from the clock repeats a clash
    // until the second changes.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> octet(2, 249);
    for (;;) {
        std::string address =
            "169.254." + std::to_string(octet(generator)) + "." + std::to_string(octet(generator));
        if (address != avoid)
            return address;
    }
}

KWIKLET::WiFiInterfaceAddrInfo MakeWifiAddressInfo(const ProfileDataset& p) {
    KWIKLET::WiFiInterfaceAddrInfo a;
    const std::uint8_t flags = p.GetTcpIpFlags();
    a.dhcp = (flags & 0x03) ? 1 : 0;
    if (a.dhcp)
        return a;
    if (p.GetWlanMode() == 1) {
        a.ipAddress = W(PickLinkLocalAddress(p.GetIpAddressText()));
        a.subnetMask = u"255.255.0.0";
    } else {
        a.ipAddress = W(p.GetIpAddressText());
        a.subnetMask = W(p.GetSubnetMaskText());
    }
    if (flags & 0x40)
        a.gateway = W(p.GetGatewayText());
    a.dnsAutomatic = (flags & 0x80) ? 0 : 1;
    if (flags & 0x80)
        a.dnsServers[0] = W(p.GetDnsText());
    return a;
}

// ---- page 2250 ----

void CKwikLetGetAdapterView::OnInitPage() {
    AddCaptionTexts(1195, 1196, 1197);
    (void)KWIKLET::KwikletWifiSetting::Initialize();
}

int CKwikLetGetAdapterView::AboutToShow() {
    CBasePage::AboutToShow();
    cancelRequested_ = false;
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    StartBusy();
    PlaceLayout();
    return 0;
}

void CKwikLetGetAdapterView::OnShown() {
    const int slot = PairingSlot();
    if (slot < 0) {
        State().SetKwikLetErrorText({});
        State().GoToPage(2310);
        return;
    }
    Session().RequestProfile(slot);
}

bool CKwikLetGetAdapterView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    if (Is(m, DeviceMessage::WMU_GET_PROFILE_DONE)) {
        if (cancelRequested_)
            return true;
        State().SetKwikLetErrorText({});
        const int slot = PairingSlot();
        if (!w || static_cast<int>(l) != slot || !ReadPairingProfile(slot)) {
            State().GoToPage(2310);
            return true;
        }
        Session().SetEditKind(2);
        Session().SetSelectedSlot(slot);
        const ProfileDataset* edited = Session().NewEditedProfile();
        const auto interfaces = ListWifiInterfaces();
        int next = interfaces.empty() ? 2310 : 2300;
        if (edited->GetWlanMode() == 1) {
            // Ad hoc needs an interface that can form such a network.
            bool capable = false;
            for (const auto& i : interfaces)
                capable = capable || i.adHocCapable != 0;
            if (!capable) {
                State().SetKwikLetErrorText(Wide("IDC_ADHOC_NOT_SUPPORTED"));
                next = 2310;
            }
        }
        FinishBusy();
        State().GoToPage(next);
    } else if (Is(m, DeviceMessage::WMU_COMPLETE_PAIRING_DONE)) {
        OnCompletePairingAnswer();
    } else {
        return false;
    }
    return true;
}

// ---- page 2300 ----

CKwikLetSelectAdapterView::~CKwikLetSelectAdapterView() = default;

void CKwikLetSelectAdapterView::OnInitPage() {
    AddStatic(1151);
    AddStatic(1152);
    AddStatic(1153);
    AddDropList(1154);
    BindCaption(1151);
    CBasePage::OnInitPage();
    SetTextByKey(1151, "IDS_PAGE2300_CAPTION");
    SetTextByKey(1152, "IDS_PAGE2300_EXPLANATION");
    SetTextByKey(1153, "IDS_PAGE2300_C_EXPLANATION");
    SetLayout({{Line(1151, 336), Line(1152, 336), ui::Gap(20), Line(1153, 336), Line(1154, 336),
                ui::Gap(30)}});
    Fill(ListWifiInterfaces());
}

void CKwikLetSelectAdapterView::Fill(const std::vector<KWIKLET::WiFiInterfaceInfo>& list) {
    listed_ = list;
    ListClear(1154);
    for (const auto& i : listed_)
        ListAdd(1154, platform::Utf16ToUtf8(i.description));
}

int CKwikLetSelectAdapterView::AboutToShow() {
    CBasePage::AboutToShow();
    cancelRequested_ = false;
    SetButtonsDisabled(true, false, false);
    State().PostHideHelp(true);
    if (listed_.empty())
        Fill(ListWifiInterfaces());  // none at start-up: perhaps one now
    if (ListCount(1154) > 0 && ListSelected(1154) < 0)
        ListSelect(1154, 0);
    SetFocus(1154);
    PlaceLayout();
    return 0;
}

void CKwikLetSelectAdapterView::NextButtonClicked() {
    const int index = ListSelected(1154);
    const auto fresh = ListWifiInterfaces();
    if (fresh.empty()) {
        State().GoToPage(2310);
        return;
    }
    // The interfaces may have changed since the list was filled: the chosen
    // one is found again by its identity, never by its old position.
    if (index >= 0 && static_cast<std::size_t>(index) < listed_.size()) {
        for (const auto& i : fresh) {
            if (i.guid == listed_[static_cast<std::size_t>(index)].guid) {
                Session().SetWlanInterfaceInfo(i);
                State().GoToPage(2400);
                return;
            }
        }
    }
    // Gone: show what is there now and let the user choose again.
    Fill(fresh);
    ListSelect(1154, 0);
    Repaint();
}

bool CKwikLetSelectAdapterView::OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t) {
    if (!Is(m, DeviceMessage::WMU_COMPLETE_PAIRING_DONE))
        return false;
    OnCompletePairingAnswer();
    return true;
}

// ---- page 2400 ----

CKwikLetSavingProfileView::CKwikLetSavingProfileView(CLQMainWindow& f)
    : CPairingBasePage(f, 2400, 183, 1160),
      wifi_(std::make_unique<KWIKLET::KwikletWifiSetting>()) {}

CKwikLetSavingProfileView::~CKwikLetSavingProfileView() = default;

void CKwikLetSavingProfileView::OnInitPage() {
    AddCaptionTexts(1157, 1158, 1159);
}

int CKwikLetSavingProfileView::AboutToShow() {
    CBasePage::AboutToShow();
    cancelRequested_ = false;
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    wifi_->RegisterNotification(&KwikLetNotificationCallback,
                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(Handle())));
    StartBusy();
    PlaceLayout();
    RegisterAndConnect();
    return 0;
}

void CKwikLetSavingProfileView::AboutToHide() {
    waitingForWlan_ = false;
    CPairingBasePage::AboutToHide();
}

namespace {
const CPairingBasePage::PairingEnd kEasyWifiEnd{&WizardState::SetKwikLetResultText,
                                                "IDS_PAGE2500_CAPTION", "IDS_PAGE1500_CAPTION_FAIL",
                                                page::kEasyWifiComplete};
}  // namespace

void CKwikLetSavingProfileView::Fail() {
    waitingForWlan_ = false;
    FailPairing(kEasyWifiEnd);
}

void CKwikLetSavingProfileView::RegisterAndConnect() {
    std::any stored = Session().GetWlanInterfaceInfo();
    auto* chosen = std::any_cast<KWIKLET::WiFiInterfaceInfo>(&stored);
    const ProfileDataset* edited = Session().GetEditedProfile();
    if (!chosen || !edited) {
        Fail();
        return;
    }
    KWIKLET::WiFiProfile profile = MakeWifiProfile(*edited, Session().GetCameraCategory());
    waitingForWlan_ = true;
    if (wifi_->RegistProfileAndConnect(chosen, &profile, 0) != 0)
        Fail();
}

void CKwikLetSavingProfileView::OnWlanNotification(int code) {
    // A report that comes after the page stopped waiting (left, cancelled or
    // already answered) changes nothing on the computer or the device.
    if (!waitingForWlan_ || cancelRequested_)
        return;
    waitingForWlan_ = false;
    const int slot = PairingSlot();
    Session().SetEditKind(2);
    Session().SetSelectedSlot(slot);
    if (code != KWIKLET::WiFiNotificationConnected || slot < 0) {
        Fail();
        return;
    }
    std::any stored = Session().GetWlanInterfaceInfo();
    auto* chosen = std::any_cast<KWIKLET::WiFiInterfaceInfo>(&stored);
    ProfileDataset* edited = Session().GetEditedProfile();
    if (!chosen || !edited) {
        Fail();
        return;
    }
    const KWIKLET::WiFiInterfaceAddrInfo address = MakeWifiAddressInfo(*edited);
    if (wifi_->setInterfaceIPAddress(chosen, &address) != 0) {
        Fail();
        return;
    }
    edited->SetHostIdentity();
    Session().SaveEditedProfile(edited);
}

bool CKwikLetSavingProfileView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (m == kWlanNotification) {
        OnWlanNotification(static_cast<int>(static_cast<std::int32_t>(w)));
    } else if (Is(m, DeviceMessage::WMU_PROFILE_LIST_UPDATED)) {
        OnProfileSaved(kEasyWifiEnd, w != 0);
    } else if (Is(m, DeviceMessage::WMU_COMPLETE_PAIRING_DONE)) {
        OnPairingCompleted(kEasyWifiEnd);
    } else {
        return false;
    }
    return true;
}

// ---- page 2310 ----

void CKwikLetSetupErrorView::OnInitPage() {
    AddStatic(1155);
    AddStatic(1156);
    BindCaption(1155);
    CBasePage::OnInitPage();
    SetTextByKey(1155, "IDS_PAGE2310_CAPTION");
    SetTextByKey(1156, "IDS_PAGE2310_EXPLANATION");
    SetLayout({{Line(1155, 336), Line(1156, 336)}});
}

int CKwikLetSetupErrorView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, false, false);
    State().PostHideHelp(true);
    State().PostFocusNext();
    const std::u16string error = State().GetKwikLetErrorText();
    if (error.empty()) {
        SetTextByKey(1156, "IDS_PAGE2310_EXPLANATION");
    } else {
        SetText(1156, platform::Utf16ToUtf8(error));
    }
    PlaceLayout();
    return 0;
}

void CKwikLetSetupErrorView::OnShown() {
    Session().CompletePairing(false);
}

void CKwikLetSetupErrorView::NextButtonClicked() {
    State().Cancel();
}
