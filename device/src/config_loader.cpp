#include "device/config_loader.h"

#include <string>

#include "device/config_xml.h"
#include "device/device_session.h"
#include "device/settings_file.h"

const char* ConfigFileName(ConfigFile file) {
    switch (file) {
        case ConfigFile::kCategories:
            return kCategoryConfigFileName;
        case ConfigFile::kCameras:
            return kCameraConfigFileName;
        case ConfigFile::kLinks:
            return kLinkConfigFileName;
    }
    return "";
}

bool LoadConfigFile(const std::filesystem::path& folder, ConfigFile file, DeviceSession& session) {
    std::string text;
    bool ok = !folder.empty() &&
              ReadFileBytes((folder / ConfigFileName(file)).string(), text, kMaxConfigFileBytes);
    // The readers take a C text: a zero byte ends it.
    if (ok)
        text.resize(std::min(text.size(), text.find('\0')));
    ok = ok && !text.empty();
    if (ok) {
        switch (file) {
            case ConfigFile::kCategories:
                ok = ConfigXml::ReadCategories(text, session);
                break;
            case ConfigFile::kCameras:
                ok = ConfigXml::ReadCameraInfo(text, session);
                break;
            case ConfigFile::kLinks:
                ok = ConfigXml::ReadLinks(text, session);
                break;
        }
    }
    // The links are optional: without them only the profile version text is empty.
    if (!ok && file != ConfigFile::kLinks)
        session.SetConfigMissing(true);
    return ok;
}

bool LoadConfigFile(const std::filesystem::path& folder, ConfigFile file) {
    return LoadConfigFile(folder, file, DeviceSession::Instance());
}

bool LoadConfigFiles(const std::filesystem::path& folder, DeviceSession& session) {
    bool all = true;
    for (ConfigFile file : {ConfigFile::kCameras, ConfigFile::kCategories, ConfigFile::kLinks})
        all = LoadConfigFile(folder, file, session) && all;
    return all;
}

bool LoadConfigFiles(const std::filesystem::path& folder) {
    return LoadConfigFiles(folder, DeviceSession::Instance());
}
