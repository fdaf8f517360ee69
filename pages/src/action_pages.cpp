#include <algorithm>
#include <thread>
#include <vector>

#include "device/app_settings.h"
#include "device/printer_relay.h"
#include "device/profile_fields.h"
#include "device/profile_text_file.h"
#include "device/profile_xml_file.h"
#include "page_common.h"
#include "pages/device_pages.h"
#include "pages/page_ids.h"
#include "platform/printers.h"
#include "ui/common_dialogs.h"

using ui::Line;

// ---- page 400 ----

namespace {
constexpr int kProfiles = 1009, kPassword = 1010, kPrinter = 1011, kFolder = 1012;
}

void CSelectActionView::OnInitPage() {
    AddStatic(1013);
    AddStatic(1015);
    AddRadio(kProfiles, Text("IDS_ADD_EDIT_PROFILE"));
    AddRadio(kPassword, Text("IDS_CHANGE_PASSWORD_CAMERA"));
    AddRadio(kPrinter, Text("IDS_SETUP_PRINTER"));
    AddRadio(kFolder, Text("IDS_SETUP_FOLDER"));
    AddStatic(1014);
    BindCaption(1013);
    CBasePage::OnInitPage();
    SetTextByKey(1013, "IDS_PAGE0400_CAPTION");
    SetTextByKey(1015, "IDS_PAGE0400_EXPLANATION");
    SetLayout(
        {{Line(1013, 336), Line(1015, 336), ui::Gap(15), Line(kProfiles, 336), Line(kPassword, 336),
          Line(kFolder, 336), Line(kPrinter, 336), ui::Gap(1), Line(1014, 336)}});
    SetCheck(kProfiles, true);
    ShowExplanation();
}

void CSelectActionView::ShowExplanation() {
    static constexpr std::pair<int, const char*> kKeys[] = {
        {kProfiles, "IDS_ADD_EDIT_PROFILE_EXPLANATION"},
        {kPassword, "IDS_CHANGE_PASSWORD_EXPLANATION"},
        {kPrinter, "IDS_SETUP_PRINTER_EXPLANATION"},
        {kFolder, "IDS_SETUP_FOLDER_EXPLANATION"}};
    for (const auto& [id, key] : kKeys) {
        if (IsChecked(id)) {
            SetTextByKey(1014, key);
            break;
        }
    }
    PlaceLayout();
}

int CSelectActionView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    Session().SetEditKind(0);
    ShowControl(kPrinter, false);
    if (IsChecked(kPrinter)) {
        SetCheck(kProfiles, true);
        ShowExplanation();
    }
    if (Session().GetHardwareKind() != 4) {
        Enable(kProfiles, true);
        Enable(kPassword, true);
    } else if (!flags::IsWpa3Family(Session().GetCameraCategory())) {
        Enable(kProfiles, false);
        Enable(kPassword, false);
        SetCheck(kFolder, true);
        ShowExplanation();
    }
    PlaceLayout();
    for (int id : {kProfiles, kPassword, kPrinter, kFolder}) {
        if (IsChecked(id))
            SetFocus(id);
    }
    return 0;
}

void CSelectActionView::OnCommand(int id, ui::Notify) {
    if (id >= kProfiles && id <= kFolder)
        ShowExplanation();
}

void CSelectActionView::NextButtonClicked() {
    DeviceSession& s = Session();
    const bool connected = s.IsDeviceOpen() && s.GetResponderConfig() != nullptr;
    if (IsChecked(kProfiles)) {
        int target = page::kLoadingProfiles;
        if (connected) {
            target = flags::IsWpa3Family(s.GetCameraCategory()) &&
                             flags::HasFtpAndHttpTypes(s.GetSupportedProfileTypes())
                         ? page::kFtpHttpProfileList
                         : page::kProfileList;
            if (s.GetResponderConfig()->profileCount != s.GetProfileMap().size())
                target = page::kLoadingProfiles;
        }
        if (s.GetEditKind() == 0)
            s.SetEditKind(1);
        State().SetPendingPage(target);
        if (connected && State().TopHistory() != page::kFolder) {
            GoNext(target);
        } else {
            State().GoToPage(page::kConnect);
        }
    } else if (IsChecked(kPassword)) {
        State().SetPendingPage(page::kChangePassword);
        if (connected) {
            GoNext(page::kChangePassword);
        } else {
            State().GoToPage(page::kConnect);
        }
    } else if (IsChecked(kPrinter)) {
        GoNext(page::kPrinter);
    } else {
        GoNext(page::kFolder);
    }
}

