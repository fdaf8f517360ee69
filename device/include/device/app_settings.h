// Settings of the program kept in the registry: the language code and the
// password remembered for each device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

// The failure code of ReadRegistryText.
inline constexpr std::uint32_t kRegistryTextFailed = 0x1101;

enum class RegistryView { kDefault = 0, k32Bit = 1, k64Bit = 2 };

// Reads a REG_SZ value with data; 0, else kRegistryTextFailed. `out` is cleared first.
std::uint32_t ReadRegistryText(platform::RegHive root, std::u16string_view subKey,
                               std::u16string_view valueName, RegistryView view,
                               std::u16string& out);

// HKLM SOFTWARE\Zorvel\Linkwright "language" as UTF-8: the 64-bit view, then
// the 32-bit one. The first value found is kept for the process; until then
// each call asks again, and no value gives an empty text.
std::string GetLanguageSetting();

// The password remembered for a device, kept protected for the current user in
// HKLM SOFTWARE\Zorvel\LQ3 Setup\Device\<device GUID text>, value "Key".
namespace DeviceKeyRegistry {

// For the device of the session's responder configuration; empty (or false) without one.
std::string Read();
bool Write(std::string_view password);

// For the device of the given GUID text.
std::string Read(std::u16string_view deviceGuid);
bool Write(std::u16string_view deviceGuid, std::string_view password);

}  // namespace DeviceKeyRegistry
