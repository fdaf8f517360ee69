// Network pairing through the enumerator daemon (pages 2600 to 2640). The
// wizard and the daemon meet only in the enumerator's registry key: the pages
// write requests there and learn of the answers by its change notification.
#include "device/app_settings.h"
#include "device/device_trace.h"
#include "netcfg/address_conflict.h"
#include "page_common.h"
#include "pages/pairing_pages.h"
#include "platform/text.h"
#include "ui/common_dialogs.h"

using ui::Line;

namespace {

struct PairRequestMark {
    std::u16string guid;
    std::int64_t stampBefore = 0;  // the paired-list entry's last change before the request
    bool sent = false;
};
PairRequestMark g_request;

bool StartMonitor(CRegistryMonitor& monitor, platform::TargetHandle window) {
    return monitor.StartMoniter(window, platform::RegHive::LocalMachine, kEnumListKey,
                                platform::RegNotifyFilter::All);
}

// Back to the device choice, as the start page enters it.
void BackToDeviceChoice() {
    Session().SetEditKind(0);
    Session().SetHardwareKind(5);
    State().GoToPage(2600);
}

void FailPairing() {
    State().SetNetworkPairingResultText(Wide("IDS_PAGE2640_FAILED"));
    State().GoToPage(2640);
}

}  // namespace

void RememberPairRequest(std::u16string guid) {
    g_request.stampBefore = EnumList::PairedEntryStamp(guid);
    g_request.guid = std::move(guid);
    g_request.sent = true;
}

bool IsPairedByThisRequest() {
    auto request = EnumList::ReadRequest();
    if (!request || request->guid.empty() || !g_request.sent || request->guid != g_request.guid)
        return false;
    // An entry left by an earlier pairing of the same camera is no proof of this one.
    return EnumList::PairedEntryStamp(request->guid) > g_request.stampBefore;
}

// ---- page 2600 ----

void CBonjourSelectView::OnInitPage() {
    AddStatic(1209);
    AddButton(1210, "Reload");
    AddListBox(1211);
    BindCaption(1209);
    CBasePage::OnInitPage();
    SetControlFont(1209, GetLanguageSetting() == "RU" ? 10 : 12, true, false);
    SetTextByKey(1209, "IDS_PAGE2600_CAPTION");
    ShowControl(1210, false);
    SetLayout({{Line(1209, 336),
                ui::Gap(30),
                {{ui::LayoutItem::Control(1211, ui::Size::Px(396), ui::Size::Px(240))}}}});
}

int CBonjourSelectView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    PlaceLayout();
    RefreshDeviceList();
    StartMonitor(monitor_, Handle());
    Post(WMU_FOCUS_DEVICE_LIST, 0, 0);
    return 0;
}

void CBonjourSelectView::AboutToHide() {
    DeviceTrace("CBonjourSelectView::AboutToHide()");
    monitor_.EndMoniter();
    CBasePage::AboutToHide();
}

void CBonjourSelectView::RefreshDeviceList() {
    std::optional<EnumList::PairingDeviceRow> remembered;
    const int selected = ListSelected(1211);
    if (selected >= 0 && static_cast<std::size_t>(selected) < rows_.size())
        remembered = rows_[static_cast<std::size_t>(selected)];
    rows_ = EnumList::ListPairingDevices();
    ListClear(1211);
    State().PostDisableNext(true);
    for (const auto& row : rows_)
        ListAdd(1211, platform::Utf16ToUtf8(row.name));
    if (rows_.empty())
        return;
    int pick = 0;
    if (remembered) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].subKey == remembered->subKey && rows_[i].name == remembered->name) {
                pick = static_cast<int>(i);
                break;
            }
        }
    }
    ListSelect(1211, pick);
    State().PostDisableNext(false);
}

void CBonjourSelectView::OnCommand(int id, ui::Notify n) {
    if (id == 1211 && n == ui::Notify::Changed) {
        if (ListSelected(1211) >= 0)
            State().PostDisableNext(false);
    } else if (id == 1210 && n == ui::Notify::Clicked) {
        RefreshDeviceList();
    }
}