void CSelectActionView::BackButtonClicked() {
    State().GoToPage(page::kHardware);
}

// ---- page 500 ----

namespace {
constexpr std::uint32_t kPrintersListed = platform::WM_APP + 0x500;
}

void CSelectPrinterView::OnInitPage() {
    AddStatic(1064);
    AddStatic(1065);
    AddStatic(1066);
    AddDropList(1067);
    BindCaption(1064);
    CBasePage::OnInitPage();
    SetTextByKey(1064, "IDS_PAGE0500_CAPTION");
    SetTextByKey(1065, "IDS_PAGE0500_EXPLANATION");
    SetTextByKey(1066, "IDS_SELECT_PRINTER");
    SetLayout({{Line(1064, 336), Line(1065, 336), ui::Gap(15), Line(1066, 336), Line(1067, 336)}});

    // The print server may be slow or gone: the UI thread never waits on it.
    // The list is handed over in a shared box, so a message dropped with the
    // page frees it all the same.
    auto box = std::make_shared<std::vector<platform::PrinterEntry>>();
    printersListed_ =
        std::make_unique<platform::MessageTarget>([this, box](const platform::Message& m) {
            if (m.message != kPrintersListed)
                return;
            for (const auto& printer : *box)
                ListAdd(1067, printer.name);
            printersKnown_ = true;
            if (IsWindowVisible())
                SelectRememberedPrinter();
        });
    std::thread([reply = printersListed_->handle(), box] {
        *box = platform::ListPrinters();
        (void)platform::PostMessage(reply, kPrintersListed, 0, 0);
    }).detach();
}

int CSelectPrinterView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    if (printersKnown_)
        SelectRememberedPrinter();
    else
        State().PostDisableNext(true);  // until the print server has answered
    PlaceLayout();
    return 0;
}

void CSelectPrinterView::SelectRememberedPrinter() {
    if (ListCount(1067) == 0) {
        State().PostDisableNext(true);
        return;
    }
    PrintrelayXML relay;
    relay.Read();
    std::string name = relay.GetPrinterName();
    const auto first = name.find_first_not_of(" \t\n\v\f\r");
    name = first == std::string::npos
               ? ""
               : name.substr(first, name.find_last_not_of(" \t\n\v\f\r") - first + 1);
    const int found = ListFindExact(1067, name);
    ListSelect(1067, found >= 0 ? found : 0);
    State().PostDisableNext(false);
}

void CSelectPrinterView::NextButtonClicked() {
    PrintrelayXML relay;
    relay.Read();
    const bool ok = relay.Write(GetText(1067));
    SetResult(ok, ok ? "IDS_PAGE1500_CAPTION_OK" : "IDS_PAGE1500_CAPTION_FAIL",
              ok ? "IDS_PAGE1500_EXPLANATION_PRINTER" : "IDS_PAGE1500_EXPLANATION_PRINTER_FAIL");
    State().GoToPage(page::kCompleted);
}

void CSelectPrinterView::BackButtonClicked() {
    State().GoToPage(page::kAction);
}

// ---- page 600 ----

namespace {
constexpr int kReset = 1075, kChange = 1076, kOld = 1078, kNew = 1080, kConfirm = 1082;
constexpr int kWhyNot = 1252, kBusy = 1251;
constexpr std::initializer_list<int> kInputs = {kReset, kChange, 1077, kOld,
                                                1079,   kNew,    1081, kConfirm};
}  // namespace

