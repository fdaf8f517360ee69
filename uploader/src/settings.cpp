#include "settings.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "foundation/foundation.h"
#include "platform/folders.h"

namespace uploader {
namespace {

constexpr int kBlockRequestTemplate = 6;

// One '%' behind each segment's text; the value of that segment follows it in
// the request. The last '%' ends the closing text.
constexpr char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<feedback>\n"
    "<product>%</product>\n"
    "<edition>%</edition>\n"
    "<library>%</library>\n"
    "<kind>%</kind>\n"
    "<format>%</format>\n"
    "<os name=\"%\" version=\"%\" processor=\"%\"/>\n"
    "<video first=\"%\" second=\"%\"/>\n"
    "<memory>%</memory>\n"
    "<monitors width1=\"%\" height1=\"%\" width2=\"%\" height2=\"%\"/>\n"
    "<locale country=\"%\" language=\"%\"/>\n"
    "<client id=\"%\" user=\"%\" machine=\"%\"/>\n"
    "<digest type=\"%\">%</digest>\n"
    "<digest type=\"%\">%</digest>\n"
    "<digest type=\"%\">%</digest>\n"
    "<entry name=\"%\" application=\"%\" path=\"%\" id=\"%\" vendor=\"%\" model=\"%\" "
    "version=\"%\" serial=\"%\" stamp=\"%\" language=\"%\"/>\n"
    "<data>%</data>\n"
    "</feedback>\n%";

std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::string SettingsFilePath() {
    auto config = platform::FolderPath(platform::Folder::Config);
    if (!config)
        return {};
    return (*config / "zorvel" / "ulbexGLog.conf").string();
}

UploadSettings ParseUploadSettings(const std::string& text) {
    UploadSettings settings;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (name == "UploadAddress") {
            settings.address = value;
        } else if (name == "TimeoutMs") {
            std::int32_t ms = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
            if (ec == std::errc() && end == value.data() + value.size() && ms > 0)
                settings.timeoutMs = ms;
        }
    }
    return settings;
}

UploadSettings ReadUploadSettings() {
    const std::string path = SettingsFilePath();
    if (path.empty())
        return {};
    std::ifstream in(path);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseUploadSettings(text.str());
}

const char* RequestTemplate() {
    return kTemplate;
}

void RegisterProgramTexts(int* status) {
    foundation::RegisterDataBlock(status, kBlockRequestTemplate, kTemplate);
}

}  // namespace uploader
