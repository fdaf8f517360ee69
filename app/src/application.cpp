#include "app/application.h"

#include <filesystem>

#include "app/helpers.h"
#include "app/language.h"
#include "app/main_window.h"
#include "device/app_settings.h"
#include "device/device_session.h"
#include "netcfg/interface_list.h"
#include "platform/registry.h"
#include "ui/application.h"
#include "ui/common_dialogs.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;
using platform::RegType;

constexpr std::string_view kOwnKey = "Software\\Zorvel\\Linkwright";
constexpr std::string_view kOldKey = "Software\\Zorvel\\LQKStoragePlugin";

void ReadOldSettings(std::u16string& folder, std::uint32_t& external, std::uint32_t& showWith) {
    auto old = RegKey::Open(RegHive::CurrentUser, kOldKey, RegAccess::AllAccess);
    if (!old)
        return;
    std::uint8_t buffer[1024] = {};
    std::uint32_t size = sizeof(buffer);
    RegType type = RegType::None;
    // Only a string that fits the 1,024-byte buffer, terminator included, is taken.
    if (old.key.QueryValue(u"DestinationFolderPath", &type, buffer, &size) == RegStatus::Success &&
        type == RegType::Sz && size >= 2) {
        std::u16string t(reinterpret_cast<const char16_t*>(buffer), size / 2);
        folder = t.substr(0, t.find(u'\0'));
    }
    std::uint32_t v = 0;
    size = sizeof(v);
    if (old.key.QueryValue(u"UseExternalFolder", &type, &v, &size) == RegStatus::Success &&
        type == RegType::Dword) {
        external = v;
    }
    size = sizeof(v);
    if (old.key.QueryValue(u"ShowWithPhotoyard", &type, &v, &size) == RegStatus::Success &&
        type == RegType::Dword) {
        showWith = v ? 3 : 2;
    }
}

}  // namespace

void MigrateFirstRun() {
    if (auto own = RegKey::Open(RegHive::CurrentUser, kOwnKey, RegAccess::AllAccess))
        return;
    std::u16string folder =
        MultiByteToWide((std::filesystem::path(GetMyPicturesFolder()) / "Linkwright").string());
    std::uint32_t external = 0, showWith = 2;
    ReadOldSettings(folder, external, showWith);
    auto own = RegKey::Create(RegHive::CurrentUser, kOwnKey, RegAccess::AllAccess);
    if (!own)
        return;  // start-up goes on without the values
    (void)own.key.SetString(u"DestinationFolderPath", folder);
    (void)own.key.SetDword(u"UseExternalFolder", external);
    (void)own.key.SetDword(u"ShowWithApp", showWith);
}

int LQ3_Setup_Application::InitInstance(int argc, char** argv, const PageFactory& factory) {
    ui::Application app(argc, argv);
    ui::Application::SetDesktopIdentity(kDesktopId);
    const std::string appName = ui::Application::ApplicationName();
    const std::string code = GetLanguageSetting();
    if (LoadLanguageFile(code.c_str(), kLanguageFileName, nullptr) == 0) {
        ui::MessageBox(nullptr, kLanguageLoadError, appName, ui::MbButtons::Ok);
        return 1;
    }
    // Clipboard and drag-and-drop need no start-up step of their own here: the
    // application object above brings them up, or ends the process without a display.
    MigrateFirstRun();

    ui::SingleInstance instance(appName);
    const std::string title = GetLanguageStringUtf8("IDS_APP_TITLE");
    if (!instance.Acquire(title))
        return 0;  // the running window was brought forward

    CLQMainWindow window(factory);
    instance.OnRaiseRequest([&window](const std::string& t, const std::string& token) {
        if (t == window.Title())
            window.BringToFront(token);
    });
    netcfg::InitializeNetworkSetup();  // starts the device session too
    StartMessageCentre();
    window.OnInitDialog();
    window.RunModal();
    netcfg::TerminateNetworkSetup();
    instance.Release();
    return 0;
}
