#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/profile_pages.h"

using ui::LayoutItem;
using ui::Line;
using ui::Size;

namespace {

constexpr int kAuto = 1100, kIp = 1103, kMask = 1105, kGatewayBox = 1106, kGateway = 1107,
              kDnsBox = 1108, kDns = 1109, kMessage = 1140;
constexpr int kAddresses[4] = {kIp, kMask, kGateway, kDns};

int FlagIndex(int id) {
    for (int i = 0; i < 4; ++i) {
        if (kAddresses[i] == id)
            return i;
    }
    return -1;
}

}  // namespace

void CTCPIPSettingsView::OnInitPage() {
    AddStatic(1099);
    AddCheck(kAuto, Text("IDS_OBTAIN_IP"));
    AddStatic(1101);
    AddIpAddress(kIp);
    AddStatic(1104);
    AddIpAddress(kMask);
    AddCheck(kGatewayBox, Text("IDS_DEFAULT_GATEWAY"));
    AddIpAddress(kGateway);
    AddCheck(kDnsBox, Text("IDS_DNS_SERVER"));
    AddIpAddress(kDns);
    AddStatic(kMessage);
    BindCaption(1099);
    BindMessage(kMessage);
    CBasePage::OnInitPage();
    std::fill(std::begin(ok_), std::end(ok_), false);
    SetTextByKey(1099, "IDS_PAGE1200_CAPTION");
    SetTextByKey(1101, "IDS_IP_ADDRESS");
    SetTextByKey(1104, "IDS_SUBNET_MASK");
    auto row = [](int label, int box) {
        return ui::LayoutRow{
            {LayoutItem::Control(label, Size::Px(160)), LayoutItem::Spacer(Size::Px(5)),
             LayoutItem::Control(box, Size::Px(150))},
            ui::Align::Left,
            ui::VAlign::Middle};
    };
    SetLayout({{Line(1099, 336), ui::Gap(20), Line(kAuto, 336), row(1101, kIp), ui::Gap(10),
                row(1104, kMask), ui::Gap(10), row(kGatewayBox, kGateway), ui::Gap(10),
                row(kDnsBox, kDns), ui::Gap(15), Line(kMessage, 336)}});
    ShowControl(kMessage, false);
}

void CTCPIPSettingsView::HideMessage() {
    ShowControl(kMessage, false);
    PlaceLayout();
}

void CTCPIPSettingsView::ApplyAutomaticAddressing() {
    HideMessage();
    std::fill(std::begin(ok_), std::end(ok_), true);
    const bool automatic = IsChecked(kAuto);
    if (automatic) {
        for (int id : {1101, kIp, 1104, kMask, kGatewayBox, kGateway, kDnsBox, kDns})
            Enable(id, false);
        SetCheck(kGatewayBox, false);
        SetCheck(kDnsBox, false);
        for (int id : kAddresses)
            SetText(id, "");
    } else {
        for (int id : {1101, kIp, 1104, kMask, kGatewayBox, kDnsBox})
            Enable(id, true);
        Enable(kGateway, IsChecked(kGatewayBox));
        Enable(kDns, IsChecked(kDnsBox));
        OnAddressChanged(kIp);
        OnAddressChanged(kMask);
        if (IsChecked(kGatewayBox))
            OnAddressChanged(kGateway);
        if (IsChecked(kDnsBox))
            OnAddressChanged(kDns);
    }
    RedrawInFrame();
}

void CTCPIPSettingsView::OnAddressChanged(int id) {
    HideMessage();
    const int i = FlagIndex(id);
    if (i < 0)
        return;
    bool counts = !IsChecked(kAuto);
    if (id == kGateway)
        counts = counts && IsChecked(kGatewayBox);
    if (id == kDns)
        counts = counts && IsChecked(kDnsBox);
    ok_[i] = !counts || profile_rules::IsCompleteIp(GetText(id));
    UpdateNextState();
}

