// Fuzzes the Init Command Request parser.
#include "fuzz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    InitCommandRequest r;
    // A request that parses is built again, so the builder also meets the field values the parser
    // lets through.
    if (ParseInitCommandRequest(p, r) == Parse::Ok)
        (void)BuildInitCommandRequest(r);
    return 0;
}
