// The WLAN set-up library (libKwikletWifi64.so): the computer's Wi-Fi
// interfaces, registering a profile and connecting with it, a watch that
// reports the outcome once, and the interface's address settings.
//
// Results are unsigned 32-bit numbers carrying a signed value: 0 success,
// otherwise negative (-87 invalid argument, -110 no client, -170 a watch runs,
// -1206 ad hoc refused, -5 refused by the network service, -5023 no connection).
//
// An interface's GUID is the computer's adapter key (see
// platform/network_manager.h) in GUID byte order, the same key the wizard's
// adapter list uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#define KWIKLET_API __attribute__((visibility("default")))

namespace KWIKLET {

using InterfaceGuid = std::array<std::uint8_t, 16>;

struct KWIKLET_API WiFiInterfaceInfo {
    WiFiInterfaceInfo();
    WiFiInterfaceInfo(const WiFiInterfaceInfo& other);
    WiFiInterfaceInfo(WiFiInterfaceInfo&& other) noexcept;
    ~WiFiInterfaceInfo();
    WiFiInterfaceInfo& operator=(const WiFiInterfaceInfo& other);
    WiFiInterfaceInfo& operator=(WiFiInterfaceInfo&& other) noexcept;

    InterfaceGuid guid{};
    std::u16string description;
    std::int32_t adHocCapable = 0;  // 1: the device can form an ad hoc network
};

struct KWIKLET_API WiFiProfile {
    WiFiProfile();
    WiFiProfile(const WiFiProfile& other);
    WiFiProfile(WiFiProfile&& other) noexcept;
    ~WiFiProfile();
    WiFiProfile& operator=(const WiFiProfile& other);
    WiFiProfile& operator=(WiFiProfile&& other) noexcept;

    std::u16string name;
    std::u16string ssid;
    std::u16string connectionType;  // u"Infrastructure" or u"Independent"
    std::int32_t security = 0;      // 0 none, 1 secured
    std::u16string authentication;  // open shared WPA WPAPSK WPA2 WPA2PSK
    std::u16string encryption;      // none WEP WEP40 WEP104 TKIP AES
    std::u16string key;
};

struct KWIKLET_API WiFiInterfaceStatusInfo {
    WiFiInterfaceStatusInfo();
    WiFiInterfaceStatusInfo(const WiFiInterfaceStatusInfo& other);
    WiFiInterfaceStatusInfo(WiFiInterfaceStatusInfo&& other) noexcept;
    ~WiFiInterfaceStatusInfo();
    WiFiInterfaceStatusInfo& operator=(const WiFiInterfaceStatusInfo& other);
    WiFiInterfaceStatusInfo& operator=(WiFiInterfaceStatusInfo&& other) noexcept;

    // 0 not ready, 1 connected, 2 ad hoc formed, 3 disconnecting, 4 disconnected,
    // 5 associating, 6 discovering, 7 authenticating, -1 other
    std::int32_t state = 0;
    std::u16string profileName;
    std::u16string ssid;
};

struct KWIKLET_API WiFiInterfaceAddrInfo {
    WiFiInterfaceAddrInfo();
    WiFiInterfaceAddrInfo(const WiFiInterfaceAddrInfo& other);
    WiFiInterfaceAddrInfo(WiFiInterfaceAddrInfo&& other) noexcept;
    ~WiFiInterfaceAddrInfo();
    WiFiInterfaceAddrInfo& operator=(const WiFiInterfaceAddrInfo& other);
    WiFiInterfaceAddrInfo& operator=(WiFiInterfaceAddrInfo&& other) noexcept;

    std::int32_t dhcp = 0;
    std::u16string ipAddress;
    std::u16string subnetMask;
    std::u16string gateway;
    std::int32_t dnsAutomatic = 0;
    std::u16string dnsServers[2];  // an empty or "0.0.0.0" second server: none
};

enum WiFiNotificationCode : std::int32_t {
    WiFiNotificationConnected = 0,
    WiFiNotificationTimeout = 2,
    WiFiNotificationQueryFailed = 3,
    WiFiNotificationStopped = 4,
};

using WiFiNotificationCallback = void (*)(WiFiNotificationCode code, void* context);

struct KwikletWifiState;

class KWIKLET_API KwikletWifiSetting {
public:
    KwikletWifiSetting();
    ~KwikletWifiSetting();
    KwikletWifiSetting(const KwikletWifiSetting&) = delete;
    // Shares nothing and changes nothing: two objects never own one state.
    KwikletWifiSetting& operator=(const KwikletWifiSetting& other);

    // Nothing to prepare per thread here; kept for the callers' start-up order.
    static std::int32_t Initialize();

    std::uint32_t GetWLANInterfaceList(std::vector<WiFiInterfaceInfo>* interfaces);
    std::uint32_t GetProfileList(const WiFiInterfaceInfo* interface,
                                 std::vector<WiFiProfile>* profiles);
    std::uint32_t RegistProfileAndConnect(const WiFiInterfaceInfo* interface, WiFiProfile* profile,
                                          std::int32_t position);
    std::uint32_t GetInterfaceStatus(const WiFiInterfaceInfo* interface,
                                     WiFiInterfaceStatusInfo* status);
    std::uint32_t RegisterNotification(WiFiNotificationCallback callback, void* context);
    std::uint32_t setInterfaceIPAddress(const WiFiInterfaceInfo* interface,
                                        const WiFiInterfaceAddrInfo* address);
    std::uint32_t renewIPAddress(const WiFiInterfaceInfo* interface);

private:
    KwikletWifiState* state_;
};

// The result of a Windows-style error code (0, 5, 6, 8, 85, 87, 110, 170, 183,
// 1168, 1169, 1206, 5023 keep their value, negated; anything else is -1).
KWIKLET_API std::int32_t KwikletWifiResultFromWin32(std::int64_t code);

}  // namespace KWIKLET
