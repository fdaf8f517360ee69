// Arbitrary bytes as the transmitter's responder configuration: the parse
// fails or gives a record that builds back to the bytes it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "device/responder_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResponderConfig config;
    if (config.Parse(std::span(data, size)) != ptp::CodecStatus::kOk)
        return 0;
    auto built = config.Build();
    if (built.size() != config.Size() || built.size() > size)
        std::abort();
    for (std::size_t i = 0; i < built.size(); ++i) {
        // The name's units after its terminator are kept, so every byte read comes back.
        if (built[i] != data[i])
            std::abort();
    }
    return 0;
}
