// The device session as the profile code sees it (ProfileSessionContext); it
// is the context in force unless another one is registered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Texts of the XML profile file's header: the language string IDS_APP_TITLE
// and the product version as major.minor. The wizard sets them at start-up.
void SetProfileFileHeaderTexts(std::string appTitle, std::string productVersion);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) into the bytes of
// a GUID as it lies in memory; false when the text is not one.
bool GuidTextToBytes(std::u16string_view text, std::array<std::uint8_t, 16>& guid);