void CChangePasswordView::OnInitPage() {
    AddStatic(1073);
    AddRadio(kReset, Text("IDS_REST_PASSWORD"));
    AddRadio(kChange, Text("IDS_CHANGE_PASSWORD"));
    for (auto [label, box, key] : {std::tuple{1077, kOld, "IDS_ENTER_OLD_PASSWORD"},
                                   std::tuple{1079, kNew, "IDS_ENTER_NEW_PASSWORD"},
                                   std::tuple{1081, kConfirm, "IDS_CONFIRM_PASSWORD"}}) {
        AddStatic(label, Text(key));
        AddEdit(box, {.filter = &CLQXEdit::Control(), .password = true});
    }
    AddStatic(kWhyNot);
    AddStatic(kBusy);
    BindCaption(1073);
    BindMessage(kWhyNot);
    CBasePage::OnInitPage();
    SetTextByKey(1073, "IDS_PAGE0600_CAPTION");
    SetTextByKey(kBusy, "IDS_WAITING_FOR_DEVICE");
    SetCheck(kChange, true);
    using ui::LayoutItem;
    using ui::Size;
    auto row = [](int label, int box) {
        return ui::LayoutRow{
            {LayoutItem::Control(label, Size::Px(170)), LayoutItem::Spacer(Size::Px(5)),
             LayoutItem::Control(box, Size::Px(200))},
            ui::Align::Left,
            ui::VAlign::Middle};
    };
    SetLayout({{Line(1073, 336), ui::Gap(15), Line(kReset, 336), Line(kChange, 336),
                row(1077, kOld), ui::Gap(10), row(1079, kNew), ui::Gap(10), row(1081, kConfirm),
                ui::Gap(10), Line(kWhyNot, 336), Line(kBusy, 336)}});
}

// Says why Next stays disabled once the user has typed enough to tell.
void CChangePasswordView::ShowWhyNextIsDisabled() {
    const char* key = nullptr;
    if (IsChecked(kChange) && !GetText(kConfirm).empty() && GetText(kNew) != GetText(kConfirm))
        key = "IDS_ERR_PASSWORD_MISMATCH";
    else if (IsChecked(kChange) && !GetText(kNew).empty() && GetText(kNew) == GetText(kOld))
        key = "IDS_ERR_PASSWORD_UNCHANGED";
    if (key)
        SetTextByKey(kWhyNot, key);
    ShowControl(kWhyNot, key != nullptr);
}

bool CChangePasswordView::InputsValid() const {
    return GetText(kNew) == GetText(kConfirm) && GetText(kNew) != GetText(kOld);
}

int CChangePasswordView::AboutToShow() {
    CBasePage::AboutToShow();
    for (int id : {kOld, kNew, kConfirm})
        SetText(id, "");
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    ShowControl(kWhyNot, false);
    ShowBusy(*this, {}, kBusy, false);
    for (int c : kInputs)
        Enable(c, c == kReset || c == kChange || IsChecked(kChange));
    State().PostDisableNext(!IsChecked(kReset) && !InputsValid());
    PlaceLayout();
    SetFocus(IsChecked(kChange) ? kOld : kReset);
    return 0;
}

void CChangePasswordView::OnCommand(int id, ui::Notify n) {
    if ((id == kOld || id == kNew || id == kConfirm) && n == ui::Notify::Changed) {
        State().PostDisableNext(!InputsValid());
        ShowWhyNextIsDisabled();
    } else if ((id == kReset || id == kChange) && n == ui::Notify::Clicked) {
        const bool change = IsChecked(kChange);
        for (int c : {1077, kOld, 1079, kNew, 1081, kConfirm})
            Enable(c, change);
        for (int c : {kOld, kNew, kConfirm})
            SetText(c, "");
        State().PostDisableNext(change && !InputsValid());
        ShowWhyNextIsDisabled();
        Repaint();
    }
}

void CChangePasswordView::Finish(bool ok, const char* key) {
    ShowBusy(*this, {}, kBusy, false);
    SetResult(ok, ok ? "IDS_PAGE1500_CAPTION_OK" : "IDS_PAGE1500_CAPTION_FAIL", key);
    State().GoToPage(page::kCompleted);
}

