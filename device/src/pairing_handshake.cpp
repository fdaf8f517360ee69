#include "device/pairing_handshake.h"

#include "device/device_trace.h"
#include "device/registry_monitor.h"
#include "platform/registry.h"

namespace EnumList {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;

namespace {

constexpr std::u16string_view kPairedList =
    u"SOFTWARE\\Classes\\CLSID\\{b753a2ae-e23a-472d-9d8e-2c5e371ed458}\\Parameters\\PairedList";

std::optional<std::u16string> Text(const RegKey& key, std::u16string_view name, std::size_t max) {
    std::u16string text;
    if (key.GetString(name, text) != RegStatus::Success || text.size() > max)
        return std::nullopt;
    return text;
}

bool IsPair(std::u16string_view protocol) {
    if (protocol.size() != 4)
        return false;
    std::u16string upper;
    for (char16_t c : protocol)
        upper.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    return upper == u"PAIR";
}

// The display name of a listed device that offers pairing.
std::optional<std::u16string> PairingName(const RegKey& list, std::u16string_view subKey) {
    auto device = list.OpenSubKey(subKey, RegAccess::QueryValue);
    if (!device)
        return std::nullopt;
    auto protocol = Text(device.key, u"appProtocol", 255);
    if (!protocol || !IsPair(*protocol))
        return std::nullopt;
    return Text(device.key, u"NAME", 255);
}

}  // namespace

std::vector<PairingDeviceRow> ListPairingDevices() {
    std::vector<PairingDeviceRow> rows;
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey,
                             RegAccess::EnumerateSubKeys | RegAccess::QueryValue);
    if (!list)
        return rows;
    for (const auto& subKey : list.key.SubKeyNames()) {
        if (auto name = PairingName(list.key, subKey))
            rows.push_back({subKey, *name});
    }
    return rows;
}

std::optional<Request> ReadRequest() {
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::QueryValue);
    if (!list)
        return std::nullopt;
    Request r;
    r.guid = Text(list.key, u"GUID", kMaxGuidChars).value_or(u"");
    if (list.key.GetDword(u"STATE", r.state) != RegStatus::Success)
        r.state = 0;
    return r;
}

bool WritePairRequest(std::u16string_view guid) {
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::SetValue);
    if (!list)
        return false;
    // A code left from an earlier pairing must never be taken for this one's.
    (void)list.key.DeleteValue(u"Authenticate");
    (void)list.key.SetString(u"GUID", guid);
    (void)list.key.SetDword(u"STATE", kPairRequest);
    DeviceTrace("CBonjourSelectView::NextButtonClicked STATE=1");
    return true;
}

std::string ReadCode() {
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::QueryValue);
    if (!list)
        return {};
    auto code = Text(list.key, u"Authenticate", kMaxCodeChars);
    if (!code)
        return {};
    std::string narrow;
    for (char16_t c : *code) {
        if (c < 0x20 || c > 0x7E)
            return {};  // the edit takes printable ASCII only: such a code can never match
        narrow.push_back(static_cast<char>(c));
    }
    return narrow;
}

bool IsPairingDevicePresent() {
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey,
                             RegAccess::EnumerateSubKeys | RegAccess::QueryValue);
    if (!list)
        return false;
    auto guid = Text(list.key, u"GUID", kMaxGuidChars);
    if (!guid || guid->empty())
        return false;
    // Names compare exactly as listed: the registry itself ignores case.
    for (const auto& subKey : list.key.SubKeyNames()) {
        if (subKey == *guid)
            return PairingName(list.key, subKey).has_value();
    }
    return false;
}

void RemovePairingDeviceEntry(std::uint32_t state) {
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::AllAccess);
    if (!list)
        return;
    auto guid = Text(list.key, u"GUID", kMaxGuidChars);
    if (guid && !guid->empty())
        (void)list.key.DeleteTree(*guid);
    (void)list.key.SetDword(u"STATE", state);
}

std::int64_t PairedEntryStamp(std::u16string_view guid) {
    if (guid.empty())
        return 0;
    auto paired = RegKey::Open(RegHive::LocalMachine, kPairedList, RegAccess::EnumerateSubKeys);
    if (!paired)
        return 0;
    for (const auto& subKey : paired.key.SubKeyNames()) {
        if (subKey != guid)
            continue;
        auto entry = paired.key.OpenSubKey(subKey, RegAccess::QueryValue);
        platform::RegKeyInfo info;
        if (entry && entry.key.QueryInfo(info) == RegStatus::Success)
            return info.lastWriteUnixNs > 0 ? info.lastWriteUnixNs : 1;
        return 1;
    }
    return 0;
}

bool HasPairedEntry(std::u16string_view guid) {
    return PairedEntryStamp(guid) != 0;
}

}  // namespace EnumList
