#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/profile_pages.h"

using ui::Line;

// ---- page 1400 ----

namespace {
constexpr int kTable = 1053;
}

void CProfileInformationView::OnInitPage() {
    AddStatic(1052);
    AddTable(kTable);
    BindCaption(1052);
    CBasePage::OnInitPage();
    SetTextByKey(1052, "IDS_PAGE1400_CAPTION");
    TableSetColumns(kTable, Text("IDS_FIELD"), Text("IDS_VALUE"));
    SetLayout({{Line(1052, 336),
                ui::Gap(30),
                {{ui::LayoutItem::Control(kTable, ui::Size::Px(396), ui::Size::Px(269))}}}});
}

int CProfileInformationView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    TableClear(kTable);
    DeviceSession& s = Session();
    if (const ProfileDataset* p = s.GetEditedProfile()) {
        using K = profile_rules::SummaryRow::Kind;
        for (const auto& row : profile_rules::BuildSummary(
                 *p, s.GetHardwareKind(), s.GetCameraCategory(),
                 [](std::string_view key) { return Text(std::string(key).c_str()); })) {
            const auto kind = row.kind == K::kField     ? TableRow::Field
                              : row.kind == K::kHeading ? TableRow::Heading
                                                        : TableRow::Spacer;
            TableAdd(kTable, kind, row.label, row.value);
        }
        TableFitColumns(kTable);
    }
    PlaceLayout();
    RedrawInFrame();
    return 0;
}

void CProfileInformationView::NextButtonClicked() {
    GoNext(page::kSaving);
}

// ---- page 1410 ----

namespace {
constexpr int kBar = 1130, kTimer = 1130, kTickMs = 20;
}

void CSavingProfileView::OnInitPage() {
    AddStatic(1129);
    AddStatic(1128);
    AddProgress(kBar);
    BindCaption(1129);
    CBasePage::OnInitPage();
    SetTextByKey(1129, "IDS_PAGE1410_CAPTION");
    SetTextByKey(1128, "IDS_PAGE1410_C_EXPLANATION");
    SetLayout({{Line(1129, 336), ui::Gap(30), Line(1128, 336), Line(kBar, 336)}});
}

int CSavingProfileView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(true, true, false);
    State().PostHideHelp(true);
    ProgressSetRange(kBar, 0, 100);
    ProgressSetPos(kBar, 0);
    SetTimer(kTimer, kTickMs);
    step_ = Step::kIdle;
    PlaceLayout();
    RedrawInFrame();
    return 0;
}

void CSavingProfileView::OnShown() {
    step_ = Step::kSettingMode;
    Session().SetProfileMode(ProfileModeForKind(Session().GetHardwareKind()));
}

void CSavingProfileView::OnTimer(int id) {
    if (id != kTimer)
        return;
    if (ProgressPos(kBar) >= 100)
        ProgressSetPos(kBar, 0);
    else
        ProgressSetPos(kBar, ProgressPos(kBar) + 1);
}

void CSavingProfileView::AboutToHide() {
    KillTimer(kTimer);
    step_ = Step::kIdle;
    CBasePage::AboutToHide();
}

void CSavingProfileView::ConfigurePcWlan() {
    DeviceSession& s = Session();
    const ProfileDataset* p = s.GetEditedProfile();
    const netcfg::InterFace* a = netcfg::FindInterFaceByGuid(s.GetSelectedAdapter());
    const netcfg::WlanAdapter* wlan = a ? a->GetWlanAdapter() : nullptr;
    if (!p || !wlan)
        return;
    (void)wlan->SetProfile(p->GetSsidText(), p->GetEncryptionKeyText());
    if (wlan->GetBssType() != 3)
        wlan->SetBssTypeAny();
    if (!a->HasStaticAddress() && !a->HasLinkLocalAddress() && !wlan->HasUnsetEntry())
        a->SetLinkLocalAddress();
}

bool CSavingProfileView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    DeviceSession& s = Session();
    const bool add = Is(m, DeviceMessage::WMU_SET_PROFILE_DONE);
    if (Is(m, DeviceMessage::WMU_SET_PROFILE_MODE_DONE)) {
        // Only the mode this visit asked for starts a save; a late answer never does.
        if (step_ != Step::kSettingMode)
            return true;
        step_ = Step::kSaving;
        ProfileDataset* p = s.GetEditedProfile();
        State().SetLastProfileName(p ? p->GetProfileName() : std::string());
        s.SaveEditedProfile(p);
        if (!p || (s.GetEditKind() != 1 && s.GetEditKind() != 2 && s.GetEditKind() != 4)) {
            // Nothing was queued, so no answer will come.
            step_ = Step::kIdle;
            SetResult(false, "IDS_PAGE1500_CAPTION_FAIL",
                      "IDS_PAGE1500_EXPLANATION_ADD_PROFILE_FAIL");
            State().SetLastProfileName("");
            NextButtonClicked();
        }
    } else if (add || Is(m, DeviceMessage::WMU_PROFILE_LIST_UPDATED)) {
        if (step_ != Step::kSaving)
            return true;
        step_ = Step::kIdle;
        const bool ok = w != 0;
        if (ok) {
            SetResult(true, "IDS_PAGE1500_CAPTION_OK", "IDS_PAGE1500_EXPLANATION_ADD_PROFILE");
            if (add) {
                const int mode = s.GetSetupMethod();
                if (mode == 2) {
                    ConfigurePcWlan();
                } else if (mode == 3) {
                    const netcfg::InterFace* a =
                        netcfg::FindInterFaceByGuid(s.GetSelectedAdapter());
                    if (const netcfg::WlanAdapter* wlan = a ? a->GetWlanAdapter() : nullptr) {
                        if (wlan->GetBssType() != 3)
                            wlan->SetBssTypeAny();
                    }
                }
                s.CommitAddedProfile();
            }
            s.RegisterPairedDevice();
            if (add)
                netcfg::RefreshInterFaceList();
        } else {
            SetResult(false, "IDS_PAGE1500_CAPTION_FAIL",
                      "IDS_PAGE1500_EXPLANATION_ADD_PROFILE_FAIL");
            State().SetLastProfileName("");
        }
        NextButtonClicked();
    } else {
        return false;
    }
    return true;
}

void CSavingProfileView::NextButtonClicked() {
    ProgressSetPos(kBar, 100);
    KillTimer(kTimer);
    GoNext(page::kCompleted);
}
