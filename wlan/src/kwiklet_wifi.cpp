#include "wlan/kwiklet_wifi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "log.h"
#include "platform/network_manager.h"
#include "platform/text.h"
#include "platform/wlan_profiles.h"
#include "profile_document.h"

namespace KWIKLET {

namespace nm = platform::nm;

namespace {

constexpr std::uint32_t Result(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

constexpr std::chrono::seconds kWatchDeadline{30};
constexpr std::chrono::milliseconds kWatchPoll{500};

std::int32_t FromError(const nm::NmError& e) {
    if (e.Denied())
        return -5;
    if (e.name == "linkwright.NoDevice")
        return -1168;
    return -1;
}

std::string KeyOf(const WiFiInterfaceInfo& info) {
    return nm::GuidToKey(info.guid);
}

std::optional<nm::Device> WifiDevice(nm::Client& client, const WiFiInterfaceInfo& info,
                                     nm::NmError& error) {
    auto d = nm::FindDevice(client, KeyOf(info), error);
    if (d && d->type != nm::kDeviceWifi) {
        error = {"linkwright.NoDevice", "not a Wi-Fi interface"};
        return std::nullopt;
    }
    return d;
}

std::int32_t StateCode(const nm::Device& d) {
    switch (d.state) {
        case 10:
        case 20:
            return 0;
        case 30:
        case 120:
            return 4;
        case 40:
        case 50:
            return 5;
        case 60:
        case 70:
        case 80:
        case 90:
            return 7;
        case 100:
            return d.wifiMode == 1 ? 2 : 1;
        case 110:
            return 3;
        default:
            return -1;
    }
}

}  // namespace

struct KwikletWifiState {
    InterfaceGuid guid{};
    std::u16string expectedName;
    std::unique_ptr<nm::Client> client;  // the "handle"; null when it could not be opened
    std::mutex clientMutex;              // the client serves one call at a time
    std::thread watch;
    std::atomic<int> stop{1};
    std::mutex operationMutex;
    std::mutex notificationMutex;
    std::condition_variable_any wake;  // cuts the watch's sleep short when it is stopped
    std::mutex wakeMutex;
    bool immediate = false;
    void* context = nullptr;
    WiFiNotificationCallback callback = nullptr;

    void Report(WiFiNotificationCode code) {
        std::lock_guard lock(notificationMutex);
        stop = 1;
        if (callback)
            callback(code, context);
    }

    void StopWatch() {
        if (!watch.joinable())
            return;
        stop = 1;
        {
            std::lock_guard lock(wakeMutex);
            wake.notify_all();
        }
        watch.join();
    }

    void RunWatch() {
        if (immediate) {
            Report(WiFiNotificationConnected);
            return;
        }
        nm::NmError error;
        auto own = nm::Client::Connect(error);
        auto deadline = std::chrono::steady_clock::now() + kWatchDeadline;
        WiFiNotificationCode code = WiFiNotificationTimeout;
        std::string key = nm::GuidToKey(guid);
        std::string expected = platform::Utf16ToUtf8(expectedName);
        for (;;) {
            if (stop) {
                code = WiFiNotificationStopped;
                break;
            }
            nm::NmError e;
            auto d = own ? nm::FindDevice(*own, key, e) : std::nullopt;
            if (!d) {
                KwikletWifiLog("[KwikLetWiFi] faild to WlanQueryInterface (%d)", FromError(e));
                code = WiFiNotificationQueryFailed;
                break;
            }
            if (d->state == nm::kStateActivated && !d->connection.empty()) {
                nm::Settings s;
                if (own->GetSettings(d->connection, s, e) && s["connection"]["id"].s == expected) {
                    code = WiFiNotificationConnected;
                    break;
                }
            }
            if (stop) {
                code = WiFiNotificationStopped;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                code = WiFiNotificationTimeout;
                break;
            }
            std::unique_lock lock(wakeMutex);
            wake.wait_for(lock, kWatchPoll, [this] { return stop.load() != 0; });
        }
        Report(code);
    }

