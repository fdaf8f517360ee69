/*
 * Builds the wizard's frame window and ties together the pages, the shared WizardState and the
 * device session. Clicks on Next and Back travel through WizardState to the current page, and the
 * pages steer the frame buttons with messages that OnMessage carries out. Device results arrive at
 * the same place and are posted on to the current page. OnInitDialog registers the window before
 * the start page is shown, and the destructor takes those links back. The Cancel button, the close
 * box and Escape ask ConfirmQuit first.
 */
#include "app/main_window.h"

#include <cstdlib>
#include <filesystem>

#include "app/about_dlg.h"
#include "app/base_page.h"
#include "app/frame_messages.h"
#include "app/helpers.h"
#include "app/language.h"
#include "app/lq_menu.h"
#include "app/wizard_state.h"
#include "device/app_settings.h"
#include "device/device_messages.h"
#include "device/device_session.h"
#include "frame_picture_svg.h"
#include "platform/registry.h"
#include "ui/application.h"
#include "ui/common_dialogs.h"
#include "ui/menu.h"

namespace {

std::string Setting(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return v && *v ? v : fallback;
}

// A plain function, because WizardState keeps a function pointer and a void* context; the context
// must be the window itself for this cast to hold.
void EndMainDialog(void* window) {
    static_cast<CLQMainWindow*>(window)->EndDialog(2);
}

bool IsResultMessage(std::uint32_t m) {
    const std::uint32_t app = platform::WM_APP;
    // Both ends of the range belong to it: app + 0x10 is a result message, app + 0x11 is not.
    return (m >= app + 0x01 && m <= app + 0x10) || m == app + 0x3EA || m == app + 0x3EB;
}

}  // namespace

// Null for a kind without a name; ShowRunningMode then hides its label.
const char* RunningModeKey(int kind) {
    switch (kind) {
        case 1:
            return "IDS_LQK";
        case 2:
            return "IDS_LQM";
        case 3:
        case 6:
        case 7:
            return "IDS_CAMERA_ETHER";
        case 4:
        case 8:
        case 9:
            return "IDS_CAMERA_WIFI";
        default:
            return nullptr;
    }
}

// Null and "" differ: page 50 gives null and hides the indicator, while an unknown id gives "" and
// leaves it shown without text. The numbers follow the route, not the ids, so page 400 is "3/16"
// and page 200 is "4/16". Routes have their own totals, as in "1/6" for page 2000.
const char* StepText(int id) {
    switch (id) {
        case 50:
            return nullptr;
        case 100:
            return "1/16";
        case 150:
            return "2/16";
        case 400:
            return "3/16";
        case 200:
            return "4/16";
        case 210:
            return "5/16";
        case 300:
            return "6/16";
        case 410:
            return "7/16";
        case 700:
        case 750:
            return "8/16";
        case 800:
            return "9/16";
        case 900:
            return "10/16";
        case 1000:
        case 1100:
            return "11/16";
        case 1200:
            return "12/16";
        case 1300:
            return "13/16";
        case 1400:
            return "14/16";
        case 550:
        case 600:
        case 1410:
            return "15/16";
        case 1500:
            return "16/16";
        case 2000:
            return "1/6";
        case 2010:
            return "2/6";
        case 2050:
            return "3/6";
        case 2100:
            return "4/6";
        case 2200:
            return "1/8";
        case 2210:
            return "2/8";
        case 2250:
            return "3/8";
        case 2300:
            return "4/8";
        case 2400:
            return "5/8";
        case 2310:
        case 2500:
            return "6/8";
        case 2600:
            return "1/7";
        case 2610:
            return "2/7";
        case 2620:
            return "3/7";
        case 2630:
            return "4/7";
        case 2640:
            return "5/7";
        default:
            return "";
    }
}

std::string HelpLanguageFolder(const std::string& language) {
    // The one code whose folder is not its lower-case form: "JP" gives "ja", while "DE" gives
    // "de". The match is exact, so "jp" stays "jp".
    if (language == "JP")
        return "ja";
    std::string out = language;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return out;
}

CLQMainWindow::CLQMainWindow(PageFactory factory)
    : ui::Dialog(nullptr), factory_(std::move(factory)) {}

// WizardState and the session outlive this window. Members are destroyed after this body, so
// pages_ still exists while the links are cut; from then on WizardState finds no manager to call
// and no window to post to.
CLQMainWindow::~CLQMainWindow() {
    WizardState& s = WizardState::Instance();
    s.SetPageManager(nullptr);
    s.SetMainWindow(platform::TargetHandle::None);
    s.SetEndDialog(nullptr, nullptr);
    DeviceSession::Instance().Shutdown();
}

