// The adapter list's facts from NetworkManager, and the wizard's changes through it.
#include <memory>
#include <string>

#include "netcfg/interface_list.h"
#include "netcfg/wlan_profile_document.h"
#include "platform/network_manager.h"
#include "platform/text.h"
#include "platform/wlan_profiles.h"

namespace netcfg {

namespace {

namespace nm = platform::nm;

class NetworkManagerBackend final : public NetworkBackend {
public:
    bool Available() const override {
        auto* self = const_cast<NetworkManagerBackend*>(this);
        return self->Client() != nullptr;
    }

    std::vector<AdapterRecord> ListAdapters() override {
        std::vector<AdapterRecord> records;
        auto* client = Client();
        if (!client)
            return records;
        nm::NmError error;
        auto devices = nm::ListDevices(*client, error);
        std::vector<std::string> connections;
        if (!devices.empty())
            connections = client->ListConnections(error);
        for (const auto& d : devices) {
            AdapterRecord r;
            r.adapterName = d.key;
            r.interfaceName = d.interfaceName;
            r.description = platform::Utf8ToUtf16(d.Description());
            r.ifType = d.type == nm::kDeviceWifi ? 71 : 6;
            r.dhcpEnabled = d.dhcp;
            r.configuredAddresses = d.ipv4;
            r.hasWlanPart = d.type == nm::kDeviceWifi && d.managed;
            if (r.hasWlanPart)
                r.storedProfiles = StoredProfiles(*client, d, connections);
            records.push_back(std::move(r));
        }
        return records;
    }

    int EnableStatic(const std::string& adapterName, const std::string& address,
                     const std::string& mask) override {
        nm::Ipv4Config config;
        config.dhcp = false;
        config.address = address;
        config.mask = mask;
        config.detectConflict = true;
        switch (Apply(adapterName, config)) {
            case nm::AddressResult::kApplied:
                return 0;
            case nm::AddressResult::kInUse:
                return 93;
            default:
                return -1;
        }
    }

    bool RestoreAutomatic(const std::string& adapterName) override {
        return Apply(adapterName, nm::Ipv4Config{}) == nm::AddressResult::kApplied;
    }

    int GetBssType(const std::string& adapterName) override {
        auto d = Find(adapterName);
        if (!d || d->type != nm::kDeviceWifi)
            return 3;
        return d->wifiMode == 1 ? 1 : d->wifiMode == 2 ? 0 : 3;
    }

    // The service chooses the network type per profile, so "any" is what it does.
    bool SetBssTypeAny(const std::string& adapterName) override {
        auto d = Find(adapterName);
        return d && d->type == nm::kDeviceWifi && d->managed;
    }

    bool IsAutoConfigEnabled(const std::string& adapterName) override {
        auto d = Find(adapterName);
        return d && d->type == nm::kDeviceWifi && d->managed && d->autoconnect;
    }

    bool SetProfile(const std::string& adapterName, const std::string& ssidUtf8,
                    const std::string& keyUtf8) override {
        auto d = Find(adapterName);
        if (!d || d->type != nm::kDeviceWifi)
            return Fail("The Wi-Fi adapter is no longer there.");
        if (ssidUtf8.empty() || ssidUtf8.size() > kMaxSsidBytes)
            return Fail("The network name must be 1 to 32 bytes long.");
        if (!(d->wifiCapabilities & nm::kWifiCapAdhoc))
            return Fail("This Wi-Fi adapter cannot join a direct (ad hoc) network.");
        std::string document = WriteWlanProfileDocument(ssidUtf8, keyUtf8);
        nm::Settings settings;
        std::string why;
        if (!nm::SettingsFromProfileDocument(document, settings, why))
            return Fail(why);
        auto& conn = settings["connection"];
        conn["interface-name"] = nm::Value::Str(d->interfaceName);
        nm::SetUserData(settings, "linkwright.kind", "profile");
        nm::SetUserData(settings, "linkwright.adapter", d->key);
        auto* client = Client();
        nm::NmError error;
        // Never over an existing profile of that name: the stored one stays.
        for (const auto& path : client->ListConnections(error)) {
            nm::Settings s;
            if (client->GetSettings(path, s, error) && s["connection"]["id"].s == conn["id"].s)
                return Fail("A Wi-Fi profile of that name is already stored.");
        }
        if (client->AddConnection(settings, error).empty())
            return Fail(Explain(error));
        return true;
    }

    std::string LastErrorText() const override { return lastError_; }

private:
    nm::Client* Client() {
        if (client_ && client_->Running())
            return client_.get();
        nm::NmError error;
        client_ = nm::Client::Connect(error);
        if (client_ && client_->Running())
            return client_.get();
        lastError_ = "NetworkManager is not running on this computer.";
        client_.reset();
        return nullptr;
    }

    std::optional<nm::Device> Find(const std::string& adapterName) {
        auto* client = Client();
        if (!client)
            return std::nullopt;
        nm::NmError error;
        auto d = nm::FindDevice(*client, adapterName, error);
        if (!d)
            lastError_ = "The network adapter is no longer there.";
        return d;
    }

    nm::AddressResult Apply(const std::string& adapterName, const nm::Ipv4Config& config) {
        auto d = Find(adapterName);
        if (!d)
            return nm::AddressResult::kFailed;
        nm::NmError error;
        auto result = nm::SetDeviceAddressing(*Client(), *d, config, error);
        if (result != nm::AddressResult::kApplied)
            lastError_ = Explain(error);
        return result;
    }

    std::vector<WlanProfileEntry> StoredProfiles(nm::Client& client, const nm::Device& d,
                                                 const std::vector<std::string>& connections) {
        std::vector<WlanProfileEntry> entries;
        nm::NmError error;
        for (const auto& path : connections) {
            nm::Settings s;
            if (!client.GetSettings(path, s, error) || !nm::ConnectionFitsDevice(s, d))
                continue;
            // Keys come only from the service's secret storage, and only when it lets this user see
            // them.
            nm::Settings withSecrets;
            if (s.count("802-11-wireless-security") &&
                client.GetSettingsWithSecrets(path, "802-11-wireless-security", withSecrets, error))
                s = withSecrets;
            WlanProfileEntry entry;
            entry.name = s["connection"]["id"].s;
            ReadWlanProfileDocument(nm::ProfileDocumentFromSettings(s), entry);
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    bool Fail(const std::string& why) {
        lastError_ = why;
        return false;
    }

    static std::string Explain(const nm::NmError& error) {
        if (error.Denied())
            return "NetworkManager did not allow this change. Ask your administrator for the "
                   "right to change network settings, or make the change in the desktop's "
                   "network settings.";
        if (error.NotRunning())
            return "NetworkManager is not running on this computer.";
        return "NetworkManager could not make the change: " + error.message;
    }

    std::unique_ptr<nm::Client> client_;
    std::string lastError_;
};

}  // namespace

std::unique_ptr<NetworkBackend> MakeNetworkManagerBackend() {
    return std::make_unique<NetworkManagerBackend>();
}

}  // namespace netcfg
