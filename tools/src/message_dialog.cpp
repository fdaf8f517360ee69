#include <climits>
#include <string_view>

#include "app/language.h"
#include "platform/folders.h"
#include "runtime/string_data.h"
#include "tools/message_dialog.h"
#include "ui/common_dialogs.h"

namespace {

// A language text as UTF-8 through the runtime string; empty when the key is absent.
std::string Text(const char* key) {
    const char* value = LookupLanguageText(key);
    if (!value)
        return {};
    CZvqStringData s;
    if (s.InitWithUtf8(value) != 0)
        return {};
    CZvqStringData wide{ZvqCharPlatform(s.GetPtrPlatform())};
    return wide.GetPtrUtf8();
}

// Dialog units of the message template at the 8-point dialog font.
constexpr int Dx(int units) {
    return units * 7 / 4;
}
constexpr int Dy(int units) {
    return units * 13 / 8;
}

// A handed-over number: decimal digits only, positive, within 32 bits.
bool ReadHandedOverNumber(std::string_view text, std::int32_t& number) {
    if (text.empty() || text.size() > 10)
        return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v <= 0 || v > INT32_MAX)
        return false;
    number = std::int32_t(v);
    return true;
}

}  // namespace

CZvLQXMessageDialogDlg::CZvLQXMessageDialogDlg(CZvLQXMsgManager& manager, std::int32_t number)
    : manager_(manager), number_(number) {
    using ui::LayoutItem;
    using ui::Size;
    AddPicture(IDC_ZVLQX_ICON);
    AddStatic(IDC_ZVLQX_TEXT);
    AddButton(IDC_ZVLQX_OK, "OK", true);
    ui::LayoutSpec spec;
    spec.margin = Dx(7);
    spec.rows.push_back(
        {{LayoutItem::Spacer(Size::Px(0), Size::Px(Dy(11))),
          LayoutItem::Control(IDC_ZVLQX_ICON, Size::Px(32), Size::Px(32)),
          LayoutItem::Spacer(Size::Px(Dx(35) - Dx(7) - 32)),
          LayoutItem::Control(IDC_ZVLQX_TEXT, Size::Px(Dx(279)), Size::Px(Dy(48)))}});
    ui::LayoutRow buttons{{LayoutItem::Stretch(),
                           LayoutItem::Control(IDC_ZVLQX_OK, Size::Px(Dx(50)), Size::Px(Dy(14)))}};
    buttons.align = ui::Align::Right;
    spec.rows.push_back(buttons);
    SetLayout(spec);
    SetMinimumSize(Dx(320), Dy(89));
}

void CZvLQXMessageDialogDlg::OnInitDialog() {
    SetPictureIcon(IDC_ZVLQX_ICON, ui::MbIcon::Information);
    SetTitle(Text("IDS_APP_TITLE"));
    SetText(IDC_ZVLQX_OK, Text("IDS_OK"));
    SetText(IDC_ZVLQX_TEXT, Text(ZvLQXMessageKey(number_)));
    PlaceLayout();
}

void CZvLQXMessageDialogDlg::OnCommand(int id, ui::Notify code) {
    if (id == IDC_ZVLQX_OK && code == ui::Notify::Clicked)
        OnCancel();
}

// The window never ends itself: the manager removes and destroys it.
void CZvLQXMessageDialogDlg::OnCancel() {
    manager_.Post(WM_ZVLQX_DIALOG_CLOSED, reinterpret_cast<std::uintptr_t>(this), 0);
}

bool CZvLQXMessageDialogDlg::OnMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    if (msg == WM_ZVLQX_SHOW_MESSAGE) {
        manager_.Post(msg, w, l);
        return true;
    }
    return false;
}

CZvLQXMsgManager::CZvLQXMsgManager(std::int32_t number) : number_(number) {}

CZvLQXMsgManager::~CZvLQXMsgManager() = default;

void CZvLQXMsgManager::OnInitDialog() {
    OpenMessage(number_);
}