bool CBonjourSelectView::OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t) {
    if (Is(m, DeviceMessage::WMU_REGISTRY_CHANGED)) {
        if (State().GetCurrentPageId() == GetPageId())
            RefreshDeviceList();
    } else if (m == WMU_FOCUS_DEVICE_LIST) {
        SetFocus(1211);
    } else {
        return false;
    }
    return true;
}

void CBonjourSelectView::NextButtonClicked() {
    const int selected = ListSelected(1211);
    if (selected < 0 || static_cast<std::size_t>(selected) >= rows_.size())
        return;
    const auto& row = rows_[static_cast<std::size_t>(selected)];
    RememberPairRequest(row.subKey);
    State().SetNetworkPairingResultText({});
    (void)EnumList::WritePairRequest(row.subKey);
    State().GoToPage(2610);
}

// ---- page 2610 ----

void CBonjourWaitPasswordView::OnInitPage() {
    AddStatic(1212);
    AddStatic(1213);
    AddStatic(1214);
    AddProgress(1215);
    BindCaption(1212);
    CBasePage::OnInitPage();
    SetTextByKey(1212, "IDS_PAGE2610_CAPTION");
    SetTextByKey(1213, "IDS_PAGE2610_EXPLANATION");
    SetTextByKey(1214, "IDS_PAGE2610_C_EXPLANATION");
    SetLayout({{Line(1212, 336),
                Line(1213, 336),
                ui::Gap(1),
                Line(1214, 336),
                {{ui::LayoutItem::Control(1215, ui::Size::Px(336), ui::Size::Px(20))}},
                ui::Gap(30)}});
}

int CBonjourWaitPasswordView::AboutToShow() {
    DeviceTrace("CBonjourWaitPasswordView::AboutToShow()");
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    ProgressSetRange(1215, 0, 100);
    ProgressSetPos(1215, 0);
    SetTimer(1215, 10);
    SetTimer(1212, kTimeoutMs);
    PlaceLayout();
    StartMonitor(monitor_, Handle());
    // The daemon may have answered before the monitor ran.
    Post(ToMsg(DeviceMessage::WMU_REGISTRY_CHANGED), 0, 0);
    return 0;
}

void CBonjourWaitPasswordView::AboutToHide() {
    DeviceTrace("CBonjourWaitPasswordView::AboutToHide()");
    KillTimer(1215);
    KillTimer(1212);
    monitor_.EndMoniter();
    CBasePage::AboutToHide();
}

void CBonjourWaitPasswordView::OnTimer(int id) {
    if (id == 1215) {
        if (ProgressPos(1215) >= 100) {
            ProgressSetPos(1215, 0);
        } else {
            ProgressDelta(1215, 1);
        }
    } else if (id == 1212) {
        KillTimer(1212);
        CancelButtonClicked();
    }
}

bool CBonjourWaitPasswordView::OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t) {
    if (!Is(m, DeviceMessage::WMU_REGISTRY_CHANGED))
        return false;
    if (State().GetCurrentPageId() == GetPageId())
        OnRegistryChanged();
    return true;
}

void CBonjourWaitPasswordView::OnRegistryChanged() {
    auto request = EnumList::ReadRequest();
    if (!request) {
        CancelButtonClicked();
        return;
    }
    switch (request->state) {
        case EnumList::kCodeReady:
            NextButtonClicked();
            return;
        case EnumList::kRefuse:
            CancelButtonClicked();
            break;
        case EnumList::kCameraGone:
            EnumList::RemovePairingDeviceEntry(EnumList::kIdle);
            State().PostDisableNext(false);
            State().PostFocusNext();
            BackToDeviceChoice();
            return;
        case EnumList::kUnreachable: {
            // Both checks always run, the routes first.
            const bool routes = netcfg::HasRouteConflict();
            const bool adapters = netcfg::HasAdapterConflict();
            if (routes || adapters) {
                CancelButtonClicked();
                ui::MessageBox(this, Text("IDS_ERR_DUPLICATE_IP"), "", ui::MbButtons::Ok,
                               ui::MbIcon::Warning, ui::MbDefault::First);
                return;
            }
            break;
        }
        default:
            break;
    }
    if (State().GetCurrentPageId() == GetPageId() && !EnumList::IsPairingDevicePresent())
        CancelButtonClicked();
}

