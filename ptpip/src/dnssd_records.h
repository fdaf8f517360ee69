// The DNS-SD module's records: one per service instance name, merged with
// each resolve result.
#pragma once

#include <string_view>
#include <vector>

#include "enum_registry.h"
#include "platform/dnssd.h"

namespace ptpip {

inline constexpr std::size_t kMaxDnsSdRecords = 256;

// The record a resolve result stands for (TXT parsed, name cut to 63 bytes).
ListedDevice RecordFromResolve(const platform::dnssd::Resolved& r);

bool SameInstance(std::string_view a, std::string_view b);  // first 64 bytes

struct DnsSdMerge {
    enum Kind { Nothing, Added, Changed } kind = Nothing;
    std::size_t index = 0;  // of the added or changed record
    ListedDevice gone;      // Changed: the old address with the new values
};
// A known instance takes the new id at once; only a new address, port, id
// numbers or applications count as a change. New instances beyond the limit are dropped.
DnsSdMerge MergeResolved(std::vector<ListedDevice>& records, const ListedDevice& fresh);

}  // namespace ptpip
