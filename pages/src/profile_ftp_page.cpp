#include "page_common.h"
#include "pages/page_ids.h"
#include "pages/profile_pages.h"

using ui::LayoutItem;
using ui::Line;
using ui::Size;

namespace {

constexpr int kServer = 1112, kPort = 1114, kPath = 1116, kTypeLabel = 1178, kType = 1179,
              kAnonymous = 1117, kUserLabel = 1118, kUser = 1119, kPasswordLabel = 1120,
              kPassword = 1121, kAlert = 1199, kProxy = 1122, kProxyLabel = 1123,
              kProxyServer = 1124, kProxyPortLabel = 1125, kProxyPort = 1126, kPassive = 1127;

bool ShowsServerType(int kind) {
    return kind == 2 || kind == 3 || (kind >= 6 && kind <= 9);
}

bool Ftps() {
    return Session().GetCommandFeatureFlag();
}

}  // namespace

void CFTPSettingsView::OnInitPage() {
    AddStatic(1110);
    const std::pair<int, const char*> labels[] = {
        {1111, "IDS_FTP_SERVER"},          {1113, "IDS_FTP_SERVER_PORT"},
        {1115, "IDS_FTP_SERVER_PATH"},     {kTypeLabel, "IDS_SERVER_TYPE"},
        {kUserLabel, "IDS_USERNAME"},      {kPasswordLabel, "IDS_PASSWORD"},
        {kProxyLabel, "IDS_PROXY_SERVER"}, {kProxyPortLabel, "IDS_PROXY_SERVER_PORT"},
        {kAlert, "IDS_PASSWORD_ALERT"}};
    for (const auto& [id, key] : labels)
        AddStatic(id, Text(key));
    AddEdit(kServer, {.filter = &CLQXEdit::Control(), .limit = 254});
    AddEdit(kPort, {.limit = 5});
    AddEdit(kPath, {.filter = &CLQXEdit::Control(), .limit = 254});
    AddDropList(kType);
    AddCheck(kAnonymous, Text("IDS_USE_ANONYMOUS_LOGIN"));
    AddEdit(kUser, {.filter = &CLQXEdit::Control(), .limit = 32});
    AddEdit(kPassword, {.filter = &CLQXEdit::Control(), .password = true, .limit = 32});
    AddCheck(kProxy, Text("IDS_USE_FTP_PROXY"));
    AddEdit(kProxyServer, {.filter = &CLQXEdit::Control(), .limit = 62});
    AddEdit(kProxyPort, {.limit = 5});
    AddCheck(kPassive, Text("IDS_PASSIVE_MODE"));
    BindCaption(1110);
    CBasePage::OnInitPage();
    SetTextByKey(1110, "IDS_PAGE1300_CAPTION");
    SetTextColour(kAlert, ui::kMessageRed);
    ListAdd(kType, Text("IDS_FTP"));
    ListAdd(kType, Text("IDS_SFTP"));
    auto row = [](int label, int box, int indent = 0, int extra = 0) {
        ui::LayoutRow r{{LayoutItem::Spacer(Size::Px(indent)),
                         LayoutItem::Control(label, Size::Px(150 - indent)),
                         LayoutItem::Spacer(Size::Px(5)), LayoutItem::Control(box, Size::Px(150))},
                        ui::Align::Left,
                        ui::VAlign::Middle};
        if (extra)
            r.items.push_back(LayoutItem::Control(extra, Size::Px(130)));
        return r;
    };
    SetLayout({{Line(1110, 336), ui::Gap(15), row(1111, kServer), row(1113, kPort),
                row(1115, kPath), row(kTypeLabel, kType), Line(kAnonymous, 336),
                row(kUserLabel, kUser), row(kPasswordLabel, kPassword, 0, kAlert),
                Line(kProxy, 336), row(kProxyLabel, kProxyServer, 10),
                row(kProxyPortLabel, kProxyPort, 10), Line(kPassive, 336)},
               10,
               5});
}

int CFTPSettingsView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    const std::string ftps = Text("IDS_FTPS");
    const int at = ListFindExact(kType, ftps);
    if (Ftps() && at < 0)
        ListAdd(kType, ftps);
    else if (!Ftps() && at >= 0)
        ListRemove(kType, at);
    const bool typeRow = ShowsServerType(Session().GetHardwareKind());
    ShowControl(kTypeLabel, typeRow);
    ShowControl(kType, typeRow);
    if (!State().FindValue(page::kFtp)) {
        const int editKind = Session().GetEditKind();
        if (editKind == 2 || editKind == 4)
            FillFromProfile();
        else
            ListSelect(kType, 0);
        OnAnonymousClicked();
        OnProxyClicked();
    }
    State().SetValue(page::kFtp);
    UpdateNextState();
    PlaceLayout();
    SetFocus(kServer);
    RedrawInFrame();
    return 0;
}

void CFTPSettingsView::UpdateNextState() {
    auto has = [&](int id) { return !GetText(id).empty(); };
    const bool anonymous = IsChecked(kAnonymous);
    const bool ok = has(kServer) && has(kPort) && (anonymous || has(kUser)) &&
                    (!IsChecked(kProxy) || (has(kProxyServer) && has(kProxyPort)));
    State().PostDisableNext(!ok);
    ShowControl(kAlert, !anonymous && !has(kPassword));
    RedrawInFrame();
}