void CZvLQXMsgManager::OnHandedOver(const std::string& text) {
    std::int32_t n = 0;
    if (ReadHandedOverNumber(text, n))
        Post(WM_ZVLQX_SHOW_MESSAGE, std::uintptr_t(n), 0);
}

void CZvLQXMsgManager::OpenMessage(std::int32_t number) {
    auto d = std::make_unique<CZvLQXMessageDialogDlg>(*this, number);
    d->OnInitDialog();
    d->ShowWindow(true);
    dialogs_.push_back(std::move(d));
    current_ = int(dialogs_.size()) - 1;
    BringToFront(*dialogs_.back());
}

void CZvLQXMsgManager::ShowNumber(std::int32_t number) {
    for (std::size_t i = dialogs_.size(); i-- > 0;) {
        if (dialogs_[i]->Number() == number) {
            current_ = int(i);
            BringToFront(*dialogs_[i]);
            return;
        }
    }
    OpenMessage(number);
}

void CZvLQXMsgManager::CloseDialog(std::uintptr_t which) {
    // Only a window of ours is taken; any other value is ignored.
    for (std::size_t i = 0; i < dialogs_.size(); ++i) {
        if (reinterpret_cast<std::uintptr_t>(dialogs_[i].get()) != which)
            continue;
        dialogs_.erase(dialogs_.begin() + std::ptrdiff_t(i));
        if (current_ >= int(dialogs_.size()))
            current_ = int(dialogs_.size()) - 1;
        if (dialogs_.empty())
            Post(WM_ZVLQX_CLOSE, 0, 0);
        return;
    }
}

void CZvLQXMsgManager::BringToFront(CZvLQXMessageDialogDlg& d) {
    d.BringToFront();
}

bool CZvLQXMsgManager::OnMessage(std::uint32_t msg, std::uintptr_t w, std::intptr_t /*l*/) {
    switch (msg) {
        case WM_ZVLQX_SHOW_MESSAGE:
            if (w > 0 && w <= std::uintptr_t(INT32_MAX))
                ShowNumber(std::int32_t(w));
            return true;
        case WM_ZVLQX_DIALOG_CLOSED:
            CloseDialog(w);
            return true;
        case WM_ZVLQX_CLOSE:
            if (!closed_ && dialogs_.empty()) {
                closed_ = true;
                if (onClosed_)
                    onClosed_();
            }
            return true;
        default:
            return false;
    }
}

std::unique_ptr<ZvLQXInstance> ZvLQXStart(const std::vector<std::string>& arguments,
                                          const ZvLQXRunOptions& options) {
    std::string code;
    CZvqStringData value;
    if (ZvLQXReadRegistryString(u"SOFTWARE\\Zorvel\\Linkwright", u"language", value) < 0x1000)
        code = value.GetPtrUtf8();
    if (ZvLQXLoadLangFile(options.folder, code.c_str()) == 0) {
        ui::MessageBox(nullptr, kZvLQXLoadError, options.instanceName, ui::MbButtons::Ok);
        return nullptr;
    }
    MyCommandLineInfo info;
    ParseCommandLine(arguments, info);
    if (info.number <= 0)
        return nullptr;
    auto instance = std::make_unique<ZvLQXInstance>(options.instanceName, info.number);
    // Only the number crosses between instances, as digits the first one checks.
    if (!instance->single.Acquire("message", std::to_string(info.number)))
        return nullptr;
    CZvLQXMsgManager& manager = instance->manager;
    instance->single.OnRequest([&manager](const std::string& command, const std::string& arg) {
        if (command == "message")
            manager.OnHandedOver(arg);
    });
    manager.OnInitDialog();
    return instance;
}

int CZvLQXMessageDialogApp::InitInstance(int argc, char** argv) {
    // Read before the application object takes its own options out of argv.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    ui::Application app(argc, argv);
    const ZvLQXRunOptions options{platform::ProgramFolder(), ui::Application::ApplicationName()};
    std::unique_ptr<ZvLQXInstance> instance = ZvLQXStart(arguments, options);
    if (!instance)
        return 0;
    instance->manager.OnClosed([] { ui::Application::Quit(0); });
    ui::Application::Run();
    instance->single.Release();
    return 0;
}
