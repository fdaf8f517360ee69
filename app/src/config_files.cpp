#include "app/config_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/helpers.h"
#include "device/config_xml.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPidFile = "ZorvelPIDs.config";
constexpr const char* kCategoryFile = "CameraCatagory.config";
constexpr const char* kLinkFile = "ServerLinkVer.xml";
// A configuration file is small; anything larger is not one of ours.
constexpr std::uintmax_t kMaxConfigBytes = 4 * 1024 * 1024;

fs::path g_dataFolder, g_installFolder, g_configFolder;

bool HasBoth(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(folder / kPidFile, ec) &&
           fs::is_regular_file(folder / kCategoryFile, ec);
}

bool ReadWhole(const char* name, std::string& text) {
    if (g_configFolder.empty())
        return false;
    std::error_code ec;
    const fs::path p = g_configFolder / name;
    const auto size = fs::file_size(p, ec);
    if (ec || size == 0 || size > kMaxConfigBytes)
        return false;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    text = text.substr(0, text.find('\0'));
    return true;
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

bool LoadPidTable() {
    std::string t;
    return ReadWhole(kPidFile, t) && ConfigXml::ReadCameraInfo(t);
}

bool LoadCameraCategories() {
    std::string t;
    return ReadWhole(kCategoryFile, t) && ConfigXml::ReadCategories(t);
}

bool LoadServerLinks() {
    std::string t;
    return ReadWhole(kLinkFile, t) && ConfigXml::ReadLinks(t);
}

std::string GetConfigFolder() {
    return g_configFolder.string();
}
std::string GetDataFolder() {
    return g_dataFolder.string();
}
