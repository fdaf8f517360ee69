#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/profile_pages.h"

using ui::LayoutItem;
using ui::Line;
using ui::Size;

namespace {

constexpr int kInfrastructure = 1046, kNetworkLabel = 1048, kNetworks = 1049, kKeyLabel = 1050,
              kKey = 1051, kCount = 1136, kAdHoc = 1047, kAccessPoint = 1202, kMessage = 1137;

const netcfg::InterFace* ChosenAdapter() {
    return netcfg::FindInterFaceByGuid(Session().GetSelectedAdapter());
}

// The infrastructure networks stored for an adapter, in the order they are stored.
std::vector<std::string> InfrastructureNames(const netcfg::InterFace* a) {
    std::vector<std::string> names;
    if (const netcfg::WlanAdapter* wlan = a ? a->GetWlanAdapter() : nullptr) {
        for (const auto& e : wlan->Entries()) {
            if (e.bssCode == 0)
                names.push_back(e.name);
        }
    }
    return names;
}

std::string KeyText(const netcfg::WlanProfileEntry& e) {
    if (e.keyIsText)
        return std::string(e.key.begin(), e.key.end());
    return BytesToHexText(e.key.data(), e.key.size());
}

}  // namespace

void CWirelessAutoConfigView::OnInitPage() {
    AddStatic(1044);
    AddStatic(1045);
    AddRadio(kInfrastructure, Text("IDS_TYPE_INFRASTRUCTURE"));
    AddStatic(kNetworkLabel, Text("IDS_SELECT_NETWORK"));
    AddDropList(kNetworks);
    AddStatic(kKeyLabel, Text("IDS_ENCRIPTION_KEY"));
    AddEdit(kKey, {.filter = &CLQXEdit::Control(), .password = true});
    AddStatic(kCount);
    AddRadio(kAdHoc, Text("IDS_TYPE_ADHOC"));
    AddRadio(kAccessPoint, Text("IDS_TYPE_ACCESSPOINT"));
    AddStatic(kMessage);
    BindCaption(1044);
    BindMessage(kMessage);
    CBasePage::OnInitPage();
    SetTextByKey(1044, "IDS_PAGE1000_CAPTION");
    SetTextByKey(1045, "IDS_PAGE1000_EXPLANATION");
    listedAdapter_.reset();
    SetCheck(kInfrastructure, true);
    ShowControl(kMessage, false);
    ShowControl(kCount, false);
    PlaceModeChoice();
}

void CWirelessAutoConfigView::PlaceModeChoice() {
    // The third choice stands in one place: ad hoc, or the device's own access point.
    const bool accessPoint = Session().HasStateFlags60();
    const int third = accessPoint ? kAccessPoint : kAdHoc;
    ShowControl(kAdHoc, !accessPoint);
    ShowControl(kAccessPoint, accessPoint);
    SetLayout(
        {{Line(1044, 336),
          Line(1045, 336),
          ui::Gap(15),
          Line(kInfrastructure, 336),
          {{LayoutItem::Spacer(Size::Px(20)), LayoutItem::Control(kNetworkLabel, Size::Px(316))}},
          {{LayoutItem::Spacer(Size::Px(20)), LayoutItem::Control(kNetworks, Size::Px(250))}},
          {{LayoutItem::Spacer(Size::Px(20)), LayoutItem::Control(kKeyLabel, Size::Px(120)),
            LayoutItem::Control(kKey, Size::Px(100)), LayoutItem::Control(kCount, Size::Px(96))},
           ui::Align::Left,
           ui::VAlign::Middle},
          Line(third, 336),
          Line(kMessage, 336)}});
    PlaceLayout();
}

void CWirelessAutoConfigView::ShowMessage(const char* key) {
    SetTextByKey(kMessage, key);
    ShowControl(kMessage, true);
    PlaceLayout();
    RedrawInFrame();
}

void CWirelessAutoConfigView::HideMessage() {
    ShowControl(kMessage, false);
    PlaceLayout();
    RedrawInFrame();
}

