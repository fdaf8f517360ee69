#include <clocale>

#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/profile_pages.h"

using ui::LayoutItem;
using ui::Line;
using ui::Size;

namespace {

ui::LayoutRow LabelledRow(int label, int control, int labelWidth = 120, int controlWidth = 0) {
    return {{LayoutItem::Control(label, Size::Px(labelWidth)), LayoutItem::Spacer(Size::Px(5)),
             LayoutItem::Control(control, Size::Px(controlWidth))},
            ui::Align::Left,
            ui::VAlign::Middle};
}

}  // namespace

// ---- page 800 ----

namespace {
constexpr int kNameBox = 1027, kTypeBox = 1036, kInterfaceBox = 1037, kNameTaken = 1035;
}

void CEnterProfileNameView::OnInitPage() {
    AddStatic(1030);
    AddStatic(1031);
    AddStatic(1032);
    AddEdit(kNameBox, {.filter = &CLQXEdit::Control(), .limit = 16});
    AddStatic(1033);
    AddDropList(kTypeBox);
    AddStatic(1034);
    AddDropList(kInterfaceBox);
    AddStatic(kNameTaken);
    BindCaption(1030);
    BindMessage(kNameTaken);
    CBasePage::OnInitPage();
    SetTextByKey(1030, "IDS_PAGE0800_CAPTION");
    SetTextByKey(1031, "IDS_PAGE0800_EXPLANATION");
    SetTextByKey(1032, "IDS_PROFILE_NAME");
    SetTextByKey(1033, "IDS_PROFILE_TYPE");
    SetTextByKey(1034, "IDS_INTERFACE_TYPE");
    SetTextByKey(kNameTaken, "IDS_ERROR_NAME_ALREADY_EXIST");
    ListAdd(kInterfaceBox, Text("IDS_ETHERNET_ONLY"));
    ListAdd(kInterfaceBox, Text("IDS_BOTH"));
    ListSelect(kInterfaceBox, 1);
    ShowControl(kNameTaken, false);
    SetLayout({{Line(1030, 336), Line(1031, 336), ui::Gap(45),
                LabelledRow(1032, kNameBox, 120, 160), ui::Gap(10), LabelledRow(1033, kTypeBox),
                ui::Gap(10), LabelledRow(1034, kInterfaceBox), Line(kNameTaken, 336)}});
}

void CEnterProfileNameView::CheckName() {
    State().PostDisableNext(GetText(kNameBox).empty());
    ShowControl(kNameTaken, false);
    RedrawInFrame();
    SetFocus(kNameBox);
}

int CEnterProfileNameView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(false);
    DeviceSession& s = Session();
    const int kind = s.GetHardwareKind(), editKind = s.GetEditKind();
    const bool c4 = flags::IsWpa3Family(s.GetCameraCategory());
    SetTextByKey(1031, kind == 1 ? "IDS_PAGE0800_EXPLANATION" : "IDS_PAGE0800_EXPLANATION_LQM");
    if (!State().FindValue(page::kProfileName)) {
        ListClear(kTypeBox);
        for (const char* key :
             profile_rules::TypeRowKeys(s.GetCameraCategory(), kind, s.GetPossessionFaculty()))
            ListAdd(kTypeBox, Text(key));
        ListSelect(kTypeBox, ListCount(kTypeBox) > 0 ? 0 : -1);
    }
    State().SetValue(page::kProfileName);
    const ProfileDataset* p = s.GetEditedProfile();
    if ((editKind == 2 || editKind == 4) && p) {
        SetText(kNameBox, p->GetProfileName());
        if (p->GetInterface() == 1 || p->GetInterface() == 3)
            ListSelect(kInterfaceBox, p->GetInterface() == 3 ? 1 : 0);
        const int row =
            profile_rules::RowForProfile(p->GetProfileType(), p->GetConnectionMode(), kind);
        if (row >= 0 && row < ListCount(kTypeBox))
            ListSelect(kTypeBox, row);
        if (editKind == 2) {
            Enable(kTypeBox, false);
        } else if (c4) {
            ListSelect(kTypeBox, 0);
            Enable(kTypeBox, false);
        } else {
            Enable(kTypeBox, true);
        }
    } else {
        Enable(kTypeBox, !c4);
    }
    if (kind == 2 || kind == 8 || kind == 9)
        ListSelect(kInterfaceBox, 1);
    else if (kind == 3 || kind == 6 || kind == 7)
        ListSelect(kInterfaceBox, 0);
    ShowControl(1034, kind == 1);
    ShowControl(kInterfaceBox, kind == 1);
    CheckName();
    PlaceLayout();
    SetFocus(kNameBox);
    return 0;
}

