// The computer's network service (NetworkManager) over the system D-Bus.
//
// Every call is bounded (kCallTimeout) and answers with an NmError when the
// service is missing, refuses (its own polkit authorisation) or fails; the
// caller turns that into its own failure result.
//
// Adapter identity: AdapterKey() of a device's permanent hardware address (its
// current one where the driver has none), in the braced GUID form the wizard
// uses for adapter names: {4C574E4D-0000-0000-0000-A2B9A6CDB3C9}. Interface
// names ("wlan0") are never keys: they change between boots and devices.
//
// What the wizard creates are named NetworkManager connections carrying a
// `user` setting (linkwright.kind, linkwright.adapter, linkwright.previous), so
// a user sees and removes them in the desktop's network settings and the
// wizard finds its own again.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::nm {

inline constexpr std::chrono::seconds kCallTimeout{10};
// How long an activation may take before the wizard gives up on it.
inline constexpr std::chrono::seconds kActivationBound{40};

// One D-Bus value. Containers keep the signature of their elements so that
// empty arrays can be sent back.
struct Value {
    std::string signature;  // full signature of this value, e.g. "s", "au", "a{sv}"
    std::int64_t i = 0;     // b y n q i u x (and h)
    std::uint64_t u = 0;    // t
    double d = 0;
    std::string s;             // s o g
    std::vector<Value> items;  // a (elements), r (fields), v (one), e (key, value)

    static Value Bool(bool b);
    static Value I32(std::int32_t v);
    static Value U32(std::uint32_t v);
    static Value Str(std::string v);
    static Value Path(std::string v);
    static Value Bytes(const std::string& bytes);
    static Value StrArray(const std::vector<std::string>& v);
    static Value U32Array(const std::vector<std::uint32_t>& v);
    static Value Array(std::string elementSignature, std::vector<Value> elements);
    // a{sv} from a map of names to values.
    static Value VarDict(const std::map<std::string, Value>& entries);
    // a{ss}
    static Value StrDict(const std::map<std::string, std::string>& entries);

    bool AsBool() const { return i != 0; }
    std::string AsBytes() const;  // "ay" as a byte string
    std::vector<std::string> AsStrings() const;
    // a{sv} or a{ss} as a map; variants unwrapped.
    std::map<std::string, Value> AsDict() const;
    const Value& Unwrapped() const;  // the content of a variant, else itself
};

using Setting = std::map<std::string, Value>;
using Settings = std::map<std::string, Setting>;

struct NmError {
    std::string name;     // D-Bus error name; empty: no error
    std::string message;  // the service's own words
    explicit operator bool() const { return !name.empty(); }
    // The service refused for lack of authorisation.
    bool Denied() const;
    // The service is not running (or no system bus).
    bool NotRunning() const;
};

// NetworkManager's device types and states the wizard tells apart.
inline constexpr std::uint32_t kDeviceEthernet = 1;
inline constexpr std::uint32_t kDeviceWifi = 2;
inline constexpr std::uint32_t kDeviceVeth = 20;
inline constexpr std::uint32_t kStateDisconnected = 30;
inline constexpr std::uint32_t kStateActivated = 100;
inline constexpr std::uint32_t kStateFailed = 120;
inline constexpr std::uint32_t kWifiCapAdhoc = 0x80;
inline constexpr std::uint32_t kReasonIpConfigUnavailable = 5;

class Client {
public:
    // A connection of its own to the system bus (DBUS_SYSTEM_BUS_ADDRESS moves
    // it); one per thread.
    static std::unique_ptr<Client> Connect(NmError& error);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Running();

