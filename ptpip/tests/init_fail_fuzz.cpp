// Fuzzes the Init Fail parser.
#include "fuzz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    // The parse result is dropped: a run fails by crashing inside the parser, not by the answer.
    std::uint32_t reason = 0;
    (void)ParseInitFail(p, reason);
    return 0;
}