void CFTPSettingsView::OnAnonymousClicked() {
    const bool on = !IsChecked(kAnonymous);
    for (int id : {kUserLabel, kUser, kPasswordLabel, kPassword})
        Enable(id, on);
    UpdateNextState();
}

void CFTPSettingsView::OnProxyClicked() {
    const bool on = IsChecked(kProxy);
    for (int id : {kProxyLabel, kProxyServer, kProxyPortLabel, kProxyPort})
        Enable(id, on);
    UpdateNextState();
}

void CFTPSettingsView::OnServerTypeChanged() {
    if (!Ftps())
        return;
    const int type = ListSelected(kType);
    if (type == 1 || type == 2) {
        SetCheck(kProxy, false);
        Enable(kProxy, false);
        SetText(kProxyServer, "");
        SetText(kProxyPort, "");
        for (int id : {kProxyLabel, kProxyServer, kProxyPortLabel, kProxyPort})
            Enable(id, false);
    } else {
        Enable(kProxy, true);
    }
}

void CFTPSettingsView::FilterPort(int id) {
    if (filtering_)
        return;
    const std::string text = GetText(id);
    const std::string kept = profile_rules::FilterPortText(text);
    if (kept == text)
        return;
    // A paste may bring several unwanted characters at once: all go.
    filtering_ = true;
    const int caret = SelectionEnd(id) - static_cast<int>(text.size() - kept.size());
    SetText(id, kept);
    SetCaret(id, std::max(0, caret));
    filtering_ = false;
}

void CFTPSettingsView::OnCommand(int id, ui::Notify n) {
    if (id == kAnonymous && n == ui::Notify::Clicked) {
        OnAnonymousClicked();
    } else if (id == kProxy && n == ui::Notify::Clicked) {
        OnProxyClicked();
    } else if (id == kType && n == ui::Notify::Changed) {
        OnServerTypeChanged();
    } else if (n == ui::Notify::Changed) {
        if (id == kPort || id == kProxyPort)
            FilterPort(id);
        UpdateNextState();
    }
}

void CFTPSettingsView::FillFromProfile() {
    const ProfileDataset* p = Session().GetEditedProfile();
    if (!p)
        return;
    const std::uint8_t o = p->GetFtpServerType();
    SetText(kServer, p->GetFtpServer());
    SetText(kPort, p->GetFtpPortText() == "0" ? "" : p->GetFtpPortText());
    SetText(kPath, p->GetFtpPath());
    int type = 0;
    if (o & kFtpSftp)
        type = o & kFtpFtps ? 0 : 1;
    else if ((o & kFtpFtps) && Ftps())
        type = 2;
    ListSelect(kType, type);
    const bool anonymous = o & kFtpAnonymous;
    SetCheck(kAnonymous, anonymous);
    SetText(kUser, anonymous ? "" : p->GetFtpUser());
    SetText(kPassword, anonymous ? "" : p->GetFtpPassword());
    SetCheck(kPassive, o & kFtpPassive);
    const bool proxy = o & kFtpProxy;
    SetCheck(kProxy, proxy);
    SetText(kProxyServer, proxy ? p->GetFtpProxyServer() : "");
    SetText(kProxyPort, proxy ? p->GetFtpProxyPortText() : "");
    if (Ftps() && type != 0)
        OnServerTypeChanged();
    UpdateNextState();
}

void CFTPSettingsView::ResetInputs() {
    for (int id : {kServer, kPort, kPath, kUser, kPassword, kProxyServer, kProxyPort})
        SetText(id, "");
    for (int id : {kAnonymous, kProxy, kPassive})
        SetCheck(id, false);
    Enable(kProxy, true);
    UpdateNextState();
}

void CFTPSettingsView::NextButtonClicked() {
    ProfileDataset* p = Session().GetEditedProfile();
    if (!p)
        return;
    std::uint8_t o = 0;
    p->SetFtpServer(GetText(kServer));
    p->SetFtpPortText(GetText(kPort));
    const std::string path = profile_rules::TrimBlanks(GetText(kPath));
    p->SetFtpPath(path);
    if (path.empty())
        o |= kFtpHomeDir;
    const int type = ListSelected(kType);
    if (type == 1)
        o |= kFtpSftp;
    else if (type == 2)
        o |= kFtpFtps;
    if (IsChecked(kAnonymous)) {
        o |= kFtpAnonymous;
    } else {
        p->SetFtpUser(GetText(kUser));
        p->SetFtpPassword(GetText(kPassword));
    }
    if (IsChecked(kProxy)) {
        o |= kFtpProxy;
        p->SetFtpProxyServer(GetText(kProxyServer));
        p->SetFtpProxyPortText(GetText(kProxyPort));
    }
    if (IsChecked(kPassive))
        o |= kFtpPassive;
    p->SetFtpServerType(o);
    GoNext(page::kSummary);
}
