// The WLAN profile document the library writes from a WiFiProfile, and reads back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wlan/kwiklet_wifi.h"

namespace KWIKLET {

// The profile's texts as the numeric values of the Wi-Fi service's records.
struct ProfileValues {
    std::u16string name;
    std::uint32_t ssidLength = 0;  // bytes
    std::uint8_t ssid[32] = {};
    std::uint32_t bssType = 0;  // 1 infrastructure, 2 independent, 3 any
    bool securityEnabled = false;
    std::uint32_t authAlgorithm = 0;    // 1 open 2 shared 3 WPA 4 WPA-PSK 6 RSNA 7 RSNA-PSK
    std::uint32_t cipherAlgorithm = 0;  // 0 none 1 WEP40 2 TKIP 4 CCMP 5 WEP104 0x101 WEP
};

// 0, or -87 when a text is not accepted (an SSID of 0 or more than 32 bytes included).
std::int32_t KwikletWifiParseProfileValues(const WiFiProfile& profile, ProfileValues& out);
// 0 and the document (UTF-8), or -1.
std::int32_t ProfileGenerator(const ProfileValues& values, std::u16string_view key,
                              std::string& document);
// 0, or -1 with `profile` untouched when the text is not a profile document.
std::int32_t ProfileParser(std::string_view document, WiFiProfile& profile);

}  // namespace KWIKLET
