#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include "page_common.h"
#include "pages/device_pages.h"
#include "pages/page_ids.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "ui/common_dialogs.h"

namespace fs = std::filesystem;
using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;
using ui::Line;

namespace {

constexpr int kFolderBox = 1070, kBrowse = 1071, kNameBox = 1227, kResetName = 1228, kApps = 1072;
constexpr std::u16string_view kMainKey = u"Software\\Zorvel\\Linkwright";
constexpr std::u16string_view kEnumKey = u"Software\\Zorvel\\Linkwright\\EnumList";

struct App {
    int number;
    const char* key;
    const char* product;  // null: always there
};
constexpr App kApps_[] = {{0, "IDS_SHOW_ZORVEL_VIEW", "Viewmere-i"},
                          {1, "IDS_SHOW_ZORVEL_EDITOR", "Rawlane-D"},
                          {2, "IDS_SHOW_DEFAULTAPP", nullptr},
                          {3, "IDS_SHOW_ZORVEL_STUDIO", "Photoyard"}};

bool Present(const App& a) {
    return !a.product || IsMakerProductInstalled(a.product);
}

std::string DefaultFolder() {
    return (fs::path(GetMyPicturesFolder()) / "Linkwright").string();
}

// System folders here: where programs and the system live.
bool IsSystemFolder(const std::string& path) {
    for (const char* root :
         {"/usr", "/bin", "/sbin", "/lib", "/etc", "/boot", "/proc", "/sys", "/dev"}) {
        const std::string r = root;
        if (path == r || path.compare(0, r.size() + 1, r + "/") == 0)
            return true;
    }
    return false;
}

bool IsFolderUsable(const std::string& folder, const std::string& name) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    if (IsSystemFolder(folder))
        return false;
    if (!name.empty() && IsSystemFolder((fs::path(folder) / name).string()))
        return false;
    // The kind of drive decides: an optical disc never takes the images, a
    // removable medium only while it is writable (not write-protected or
    // mounted read-only).
    switch (platform::DriveKindOf(folder)) {
        case platform::DriveKind::Optical:
            return false;
        case platform::DriveKind::Removable:
            return platform::IsVolumeWritable(folder);
        default:
            return true;
    }
}

bool CanWriteToFolder(const std::string& folder);

// Why a folder and sub-folder name cannot be used, in the order a user fixes
// them; null when they can.
const char* FolderProblem(const std::string& folder, const std::string& name, bool nameUsed) {
    std::error_code ec;
    if (folder.empty())
        return "IDS_ERR_FOLDER_EMPTY";
    if (IsSystemFolder(folder) || (nameUsed && IsSystemFolder((fs::path(folder) / name).string())))
        return "IDS_ERR_FOLDER_SYSTEM";
    if (!fs::is_directory(folder, ec))
        return "IDS_ERR_FOLDER_MISSING";
    if (folder.size() + 1 + name.size() > 247)
        return "IDS_ERR_FOLDER_TOO_LONG";
    if (nameUsed && name.empty())
        return "IDS_ERR_FOLDERNAME_EMPTY";
    if (!IsFolderUsable(folder, name) || !CanWriteToFolder(folder))  // a disc, a locked medium
        return "IDS_ERR_FOLDER_NOT_WRITABLE";
    return nullptr;
}

bool CanWriteToFolder(const std::string& folder) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const fs::path probe = fs::path(folder) / ("Zvq" + std::to_string(now % 0x100000) + ".tmp");
    std::error_code ec;
    if (fs::exists(probe, ec))
        return false;
    bool ok;
    {
        std::ofstream f(probe, std::ios::binary);
        ok = f && f.put('X') && f.flush();
    }
    fs::remove(probe, ec);
    return ok;
}

std::string SerialPart(const std::string& serial) {
    if (serial.size() == 7)
        return serial;
    if (serial.size() == 32) {
        const std::string head = serial.substr(0, 7);
        return std::atoi(head.c_str()) != 0 ? head : serial.substr(25);
    }
    return {};
}

