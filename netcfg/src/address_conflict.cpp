#include "netcfg/address_conflict.h"

#include "platform/net.h"

namespace netcfg {

namespace {

// The text before the third dot; fewer dots give the empty prefix.
std::string Prefix(const std::string& address) {
    std::size_t pos = 0;
    for (int dots = 0; dots < 3; ++dots) {
        pos = address.find('.', pos);
        if (pos == std::string::npos)
            return {};
        ++pos;
    }
    return address.substr(0, pos - 1);
}

bool Ignored(const std::string& a) {
    return a == "127.0.0.1" || a == "0.0.0.0" || a == "127.0.0.0" || a == "224.0.0.0" ||
           a == "255.255.255.255";
}

}  // namespace

bool PrefixesDiffer(const std::vector<AddressPair>& pairs) {
    for (const auto& [first, second] : pairs)
        if (Prefix(first) != Prefix(second))
            return true;
    return false;
}

bool SecondSharedByOtherFirst(const std::vector<AddressPair>& pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[i].second == pairs[j].second && pairs[i].first != pairs[j].first)
                return true;
    return false;
}

bool FirstSecondCrossMatch(const std::vector<AddressPair>& pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[i].first == pairs[j].second || pairs[i].second == pairs[j].first)
                return true;
    return false;
}

bool AnyConflictRule(const std::vector<AddressPair>& pairs) {
    return PrefixesDiffer(pairs) || SecondSharedByOtherFirst(pairs) || FirstSecondCrossMatch(pairs);
}

std::vector<AddressPair> RoutePairs() {
    std::vector<AddressPair> pairs;
    auto routes = platform::ListRoutes();
    if (!routes)
        return pairs;
    for (const auto& r : *routes) {
        std::string destination = r.destination.ToString();
        std::string hop = r.gateway.ToString();
        if (Ignored(destination) || Ignored(hop) || destination == hop)
            continue;
        pairs.emplace_back(destination, hop);
    }
    return pairs;
}

std::vector<AddressPair> AdapterPairs() {
    std::vector<AddressPair> pairs;
    auto adapters = platform::ListAdapters();
    if (!adapters)
        return pairs;
    for (const auto& a : *adapters) {
        if (a.kind == platform::AdapterKind::Loopback)
            continue;
        std::string address = a.addresses.empty() ? "0.0.0.0" : a.addresses[0].address.ToString();
        std::string gateway = a.gateways.empty() ? "0.0.0.0" : a.gateways[0].ToString();
        if (address == "0.0.0.0" || gateway == "0.0.0.0")
            continue;
        pairs.emplace_back(address, gateway);
    }
    return pairs;
}

bool HasRouteConflict() {
    return AnyConflictRule(RoutePairs());
}

bool HasAdapterConflict() {
    return AnyConflictRule(AdapterPairs());
}

bool HasAddressConflict() {
    bool routes = HasRouteConflict();
    bool adapters = HasAdapterConflict();
    return routes || adapters;
}

}  // namespace netcfg