void CTCPIPSettingsView::UpdateNextState() {
    const bool all = ok_[0] && ok_[1] && ok_[2] && ok_[3];
    State().PostDisableNext(!all);
}

void CTCPIPSettingsView::OnCommand(int id, ui::Notify n) {
    if (id == kAuto && n == ui::Notify::Clicked) {
        ApplyAutomaticAddressing();
        UpdateNextState();
    } else if ((id == kGatewayBox || id == kDnsBox) && n == ui::Notify::Clicked) {
        HideMessage();
        const int box = id == kGatewayBox ? kGateway : kDns;
        const bool on = IsChecked(id);
        Enable(box, on);
        SetText(box, "");
        ok_[FlagIndex(box)] = !on;
        UpdateNextState();
        RedrawInFrame();
    } else if (FlagIndex(id) >= 0 && n == ui::Notify::Changed) {
        OnAddressChanged(id);
    } else if (id == kIp && n == ui::Notify::FocusLost) {
        if (profile_rules::IsCompleteIp(GetText(kIp)) && GetText(kMask).empty()) {
            SetText(kMask, profile_rules::DefaultMaskFor(GetText(kIp)));
            OnAddressChanged(kMask);
        }
    }
}

int CTCPIPSettingsView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    if (!State().FindValue(page::kTcpIp)) {
        const int editKind = Session().GetEditKind();
        if (editKind == 2 || editKind == 4)
            FillFromProfile();
        else
            SetCheck(kAuto, true);
        ApplyAutomaticAddressing();
    }
    State().SetValue(page::kTcpIp);
    UpdateNextState();
    PlaceLayout();
    SetFocus(kAuto);
    return 0;
}

void CTCPIPSettingsView::FillFromProfile() {
    const ProfileDataset* p = Session().GetEditedProfile();
    if (!p)
        return;
    const std::uint8_t f = p->GetTcpIpFlags();
    if (f & kTcpIpAuto) {
        SetCheck(kAuto, true);
        return;
    }
    SetCheck(kAuto, false);
    SetText(kIp, p->GetIpAddressText());
    SetText(kMask, p->GetSubnetMaskText());
    SetCheck(kDnsBox, (f & kTcpIpDns) != 0);
    SetText(kDns, f & kTcpIpDns ? p->GetDnsText() : "");
    SetCheck(kGatewayBox, (f & kTcpIpGateway) != 0);
    SetText(kGateway, f & kTcpIpGateway ? p->GetGatewayText() : "");
}

void CTCPIPSettingsView::ResetInputs() {
    SetCheck(kAuto, true);
    ApplyAutomaticAddressing();
}

void CTCPIPSettingsView::NextButtonClicked() {
    ProfileDataset* p = Session().GetEditedProfile();
    if (!p)
        return;
    const bool automatic = IsChecked(kAuto);
    if (!automatic) {
        if (const char* key = profile_rules::CheckAddresses(
                GetText(kIp), GetText(kMask), IsChecked(kGatewayBox), GetText(kGateway),
                IsChecked(kDnsBox), GetText(kDns))) {
            SetTextByKey(kMessage, key);
            ShowControl(kMessage, true);
            PlaceLayout();
            return;
        }
    }
    std::uint8_t f = 0;
    if (automatic) {
        f = kTcpIpAuto;
    } else {
        p->SetIpAddressText(GetText(kIp));
        p->SetSubnetMaskText(GetText(kMask));
        if (IsChecked(kDnsBox)) {
            p->SetDnsText(GetText(kDns));
            f |= kTcpIpDns;
        }
        if (IsChecked(kGatewayBox)) {
            p->SetGatewayText(GetText(kGateway));
            f |= kTcpIpGateway;
        }
    }
    p->SetTcpIpFlags(f);
    GoNext(p->GetProfileType() == 2 ? page::kFtp : page::kSummary);
}
