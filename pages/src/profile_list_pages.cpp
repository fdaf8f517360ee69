#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/profile_pages.h"
#include "ui/common_dialogs.h"

using profile_rules::FormatNumber;
using ui::LayoutItem;
using ui::Line;
using ui::Size;

namespace {

std::uint32_t MaxProfiles() {
    const ResponderConfig* c = Session().GetResponderConfig();
    return c ? c->maxProfiles : 0;
}

// Leaves the action on page 1500: the device cannot take the profile from the file.
int DeviceFullResult() {
    State().SetResultSucceeded(0);
    State().SetResultCaption(Wide("IDS_PAGE1500_CAPTION_FAIL"));
    State().SetResultExplanation(
        MultiByteToWide(FormatNumber(CBasePage::Text("IDS_ERR_PROFILE_FULL"), MaxProfiles())));
    return page::kCompleted;
}

int ListPage() {
    return profile_rules::ListPageFor(Session().GetCameraCategory(),
                                      Session().GetSupportedProfileTypes());
}

}  // namespace

// ---- page 410 ----

void CLoadingProfilesView::OnInitPage() {
    AddStatic(1131);
    AddStatic(1132);
    AddStatic(1133);
    AddProgress(1134);
    BindCaption(1131);
    CBasePage::OnInitPage();
    SetTextByKey(1131, "IDS_PAGE0410_CAPTION");
    SetTextByKey(1133, "IDS_Page0410_C_EXPLANATION");
    SetLayout({{Line(1131, 336), Line(1132, 336), ui::Gap(30), Line(1133, 336), Line(1134, 336)}});
}

int CLoadingProfilesView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    reading_ = false;
    if (const ResponderConfig* c = Session().GetResponderConfig()) {
        profileCount_ = c->profileCount;
        SetText(1132, FormatNumber(Text("IDS_PAGE0410_EXPLANATION"), profileCount_));
        if (profileCount_ == 0)
            return Session().GetEditKind() == 4 ? page::kProfileName : ListPage();
        ProgressSetRange(1134, 0, static_cast<int>(profileCount_));
        ProgressSetPos(1134, 0);
        reading_ = true;
        Session().SetProfileMode(ProfileModeForKind(Session().GetHardwareKind()));
    }
    PlaceLayout();
    RedrawInFrame();
    return 0;
}

int CLoadingProfilesView::Finish() {
    if (Session().GetEditKind() != 4)
        return ListPage();
    return profile_rules::IsDeviceFull(profileCount_, MaxProfiles()) ? DeviceFullResult()
                                                                     : page::kProfileName;
}

bool CLoadingProfilesView::OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t l) {
    if (Is(m, DeviceMessage::WMU_SET_PROFILE_MODE_DONE)) {
        if (reading_)
            Session().RequestProfile(0);
    } else if (Is(m, DeviceMessage::WMU_GET_PROFILE_DONE)) {
        if (!reading_)
            return true;  // an answer for an earlier visit
        const auto next = static_cast<std::uint32_t>(l) + 1;
        if (next < profileCount_) {
            ProgressSetPos(1134, ProgressPos(1134) + 1);
            Session().RequestProfile(static_cast<int>(next));
        } else {
            reading_ = false;
            State().GoToPage(Finish());
        }
    } else {
        return false;
    }
    return true;
}

void CLoadingProfilesView::NextButtonClicked() {
    State().GoToPage(page::kPassword);
}

void CLoadingProfilesView::BackButtonClicked() {
    State().GoToPage(page::kWelcome);
}

// ---- pages 700 and 750 ----

const CSelectProfileView::Ids& CSelectProfileView::ControlIds() const {
    static const Ids kIds{1023, 1024, 1025, 1022, 1007, 1026, 0, 0, 1250};
    return kIds;
}

const CSelectProfileView::Ids& CSelectFtpHttpfileView::ControlIds() const {
    static const Ids kIds{1236, 1237, 1239, 1240, 1241, 1242, 1238, 1235, 1243};
    return kIds;
}

