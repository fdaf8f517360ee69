// Fuzzes the Operation Request parser.
#include "fuzz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    OperationRequest r;
    // The trap turns an accepted count above kMaxParams into a crash, which is how a fuzzer
    // notices wrong results.
    if (ParseOperationRequest(p, r) == Parse::Ok && r.paramCount > kMaxParams)
        __builtin_trap();
    return 0;
}
