// Fuzzes the Data, End Data and Cancel parsers.
#include "fuzz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    DataHeader d;
    (void)ParseDataHeader(std::span<const std::uint8_t>(data, size), d);
    std::uint32_t id = 0;
    (void)ParseCancel(p, id);
    return 0;
}
