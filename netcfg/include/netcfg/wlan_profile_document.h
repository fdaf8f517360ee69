// The Wi-Fi profile documents the wizard writes for the computer's ad hoc link
// to a camera, and the reader that turns a stored profile document back into a
// WlanProfileEntry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "netcfg/interface_list.h"
#include "platform/wlan_profiles.h"

namespace netcfg {

inline constexpr const char* kWlanProfileNamespace =
    "http://www.microsoft.com/networking/WLAN/profile/v1";
inline constexpr const char* kWirelessProvisioningNamespace =
    "http://www.microsoft.com/provisioning/WirelessProfile/2004";
using platform::nm::kMaxSsidBytes;
// Stored documents above this size are not read.
inline constexpr std::size_t kMaxProfileDocumentBytes = 64 * 1024;

// Ad hoc, open, WEP, key index 0; texts as UTF-8. The profile is named after
// the SSID with "-adhoc" appended.
std::string WriteWlanProfileDocument(std::string_view ssid, std::string_view key);
std::string WriteWzcProfileDocument(std::string_view ssid, std::string_view key);

// Fills the codes and key of `entry` from a stored profile document (its name
// stays). False, with the entry unchanged, when the text is not a readable
// profile document (not XML, too large, or carrying a document type).
// `systemIsVista` keeps the rule that a protected WEP key there is 104-bit.
bool ReadWlanProfileDocument(std::string_view text, WlanProfileEntry& entry,
                             bool systemIsVista = false);

// The text at a "/a/b/#text" path below the document's top, matched by exact
// element names; none when a piece matches nothing.
std::optional<std::string> FindTextByPath(std::string_view documentText, std::string_view path);

}  // namespace netcfg