const netcfg::WlanProfileEntry* CWirelessAutoConfigView::Selected() const {
    const int row = ListSelected(kNetworks);
    const netcfg::InterFace* a =
        listedAdapter_ ? netcfg::FindInterFaceByGuid(*listedAdapter_) : nullptr;
    const netcfg::WlanAdapter* wlan = a ? a->GetWlanAdapter() : nullptr;
    if (!wlan || row < 0 || static_cast<std::size_t>(row) >= networkNames_.size())
        return nullptr;
    for (const auto& e : wlan->Entries()) {
        if (e.bssCode == 0 && e.name == networkNames_[static_cast<std::size_t>(row)])
            return &e;
    }
    return nullptr;
}

void CWirelessAutoConfigView::FillNetworkList() {
    ListClear(kNetworks);
    const netcfg::InterFace* a = ChosenAdapter();
    listedAdapter_ = Session().GetSelectedAdapter();
    Session().SetListedAdapterName(a ? a->Record().description : std::u16string());
    networkNames_ = InfrastructureNames(a);
    for (const auto& name : networkNames_)
        ListAdd(kNetworks, name);
    if (!networkNames_.empty())
        ListSelect(kNetworks, 0);
}

int CWirelessAutoConfigView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    DeviceSession& s = Session();
    const netcfg::InterFace* a = ChosenAdapter();
    const std::u16string description = a ? a->Record().description : std::u16string();
    if (description != s.GetListedAdapterName() && !s.GetNetworkKeyKept())
        SetText(kKey, "");
    // By name, and again when the adapter's stored networks changed since.
    if (listedAdapter_ != s.GetSelectedAdapter() || InfrastructureNames(a) != networkNames_)
        FillNetworkList();
    OnModeClicked();
    s.SetNetworkKeyKept(false);
    PlaceModeChoice();
    Enable(kAdHoc, !IsWindows8OrLater());
    for (int id : {kInfrastructure, kAdHoc, kAccessPoint}) {
        if (IsChecked(id))
            SetFocus(id);
    }
    if (IsChecked(kInfrastructure)) {
        if (const netcfg::WlanProfileEntry* e = Selected(); e && e->authCode != 0)
            State().PostDisableNext(GetText(kKey).empty());
    }
    return 0;
}

void CWirelessAutoConfigView::OnModeClicked() {
    HideMessage();
    const bool infrastructure = IsChecked(kInfrastructure);
    Enable(kNetworkLabel, infrastructure);
    Enable(kNetworks, infrastructure);
    if (!infrastructure) {
        SetText(kKey, "");
        Enable(kKeyLabel, false);
        Enable(kKey, false);
        ShowControl(kCount, false);
        State().PostDisableNext(false);
        SetFocus(IsChecked(kAdHoc) ? kAdHoc : kAccessPoint);
    } else if (ListCount(kNetworks) > 0) {
        OnNetworkChanged();
        if (!IsEnabled(kKey))
            SetFocus(kInfrastructure);
    } else {
        Enable(kKeyLabel, false);
        Enable(kKey, false);
        ShowControl(kCount, false);
        State().PostDisableNext(true);
    }
}

void CWirelessAutoConfigView::OnNetworkChanged() {
    HideMessage();
    Enable(kKeyLabel, false);
    Enable(kKey, false);
    ShowControl(kCount, false);
    const netcfg::WlanProfileEntry* e = Selected();
    if (!e) {
        State().PostDisableNext(true);
        return;
    }
    const bool c4 = flags::IsWpa3Family(Session().GetCameraCategory());
    if (e->authCode == -1 || e->cipherCode == -1 || (e->authCode == 5 && !c4)) {
        ShowMessage("IDS_UNSUPPORTED_NETWORK");
        State().PostDisableNext(true);
        return;
    }
    if (!Session().GetNetworkKeyKept())
        SetText(kKey, "");
    if (e->cipherCode >= 1 && e->cipherCode <= 4 && e->key.empty()) {
        Enable(kKeyLabel, true);
        Enable(kKey, true);
        State().PostDisableNext(GetText(kKey).empty());
        SetFocus(kKey);
    } else {
        State().PostDisableNext(false);
        SetText(kKey, KeyText(*e));
    }
}