void CChangePasswordView::NextButtonClicked() {
    State().PushHistory(page::kChangePassword);
    if (IsChecked(kReset)) {
        const std::string text = Text("IDS_PAGE0600_RESET_PASSWORD_CAPTION") + "\r\n\r\n" +
                                 Text("IDS_PAGE0600_RESET_PASSWORD_PROMPT");
        if (ui::MessageBox(this, text, "", ui::MbButtons::YesNo, ui::MbIcon::Warning,
                           ui::MbDefault::Second) != ui::MbResult::Yes) {
            return;
        }
        Session().ResetPassword();
    } else {
        Session().ChangePassword(GetText(kOld), GetText(kNew));
    }
    ShowBusy(*this, kInputs, kBusy, true);
}

void CChangePasswordView::BackButtonClicked() {
    State().GoToPage(page::kAction);
}

bool CChangePasswordView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
    const bool carriesError = Is(m, DeviceMessage::WMU_CHANGE_PASSWORD_DONE) ||
                              Is(m, DeviceMessage::WMU_RESET_PASSWORD_DONE) ||
                              Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE);
    if (carriesError && w == 0 && TransportFaultKey(l)) {
        // The device never answered: say so, never blame the password.
        variantSent_ = false;
        Finish(false, TransportFaultKey(l));
        return true;
    }
    if (Is(m, DeviceMessage::WMU_CHANGE_PASSWORD_DONE)) {
        State().SetResultSucceeded(w == 1);
        if (w == 1) {
            variantSent_ = false;
            DeviceKeyRegistry::Write(GetText(kNew));
            Finish(true, "IDS_PAGE1500_EXPLANATION_EDIT_PASSWORD");
        } else if (variantSent_) {
            variantSent_ = false;
            Finish(false, "IDS_PAGE1500_EXPLANATION_EDIT_PASSWORD_FAIL");
        } else {
            bool backslash = false, yen = false;
            const std::string variant = MakeYenBackslashVariant(GetText(kOld), backslash, yen);
            if (backslash || yen) {
                variantSent_ = true;
                Session().ChangePassword(variant, GetText(kNew));
            } else {
                Finish(false, "IDS_PAGE1500_EXPLANATION_EDIT_PASSWORD_FAIL");
            }
        }
    } else if (Is(m, DeviceMessage::WMU_RESET_PASSWORD_DONE)) {
        if (w) {
            Session().Authenticate("");
        } else {
            Finish(false, "IDS_PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL1");
        }
    } else if (Is(m, DeviceMessage::WMU_AUTHENTICATE_DONE)) {
        if (w) {
            Session().SetProfileMode(ProfileModeForKind(Session().GetHardwareKind()));
        } else {
            Finish(false, "IDS_PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL2");
        }
    } else if (Is(m, DeviceMessage::WMU_SET_PROFILE_MODE_DONE)) {
        Session().RequestResponderConfig();
    } else if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        if (w) {
            DeviceKeyRegistry::Write("");
            Finish(true, "IDS_PAGE1500_EXPLANATION_RESET_PASSWORD");
        } else {
            Finish(false, "IDS_ERR_DEVICE_NO_SETTINGS");  // never left waiting
        }
    } else {
        return false;
    }
    return true;
}

// ---- page 1500 ----

void CActionCompletedView::OnInitPage() {
    AddStatic(1054);
    AddStatic(1055);
    AddRadio(1056, Text("IDS_CLOSE_WIZARD"));
    AddRadio(1057, Text("IDS_CONTINUE_WIZARD"));
    AddButton(1173, Text("IDS_PROFILE_SAVE"));
    BindCaption(1054);
    CBasePage::OnInitPage();
    SetCheck(1056, true);
    SetLayout({{Line(1054, 336), Line(1055, 336), ui::Gap(5), Line(1056, 336), Line(1057, 336),
                Line(1173)}});
}

bool CActionCompletedView::CaptionIsOk() const {
    return State().GetResultCaption() == Wide("IDS_PAGE1500_CAPTION_OK");
}