void CSelectProfileView::OnInitPage() {
    const Ids& c = ControlIds();
    AddStatic(c.caption);
    AddStatic(c.explanation);
    AddStatic(c.listLabel);
    AddListBox(c.list);
    AddButton(c.remove, Text("IDS_DELETE_PROFILE"));
    AddStatic(c.message);
    AddStatic(c.busy, Text("IDS_WAITING_FOR_DEVICE"));
    if (HasTypeChoice()) {
        AddStatic(c.typeLabel);
        AddDropList(c.type);
    }
    BindCaption(c.caption);
    BindMessage(c.message);
    CBasePage::OnInitPage();
    SetTextByKey(c.caption, "IDS_PAGE0700_CAPTION");
    SetTextByKey(c.explanation, "IDS_PAGE0700_EXPLANATION");
    SetTextByKey(c.listLabel, "IDS_CURRENT_PROFILES");
    SetTextByKey(c.message, "IDS_ERR_PROFILE_FULL");
    ui::LayoutSpec spec{{Line(c.caption, 336), Line(c.explanation, 336), ui::Gap(1)}};
    if (HasTypeChoice()) {
        SetTextByKey(c.typeLabel, "IDS_PROFILE_TYPE");
        typeTexts_ = {Text("IDS_FTP_UPLOAD"), Text("IDS_HTTP_SERVER")};
        spec.rows.push_back({{LayoutItem::Control(c.typeLabel, Size::Px(120)),
                              LayoutItem::Spacer(Size::Px(5)), LayoutItem::Control(c.type)},
                             ui::Align::Left,
                             ui::VAlign::Middle});
        spec.rows.push_back(ui::Gap(10));
    }
    spec.rows.push_back(Line(c.listLabel, 336));
    spec.rows.push_back({{LayoutItem::Spacer(Size::Px(3)),
                          LayoutItem::Control(c.list, Size::Px(230), Size::Px(190)),
                          LayoutItem::Spacer(Size::Px(3)), LayoutItem::Control(c.remove)}});
    spec.rows.push_back(Line(c.message, 336));
    spec.rows.push_back(Line(c.busy, 336));
    SetLayout(spec);
}

int CSelectProfileView::AboutToShow() {
    CBasePage::AboutToShow();
    const Ids& c = ControlIds();
    SetButtonsDisabled(false, true, false);
    State().PostHideHelp(!HasTypeChoice());
    pendingDelete_ = deleting_ = rereading_ = false;
    if (HasTypeChoice()) {
        ListClear(c.type);
        for (const auto& t : typeTexts_)
            ListAdd(c.type, t);
        const int kind = Session().GetHardwareKind();
        ListSelect(c.type, kind == 6 || kind == 8 ? 0 : kind == 7 || kind == 9 ? 1 : -1);
    }
    Enable(c.list, true);
    Enable(c.remove, false);
    ShowControl(c.busy, false);
    HideMessage();
    FillList();
    PlaceLayout();
    SetFocus(c.list);
    if (!HasTypeChoice())
        State().PushHistory(GetPageId());
    return 0;
}

std::vector<profile_rules::SlotFacts> CSelectProfileView::Slots() const {
    // The device's count says how many slots are real; the map may still hold a
    // profile read in another profile mode beyond them.
    const ResponderConfig* cfg = Session().GetResponderConfig();
    std::vector<profile_rules::SlotFacts> slots;
    for (const auto& [slot, p] : Session().GetProfileMap()) {
        if (cfg && static_cast<std::uint32_t>(slot) >= cfg->profileCount)
            break;
        profile_rules::SlotFacts f;
        if (p) {
            f.isProtected = p->GetFacultyMode() != 0;
            f.adHoc = p->GetWlanMode() == 1;
            f.profileType = p->GetProfileType();
            f.unreadable = p->IsEmptySlot();
        }
        slots.push_back(f);
    }
    return slots;
}

void CSelectProfileView::FillList() {
    const int list = ControlIds().list;
    ListClear(list);
    int protectedRows = 0;
    const auto slots = Slots();
    const auto& map = Session().GetProfileMap();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].isProtected) {
            ListAdd(list, FormatNumber(Text("IDS_PROTECTED_PROFILE"), ++protectedRows));
        } else if (slots[i].unreadable) {
            ListAdd(list, Text("IDS_UNREADABLE_PROFILE"));
        } else {
            ListAdd(list, map.at(static_cast<int>(i))->GetProfileName());
        }
    }
    ListAdd(list, Text("IDS_ADD_NEW_PROFILE"));
    UpdateButtons();
}

void CSelectProfileView::ShowMessage(const std::string& text) {
    const int id = ControlIds().message;
    SetText(id, text);
    ShowControl(id, true);
    PlaceLayout();
    RedrawInFrame();
}

void CSelectProfileView::HideMessage() {
    ShowControl(ControlIds().message, false);
    PlaceLayout();
    RedrawInFrame();
}

void CSelectProfileView::UpdateButtons() {
    const Ids& c = ControlIds();
    const profile_rules::ListButtons b = profile_rules::DecideListButtons(
        Slots(), MaxProfiles(), ListSelected(c.list), IsWindows8OrLater());
    Enable(c.remove, b.deleteEnabled);
    State().PostDisableNext(!b.nextEnabled);
    if (!b.messageKey) {
        HideMessage();
    } else {
        ShowMessage(b.messageTakesMaximum ? FormatNumber(Text(b.messageKey), MaxProfiles())
                                          : Text(b.messageKey));
    }
    if (!b.deleteEnabled || b.nextEnabled)
        SetFocus(c.list);
}

// While the device deletes or rereads, the list and its buttons wait with it.
void CSelectProfileView::Lock(bool busy) {
    const Ids& c = ControlIds();
    if (busy) {
        ShowBusy(*this, {c.list, c.remove, c.type}, c.busy, true);
    } else {
        ShowBusy(*this, {c.list, c.type}, c.busy, false);
        UpdateButtons();
    }
    PlaceLayout();
}

