// Wi-Fi profile documents (the WLAN profile schema, version 1) as
// NetworkManager connections and back. The service keeps the keys in its own
// secret storage; a document carries one only on its way in or out.
#pragma once

#include <string>
#include <string_view>

#include "platform/network_manager.h"

namespace platform::nm {

inline constexpr std::size_t kMaxSsidBytes = 32;

// A new connection (fresh uuid) from a profile document; false and `why` when
// the document is not one the service can store (bad SSID, 802.1X, ...).
bool SettingsFromProfileDocument(std::string_view document, Settings& out, std::string& why);

// The profile document of a stored Wi-Fi connection. The key is written, unprotected,
// only when `settings` carry it (secrets the caller was allowed to read).
std::string ProfileDocumentFromSettings(const Settings& settings);

// A Wi-Fi connection that the device may use (no other interface or address bound).
bool ConnectionFitsDevice(const Settings& settings, const Device& device);

}  // namespace platform::nm
