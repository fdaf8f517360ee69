// Fuzzes the Init Command Ack parser.
#include "fuzz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    InitCommandAck a;
    if (ParseInitCommandAck(p, a) == Parse::Ok && a.name.size() * 2 + 30 > p.header.length)
        __builtin_trap();  // a name longer than the packet could hold
    return 0;
}