void CBonjourWaitPasswordView::NextButtonClicked() {
    State().GoToPage(2620);
}

void CBonjourWaitPasswordView::BackButtonClicked() {
    State().GoToPage(2600);
}

void CBonjourWaitPasswordView::CancelButtonClicked() {
    FailPairing();
}

// ---- page 2620 ----

void CBonjourEnterPasswordView::OnInitPage() {
    AddStatic(1216);
    AddStatic(1217);
    AddEdit(1218, {.filter = &CLQXEdit::Control()});
    AddStatic(1219);
    BindCaption(1216);
    BindMessage(1219);
    CBasePage::OnInitPage();
    SetTextByKey(1216, "IDS_PAGE2620_CAPTION");
    SetTextByKey(1217, "IDS_PAGE2620_PASSWORD");
    SetTextByKey(1219, "IDS_PAGE2620_ERROR");
    using ui::LayoutItem;
    using ui::Size;
    SetLayout({{Line(1216, 336),
                ui::Gap(40),
                {{LayoutItem::Control(1217), LayoutItem::Spacer(Size::Px(5)),
                  LayoutItem::Control(1218, Size::Px(100))},
                 ui::Align::Left,
                 ui::VAlign::Middle},
                ui::Gap(30),
                Line(1219, 336)}});
}

int CBonjourEnterPasswordView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, true, false);
    State().PostHideHelp(true);
    // Room for every code the daemon publishes, not only four digits.
    SetLimit(1218, static_cast<int>(EnumList::kMaxCodeChars));
    ShowControl(1219, false);
    PlaceLayout();
    StartMonitor(monitor_, Handle());
    SetFocus(1218);
    return 0;
}

void CBonjourEnterPasswordView::AboutToHide() {
    monitor_.EndMoniter();
    CBasePage::AboutToHide();
}

void CBonjourEnterPasswordView::OnCommand(int id, ui::Notify n) {
    if (id == 1218 && n == ui::Notify::Changed) {
        State().PostDisableNext(GetText(1218).empty());
        ShowControl(1219, false);
        Repaint();
    }
}

void CBonjourEnterPasswordView::NextButtonClicked() {
    // Read afresh each time: a code from an earlier pairing is never compared.
    expectedCode_.clear();
    expectedCode_ = EnumList::ReadCode();
    const std::string typed = GetText(1218);
    if (!expectedCode_.empty() && typed == expectedCode_) {
        EnumList::WriteState(EnumList::kAccept);
        State().GoToPage(2630);
        return;
    }
    ShowControl(1219, true);
    Repaint();
}

bool CBonjourEnterPasswordView::OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t) {
    if (!Is(m, DeviceMessage::WMU_REGISTRY_CHANGED))
        return false;
    if (State().GetCurrentPageId() == GetPageId())
        OnRegistryChanged();
    return true;
}

void CBonjourEnterPasswordView::OnRegistryChanged() {
    auto request = EnumList::ReadRequest();
    const std::uint32_t state = request ? request->state : 0;
    DeviceTrace("BonjourEnterPasswordView: OnRegistryChanged: STATE=%u.", state);
    if (state == EnumList::kRefuse || state == EnumList::kAccept)
        return;  // this page's own answer
    if (state == EnumList::kCameraGone) {
        EnumList::RemovePairingDeviceEntry(EnumList::kIdle);
        BackToDeviceChoice();
        return;
    }
    if (request && EnumList::IsPairingDevicePresent())
        return;
    DeviceTrace("BonjourEnterPasswordView: OnRegistryChanged: The device on pairing disappeared.");
    FailPairing();
}

void CBonjourEnterPasswordView::BackButtonClicked() {
    SetText(1218, "");
    EnumList::RemovePairingDeviceEntry(EnumList::kRefuse);
    BackToDeviceChoice();
}

void CBonjourEnterPasswordView::CancelButtonClicked() {
    EnumList::WriteState(EnumList::kRefuse);
    CBasePage::CancelButtonClicked();
}

// ---- page 2630 ----