std::string ReadText(const RegKey& key, std::u16string_view name, bool& found) {
    std::u16string v;
    found = key.GetString(name, v) == RegStatus::Success && v.size() * 2 < 1024;
    return found ? WideToMultiByte(v) : std::string{};
}

}  // namespace

void CSelectDestinationFolderView::OnInitPage() {
    AddStatic(1068);
    AddStatic(1069);
    AddEdit(kFolderBox);
    AddButton(kBrowse, Text("IDS_BROWSE_FOLDER"));
    AddStatic(1226);
    AddEdit(kNameBox);
    AddButton(kResetName, Text("IDS_RESET_FOLDERNAME"));
    AddStatic(1201);
    AddDropList(kApps);
    AddStatic(1141);
    BindCaption(1068);
    BindMessage(1141);
    CBasePage::OnInitPage();
    SetTextByKey(1068, "IDS_PAGE0550_CAPTION");
    SetTextByKey(1069, "IDS_PAGE0550_EXPLANATION");
    SetTextByKey(1226, "IDS_EDIT_FOLDERNAME");
    SetTextByKey(1201, "IDS_SHOW_ZORVEL_APP");
    using ui::LayoutItem;
    using ui::Size;
    SetLayout({{Line(1068, 336),
                Line(1069, 336),
                {{LayoutItem::Spacer(Size::Px(25)), LayoutItem::Control(kFolderBox, Size::Px(300)),
                  LayoutItem::Control(kBrowse)}},
                Line(1226, 336),
                {{LayoutItem::Spacer(Size::Px(27)), LayoutItem::Control(kNameBox, Size::Px(300)),
                  LayoutItem::Control(kResetName)}},
                Line(1201, 298),
                {{LayoutItem::Spacer(Size::Px(27)), LayoutItem::Control(kApps, Size::Px(300))}},
                ui::Gap(15),
                Line(1141, 336)}});
}

int CSelectDestinationFolderView::AboutToShow() {
    CBasePage::AboutToShow();
    SetButtonsDisabled(false, false, false);
    State().PostHideHelp(true);
    SetButtonText(Text("IDS_CANCEL_WIN"), 3);
    const int top = State().TopHistory();
    const char* step = top == 2100 ? "5/6" : top == 2500 ? "7/8" : top == 2640 ? "6/7" : nullptr;
    if (step) {
        SetStepText(step);
        SetButtonsDisabled(true, false, false);
    } else {
        State().PushHistory(550);
    }
    std::string folder = DefaultFolder();
    std::uint32_t app = 2;
    if (auto key = RegKey::Create(RegHive::CurrentUser, kMainKey, RegAccess::AllAccess)) {
        bool found = false;
        std::string stored = ReadText(key.key, u"DestinationFolderPath", found);
        if (found)
            folder = stored;
        if (IsSystemFolder(folder)) {
            folder = DefaultFolder();
            (void)key.key.SetString(u"DestinationFolderPath", MultiByteToWide(folder),
                                    platform::RegType::Sz, platform::RegTerminator::Omit);
        }
        std::uint32_t v = 0;
        if (key.key.GetDword(u"ShowWithApp", v) == RegStatus::Success) {
            app = v;
        } else {
            app = key.key.GetDword(u"ShowWithPhotoyard", v) == RegStatus::Success && v ? 3 : 2;
        }
    }
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        folder = DefaultFolder();
        fs::create_directory(folder, ec);
    }
    SetText(kFolderBox, folder);
    browseStart_ = folder;
    ListClear(kApps);
    int index = -1, i = 0, photoyard = -1, fallback = -1;
    for (const App& a : kApps_) {
        if (!Present(a))
            continue;
        ListAdd(kApps, Text(a.key));
        if (a.number == int(app))
            index = i;
        if (a.number == 3)
            photoyard = i;
        if (a.number == 2)
            fallback = i;
        ++i;
    }
    if (index < 0 && app <= 3)
        index = app == 0 && photoyard >= 0 ? photoyard : fallback;
    ListSelect(kApps, index);
    filtered_ = false;
    ShowControl(1141, false);
    PlaceLayout();
    return 0;
}

void CSelectDestinationFolderView::OnShown() {
    Session().ReleaseDevice();
}

