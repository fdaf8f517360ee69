#include "app/config_files.h"

#include <filesystem>

#include "app/helpers.h"
#include "device/config_loader.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPidFile = kCameraConfigFileName;
constexpr const char* kCategoryFile = kCategoryConfigFileName;

fs::path g_dataFolder, g_installFolder, g_configFolder;

bool HasBoth(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(folder / kPidFile, ec) &&
           fs::is_regular_file(folder / kCategoryFile, ec);
}

}  // namespace

bool PrepareConfigFolders() {
    std::error_code ec;
    fs::path base = GetSpecialFolderPath(28);
    if (!base.empty()) {
        fs::path d = base / "Zorvel";
        fs::create_directory(d, ec);
        d /= "Linkwright";
        fs::create_directory(d, ec);
        g_dataFolder = d;
    }
    g_installFolder = GetModuleDirectory();
    return false;
}

void RunProfileCheckTool(ui::Dialog*, bool showMessages) {
    const fs::path tool = g_installFolder / "Tools" / "LQXCheckProfile";
    std::error_code ec;
    if (!fs::is_regular_file(tool, ec))
        return;  // not shipped here
    std::uint32_t skip = 0;
    auto key = platform::RegKey::Create(platform::RegHive::CurrentUser,
                                        std::string_view("Software\\Zorvel\\Linkwright"),
                                        platform::RegAccess::AllAccess);
    if (key)
        (void)key.key.GetDword(u"SkipVersion", skip);
    auto p = platform::Process::Start(tool, {skip ? "1" : "0", showMessages ? "1" : "0"});
    if (p)
        (void)p->Wait(platform::kInfinite);
}

bool SelectConfigFolder() {
    if (HasBoth(g_dataFolder)) {
        g_configFolder = g_dataFolder;
        return true;
    }
    if (HasBoth(g_installFolder)) {
        g_configFolder = g_installFolder;
        return true;
    }
    return false;
}

// The device code reads and parses each file (whole, bounded, up to a NUL).
bool LoadPidTable() {
    return !g_configFolder.empty() && LoadConfigFile(g_configFolder, ConfigFile::kCameras);
}

bool LoadCameraCategories() {
    return !g_configFolder.empty() && LoadConfigFile(g_configFolder, ConfigFile::kCategories);
}

bool LoadServerLinks() {
    return !g_configFolder.empty() && LoadConfigFile(g_configFolder, ConfigFile::kLinks);
}

std::string GetConfigFolder() {
    return g_configFolder.string();
}
std::string GetDataFolder() {
    return g_dataFolder.string();
}
