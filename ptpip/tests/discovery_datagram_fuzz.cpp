// Fuzzes the UDP discovery datagram parsers and the pairing answers' payload readers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "discovery_datagram.h"
#include "pairing_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    std::span bytes(data, size);
    Announcement a;
    if (ParseAnnouncement(bytes, a) == DatagramParse::Ok && a.name.size() > 63)
        __builtin_trap();
    (void)ParseSearchRequest(bytes);
    auto digits = PairingDigits(bytes);
    if (digits && digits->size() > kMaxPairingDigits)
        __builtin_trap();
    (void)DeviceInfoReady(bytes);
    return 0;
}