void CWirelessAutoConfigView::OnKeyChanged() {
    HideMessage();
    if (!IsEnabled(kKey))
        return;
    const std::size_t length = MultiByteToWide(GetText(kKey)).size();
    State().PostDisableNext(length == 0);
    if (length > 0) {
        SetText(kCount, profile_rules::FormatNumber(
                            Text(length == 1 ? "IDS_CHAR_COUNT_ONE" : "IDS_CHAR_COUNT_MANY"),
                            static_cast<long long>(length)));
    }
    ShowControl(kCount, length > 0);
    PlaceLayout();
    SetFocus(kKey);
}

void CWirelessAutoConfigView::OnCommand(int id, ui::Notify n) {
    if ((id == kInfrastructure || id == kAdHoc || id == kAccessPoint) && n == ui::Notify::Clicked)
        OnModeClicked();
    else if (id == kNetworks && n == ui::Notify::Changed)
        OnNetworkChanged();
    else if (id == kKey && n == ui::Notify::Changed)
        OnKeyChanged();
}

void CWirelessAutoConfigView::NextButtonClicked() {
    if (IsEnabled(kKey) && IsChecked(kInfrastructure)) {
        const netcfg::WlanProfileEntry* e = Selected();
        if (!e)
            return;
        const std::string key = profile_rules::AsciiUpper(GetText(kKey));
        if (e->cipherCode == 3 || e->cipherCode == 4) {
            if (!profile_rules::CheckKey(key, profile_rules::KeyRuleFor(e->cipherCode),
                                         profile_rules::KeyCheck::kReport)) {
                ShowMessage("IDS_ERR_TKIP_KEY");
                return;
            }
        } else if (!profile_rules::IsWepKeyEitherLength(key)) {
            // A protected key does not tell WEP 64 from WEP 128: either length goes.
            ShowMessage("IDS_ERR_WEP_KEY");
            return;
        }
    }
    GoNext(StoreToProfile());
    Session().SetNetworkKeyKept(true);
}

int CWirelessAutoConfigView::StoreToProfile() {
    DeviceSession& s = Session();
    ProfileDataset* p = s.GetEditedProfile();
    if (!p)
        return page::kNone;
    if (IsChecked(kInfrastructure)) {
        s.SetSetupMethod(3);
        if (const netcfg::WlanProfileEntry* e = Selected()) {
            const bool wep = e->cipherCode == 1 || e->cipherCode == 2;
            const bool typed = IsEnabled(kKey);
            ProfileDefaults::WirelessSettings w;
            w.ssid = e->name;
            w.key = e->key;
            w.keyIsText = e->keyIsText != 0;
            w.keyIndex = static_cast<std::uint8_t>(e->keyIndex);
            w.wlanMode = static_cast<std::uint8_t>(e->bssCode);
            w.authType = static_cast<std::uint8_t>(e->authCode);
            w.encryptionMode = static_cast<std::uint8_t>(e->cipherCode);
            w.channel = static_cast<std::uint8_t>(e->channel);
            const bool copy = wep && !typed && !e->key.empty();
            ProfileDefaults::Apply(
                w, *p, copy ? ProfileDefaults::IncludeKey::kYes : ProfileDefaults::IncludeKey::kNo);
            if (typed) {
                if (wep)
                    p->SetEncryptionMode(profile_rules::WepEncryptionForKey(GetText(kKey)));
                p->SetEncryptionKey(GetText(kKey));
            } else if (!wep) {
                p->SetEncryptionKey(GetText(kKey));
            }
        }
    } else if (IsChecked(kAdHoc)) {
        s.SetSetupMethod(2);
        p->SetWirelessDefaults();
    } else {
        s.SetSetupMethod(4);
        p->SetWirelessDefaults2();
    }
    return p->GetProfileType() == 2 ? page::kFtp : page::kSummary;
}
