#include "enum_registry.h"

#include <cstring>

#include "device_report.h"
#include "guid_text.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace ptpip {
namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegStatus;
using platform::RegType;

constexpr RegAccess kWriteAccess = RegAccess::CreateSubKey | RegAccess::SetValue;
constexpr RegAccess kEmptyAccess =
    RegAccess::EnumerateSubKeys | RegAccess::SetValue | RegAccess::QueryValue | RegAccess::Delete;

bool IsUpperHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

// Text padded with zeros to exactly kListedTextBytes, as a REG_SZ.
void SetPaddedText(RegKey& key, std::u16string_view name, std::u16string_view text) {
    std::u16string padded(text.substr(0, kListedTextBytes / 2 - 1));
    padded.resize(kListedTextBytes / 2, u'\0');
    (void)key.SetValue(name, RegType::Sz, padded.data(), kListedTextBytes);
}

void WriteDeviceValues(RegKey& key, const ListedDevice& d, std::u16string_view decodedName) {
    const std::uint8_t* a = d.address;
    auto portBytes = static_cast<std::uint32_t>((d.port >> 8) | ((d.port & 0xFF) << 8));
    (void)key.SetDword(u"IPType", 4);
    (void)key.SetDword(u"IPV4_1", a[0]);
    (void)key.SetDword(u"IPV4_2", a[1]);
    (void)key.SetDword(u"IPV4_3", a[2]);
    (void)key.SetDword(u"IPV4_4", a[3]);
    (void)key.SetDword(u"IPV4Port", portBytes);
    (void)key.SetDword(u"IPV6_1", static_cast<std::uint32_t>(a[0] | a[1] << 8 | a[2] << 16 |
                                                             std::uint32_t{a[3]} << 24));
    (void)key.SetDword(u"IPV6_2", portBytes);
    (void)key.SetDword(u"IPV6_3", 0);
    (void)key.SetDword(u"IPV6_4", 0);
    (void)key.SetDword(u"IPV6Port", 0);
    (void)key.SetDword(u"vendorID", d.vendorId);
    (void)key.SetDword(u"productID", d.productId);
    (void)key.SetDword(u"SEQ", d.sequence);
    (void)key.SetDword(u"VER", d.version);
    SetPaddedText(key, u"NAME", decodedName.substr(0, kListedNameChars));
    SetPaddedText(key, u"URL", ListedDeviceUrl(d));
    for (std::size_t i = 0; i < d.applications.size(); ++i) {
        std::u16string name = platform::Utf8ToUtf16("APP" + std::to_string(i + 1));
        (void)key.SetString(name, d.applications[i], RegType::Sz, platform::RegTerminator::Omit);
    }
    if (!d.applications.empty())
        (void)key.SetString(u"appProtocol", d.applications[0], RegType::Sz,
                            platform::RegTerminator::Omit);
}

bool ReadDword(const RegKey& key, std::u16string_view name, std::uint32_t& out) {
    std::uint32_t value = 0, size = sizeof value;
    RegType type = RegType::None;
    if (key.QueryValue(name, &type, &value, &size) != RegStatus::Success || size != sizeof value)
        return false;
    out = value;
    return true;
}

// A wide string of at most maxBytes (with its zero); nothing when longer or absent.
std::optional<std::u16string> ReadText(const RegKey& key, std::u16string_view name,
                                       std::uint32_t maxBytes) {
    std::u16string buffer(maxBytes / 2, u'\0');
    std::uint32_t size = maxBytes;
    RegType type = RegType::None;
    if (key.QueryValue(name, &type, buffer.data(), &size) != RegStatus::Success)
        return std::nullopt;
    buffer.resize(size / 2);
    if (auto zero = buffer.find(u'\0'); zero != std::u16string::npos)
        buffer.resize(zero);
    return buffer;
}

}  // namespace

bool IsDeviceKeyName(std::u16string_view name) {
    if (name.size() != 38 || name.front() != u'{' || name.back() != u'}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? name[i] != u'-' : !IsUpperHex(name[i]))
            return false;
    }
    return true;
}

