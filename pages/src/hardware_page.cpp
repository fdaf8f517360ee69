#include "device/profile_text_file.h"
#include "device/profile_xml_file.h"
#include "page_common.h"
#include "pages/device_pages.h"
#include "pages/page_ids.h"
#include "ui/common_dialogs.h"

namespace {

constexpr int kEther = 1205, kLqm = 1206, kLqk = 1207, kWifi = 1229, kFile = 1208;
constexpr int kPath = 1175, kBrowse = 1176, kError = 1177;

std::string Joined(const char* a, const char* b) {
    return CBasePage::Text(a) + CBasePage::Text(b);
}

}  // namespace

void CSelectHardwareView::OnInitPage() {
    AddStatic(1142);
    AddStatic(1143);
    AddRadio(kEther, Joined("IDS_CAMERA_ETHER", "IDS_CAMERA_ETHER_CAPTION"));
    AddRadio(kLqm, Joined("IDS_LQM", "IDS_LQM_CAPTION"));
    AddRadio(kLqk, Joined("IDS_LQK", "IDS_LQK_CAPTION"));
    AddRadio(kWifi, Text("IDS_CAMERA_WIFI"));
    AddRadio(kFile, Text("IDS_READ_PROFILE"));
    AddEdit(kPath, {.readOnly = true});
    AddButton(kBrowse, Text("IDS_SELECT_FOLDER"));
    AddStatic(kError);
    BindCaption(1142);
    BindMessage(kError);
    CBasePage::OnInitPage();
    wifiAllowed_ = true;
    SetTextByKey(1142, "IDS_PAGE0150_CAPTION");
    SetTextByKey(1143, "IDS_PAGE0150_EXPLANATION");
    SetCheck(kEther, true);
    Enable(kPath, false);
    Enable(kBrowse, false);
    ShowControl(kError, false);
    using ui::LayoutItem;
    using ui::Line;
    using ui::Size;
    SetLayout({{Line(1142, 336),
                Line(1143, 336),
                ui::Gap(15),
                Line(kEther, 336),
                Line(kLqm, 336),
                Line(kLqk, 336),
                Line(kWifi, 336),
                Line(kFile, 336),
                {{LayoutItem::Spacer(Size::Px(20)), LayoutItem::Control(kPath, Size::Px(300)),
                  LayoutItem::Control(kBrowse)}},
                ui::Gap(1),
                Line(kError, 336)}});
}

int CSelectHardwareView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, Session().GetCameraPid() != 0, false);
    State().PostHideHelp(true);
    PlaceLayout();
    Enable(kEther, Session().GetCameraPid() == 0);
    for (int id : {kLqm, kLqk, kWifi, kFile})
        Enable(id, true);
    hardwareCopy_ = 255;
    if (flags::IsWpa3Family(Session().GetCameraCategory())) {
        Enable(kLqm, false);
        Enable(kLqk, false);
        wifiAllowed_ = true;
    }
    for (int id : {kEther, kLqm, kLqk, kWifi, kFile}) {
        if (IsChecked(id))
            SetFocus(id);
    }
    return 0;
}

void CSelectHardwareView::AskCapabilities() {
    if (flags::IsWpa3Family(Session().GetCameraCategory())) {
        Session().RequestDevicePropDesc(kPropWifiAllowed);
    } else {
        Session().RequestPossessionFaculty();
    }
}

void CSelectHardwareView::OnShown() {
    if (!Session().IsDeviceOpen()) {
        Session().FindDevice(1);
    } else {
        AskCapabilities();
    }
}

bool CSelectHardwareView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (Is(m, DeviceMessage::WMU_DEVICE_OPENED)) {
        if (w) {
            AskCapabilities();
        } else {
            State().PostDisableNext(false);
        }
    } else if (Is(m, DeviceMessage::WMU_GET_POSSESSION_FACULTY_DONE)) {
        Session().RequestDevicePropDesc(kPropWifiAllowed);
    } else if (Is(m, DeviceMessage::WMU_GET_DEVICE_PROP_DESC_DONE)) {
        wifiAllowed_ = w != 0;
        Session().RequestHardwareType();
    } else if (Is(m, DeviceMessage::WMU_GET_HARDWARE_TYPE_DONE)) {
        OnHardwareType(w != 0);
    } else if (Is(m, DeviceMessage::WMU_DEVICE_RELEASED)) {
        RadioChanged();
    } else {
        return false;
    }
    return true;
}