void CEnterProfileNameView::AboutToHide() {
    CBasePage::AboutToHide();
    State().PostDisableNext(false);
    State().PostHideHelp(true);
}

void CEnterProfileNameView::ResetInputs() {
    SetText(kNameBox, "");
    CheckName();
    ListSelect(kTypeBox, ListCount(kTypeBox) > 0 ? 0 : -1);
    ListSelect(kInterfaceBox, 1);
}

void CEnterProfileNameView::OnCommand(int id, ui::Notify n) {
    if (id == kNameBox && n == ui::Notify::Changed)
        CheckName();
}

void CEnterProfileNameView::NextButtonClicked() {
    DeviceSession& s = Session();
    ProfileDataset* p = s.GetEditedProfile();
    if (!p)
        return;
    const int skip = s.GetEditKind() == 2 ? s.GetSelectedSlot() : -1;
    const std::string name = GetText(kNameBox);
    if (name.empty())
        return;
    if (s.IsProfileNameUsedElsewhere(name, skip)) {
        ShowControl(kNameTaken, true);
        PlaceLayout();
        RedrawInFrame();
        return;
    }
    const bool both = ListSelected(kInterfaceBox) == 1;
    p->SetProfileName(name);
    if (!both)
        p->ResetWireless();
    p->SetInterface(both ? 3 : 1);
    const int kind = s.GetHardwareKind();
    const auto type =
        profile_rules::TypeForRow(ListSelected(kTypeBox), s.GetCameraCategory(), kind);
    p->SetProfileType(type.profileType);
    if (kind != 1)
        p->SetConnectionMode(type.connectionMode);
    int target = p->GetInterface() == 3 ? page::kWireless : page::kTcpIp;
    if (s.GetEditKind() != 2 && IsWindowsXpSp2OrLater())
        target = page::kSetupMethod;
    GoNext(target);
}

void CEnterProfileNameView::BackButtonClicked() {
    if (Session().GetEditKind() == 4)
        State().GoToPage(page::kHardware);
    else
        CBasePage::BackButtonClicked();
}

// ---- page 900 ----

namespace {
constexpr int kAutomatic = 1040, kAdapterLabel = 1041, kAdapterBox = 1042, kManual = 1043,
              kAdapterMessage = 1135;
}

void CSelectSetupMethodView::OnInitPage() {
    AddStatic(1038);
    AddStatic(1039);
    AddRadio(kAutomatic, Text("IDS_AUTOMATIC_SETUP_MODE"));
    AddStatic(kAdapterLabel);
    AddDropList(kAdapterBox);
    AddRadio(kManual, Text("IDS_MANUAL_SETUP_MODE"));
    AddStatic(kAdapterMessage);
    BindCaption(1038);
    BindMessage(kAdapterMessage);
    CBasePage::OnInitPage();
    SetTextByKey(1038, "IDS_PAGE0900_CAPTION");
    SetTextByKey(1039, "IDS_PAGE0900_EXPLANATION");
    SetTextByKey(kAdapterLabel, "IDS_SELECT_ADAPTOR");
    SetTextByKey(kAdapterMessage, "IDS_MANUAL_ADAPTOR");
    SetCheck(kAutomatic, true);
    MethodChanged();
    SetLayout(
        {{Line(1038, 336),
          Line(1039, 336),
          ui::Gap(15),
          Line(kAutomatic, 336),
          {{LayoutItem::Spacer(Size::Px(20)), LayoutItem::Control(kAdapterLabel, Size::Px(316))}},
          {{LayoutItem::Spacer(Size::Px(20)), LayoutItem::Control(kAdapterBox, Size::Px(316))}},
          Line(kManual, 336),
          ui::Gap(1),
          Line(kAdapterMessage, 336)}});
    // The user's own locale for the whole program; numbers are never read or
    // written through it.
    std::setlocale(LC_ALL, "");
}

int CSelectSetupMethodView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    ShowControl(kAdapterMessage, false);
    FillAdapters();
    PlaceLayout();
    RedrawInFrame();
    State().PostHideHelp(true);
    return 0;
}