std::u16string ListedDeviceUrl(const ListedDevice& d) {
    std::string text = "ptp://" + std::to_string(d.address[0]) + "." +
                       std::to_string(d.address[1]) + "." + std::to_string(d.address[2]) + "." +
                       std::to_string(d.address[3]) + ":" + std::to_string(d.port) + "/";
    return platform::Utf8ToUtf16(text);
}

void WriteEnumListEntry(const ListedDevice& device, std::u16string_view decodedName, bool arrived,
                        ReportFunction report, void* context) {
    std::u16string url = ListedDeviceUrl(device);
    OwnedReport r(arrived ? ptpi::kReportArrived : ptpi::kReportGone, std::u16string(decodedName),
                  device.deviceId, HexId(device.vendorId), HexId(device.productId));
    r.SetVersion(device.version);
    r.SetApplications(device.applications);

    if (IsDeviceKeyName(device.deviceId)) {
        if (auto list = RegKey::Create(RegHive::LocalMachine, kEnumListKey, kWriteAccess)) {
            if (arrived) {
                if (auto sub = list.key.CreateSubKey(device.deviceId, kWriteAccess))
                    WriteDeviceValues(sub.key, device, decodedName);
            } else {
                list.key.Close();
                if (auto del = RegKey::Open(RegHive::LocalMachine, kEnumListKey, kEmptyAccess))
                    (void)del.key.DeleteTree(device.deviceId);
            }
        }
    }
    report(context, url.c_str(), r.get());
}

void ResetEnumList() {
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, kEmptyAccess);
    if (!list)
        return;
    (void)list.key.DeleteTree();
    (void)list.key.SetDword(u"STATE", static_cast<std::uint32_t>(PairingState::Idle));
}

void WriteState(PairingState state) {
    if (auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::SetValue))
        (void)list.key.SetDword(u"STATE", static_cast<std::uint32_t>(state));
}

void WriteAuthenticate(std::string_view digits) {
    if (auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::SetValue))
        (void)list.key.SetValueNarrow("Authenticate", RegType::Sz, digits.data(),
                                      static_cast<std::uint32_t>(digits.size()));
}

std::optional<PairingRequest> ReadPairingRequest() {
    auto list = RegKey::Open(RegHive::LocalMachine, kEnumListKey, RegAccess::QueryValue);
    if (!list)
        return std::nullopt;
    PairingRequest r;
    if (!ReadDword(list.key, u"STATE", r.state))
        return std::nullopt;
    auto guidText = ReadText(list.key, u"GUID", 80);
    if (!guidText || !IsDeviceKeyName(*guidText))
        return r;
    r.guidText = *guidText;
    r.guid = ParseGuidText(*guidText);
    auto device = list.key.OpenSubKey(*guidText, RegAccess::QueryValue);
    if (!device)
        return r;
    if (!ReadDword(device.key, u"vendorID", r.vendorId) ||
        !ReadDword(device.key, u"productID", r.productId) ||
        !ReadDword(device.key, u"SEQ", r.sequence) || !ReadDword(device.key, u"VER", r.version))
        return r;
    r.haveDevice = true;
    auto name = ReadText(device.key, u"NAME", 512);
    if (!name)
        return r;
    r.name = *name;
    if (auto url = ReadText(device.key, u"URL", 128))
        r.url = *url;
    return r;
}

void WritePairedListEntry() {
    auto list = RegKey::Create(RegHive::LocalMachine, kPairedListKey, kWriteAccess);
    if (!list)
        return;
    auto request = ReadPairingRequest();
    if (!request || !request->guidText)
        return;
    auto entry = list.key.CreateSubKey(*request->guidText, kWriteAccess);
    if (!entry)
        return;
    (void)entry.key.SetValueNarrow("appProtocol", RegType::Sz, "LQ3T", 4);
    (void)entry.key.SetValueNarrow("enumeratorID", RegType::Sz, "ZvPtpEnumLQ3", 12);
    (void)entry.key.SetDword(u"flags", 1);
    (void)entry.key.SetDword(u"productID", request->productId);
    (void)entry.key.SetDword(u"vendorID", request->vendorId);
}

}  // namespace ptpip
