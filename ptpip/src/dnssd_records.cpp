#include "dnssd_records.h"

#include <algorithm>

#include "txt_record.h"

namespace ptpip {
namespace {
constexpr std::size_t kInstanceBytes = 63;
constexpr std::size_t kCompareBytes = 64;
}  // namespace

bool SameInstance(std::string_view a, std::string_view b) {
    return a.substr(0, kCompareBytes) == b.substr(0, kCompareBytes);
}

ListedDevice RecordFromResolve(const platform::dnssd::Resolved& r) {
    TxtValues txt;
    (void)ParseTxtRecord(r.txt, txt);
    ListedDevice d;
    std::uint32_t a = r.address.value;
    d.address[0] = static_cast<std::uint8_t>(a >> 24);
    d.address[1] = static_cast<std::uint8_t>(a >> 16);
    d.address[2] = static_cast<std::uint8_t>(a >> 8);
    d.address[3] = static_cast<std::uint8_t>(a);
    d.port = r.port;
    d.instanceName = r.instance.substr(0, kInstanceBytes);
    d.deviceId = txt.deviceId;
    d.vendorId = txt.vendorId;
    d.productId = txt.productId;
    d.sequence = txt.sequence;
    d.version = txt.version;
    d.applications = txt.applications;
    return d;
}

DnsSdMerge MergeResolved(std::vector<ListedDevice>& records, const ListedDevice& fresh) {
    DnsSdMerge out;
    auto it = std::find_if(records.begin(), records.end(), [&](const ListedDevice& d) {
        return SameInstance(d.instanceName, fresh.instanceName);
    });
    if (it == records.end()) {
        if (records.size() >= kMaxDnsSdRecords)
            return out;
        records.push_back(fresh);
        out.kind = DnsSdMerge::Added;
        out.index = records.size() - 1;
        return out;
    }
    ListedDevice& d = *it;
    d.deviceId = fresh.deviceId;
    bool addressChanged =
        !std::equal(std::begin(d.address), std::end(d.address), std::begin(fresh.address)) ||
        d.port != fresh.port;
    bool valuesChanged = d.vendorId != fresh.vendorId || d.productId != fresh.productId ||
                         d.sequence != fresh.sequence || d.version != fresh.version ||
                         d.applications != fresh.applications;
    if (!addressChanged && !valuesChanged)
        return out;
    out.kind = DnsSdMerge::Changed;
    out.index = static_cast<std::size_t>(it - records.begin());
    out.gone = fresh;
    std::copy(std::begin(d.address), std::end(d.address), out.gone.address);
    out.gone.port = d.port;
    out.gone.instanceName = d.instanceName;
    d = fresh;
    return out;
}

}  // namespace ptpip