bool CLQMainWindow::OnInitDialog() {
    SetBackground(WizardState::Instance().GetWizardColour());
    // The texts given here are fallbacks. A label whose key is missing from the language table
    // keeps them, because SetText below runs only after a successful load.
    AddStatic(kIdRunningMode, "Setup for ");
    AddPicture(kIdPicture);
    // Made in the order they stand, so Tab goes Help, Back, Next, Cancel.
    AddButton(kIdHelp, "&Help");
    AddButton(kIdBack, "< &Back");
    AddButton(kIdNext, "&Next >", true);
    AddButton(kIdCancel, "Cancel");
    AddStatic(kIdStep, "16/16");

    CZvqStringResource s;  // one string, so a missing key keeps the text before it
    if (s.LoadByKey("IDS_APP_TITLE") || !s.IsEmpty())
        SetTitle(s.Utf8());
    if (s.LoadByKey("IDS_BACK"))
        SetText(kIdBack, s.Utf8());
    if (s.LoadByKey("IDS_NEXT"))
        SetText(kIdNext, s.Utf8());
    if (s.LoadByKey("IDS_CANCEL_WIN"))
        SetText(kIdCancel, s.Utf8());
    if (s.LoadByKey("IDS_HELP_WIN"))
        SetText(kIdHelp, s.Utf8());

    const std::string code = GetLanguageSetting();
    SetFont(kIdRunningMode, code == "RU" ? 10 : 12, true);
    SetFont(kIdStep, 12, true);

    using ui::LayoutItem;
    using ui::Size;
    ui::LayoutSpec frame;
    frame.margin = 8;
    // Three rows: the running mode, the page area with the step number beside it, and the buttons
    // at the bottom. The stretch after Help pushes Back, Next and Cancel to the right.
    frame.rows = {
        {{LayoutItem::Control(kIdRunningMode, Size::Px(600), Size::Px(26))}},
        {{LayoutItem::Embed(kPageArea), LayoutItem::Control(kIdStep, Size::Px(56)),
          LayoutItem::Spacer(Size::Pct(3))},
         ui::Align::Left,
         ui::VAlign::Top,
         true},
        {{LayoutItem::Spacer(Size::Pct(5)), LayoutItem::Control(kIdHelp), LayoutItem::Stretch(),
          LayoutItem::Control(kIdBack), LayoutItem::Spacer(Size::Pct(1)),
          LayoutItem::Control(kIdNext), LayoutItem::Spacer(Size::Pct(3)),
          LayoutItem::Control(kIdCancel), LayoutItem::Spacer(Size::Pct(3))},
         ui::Align::Left,
         ui::VAlign::Bottom},
    };
    SetLayout(frame);
    BuildMenu();

    WizardState& state = WizardState::Instance();
    // PostFrame drops messages while no window is registered, so the handle has to be known before
    // the pages are made and the first one is shown.
    state.SetMainWindow(Handle());
    state.SetEndDialog(&EndMainDialog, this);
    DeviceSession::Instance().SetMainWindow(Handle());
    pages_.CreatePages(*this, factory_);
    // Until this is set, ShowStartPage and the button clicks do nothing.
    state.SetPageManager(&pages_);
    // The pages come first in the Tab order, then the frame buttons as they stand.
    for (int id : {kIdHelp, kIdBack, kIdNext, kIdCancel})
        PutLastInTabOrder(id);
    PlaceLayout();
    SetFixedFrame(kFrameWidth, kFrameHeight);
    // Comes last, since showing a page needs the manager and works on a frame that already has its
    // layout and size.
    state.ShowStartPage();
    return true;
}

void CLQMainWindow::OnShowWindow() {
    // The backdrop keeps the right 23 pixels and the button row free.
    const ui::Rect client = WindowRect();
    // A client area of 800 by 600 gives a picture of 777 by 550.
    const ui::Rect area{0, 0, client.Width() - 23, client.Height() - 40 - 10};
    PlaceBehind(kIdPicture, area);
    // The length comes from sizeof, which is right only while kFramePictureSvg is an array and not
    // a pointer.
    SetPictureSvg(
        kIdPicture,
        std::string_view(reinterpret_cast<const char*>(kFramePictureSvg), sizeof kFramePictureSvg),
        WizardState::Instance().GetWizardColour());
}

// Asks only while a device request is running. The second button is the default, and any answer
// but Yes keeps the wizard open.
bool CLQMainWindow::ConfirmQuit() {
    if (!DeviceSession::Instance().IsRequestRunning())
        return true;
    return ui::MessageBox(this, GetLanguageStringUtf8("IDS_QUIT_WHILE_BUSY"), Title(),
                          ui::MbButtons::YesNo, ui::MbIcon::Warning,
                          ui::MbDefault::Second) == ui::MbResult::Yes;
}

