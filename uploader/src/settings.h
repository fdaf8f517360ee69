// The uploader's own texts and its settings file.
#pragma once

#include <cstdint>
#include <string>

namespace uploader {

// Size of the buffer the upload address is decoded into.
inline constexpr std::size_t kAddressBuffer = 472;

struct UploadSettings {
    std::string address;  // empty: uploads go nowhere
    std::int32_t timeoutMs = 30000;
};

// $XDG_CONFIG_HOME/zorvel/ulbexGLog.conf (lines "Name=value", "#" comments).
std::string SettingsFilePath();
// Reads the settings file; a missing file or value keeps the defaults.
UploadSettings ReadUploadSettings();
// Parses the file's text (the same rules as ReadUploadSettings).
UploadSettings ParseUploadSettings(const std::string& text);

// Registers the program's request template with the library (block type 6).
void RegisterProgramTexts(int* status);
// The request template: 38 '%' marks, one behind each segment's text.
const char* RequestTemplate();

}  // namespace uploader