void CBonjourWaitCompleteView::OnInitPage() {
    AddStatic(1220);
    AddStatic(1221);
    AddStatic(1222);
    AddProgress(1223);
    BindCaption(1220);
    CBasePage::OnInitPage();
    SetTextByKey(1220, "IDS_PAGE2630_CAPTION");
    SetTextByKey(1221, "IDS_PAGE2630_EXPLANATION");
    SetTextByKey(1222, "IDS_PAGE2630_C_EXPLANATION");
    SetLayout({{Line(1220, 336),
                Line(1221, 336),
                ui::Gap(1),
                Line(1222, 336),
                {{ui::LayoutItem::Control(1223, ui::Size::Px(336), ui::Size::Px(20))}},
                ui::Gap(30)}});
}

int CBonjourWaitCompleteView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    taken_ = false;
    ProgressSetRange(1223, 0, 100);
    ProgressSetPos(1223, 0);
    SetTimer(1223, 10);
    SetTimer(1220, kTimeoutMs);
    PlaceLayout();
    Repaint();
    return 0;
}

void CBonjourWaitCompleteView::AboutToHide() {
    KillTimer(1223);
    KillTimer(1220);
    KillTimer(1221);
    CBasePage::AboutToHide();
}

void CBonjourWaitCompleteView::OnTimer(int id) {
    if (id == 1223) {
        if (ProgressPos(1223) >= 100) {
            ProgressSetPos(1223, 0);
        } else {
            ProgressDelta(1223, 1);
        }
        const std::uint32_t state = EnumList::ReadState();
        if (state == EnumList::kRefuse) {
            CancelButtonClicked();
        } else if (state == EnumList::kIdle) {
            // The daemon took the accept; its paired-list entry follows once the
            // camera confirmed. Wait for this pairing's entry, a bounded time.
            if (IsPairedByThisRequest()) {
                NextButtonClicked();
            } else if (!taken_) {
                taken_ = true;
                SetTimer(1221, kEntryWaitMs);
            }
        }
    } else if (id == 1221) {
        NextButtonClicked();  // no entry came: page 2640 shows the failure
    } else if (id == 1220) {
        CancelButtonClicked();
    }
}

void CBonjourWaitCompleteView::NextButtonClicked() {
    KillTimer(1223);
    KillTimer(1220);
    KillTimer(1221);
    State().GoToPage(2640);
}

void CBonjourWaitCompleteView::BackButtonClicked() {
    EnumList::WriteState(EnumList::kRefuse);
    State().GoToPage(2620);
}

void CBonjourWaitCompleteView::CancelButtonClicked() {
    KillTimer(1223);
    KillTimer(1220);
    KillTimer(1221);
    FailPairing();
}

// ---- page 2640 ----

void CBonjourCompleteView::OnInitPage() {
    AddStatic(1224);
    AddStatic(1225);
    BindCaption(1224);
    CBasePage::OnInitPage();
    SetTextByKey(1224, "IDS_PAGE2640_FAILED");
    SetText(1225, "");
    SetLayout({{Line(1224, 336), Line(1225, 336)}});
}

int CBonjourCompleteView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, false, false);
    State().PostHideHelp(true);
    const bool paired = IsPairedByThisRequest();
    if (paired && State().GetNetworkPairingResultText().empty()) {
        failed_ = false;
        SetTextColour(1224, std::nullopt);
        SetTextByKey(1224, "IDS_PAGE2640_SUCCESS");
        SetTextByKey(1225, "IDS_PARING_SUCCESS_EXPLANATION");
        SetButtonText(Text("IDS_CLOSE"), 3);
    } else {
        failed_ = true;
        SetTextByKey(1224, "IDS_PAGE2640_FAILED");
        SetTextColour(1224, ui::kMessageRed);
    }
    PlaceLayout();
    EnumList::WriteState(EnumList::kIdle);
    Repaint();
    State().PostFocusNext();
    return 0;
}

void CBonjourCompleteView::NextButtonClicked() {
    if (failed_) {
        State().Cancel();
        return;
    }
    State().PushHistory(2640);
    State().GoToPage(550);
}

void CBonjourCompleteView::CancelButtonClicked() {
    if (failed_) {
        State().CloseWizard();
        return;
    }
    State().PushHistory(2640);
    State().GoToPage(4000);
}
