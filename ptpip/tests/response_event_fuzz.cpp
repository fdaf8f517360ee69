// Fuzzes the Operation Response and Event parsers.
#include "fuzz_packet.h"

// Feeds each input that AsPacket accepts to both parsers, and traps if either succeeds with more
// parameters than its own limit allows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    CodeAndParams r;
    if (ParseOperationResponse(p, r) == Parse::Ok && r.paramCount > kMaxParams)
        __builtin_trap();
    if (ParseEvent(p, r) == Parse::Ok && r.paramCount > kMaxEventParams)
        __builtin_trap();
    return 0;
}
