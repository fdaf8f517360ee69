// Readers of the three configuration files the program reads and never
// writes: the camera categories, the accepted cameras (PIDs) and the links.
// Each takes the whole file text and fills the device session's tables.
#pragma once

#include <string_view>

class DeviceSession;

namespace ConfigXml {

// True when the whole text was understood; then the reader's tables are
// replaced (and the category is 0 until the next lookup). On false the session
// is left as it was, never half filled.
bool ReadCategories(std::string_view text, DeviceSession& session);
bool ReadCameraInfo(std::string_view text, DeviceSession& session);
bool ReadLinks(std::string_view text, DeviceSession& session);

// The same on DeviceSession::Instance().
bool ReadCategories(std::string_view text);
bool ReadCameraInfo(std::string_view text);
bool ReadLinks(std::string_view text);

}  // namespace ConfigXml