// Ends the wizard through CloseWizard, without asking the current page. The Cancel button differs:
// it goes to WizardState::Cancel, where the page handles the click.
void CLQMainWindow::RequestClose() {
    if (ConfirmQuit())
        WizardState::Instance().CloseWizard();
}

void CLQMainWindow::BuildMenu() {
    std::vector<CLQMenuData> records = ConvertMenu();
    std::vector<ui::MenuPopup> popups;
    // Turns the flat list into nested popups: a popup record opens a new one, and the records
    // after it are added to that one.
    for (const CLQMenuData& r : records) {
        if (r.popup) {
            popups.push_back({r.text, {}});
        } else if (!popups.empty()) {
            popups.back().items.push_back(
                {r.commandId, r.GetLabel(), r.GetShortcut(), r.commandId == 0});
        }
    }
    ui::MenuBar::Set(*this, popups, CLQMenu::Colours());
}

// Pages name the frame buttons by number: 1 is Back, 2 is Next, 3 is Cancel. Help has no number. 0
// means no such button, and the callers below then do nothing or return an empty rectangle.
int CLQMainWindow::ButtonId(int index) {
    switch (index) {
        case 1:
            return kIdBack;
        case 2:
            return kIdNext;
        case 3:
            return kIdCancel;
        default:
            return 0;
    }
}

// The text is built from the inside out. For kind 1 the text of IDS_LQK is put into
// IDS_RUNNING_MODE, and once the backend is known that result is put into the USB or the simulated
// sentence.
void CLQMainWindow::ShowRunningMode(int kind, bool on) {
    std::string kindText;
    if (on) {
        if (const char* key = RunningModeKey(kind))
            kindText = GetLanguageStringUtf8(key);
    }
    const std::string format = on ? GetLanguageStringUtf8("IDS_RUNNING_MODE") : std::string{};
    std::string text = on ? FormatLanguageText(format, {kindText}) : std::string{};
    // Whether the wizard talks to a real device or a simulated one, once a search said.
    if (const auto backend = DeviceSession::Instance().GetDeviceBackend(); on && backend) {
        const char* key =
            *backend == LHM_BACKEND_USB ? "IDS_RUNNING_MODE_USB" : "IDS_RUNNING_MODE_SIMULATED";
        text = FormatLanguageText(GetLanguageStringUtf8(key), {text});
    }
    SetText(kIdRunningMode, text);
    // Visibility hangs on the kind's name, not on the finished text, so an unknown kind hides the
    // label even though the format produced some words.
    ShowControl(kIdRunningMode, !kindText.empty());
}

void CLQMainWindow::ShowStepIndicator(int pageId) {
    const char* t = StepText(pageId);
    ShowControl(kIdStep, t != nullptr);
    SetStepText(t ? t : "");
}

void CLQMainWindow::SetStepText(const std::string& text) {
    SetText(kIdStep, text);
    Repaint();
}

void CLQMainWindow::SetFrameButtonText(const std::string& text, int index) {
    if (int id = ButtonId(index))
        SetText(id, text);
}

ui::Rect CLQMainWindow::GetFrameButtonRect(int index) {
    const int id = ButtonId(index);
    return id ? ControlRect(id) : ui::Rect{};
}

void CLQMainWindow::MoveFrameButton(int index, const ui::Rect& rect) {
    if (int id = ButtonId(index))
        MoveControl(id, rect);
}

// Buttons and menu entries both arrive here by their id; an unknown id is ignored.
void CLQMainWindow::OnCommand(int id, ui::Notify) {
    WizardState& s = WizardState::Instance();
    switch (id) {
        case kIdNext:
            s.ClickNext();
            break;
        case kIdBack:
            s.ClickBack();
            break;
        case kIdCancel:
            // After the question the current page decides what cancelling means; the dialog is not
            // ended here.
            if (ConfirmQuit())
                s.Cancel();
            break;
        case kIdHelp:
            OnHelp();
            break;
        case kMenuLocalHelp:
            OnLocalHelp();
            break;
        case kMenuAbout:
            OnAbout();
            break;
        default:
            break;
    }
}