void CSelectProfileView::OnCommand(int id, ui::Notify n) {
    const Ids& c = ControlIds();
    if (id == c.remove && n == ui::Notify::Clicked) {
        AskDelete();
    } else if (id == c.list && n == ui::Notify::Changed) {
        UpdateButtons();
    } else if (HasTypeChoice() && id == c.type && n == ui::Notify::Changed) {
        OnTypeChanged();
    }
}

void CSelectProfileView::AskDelete() {
    const int list = ControlIds().list;
    const int row = ListSelected(list);
    if (row < 0 || profile_rules::IsAddRow(Slots(), row) || pendingDelete_ || deleting_)
        return;
    const std::string name = ListText(list, row);
    const std::string text = Text("IDS_DELETE_PROFILE") + "\r\n\r\n" +
                             FormatLanguageText(Text("IDS_MSG_DELETE_PROFILE"), {name});
    if (ui::MessageBox(this, text, "", ui::MbButtons::YesNo, ui::MbIcon::Warning,
                       ui::MbDefault::Second) != ui::MbResult::Yes)
        return;
    // The row the user confirmed is the slot deleted, whatever the names say.
    pendingDelete_ = true;
    deleteSlot_ = row;
    Lock(true);
    Session().SetProfileMode(ProfileModeForKind(Session().GetHardwareKind()));
}

void CSelectProfileView::OnTypeChanged() {
    const std::string text = GetText(ControlIds().type);
    const int kind = Session().GetHardwareKind();
    const bool wired = kind == 6 || kind == 7;
    int mode = 0;
    if (text == typeTexts_[0]) {
        Session().SetHardwareKind(wired ? 6 : 8);
        mode = 3;
    } else if (text == typeTexts_[1]) {
        Session().SetHardwareKind(wired ? 7 : 9);
        mode = 4;
    } else {
        return;
    }
    rereading_ = true;
    Lock(true);
    Session().SetProfileMode(mode);
}

bool CSelectProfileView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    const Ids& c = ControlIds();
    if (Is(m, DeviceMessage::WMU_SET_PROFILE_MODE_DONE)) {
        if (pendingDelete_) {
            pendingDelete_ = false;
            if (deleteSlot_ >= 0 && static_cast<std::size_t>(deleteSlot_) < Slots().size()) {
                deleting_ = true;
                Session().DeleteProfile(deleteSlot_);
            } else {
                Lock(false);
            }
        } else if (rereading_) {
            Session().RequestResponderConfig();
        }
    } else if (Is(m, DeviceMessage::WMU_DELETE_PROFILE_DONE)) {
        if (!deleting_)
            return true;
        deleting_ = false;
        Lock(false);
        if (w) {
            FillList();  // the later profiles have moved one slot down
        } else {
            UpdateButtons();
            ShowMessage(Text("IDS_ERR_DELETE_PROFILE"));
        }
        PlaceLayout();
    } else if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        if (!rereading_)
            return true;
        if (const ResponderConfig* cfg = Session().GetResponderConfig())
            profileCount_ = cfg->profileCount;
        if (profileCount_ != 0) {
            Session().RequestProfile(0);
        } else {
            rereading_ = false;
            Lock(false);
            FillList();
        }
    } else if (Is(m, DeviceMessage::WMU_GET_PROFILE_DONE)) {
        if (!rereading_)
            return true;
        const auto next = static_cast<std::uint32_t>(l) + 1;
        if (next < profileCount_) {
            Session().RequestProfile(static_cast<int>(next));
            return true;
        }
        rereading_ = false;
        Lock(false);
        if (Session().GetEditKind() == 4) {
            if (profile_rules::IsDeviceFull(profileCount_, MaxProfiles()))
                State().GoToPage(DeviceFullResult());
            return true;
        }
        FillList();
        PlaceLayout();
        SetFocus(c.list);
    } else {
        return false;
    }
    return true;
}

void CSelectProfileView::NextButtonClicked() {
    const auto slots = Slots();
    const int row = ListSelected(ControlIds().list);
    if (row < 0 || static_cast<std::size_t>(row) > slots.size())
        return;  // nothing chosen: Next was not meant to be enabled
    const int kind = profile_rules::IsAddRow(slots, row) ? 1 : 2;
    DeviceSession& s = Session();
    s.SetEditKind(kind);
    s.SetSetupMethod(0);
    if (kind == 2)
        s.SetSelectedSlot(row);  // row i is slot i
    if (ProfileDataset* p = s.NewEditedProfile())
        p->SetHostIdentity();
    State().ResetAllPages();
    State().ClearValues();
    GoNext(page::kProfileName);
}

void CSelectProfileView::BackButtonClicked() {
    Session().SetEditKind(0);
    State().PostDisableNext(false);
    State().GoToPage(page::kAction);
}
