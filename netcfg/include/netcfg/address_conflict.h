// Whether the computer's own IPv4 set-up is the likely reason a camera could
// not be reached: its routes and adapters as (address, address) pairs, tried
// against three fixed rules. Keeps no state.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace netcfg {

using AddressPair = std::pair<std::string, std::string>;

bool PrefixesDiffer(const std::vector<AddressPair>& pairs);
bool SecondSharedByOtherFirst(const std::vector<AddressPair>& pairs);
bool FirstSecondCrossMatch(const std::vector<AddressPair>& pairs);
bool AnyConflictRule(const std::vector<AddressPair>& pairs);

// (destination, next hop) of the IPv4 routes, loopback, multicast, broadcast,
// unspecified and self routes left out.
std::vector<AddressPair> RoutePairs();
// (first address, first gateway) of each adapter that has both.
std::vector<AddressPair> AdapterPairs();

bool HasRouteConflict();    // false also when the routes cannot be read
bool HasAdapterConflict();  // false also when the adapters cannot be read
bool HasAddressConflict();  // both always run, the routes first
}  // namespace netcfg