// The one place that changes what the frame buttons may do.
bool CLQMainWindow::OnMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    // The message carries a pointer to the event in w, so it must be taken out before w is read as
    // a flag below.
    if (msg == ToMsg(DeviceMessage::WMU_DEVICE_EVENT)) {
        DeviceSession::Instance().OnDeviceEvent(reinterpret_cast<LQEvent*>(w));
        return true;
    }
    if (IsResultMessage(msg)) {
        // Goes to the page that is current now, which need not be the one that began the request.
        // Without a current page the message is dropped.
        pages_.PostToCurrentPage(msg, w, l);
        return true;
    }
    // The flag says "disable" or "hide", so it is turned round here. PostHideNext(true) sends w =
    // 1, on becomes false, and Next is disabled and hidden.
    const bool on = w == 0;
    // The hide messages change both states together, so PostHideNext(false) also enables a button
    // that was disabled before. The disable messages leave visibility alone.
    auto showAndEnable = [this, on](int id) {
        Enable(id, on);
        ShowControl(id, on);
    };
    switch (FrameMessage(msg)) {
        case FrameMessage::WMU_DISABLE_BACK:
            Enable(kIdBack, on);
            return true;
        case FrameMessage::WMU_DISABLE_NEXT:
            Enable(kIdNext, on);
            return true;
        case FrameMessage::WMU_DISABLE_CANCEL:
            Enable(kIdCancel, on);
            return true;
        case FrameMessage::WMU_HIDE_HELP:
            showAndEnable(kIdHelp);
            return true;
        // The two focus messages ignore w.
        case FrameMessage::WMU_FOCUS_NEXT:
            SetFocus(kIdNext);
            return true;
        case FrameMessage::WMU_FOCUS_ALTERNATE:
            SetFocus(kIdCancel);
            return true;
        case FrameMessage::WMU_HIDE_BACK:
            showAndEnable(kIdBack);
            return true;
        case FrameMessage::WMU_HIDE_NEXT:
            showAndEnable(kIdNext);
            return true;
        case FrameMessage::WMU_HIDE_CANCEL:
            showAndEnable(kIdCancel);
            return true;
    }
    // The switch has no default, so a message it does not know ends up here and is reported as not
    // handled.
    return false;
}

void CLQMainWindow::OnClose() {
    RequestClose();
}

// Returns true even when the user chose to stay, so Escape counts as handled either way.
bool CLQMainWindow::OnEscape() {
    RequestClose();
    return true;
}

std::string CLQMainWindow::OnlineHelpUrl(int pageId) const {
    std::string language = "EN";
    std::u16string stored;
    // "EN" stands unless the read returns 0 and the text is not empty. At most 255 UTF-16 units of
    // the stored value are used.
    if (ReadRegistryText(platform::RegHive::LocalMachine, u"SOFTWARE\\Zorvel\\Linkwright",
                         u"Language", RegistryView::kDefault, stored) == 0 &&
        !stored.empty()) {
        language = WideToMultiByte(stored.substr(0, 255));
    }
    // Page 1500 has its own address, which takes the language as stored. The address for the other
    // pages takes the folder name instead, so "JP" appears there as "ja".
    if (pageId == 1500) {
        return "http://" + Setting("LW_HELP_REDIRECT_HOST", "help.zorvel.example") +
               "/help_redirect/redirect.do?P=" + Setting("LW_HELP_PRODUCT", "LINKWRIGHT") +
               "&R=ALL&L=" + language + "&O=ALL&F=ConnectCamera";
    }
    return "https://" + Setting("LW_HELP_HOST", "onlinehelp.zorvel.example") + "/" +
           Setting("LW_HELP_PRODUCT_FOLDER", "linkwright") + "/onlinehelp/" +
           HelpLanguageFolder(language) + "/index.html";
}

std::string CLQMainWindow::LocalHelpPath() const {
    return (std::filesystem::path(GetModuleDirectory()) / "Helps" / "Index.html").string();
}

// A help page installed beside the program opens in the desktop's viewer;
// without one the short help of the language file is shown.
void CLQMainWindow::OnLocalHelp() {
    const std::string page = LocalHelpPath();
    // The viewer is tried only for a regular file, and when it fails to open the page, the message
    // box below still gives the user some help.
    if (std::filesystem::is_regular_file(page) && ui::OpenLocalFile(page))
        return;
    ui::MessageBox(this, GetLanguageStringUtf8("IDS_LOCAL_HELP_TEXT"), Title(), ui::MbButtons::Ok,
                   ui::MbIcon::Information);
}

void CLQMainWindow::OnHelp() {
    ui::OpenUrl(OnlineHelpUrl(WizardState::Instance().GetCurrentPageId()));
}

void CLQMainWindow::OnAbout() {
    CLQAboutDlg box;
    box.SetVersionText(WideToMultiByte(GetProductVersionText()));
    box.DoModal();
}
