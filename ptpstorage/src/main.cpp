// ZvPtpipStorage: serves one PTP-IP device through a storage plug-in. Started
// by the enumerator with the device in its environment.
#include <cstdlib>
#include <cstring>

#include "instance_manager.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "properties.h"
#include "storage_server.h"

namespace {

using namespace ptpstorage;
namespace fs = std::filesystem;

// A variable as the system's 256-byte buffer takes it: longer values count as unset.
std::u16string Variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || std::strlen(value) > 255)
        return {};
    return platform::Utf8ToUtf16(value);
}

fs::path PrivateDownloadFolder() {
    auto temp = platform::FolderPath(platform::Folder::Temp);
    if (!temp)
        return {};
    std::error_code ec;
    const fs::path folder = *temp / "ptpstorage";
    fs::create_directory(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return fs::is_directory(folder) && !fs::is_symlink(folder) ? folder : fs::path();
}

}  // namespace

int main(int argc, char** argv) {
    const std::u16string deviceId = Variable("peDeviceID");
    const std::u16string devicePath = Variable("peDevicePath");
    const std::u16string friendlyName = Variable("peFriendlyName");
    const std::u16string productId = Variable("peProductID");

    const Properties props =
        ParseProperties(JoinArgumentsAsProperties(std::vector<std::string>(argv + 1, argv + argc)));
    if (props.Has("dbg_noinit"))
        for (;;)
            platform::Sleep(platform::Millis(1000));
    const bool noResponse = props.Has("dbg_norsp");
    const bool noConnection = props.Has("dbg_noconn");
    if (!props.valid || !props.Has("plugin"))
        return 0;

    VLInstanceManagerWin instances(platform::ProgramPath().stem().string());
    if (!instances.Register(deviceId) || !instances.Acquire() || noConnection)
        return 0;
    VLStorageServer server;
    instances.SetHandOverCallback([&] {
        if (noResponse)
            for (;;)
                platform::Sleep(platform::Millis(1000));
        if (server.Running())
            server.Stop();
    });
    server.SetTransportName(u"ZvPtpip.dll");
    server.SetPluginName(platform::Utf8ToUtf16(props.values.at("plugin")));
    server.SetDevicePath(devicePath);
    server.SetDeviceId(deviceId);
    server.SetFriendlyName(friendlyName);
    server.SetProductId(productId);
    server.SetTemporaryFolder(PrivateDownloadFolder());
    server.Start();
    while (!server.Join(platform::Millis(100)))
        instances.Poll();
    return 0;
}
