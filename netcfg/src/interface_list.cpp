#include "netcfg/interface_list.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "device/device_session.h"

namespace netcfg {

namespace {

// Until a real network service is wired in, the computer has no adapters.
class NoNetworkBackend final : public NetworkBackend {
public:
    bool Available() const override { return false; }
    std::vector<AdapterRecord> ListAdapters() override { return {}; }
    int EnableStatic(const std::string&, const std::string&, const std::string&) override {
        return -1;
    }
    int GetBssType(const std::string&) override { return 3; }
    bool SetBssTypeAny(const std::string&) override { return false; }
    bool IsAutoConfigEnabled(const std::string&) override { return false; }
    bool SetProfile(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

std::unique_ptr<NetworkBackend>& BackendSlot() {
    static std::unique_ptr<NetworkBackend> backend;
    return backend;
}

std::vector<std::unique_ptr<InterFace>>& List() {
    static std::vector<std::unique_ptr<InterFace>> list;
    return list;
}

}  // namespace

void WlanProfileEntry::SetKeyMaterial(std::uint32_t length, const std::uint8_t* bytes) {
    key.assign(bytes, bytes + (bytes ? length : 0));
}

void WlanProfileEntry::SetKeyMaterial(std::uint32_t length, const std::uint8_t* bytes,
                                      std::size_t capacity) {
    SetKeyMaterial(static_cast<std::uint32_t>(std::min<std::size_t>(length, capacity)), bytes);
}

std::unique_ptr<NetworkBackend> SetNetworkBackend(std::unique_ptr<NetworkBackend> backend) {
    std::swap(BackendSlot(), backend);
    return backend;
}

NetworkBackend& GetNetworkBackend() {
    auto& slot = BackendSlot();
    if (!slot)
        slot = MakeNetworkManagerBackend();
    if (!slot)
        slot = std::make_unique<NoNetworkBackend>();
    return *slot;
}

int WlanAdapter::GetBssType() const {
    return GetNetworkBackend().GetBssType(owner_.GetAdapterName());
}
bool WlanAdapter::SetBssTypeAny() const {
    return GetNetworkBackend().SetBssTypeAny(owner_.GetAdapterName());
}
bool WlanAdapter::IsAutoConfigEnabled() const {
    return GetNetworkBackend().IsAutoConfigEnabled(owner_.GetAdapterName());
}
bool WlanAdapter::SetProfile(const std::string& ssidUtf8, const std::string& keyUtf8) const {
    return GetNetworkBackend().SetProfile(owner_.GetAdapterName(), ssidUtf8, keyUtf8);
}
bool WlanAdapter::HasUnsetEntry() const {
    for (const auto& e : entries_)
        if (e.bssCode == 0)
            return true;
    return false;
}

class InterFaceListBuilder {
public:
    static std::unique_ptr<InterFace> Make(AdapterRecord record) {
        auto item = std::make_unique<InterFace>(std::move(record));
        for (const auto& a : item->record_.configuredAddresses) {
            if (a == "0.0.0.0")
                continue;
            if (a.rfind("169.254.", 0) == 0)
                item->linkLocal_ = true;
            else if (!item->record_.dhcpEnabled)
                item->static_ = true;
        }
        item->wireless_ = item->record_.ifType == 71;
        if (item->record_.hasWlanPart) {
            item->wireless_ = true;
            item->wlan_ = std::make_unique<WlanAdapter>(*item);
            item->wlan_->entries_ = item->record_.storedProfiles;
        }
        return item;
    }
};

InterFace::InterFace(AdapterRecord record) : record_(std::move(record)) {}
InterFace::~InterFace() = default;

bool InterFace::SetLinkLocalAddress() const {
    // Seeded once: reseeding from the clock per attempt would draw one address ten times.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> octet(2, 249);
    for (int attempt = 0; attempt < 10; ++attempt) {
        char address[20];
        int third = octet(generator);
        int fourth = octet(generator);
        std::snprintf(address, sizeof address, "169.254.%d.%d", third, fourth);
        int result = GetNetworkBackend().EnableStatic(record_.adapterName, address, "255.255.0.0");
        if (result != 93)
            return result == 0;
    }
    return false;
}

bool InterFace::RestoreAutomaticAddressing() const {
    return GetNetworkBackend().RestoreAutomatic(record_.adapterName);
}

bool InitializeNetworkSetup() {
    DeviceSession::Instance().Initialize();
    (void)GetNetworkBackend();  // binds the network service
    RefreshInterFaceList();
    return true;
}

void TerminateNetworkSetup() {
    List().clear();
}

bool IsNetworkServiceAvailable() {
    return GetNetworkBackend().Available();
}

std::string LastNetworkErrorText() {
    return GetNetworkBackend().LastErrorText();
}

bool RefreshInterFaceList() {
    auto& list = List();
    list.clear();
    for (auto& record : GetNetworkBackend().ListAdapters()) {
        if (record.ifType != 6 && record.ifType != 71)
            continue;
        list.push_back(InterFaceListBuilder::Make(std::move(record)));
    }
    return true;
}

const std::vector<std::unique_ptr<InterFace>>& GetInterFaceList() {
    return List();
}

InterFace* FindInterFaceByGuid(const std::string& adapterName) {
    for (const auto& item : List())
        if (item->GetAdapterName() == adapterName)
            return item.get();
    return nullptr;
}

bool HasAutoAddressedWirelessAdapter() {
    for (const auto& item : List())
        if (item->IsWireless() && item->GetWlanAdapter() && item->IsAutoAddressing())
            return true;
    return false;
}

bool HasAutoAddressedWiredAdapter() {
    for (const auto& item : List())
        if (!item->IsWireless() && item->IsAutoAddressing())
            return true;
    return false;
}

}  // namespace netcfg