    std::int32_t StartWatch() {
        stop = 0;
        try {
            watch = std::thread([this] { RunWatch(); });
        } catch (const std::system_error& e) {
            stop = 1;
            KwikletWifiLog("[KwikLetWiFi] Can't create thread");
            return KwikletWifiResultFromWin32(e.code().value() == EAGAIN ? 8 : 1);
        }
        return 0;
    }
};

KwikletWifiSetting::KwikletWifiSetting() : state_(new KwikletWifiState) {
    nm::NmError error;
    state_->client = nm::Client::Connect(error);
    if (!state_->client)
        KwikletWifiLog("[KwikLetWiFi] Could not open Handle (%u).", 110u);
}

KwikletWifiSetting::~KwikletWifiSetting() {
    state_->StopWatch();
    delete state_;
}

KwikletWifiSetting& KwikletWifiSetting::operator=(const KwikletWifiSetting&) {
    return *this;
}

std::int32_t KwikletWifiSetting::Initialize() {
    return 0;
}

std::uint32_t KwikletWifiSetting::GetWLANInterfaceList(std::vector<WiFiInterfaceInfo>* out) {
    if (!out)
        return Result(-87);
    if (!state_->client)
        return Result(-6);
    std::lock_guard lock(state_->clientMutex);
    nm::NmError error;
    auto devices = nm::ListDevices(*state_->client, error);
    if (error) {
        KwikletWifiLog("[KwikLetWiFi] Faild to WlanEnumInterfaces (%s).", error.name.c_str());
        return Result(FromError(error));
    }
    out->clear();
    for (const auto& d : devices) {
        if (d.type != nm::kDeviceWifi)
            continue;
        WiFiInterfaceInfo info;
        if (auto guid = nm::KeyToGuid(d.key))
            info.guid = *guid;
        info.description = platform::Utf8ToUtf16(d.Description());
        info.adHocCapable = (d.wifiCapabilities & nm::kWifiCapAdhoc) ? 1 : 0;
        out->push_back(std::move(info));
    }
    return 0;
}

namespace {

// The stored Wi-Fi profiles the interface may use, with their settings paths.
std::vector<std::pair<std::string, WiFiProfile>> StoredProfiles(nm::Client& client,
                                                                const nm::Device& d) {
    std::vector<std::pair<std::string, WiFiProfile>> out;
    nm::NmError error;
    for (const auto& path : client.ListConnections(error)) {
        nm::Settings s;
        if (!client.GetSettings(path, s, error) || !nm::ConnectionFitsDevice(s, d))
            continue;
        WiFiProfile p;
        if (ProfileParser(nm::ProfileDocumentFromSettings(s), p) == 0)
            out.emplace_back(path, std::move(p));
    }
    return out;
}

}  // namespace

std::uint32_t KwikletWifiSetting::GetProfileList(const WiFiInterfaceInfo* interface,
                                                 std::vector<WiFiProfile>* profiles) {
    if (!interface || !profiles)
        return Result(-87);
    if (!state_->client)
        return Result(-6);
    std::lock_guard lock(state_->clientMutex);
    nm::NmError error;
    auto d = WifiDevice(*state_->client, *interface, error);
    if (!d)
        return Result(FromError(error));
    for (auto& [path, p] : StoredProfiles(*state_->client, *d))
        profiles->push_back(std::move(p));
    return 0;
}

std::uint32_t KwikletWifiSetting::GetInterfaceStatus(const WiFiInterfaceInfo* interface,
                                                     WiFiInterfaceStatusInfo* status) {
    if (!interface || !status)
        return Result(-87);
    if (!state_->client)
        return Result(-6);
    std::lock_guard lock(state_->clientMutex);
    nm::NmError error;
    auto d = WifiDevice(*state_->client, *interface, error);
    if (!d)
        return Result(FromError(error));
    nm::Settings s;
    if (d->connection.empty() || !state_->client->GetSettings(d->connection, s, error))
        return Result(-5023);
    status->state = StateCode(*d);
    status->profileName = platform::Utf8ToUtf16(s["connection"]["id"].s);
    status->ssid = platform::Utf8ToUtf16(s["802-11-wireless"]["ssid"].AsBytes());
    return 0;
}

std::uint32_t KwikletWifiSetting::RegisterNotification(WiFiNotificationCallback callback,
                                                       void* context) {
    std::lock_guard lock(state_->notificationMutex);
    state_->callback = callback;
    state_->context = context;
    return 0;
}

std::uint32_t KwikletWifiSetting::RegistProfileAndConnect(const WiFiInterfaceInfo* interface,
                                                          WiFiProfile* profile,
                                                          std::int32_t position) {
    if (!interface || !profile || position < 0)
        return Result(-87);
    std::lock_guard operation(state_->operationMutex);
    if (!state_->client)
        return Result(-110);
    if (state_->stop == 0)
        return Result(-170);
    state_->StopWatch();

    std::lock_guard lock(state_->clientMutex);
    nm::Client& client = *state_->client;
    nm::NmError error;
    auto d = WifiDevice(client, *interface, error);
    if (!d)
        return Result(FromError(error));
    bool adhoc = profile->connectionType == u"Independent";
    // Ad hoc only where the device can form such a network.
    if (adhoc && !(d->wifiCapabilities & nm::kWifiCapAdhoc))
        return Result(-1206);

    if (profile->name != profile->ssid)
        profile->name = profile->ssid;
    ProfileValues values;
    std::string document;
    if (KwikletWifiParseProfileValues(*profile, values) != 0 ||
        ProfileGenerator(values, profile->key, document) != 0)
        return Result(-1);
    if (adhoc && profile->name.find(u"-adhoc") == std::u16string::npos)
        profile->name += u"-adhoc";

    nm::Settings settings;
    std::string why;
    if (!nm::SettingsFromProfileDocument(document, settings, why)) {
        KwikletWifiLog("[KwikLetWiFi] %s", why.c_str());
        return Result(-87);
    }
    std::string storedName = settings["connection"]["id"].s;
    settings["connection"]["interface-name"] = nm::Value::Str(d->interfaceName);
    nm::SetUserData(settings, "linkwright.kind", "profile");
    nm::SetUserData(settings, "linkwright.adapter", d->key);

    // The profile stored for this SSID (and one of the same name, which the
    // new one replaces) goes only once the new one is stored.
    auto stored = StoredProfiles(client, *d);
    std::vector<std::string> replaced;
    bool sameSsidFound = false;
    std::int64_t topPriority = 0;
    for (const auto& [path, p] : stored) {
        nm::Settings s;
        if (client.GetSettings(path, s, error))
            topPriority =
                std::max<std::int64_t>(topPriority, s["connection"]["autoconnect-priority"].i);
        bool sameSsid = !sameSsidFound && p.ssid == profile->ssid;
        sameSsidFound |= sameSsid;
        if (sameSsid || platform::Utf16ToUtf8(p.name) == storedName)
            replaced.push_back(path);
    }
    // Position 0 is the most preferred place.
    if (position == 0)
        settings["connection"]["autoconnect-priority"] =
            nm::Value::I32(static_cast<std::int32_t>(std::min<std::int64_t>(topPriority + 1, 999)));

    std::string path = client.AddConnection(settings, error);
    if (path.empty())
        return Result(FromError(error));
    for (const auto& old : replaced) {
        nm::NmError ignored;
        client.Delete(old, ignored);
    }

    if (adhoc) {
        state_->immediate = true;
        return Result(state_->StartWatch());
    }
    state_->immediate = false;
    if (client.Activate(path, d->path, error).empty()) {
        KwikletWifiLog("[KwikLetWiFi] Failed To WlanConnect (%s).", error.name.c_str());
        return Result(FromError(error));
    }
    state_->guid = interface->guid;
    state_->expectedName = profile->name;
    return Result(state_->StartWatch());
}

std::uint32_t KwikletWifiSetting::setInterfaceIPAddress(const WiFiInterfaceInfo* interface,
                                                        const WiFiInterfaceAddrInfo* address) {
    if (!interface || !address)
        return Result(-87);
    std::lock_guard operation(state_->operationMutex);
    if (!state_->client)
        return Result(-1);
    std::lock_guard lock(state_->clientMutex);
    nm::NmError error;
    std::optional<nm::Device> device;
    for (auto& d : nm::ListDevices(*state_->client, error))
        if (platform::Utf8ToUtf16(d.Description()) == interface->description) {
            device = d;
            break;
        }
    if (!device) {
        KwikletWifiLog("[IPCfg] No adapter is described so.");
        return Result(-1);
    }
    nm::Ipv4Config config;
    config.dhcp = address->dhcp != 0;
    config.address = platform::Utf16ToUtf8(address->ipAddress);
    config.mask = platform::Utf16ToUtf8(address->subnetMask);
    config.gateway = platform::Utf16ToUtf8(address->gateway);
    config.dnsAuto = address->dnsAutomatic != 0;
    // An empty or "0.0.0.0" text names no server (automatic DNS sends none).
    for (const auto& server : address->dnsServers) {
        std::string text = platform::Utf16ToUtf8(server);
        if (!text.empty() && text != "0.0.0.0")
            config.dns.push_back(text);
    }
    if (nm::SetDeviceAddressing(*state_->client, *device, config, error) !=
        nm::AddressResult::kApplied) {
        KwikletWifiLog("[IPCfg] The address settings were not applied: %s", error.message.c_str());
        return Result(-1);
    }
    return 0;
}

std::uint32_t KwikletWifiSetting::renewIPAddress(const WiFiInterfaceInfo* interface) {
    if (!interface)
        return Result(-87);
    std::lock_guard operation(state_->operationMutex);
    if (!state_->client)
        return Result(-1);
    std::lock_guard lock(state_->clientMutex);
    nm::NmError error;
    auto d = nm::FindDevice(*state_->client, KeyOf(*interface), error);
    if (!d || d->connection.empty())
        return Result(-1);
    // Activating the running connection again asks for a fresh lease.
    state_->client->WatchDevice(d->path);
    if (state_->client->Activate(d->connection, d->path, error).empty() ||
        nm::WaitForActivation(*state_->client, d->path, d->connection, nm::kActivationBound, false,
                              error) != nm::AddressResult::kApplied) {
        KwikletWifiLog("[IPCfg] %s", error.message.c_str());
        return Result(-1);
    }
    return 0;
}

}  // namespace KWIKLET