    std::optional<Value> Property(const std::string& path, const std::string& interface,
                                  const std::string& name, NmError& error);
    std::vector<std::string> Devices(NmError& error);
    std::vector<std::string> ListConnections(NmError& error);
    bool GetSettings(const std::string& connection, Settings& out, NmError& error);
    // Settings with the secrets of `setting` merged in (only in memory).
    bool GetSettingsWithSecrets(const std::string& connection, const std::string& setting,
                                Settings& out, NmError& error);
    bool Update(const std::string& connection, const Settings& settings, NmError& error);
    bool Delete(const std::string& connection, NmError& error);
    std::string AddConnection(const Settings& settings, NmError& error);
    std::string Activate(const std::string& connection, const std::string& device, NmError& error);
    bool Disconnect(const std::string& device, NmError& error);
    bool RequestScan(const std::string& device, NmError& error);

    // Records the device's state changes (new state, reason) from now on, so a
    // short-lived state is not missed between two reads.
    void WatchDevice(const std::string& device);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> TakeStateChanges();
    // Waits up to `timeout` for a message from the bus.
    void WaitForMessage(std::chrono::milliseconds timeout);

private:
    explicit Client(void* bus) : bus_(bus) {}
    bool Call(const std::string& path, const std::string& interface, const std::string& method,
              const std::vector<Value>& args, std::vector<Value>* results, NmError& error);
    static int OnStateChanged(void* message, void* self, void* error);
    void* bus_;
    void* slot_ = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> changes_;
};

// What the wizard needs of one network device.
struct Device {
    std::string path;
    std::string interfaceName;
    std::uint32_t type = 0;
    std::string key;              // AdapterKey of its hardware address
    std::string hardwareAddress;  // "A2:B9:A6:CD:B3:C9"
    std::string product;
    std::uint32_t state = 0;
    bool managed = false;
    bool autoconnect = false;
    std::string activeConnection;   // active-connection object, "" when none
    std::string connection;         // its settings object, "" when none
    bool dhcp = false;              // the applied connection obtains IPv4 automatically
    std::vector<std::string> ipv4;  // addresses in use, dotted
    std::string gateway;            // "" when none
    std::uint32_t wifiCapabilities = 0;
    std::uint32_t wifiMode = 0;  // 1 ad hoc, 2 infrastructure, 3 access point

    // The display text: the product where the driver gives one, with the interface.
    std::string Description() const;
};

std::string AdapterKey(const std::string& hardwareAddress);
// The 16 bytes of a key in the GUID layout (first three groups little-endian).
std::optional<std::array<std::uint8_t, 16>> KeyToGuid(const std::string& key);
std::string GuidToKey(const std::array<std::uint8_t, 16>& guid);

std::vector<Device> ListDevices(Client& client, NmError& error);
std::optional<Device> FindDevice(Client& client, const std::string& key, NmError& error);

// The `user` data of a connection's settings ("" when absent).
std::string UserData(const Settings& settings, const std::string& name);
void SetUserData(Settings& settings, const std::string& name, const std::string& value);

struct Ipv4Config {
    bool dhcp = true;
    std::string address;
    std::string mask;
    std::string gateway;  // "" or "0.0.0.0": none
    bool dnsAuto = true;
    std::vector<std::string> dns;
    bool detectConflict = false;  // ask the service to probe the address first
};

enum class AddressResult { kApplied, kInUse, kFailed };

// Gives the device the configuration, through the wizard's own connection: its
// Wi-Fi profile when that is what the device uses, else a connection named
// "Linkwright address (<interface>)" made from the device's current one. A
// return to automatic addressing with automatic DNS removes that connection
// and brings back the one it replaced. Waits up to `bound` for the outcome;
// on failure nothing of this call stays applied.
AddressResult SetDeviceAddressing(Client& client, const Device& device, const Ipv4Config& config,
                                  NmError& error, std::chrono::seconds bound = kActivationBound);

// Waits until the device runs `connection` (state activated) or fails.
// kInUse: the address probe never let the configuration finish.
AddressResult WaitForActivation(Client& client, const std::string& devicePath,
                                const std::string& connection, std::chrono::seconds bound,
                                bool probing, NmError& error);

}  // namespace platform::nm
