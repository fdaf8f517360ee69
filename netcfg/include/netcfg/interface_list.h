// The computer's network adapters as the wizard sees them: one InterFace per
// Ethernet or Wi-Fi adapter, with its WLAN part and the Wi-Fi profiles stored
// for it. Everything runs on the ui thread.
//
// Identity: an adapter's name (GetAdapterName) is a stable key, not an interface
// name: the braced GUID form of the adapter's permanent hardware address, as
// platform/network_manager.h makes it (the Wi-Fi library names interfaces by
// the same 16 bytes). A page that remembers an adapter across RefreshInterFaceList keeps the
// name and looks it up again with FindInterFaceByGuid. InterFace and WlanAdapter
// pointers are invalid after a refresh.
//
// Where the facts come from is a NetworkBackend: the real one talks to
// NetworkManager; tests install one that describes the adapters they need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netcfg {

// One stored Wi-Fi profile of an interface.
struct WlanProfileEntry {
    std::string name;              // profile name, UTF-8
    std::int32_t bssCode = 3;      // 0 infrastructure, 1 ad hoc, 3 other
    std::int32_t authCode = -1;    // 0 open, 1 shared, 2 WPA-PSK, 4 WPA2-PSK, 5 SAE, 6 WPA2/SAE, -1
    std::int32_t cipherCode = -1;  // 0 none, 1 WEP-40, 2 WEP-104, 3 TKIP, 4 AES, -1
    std::uint32_t keyIsText = 1;   // 0: key bytes are binary (written as upper-case hex)
    std::vector<std::uint8_t> key;  // key material without terminator; empty when none was given
    std::uint32_t keyIndex = 1;     // 1-based
    std::uint32_t channel = 0;      // 0 when unknown

    void SetKeyMaterial(std::uint32_t length, const std::uint8_t* bytes);
    // The same for a key held in a buffer of `capacity` bytes: a length field
    // that claims more than the buffer holds takes only what is there.
    void SetKeyMaterial(std::uint32_t length, const std::uint8_t* bytes, std::size_t capacity);
    std::uint32_t KeyLength() const { return static_cast<std::uint32_t>(key.size()); }
};

// What a backend reports of one adapter.
struct AdapterRecord {
    std::string adapterName;     // stable key (see above)
    std::string interfaceName;   // e.g. "wlan0"; display and diagnostics only
    std::u16string description;  // display text
    std::uint32_t ifType = 6;    // 6 Ethernet, 71 IEEE 802.11; others are not listed
    bool dhcpEnabled = false;
    std::vector<std::string> configuredAddresses;  // IPv4 texts the adapter is set up with
    bool hasWlanPart = false;                      // the Wi-Fi service manages this interface
    std::vector<WlanProfileEntry> storedProfiles;  // in the order the backend lists them
};

// The computer's network service. Results follow the system's conventions:
// EnableStatic returns 0 on success, 93 when the address is in use on the network,
// any other value (-1 for a failed step) ends the attempts.
class NetworkBackend {
public:
    virtual ~NetworkBackend() = default;
    virtual bool Available() const = 0;  // false: no network service on this computer
    virtual std::vector<AdapterRecord> ListAdapters() = 0;
    virtual int EnableStatic(const std::string& adapterName, const std::string& address,
                             const std::string& mask) = 0;
    // WLAN side; the codes are those of WlanAdapter below.
    virtual int GetBssType(const std::string& adapterName) = 0;
    virtual bool SetBssTypeAny(const std::string& adapterName) = 0;
    virtual bool IsAutoConfigEnabled(const std::string& adapterName) = 0;
    virtual bool SetProfile(const std::string& adapterName, const std::string& ssidUtf8,
                            const std::string& keyUtf8) = 0;
    // Takes the adapter back to automatic addressing, bringing back the set-up
    // it had before the wizard changed it. True when that is done.
    virtual bool RestoreAutomatic(const std::string& adapterName) {
        (void)adapterName;
        return false;
    }
    // What the last failed call found, in words for the user ("" when none).
    virtual std::string LastErrorText() const { return {}; }
};

// The backend over the computer's NetworkManager (the default).
std::unique_ptr<NetworkBackend> MakeNetworkManagerBackend();

// Installs the backend used from the next RefreshInterFaceList on (null: the
// default NetworkManager backend). Returns the one it replaces.
std::unique_ptr<NetworkBackend> SetNetworkBackend(std::unique_ptr<NetworkBackend> backend);
NetworkBackend& GetNetworkBackend();

class InterFace;

class WlanAdapter {
public:
    explicit WlanAdapter(InterFace& owner) : owner_(owner) {}
    int GetBssType() const;  // 0 infrastructure, 1 ad hoc, 3 any or unknown
    bool SetBssTypeAny() const;
    bool IsAutoConfigEnabled() const;
    bool SetProfile(const std::string& ssidUtf8, const std::string& keyUtf8) const;
    bool HasUnsetEntry() const;  // an infrastructure profile is stored
    const WlanAdapter& Self() const { return *this; }
    const std::vector<WlanProfileEntry>& Entries() const { return entries_; }
    InterFace& Owner() const { return owner_; }

private:
    friend class InterFaceListBuilder;
    InterFace& owner_;
    std::vector<WlanProfileEntry> entries_;
};

class InterFace {
public:
    explicit InterFace(AdapterRecord record);
    virtual ~InterFace();
    InterFace(const InterFace&) = delete;
    InterFace& operator=(const InterFace&) = delete;

    const std::string& GetAdapterName() const { return record_.adapterName; }
    bool IsWireless() const { return wireless_; }
    WlanAdapter* GetWlanAdapter() const { return wlan_.get(); }
    bool HasLinkLocalAddress() const { return linkLocal_; }
    bool HasStaticAddress() const { return static_; }
    bool IsAutoAddressing() const { return record_.dhcpEnabled || linkLocal_; }
    std::u16string GetIpAddressText() const { return record_.description; }
    // Gives the adapter a random 169.254.x.y/16 address (x, y in 2..249), trying up
    // to 10 addresses while the network answers that one is in use. True when
    // an address was set; otherwise LastNetworkErrorText() says why.
    bool SetLinkLocalAddress() const;
    // Back to automatic addressing as the adapter had it before the wizard.
    bool RestoreAutomaticAddressing() const;
    const AdapterRecord& Record() const { return record_; }

private:
    friend class InterFaceListBuilder;
    AdapterRecord record_;
    bool wireless_ = false;
    bool static_ = false;
    bool linkLocal_ = false;
    std::unique_ptr<WlanAdapter> wlan_;
};

// Start-up and exit steps of the wizard's network layer.
bool InitializeNetworkSetup();
void TerminateNetworkSetup();

// Rebuilds the list from the backend; earlier InterFace pointers become invalid.
bool RefreshInterFaceList();
const std::vector<std::unique_ptr<InterFace>>& GetInterFaceList();
InterFace* FindInterFaceByGuid(const std::string& adapterName);
bool HasAutoAddressedWirelessAdapter();
bool HasAutoAddressedWiredAdapter();
// False when the computer's network service is not running; the network pages
// say so and the rest of the wizard goes on.
bool IsNetworkServiceAvailable();
std::string LastNetworkErrorText();

}  // namespace netcfg