void CSelectHardwareView::OnHardwareType(bool ok) {
    hardwareCopy_ = Session().GetStateFlags();
    const int category = Session().GetCameraCategory();
    auto uncheck = [this](int id) { SetCheck(id, false); };
    if (ok) {
        Enable(kEther, flags::HasWiredBits(hardwareCopy_));
        if (flags::IsWpa3Family(category)) {
            Enable(kLqm, false);
            Enable(kLqk, false);
            wifiAllowed_ = true;
        } else {
            Enable(kLqm, flags::HasWirelessBits(hardwareCopy_));
            Enable(kLqk, flags::HasLqkBit(hardwareCopy_));
        }
        if (!IsEnabled(kEther)) {
            uncheck(kEther);
            if (IsEnabled(kLqm)) {
                SetCheck(kLqm, true);
            } else if (IsEnabled(kLqk)) {
                SetCheck(kLqk, true);
            } else if (!IsEnabled(kWifi)) {
                SetCheck(kFile, true);
            } else if (!IsChecked(kFile)) {
                SetCheck(kWifi, true);
            }
        }
    } else if (flags::IsWpa3Family(category)) {
        Enable(kEther, Session().GetCameraPid() == 0);
        Enable(kLqm, false);
        Enable(kLqk, false);
        wifiAllowed_ = true;
    } else if (category & 0x1) {
        hardwareCopy_ = 4;
        for (int id : {kEther, kLqm}) {
            Enable(id, false);
            uncheck(id);
        }
        if (!IsChecked(kFile))
            SetCheck(kLqk, true);
    } else if (category & 0x2) {
        for (int id : {kEther, kLqm, kLqk, kFile}) {
            Enable(id, false);
            uncheck(id);
        }
        SetCheck(kWifi, true);
    } else {
        wifiAllowed_ = true;
    }
    Enable(kWifi, wifiAllowed_);
    struct Fallback {
        int checked;
        int candidates[3];
    };
    static constexpr Fallback kFallbacks[] = {{kLqm, {kLqk, kWifi, kEther}},
                                              {kLqk, {kWifi, kEther, kLqm}},
                                              {kWifi, {kEther, kLqm, kLqk}}};
    for (const Fallback& f : kFallbacks) {
        if (!IsChecked(f.checked) || IsEnabled(f.checked))
            continue;
        uncheck(f.checked);
        for (int c : f.candidates) {
            if (IsEnabled(c)) {
                SetCheck(c, true);
                break;
            }
        }
        break;
    }
    for (int id : {kEther, kLqm, kLqk, kWifi, kFile}) {
        if (IsChecked(id))
            SetFocus(id);
    }
    Session().ReleaseDevice();
}

void CSelectHardwareView::OnCommand(int id, ui::Notify) {
    if (id == kBrowse) {
        ChooseFile();
    } else if (id == kEther || id == kLqm || id == kLqk || id == kWifi || id == kFile) {
        RadioChanged();
    }
}

void CSelectHardwareView::RadioChanged() {
    ShowControl(kError, false);
    if (IsChecked(kFile)) {
        Enable(kPath, true);
        Enable(kBrowse, true);
        State().PostDisableNext(GetText(kPath).empty());
    } else {
        Enable(kPath, false);
        Enable(kBrowse, false);
        State().PostDisableNext(false);
    }
    Repaint();
}

void CSelectHardwareView::ChooseFile() {
    const std::string ext = Text("IDS_PROFILE_DEFAULT_EXT");
    ui::FileDialogOptions o;
    o.filters = {{Text("IDS_PROFILE_WRITE_FILTER"), "*." + ext},
                 {Text("IDS_PROFILE_TXT_FILTER"), "*." + Text("IDS_PROFILE_TXT_EXT")}};
    o.defaultExtension = ext;
    o.mustExist = true;
    const ui::FileDialogResult r = ui::OpenFileDialog(this, o);
    if (r.outcome == ui::FileDialogOutcome::Chosen) {
        SetText(kPath, r.path);
        State().PostDisableNext(false);
        State().PostFocusNext();
    }
    Repaint();
}

int CSelectHardwareView::CheckedHardware() const {
    const bool c4 = flags::IsWpa3Family(Session().GetCameraCategory());
    if (IsChecked(kEther))
        return c4 ? 6 : 3;
    if (IsChecked(kLqm))
        return 2;
    if (IsChecked(kLqk))
        return 1;
    if (IsChecked(kWifi))
        return c4 ? 8 : 4;
    return -1;
}

void CSelectHardwareView::ShowFileError(const char* key) {
    SetTextByKey(kError, key);
    PlaceLayout();
    ShowControl(kError, true);
}

void CSelectHardwareView::NextButtonClicked() {
    if (!IsChecked(kFile)) {
        Session().SetEditKind(0);
        Session().SetHardwareKind(CheckedHardware());
        State().GoToPage(page::kAction);
        return;
    }
    ShowControl(kError, false);
    const std::string path = GetText(kPath);
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    int result = ext == Text("IDS_PROFILE_DEFAULT_EXT") ? PrintProfileXML(path).Read(hardwareCopy_)
                                                        : PrintProfileTXT(path).Read(hardwareCopy_);
    if (result == 0 && IsWindows8OrLater() && Session().GetEditedProfile() &&
        Session().GetEditedProfile()->GetWlanMode() == 1) {
        result = -1;
    }
    if (result == 0) {
        State().PostDisableNext(false);
        Session().SetEditKind(4);
        State().ResetAllPages();
        State().ClearValues();
        State().SetPendingPage(page::kLoadingProfiles);
        State().GoToPage(page::kConnect);
        return;
    }
    const char* key = result == 1                    ? "IDS_ERR_READ_PROFILE"
                      : (result >= 4 && result <= 7) ? "IDS_ERR_CAMERA_NOTSUPPORT_FILE"
                      : result == -1                 ? "IDS_ERR_ADHOC_NOTSUPPORT"
                                                     : "IDS_ERR_INVALID_XMLDATA";
    ShowFileError(key);
}

void CSelectHardwareView::BackButtonClicked() {
    ShowControl(kError, false);
    Enable(kEther, Session().GetCameraPid() == 0);
    for (int id : {kLqm, kLqk, kWifi, kFile})
        Enable(id, true);
    Enable(kBrowse, false);
    Enable(kPath, false);
    for (int id : {kLqm, kLqk, kWifi, kFile})
        SetCheck(id, false);
    SetCheck(kEther, true);
    SetText(kPath, "");
    State().GoToPage(page::kWelcome);
}
