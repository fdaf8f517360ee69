// Fuzzes the Init Event Request and Ack parsers.
#include "fuzz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    std::uint32_t number = 0;
    (void)ParseInitEventRequest(p, number);
    (void)ParseInitEventAck(p);
    return 0;
}
