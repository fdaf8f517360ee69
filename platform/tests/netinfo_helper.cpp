// Writes the adapters this process sees to a file, one line each, for the
// network-namespace tests: name kind virtual up mac address/prefix:origin... gw=...
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "platform/net.h"

// The exit code tells the caller what went wrong: 100 for a wrong argument count, 101 when the
// adapters cannot be listed, 0 once the lines were written.
int main(int argc, char** argv) {
    if (argc != 2)
        return 100;
    auto adapters = platform::ListAdapters();
    if (!adapters)
        return 101;
    std::ofstream out(argv[1]);
    for (const auto& a : *adapters) {
        // Indexed by the numeric value of the adapter kind, so the order of these words must
        // follow the order of that enumeration.
        static const char* kinds[] = {"loopback", "ethernet", "wireless", "other"};
        out << a.name << ' ' << kinds[static_cast<int>(a.kind)] << ' '
            << (a.isVirtual ? "virtual" : "device") << ' ' << (a.isUp ? "up" : "down") << ' ';
        // A stream of its own keeps the lasting hex and fill settings out of the main output. The
        // width applies to one value only, so it is set again for each byte: 2 becomes 02.
        std::ostringstream mac;
        for (std::size_t i = 0; i < a.hardwareAddress.size(); ++i)
            mac << (i ? ":" : "") << std::hex << std::setw(2) << std::setfill('0')
                << static_cast<unsigned>(a.hardwareAddress[i]);
        out << (a.hardwareAddress.empty() ? std::string("-") : mac.str());
        for (const auto& addr : a.addresses)
            out << ' ' << addr.address.ToString() << '/' << addr.mask.ToString() << ':'
                << (addr.origin == platform::AddressOrigin::Static ? "static" : "dynamic");
        for (const auto& g : a.gateways)
            out << " gw=" << g.ToString();
        out << '\n';
    }
    return 0;
}
