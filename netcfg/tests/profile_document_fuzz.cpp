// Stored profile documents come from the computer's network service and from
// files; none may crash the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netcfg/wlan_profile_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    netcfg::WlanProfileEntry entry;
    netcfg::ReadWlanProfileDocument(text, entry);
    platform::nm::Settings settings;
    std::string why;
    if (platform::nm::SettingsFromProfileDocument(text, settings, why))
        (void)platform::nm::ProfileDocumentFromSettings(settings);
    return 0;
}