int CActionCompletedView::AboutToShow() {
    CBasePage::AboutToShow();
    nextRect_ = GetFrameItemRect(2);
    MoveFrameItem(2, GetFrameItemRect(3));
    SetButtonsDisabled(true, false, true);
    SetButtonsHidden(true, false, true);
    SetCheck(1056, true);
    SetCheck(1057, false);
    SetText(1054, WideToMultiByte(State().GetResultCaption()));
    SetText(1055, WideToMultiByte(State().GetResultExplanation()));
    SetTextColour(1055, State().GetResultSucceeded() ? std::nullopt
                                                     : std::optional<ui::Colour>(ui::kMessageRed));
    PlaceLayout();
    const int top = State().TopHistory();
    const char* step = top == page::kPairingComplete          ? "6/6"
                       : top == page::kEasyWifiComplete       ? "8/8"
                       : top == page::kNetworkPairingComplete ? "7/7"
                                                              : nullptr;
    if (step)
        SetStepText(step);
    const int editKind = Session().GetEditKind();
    ShowRunningMode(editKind != 0);
    ShowControl(1173, true);
    if (editKind != 0) {
        State().PostHideHelp(!CaptionIsOk());
        Enable(1173, CaptionIsOk());
    }
    if (step) {
        for (int id : {1056, 1057, 1173})
            ShowControl(id, false);
        State().PostHideHelp(true);
    } else if (editKind == 0 || top == page::kChangePassword || top == page::kFolder) {
        Enable(1173, false);
    }
    State().PostFocusNext();
    return 0;
}

void CActionCompletedView::NextButtonClicked() {
    Session().SetNetworkKeyKept(false);
    Session().ReleaseDevice();
}

void CActionCompletedView::OnCommand(int id, ui::Notify) {
    if (id == 1173)
        ExportProfile();
}

bool CActionCompletedView::OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t) {
    if (!Is(m, DeviceMessage::WMU_DEVICE_RELEASED))
        return false;
    if (State().GetCurrentPageId() != page::kCompleted)
        return true;  // a late answer after leaving
    State().SetLastProfileName("");
    Session().SetEditKind(0);
    if (!IsChecked(1056)) {
        MoveFrameItem(2, nextRect_);
        SetButtonsHidden(false, false, false);
        State().GoToPage(page::kHardware);
    } else if (CaptionIsOk()) {
        State().GoToPage(page::kEnding);
    } else {
        State().Cancel();
    }
    return true;
}

void CActionCompletedView::ExportProfile() {
    const std::string w = Text("IDS_PROFILE_WRITE_FILTER"), d = Text("IDS_PROFILE_DEFAULT_EXT"),
                      t = Text("IDS_PROFILE_TXT_FILTER"), x = Text("IDS_PROFILE_TXT_EXT");
    const int slot = Session().FindProfileSlotByName(State().GetLastProfileName());
    const auto& map = Session().GetProfileMap();
    const ProfileDataset* profile = map.count(slot) ? map.at(slot).get() : nullptr;
    const int kind = Session().GetHardwareKind();
    const bool textAllowed =
        profile && kind != 1 &&
        (profile->GetConnectionMode() == 3 || profile->GetConnectionMode() == 7);
    ui::FileDialogOptions o;
    o.filters = {{w, "*." + d}};
    if (textAllowed)
        o.filters.push_back({t, "*." + x});
    o.defaultExtension = d;
    o.confirmOverwrite = true;
    if (!flags::IsWpa3Family(Session().GetCameraCategory())) {
        o.initialName = "NETSET01";
    } else if (textAllowed && (kind == 6 || kind == 8)) {
        o.initialName = "NTSETF01";
    } else if (textAllowed && (kind == 7 || kind == 9)) {
        o.initialName = "NTSETH01";
    }
    const ui::FileDialogResult r = ui::SaveFileDialog(this, o);
    bool failed = r.outcome == ui::FileDialogOutcome::PathTooLong;
    if (r.outcome == ui::FileDialogOutcome::Chosen && profile) {
        const auto dot = r.path.rfind('.');
        const std::string ext = dot == std::string::npos ? r.path : r.path.substr(dot + 1);
        failed = ext == d ? !PrintProfileXML(r.path).Write(*profile)
                          : !PrintProfileTXT(r.path).Write(*profile);
    }
    if (failed)
        ui::MessageBox(this, Text("IDS_ERR_PROFILE_EXPORT"), "", ui::MbButtons::Ok);
}