bool CSelectDestinationFolderView::OnMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t) {
    if (Is(m, DeviceMessage::WMU_DEVICE_RELEASED)) {
        Session().FindDevice(1);
    } else if (Is(m, DeviceMessage::WMU_DEVICE_OPENED)) {
        if (w) {
            Session().RequestHardwareType();
        } else {
            NoDeviceState(true);
        }
    } else if (Is(m, DeviceMessage::WMU_GET_HARDWARE_TYPE_DONE)) {
        if (w || (Session().GetCameraCategory() & 0x3)) {
            Session().RequestResponderConfig();
        } else {
            NoDeviceState(true);
        }
    } else if (Is(m, DeviceMessage::WMU_GET_RESPONDER_CFG_DONE)) {
        if (Session().GetDeviceInfo()) {
            DeviceState();
        } else {
            NoDeviceState(false);
        }
    } else {
        return false;
    }
    return true;
}

void CSelectDestinationFolderView::NoDeviceState(bool disableFirst) {
    if (disableFirst) {
        Enable(kNameBox, false);
        Enable(kResetName, false);
    }
    SetFocus(kFolderBox);
    SetCaret(kFolderBox, int(GetText(kFolderBox).size()));
    if (!disableFirst) {
        Enable(kNameBox, false);
        Enable(kResetName, false);
    }
    NextDecision("");
}

void CSelectDestinationFolderView::DeviceState() {
    model_ = GetDeviceModelText();
    serial_ = GetDeviceSerialText();
    deviceKey_ = model_ + SerialPart(serial_);
    std::string name = model_ + " " + SerialPart(serial_);
    if (auto key = RegKey::Open(RegHive::CurrentUser,
                                std::u16string(kEnumKey) + u"\\" + MultiByteToWide(deviceKey_),
                                RegAccess::AllAccess)) {
        bool found = false;
        std::string stored = ReadText(key.key, u"DestinationFolderName", found);
        if (found)
            name = stored;
    }
    SetText(kNameBox, name);
    SetLimit(kNameBox, 255);
    SetFocus(kNameBox);
    SetCaret(kNameBox, int(GetText(kNameBox).size()));
    Enable(kNameBox, true);
    Enable(kResetName, true);
    NextDecision(GetText(kNameBox));
}

void CSelectDestinationFolderView::NextDecision(const std::string& name) {
    const std::string folder = GetText(kFolderBox);
    const bool ok = folder.size() + 1 + GetText(kNameBox).size() < 248 &&
                    CanWriteToFolder(folder) && IsFolderUsable(folder, name);
    State().PostDisableNext(!ok);
    ShowWhyNextIsDisabled(ok);
}

// The message line says what keeps Next disabled, or that characters were
// taken out of the sub-folder name.
void CSelectDestinationFolderView::ShowWhyNextIsDisabled(bool ok) {
    const bool nameUsed = IsEnabled(kNameBox);
    const char* key = ok ? nullptr
                         : FolderProblem(GetText(kFolderBox),
                                         nameUsed ? GetText(kNameBox) : std::string{}, nameUsed);
    if (!key && filtered_)
        key = "IDS_FOLDERNAME_FILTERED";
    if (key) {
        SetTextByKey(1141, key);
        PlaceLayout();
    }
    ShowControl(1141, key != nullptr);
}

void CSelectDestinationFolderView::CheckFolder() {
    const std::string folder = GetText(kFolderBox);
    const std::string name = IsEnabled(kNameBox) ? GetText(kNameBox) : std::string{};
    bool ok = !folder.empty() && IsFolderUsable(folder, name) &&
              folder.size() + 1 + GetText(kNameBox).size() <= 247;
    if (ok) {
        writeFailed_ = !CanWriteToFolder(folder);
        ok = !writeFailed_;
    }
    State().PostDisableNext(!ok);
    if (ok) {
        SetFocus(kFolderBox);
        SetCaret(kFolderBox, int(folder.size()));
    }
    ShowWhyNextIsDisabled(ok);
}