void CSelectSetupMethodView::FillAdapters() {
    const ProfileDataset* p = Session().GetEditedProfile();
    if (!p)
        return;
    if (!refill_ && p->GetInterface() == listedInterface_) {
        MethodChanged();
        return;
    }
    refill_ = false;
    ListClear(kAdapterBox);
    adapterNames_.clear();
    listedInterface_ = p->GetInterface();
    for (const auto& adapter : netcfg::GetInterFaceList()) {
        if (adapter->IsWireless() == (listedInterface_ == 1))
            continue;
        ListAdd(kAdapterBox, WideToMultiByte(adapter->Record().description));
        adapterNames_.push_back(adapter->GetAdapterName());
    }
    SetCheck(kAutomatic, true);
    if (!adapterNames_.empty())
        ListSelect(kAdapterBox, 0);
    const bool possible = (listedInterface_ == 3 && netcfg::HasAutoAddressedWirelessAdapter()) ||
                          (listedInterface_ == 1 && netcfg::HasAutoAddressedWiredAdapter());
    Enable(kAutomatic, possible);
    SetCheck(kAutomatic, possible);
    SetCheck(kManual, !possible);
    Enable(kAdapterLabel, possible);
    Enable(kAdapterBox, possible);
    if (IsWindows8OrLater() && !Session().HasStateFlags60() && listedInterface_ == 3) {
        bool any = false;
        for (const auto& name : adapterNames_) {
            const netcfg::InterFace* a = netcfg::FindInterFaceByGuid(name);
            if (a && a->GetWlanAdapter() && a->GetWlanAdapter()->HasUnsetEntry()) {
                any = true;
                break;
            }
        }
        if (!any) {
            Enable(kAutomatic, false);
            SetCheck(kAutomatic, false);
            SetCheck(kManual, true);
            Enable(kAdapterLabel, false);
            Enable(kAdapterBox, false);
        }
    }
    State().PostDisableNext(false);
    MethodChanged();
}

std::string CSelectSetupMethodView::SelectedAdapterName() const {
    const int row = ListSelected(kAdapterBox);
    return row >= 0 && static_cast<std::size_t>(row) < adapterNames_.size() ? adapterNames_[row]
                                                                            : std::string();
}

void CSelectSetupMethodView::MethodChanged() {
    const bool automatic = IsChecked(kAutomatic);
    Session().SetSetupMethod(automatic ? 1 : 0);
    Enable(kAdapterLabel, automatic);
    Enable(kAdapterBox, automatic);
    if (!automatic)
        ShowAdapterMessage(false);
    else if (ListCount(kAdapterBox) > 0)
        CheckAdapter();
    RedrawInFrame();
}

void CSelectSetupMethodView::CheckAdapter() {
    // Looked up by name: the list may have been rebuilt since the box was filled.
    const netcfg::InterFace* a = netcfg::FindInterFaceByGuid(SelectedAdapterName());
    bool suits = !IsEnabled(kAdapterBox);
    if (a && a->IsAutoAddressing()) {
        const netcfg::WlanAdapter* wlan = a->GetWlanAdapter();
        suits = suits || !a->IsWireless() || !wlan || wlan->IsAutoConfigEnabled();
    }
    ShowAdapterMessage(!suits);
}

void CSelectSetupMethodView::ShowAdapterMessage(bool show) {
    ShowControl(kAdapterMessage, show);
    State().PostDisableNext(show);
    if (show)
        SetFocus(kAutomatic);
    PlaceLayout();
    RedrawInFrame();
}

void CSelectSetupMethodView::OnCommand(int id, ui::Notify n) {
    if ((id == kAutomatic || id == kManual) && n == ui::Notify::Clicked)
        MethodChanged();
    else if (id == kAdapterBox && n == ui::Notify::Changed)
        CheckAdapter();
}

void CSelectSetupMethodView::NextButtonClicked() {
    refill_ = false;
    DeviceSession& s = Session();
    ProfileDataset* p = s.GetEditedProfile();
    if (!p)
        return;
    const bool wireless = p->GetInterface() == 3;
    if (!IsChecked(kAutomatic)) {
        s.SetSetupMethod(0);
        GoNext(profile_rules::SetupMethodSuccessor(true, wireless, false, p->GetProfileType()));
        return;
    }
    const std::string name = SelectedAdapterName();
    const netcfg::InterFace* a = netcfg::FindInterFaceByGuid(name);
    s.SetSelectedAdapter(name);
    s.SetListedAdapterName(u"");
    if (a && a->IsWireless()) {
        s.SetSetupMethod(6);
    } else {
        s.SetSetupMethod(5);
        p->SetTcpIpFlags(kTcpIpAuto);
    }
    bool toAutoConfig = false;
    if (wireless) {
        const netcfg::WlanAdapter* wlan = a ? a->GetWlanAdapter() : nullptr;
        toAutoConfig = wlan && wlan->HasUnsetEntry() && !wlan->Entries().empty();
        if (!toAutoConfig) {
            if (s.HasStateFlags60()) {
                p->SetWirelessDefaults2();
                s.SetSetupMethod(4);
            } else {
                p->SetWirelessDefaults();
                s.SetSetupMethod(2);
            }
        }
    }
    GoNext(profile_rules::SetupMethodSuccessor(false, wireless, toAutoConfig, p->GetProfileType()));
}
