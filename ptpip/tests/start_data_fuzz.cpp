// Fuzzes the Start Data parsers of both forms.
#include "fuzz_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ptpip;
    PacketView p;
    if (!fuzz::AsPacket(data, size, p))
        return 0;
    StartData s;
    (void)ParseStartData(p, 0, s);
    (void)ParseStartData(p, kProtocolVersion, s);
    (void)ParseStartDataAnyForm(p, s);
    return 0;
}