void CSelectDestinationFolderView::CheckName() {
    std::string name = GetText(kNameBox), cleaned;
    for (char c : name) {
        if (std::string_view("*?<>|/\"\\:").find(c) == std::string_view::npos)
            cleaned += c;
    }
    if (cleaned.size() != name.size()) {
        filtered_ = true;
        const int end = SelectionEnd(kNameBox);
        SetText(kNameBox, cleaned);  // runs this check again on the clean text
        SetCaret(kNameBox, end - int(name.size() - cleaned.size()));
        return;
    }
    const std::string folder = GetText(kFolderBox);
    bool ok = folder.size() + 1 + name.size() <= 247 && !folder.empty() &&
              !IsSystemFolder(folder) && CanWriteToFolder(folder);
    if (ok && IsEnabled(kNameBox)) {
        ok = !name.empty() && !IsSystemFolder((fs::path(folder) / name).string());
    }
    State().PostDisableNext(!ok);
    ShowWhyNextIsDisabled(ok);
}

void CSelectDestinationFolderView::OnCommand(int id, ui::Notify n) {
    if (id == kFolderBox && n == ui::Notify::Changed) {
        CheckFolder();
    } else if (id == kNameBox && n == ui::Notify::Changed) {
        CheckName();
    } else if (id == kBrowse) {
        Browse();
    } else if (id == kResetName) {
        SetText(kNameBox, model_ + " " + SerialPart(serial_));
    }
}

void CSelectDestinationFolderView::Browse() {
    auto chosen = ui::BrowseFolder(this, Text("IDS_PAGE0550_CAPTION"), browseStart_);
    if (!chosen)
        return;
    SetText(kFolderBox, *chosen);
    browseStart_ = *chosen;
    CheckFolder();
    if (writeFailed_)
        ui::MessageBox(this, Text("IDS_PAGE1500_FOLDER_FAIL"), "", ui::MbButtons::Ok);
}

bool CSelectDestinationFolderView::SaveSettings() {
    const std::string folder = GetText(kFolderBox);
    std::error_code ec;
    if (!fs::exists(folder, ec) && !fs::create_directory(folder, ec))
        return false;
    auto key = RegKey::Create(RegHive::CurrentUser, kMainKey, RegAccess::AllAccess);
    if (!key)
        return false;
    if (key.key.SetString(u"DestinationFolderPath", MultiByteToWide(folder), platform::RegType::Sz,
                          platform::RegTerminator::Omit) != RegStatus::Success) {
        return false;
    }
    (void)key.key.SetDword(u"UseExternalFolder", 0);
    int number = ListSelected(kApps);
    if (!Present(kApps_[0]))
        number += 1;
    if (!Present(kApps_[1]) && number > 0)
        number += 1;
    if (!Present(kApps_[3]) && number > 2)
        number += 1;
    if (key.key.SetDword(u"ShowWithApp", std::uint32_t(number)) != RegStatus::Success)
        return false;
    const std::string name = GetText(kNameBox);
    auto device = RegKey::Create(RegHive::CurrentUser,
                                 std::u16string(kEnumKey) + u"\\" + MultiByteToWide(deviceKey_),
                                 RegAccess::AllAccess);
    if (!device ||
        device.key.SetString(u"DestinationFolderName", MultiByteToWide(name), platform::RegType::Sz,
                             platform::RegTerminator::Omit) != RegStatus::Success) {
        return false;
    }
    const fs::path sub = fs::path(folder) / name;
    if (!fs::exists(sub, ec))
        return fs::create_directory(sub, ec);
    return true;
}

void CSelectDestinationFolderView::NextButtonClicked() {
    const bool ok = SaveSettings();
    SetResult(ok, ok ? "IDS_PAGE1500_CAPTION_OK" : "IDS_PAGE1500_CAPTION_FAIL",
              ok ? "IDS_PAGE1500_EXPLANATION_FOLDER" : "IDS_PAGE1500_EXPLANATION_FOLDER_FAIL");
    State().GoToPage(page::kCompleted);
}

void CSelectDestinationFolderView::BackButtonClicked() {
    SetText(kNameBox, "");
    State().GoToPage(page::kAction);
}

void CSelectDestinationFolderView::CancelButtonClicked() {
    State().GoToPage(page::kEnding);
}
