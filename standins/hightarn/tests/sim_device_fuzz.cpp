// Arbitrary host traffic into the simulated transmitter: whatever arrives,
// it answers or refuses without reading past the bytes.
#include <cstdint>
#include <cstdlib>

#include <stdlib.h>

#include "hightarn/sim_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A private state folder per fuzzing process.
    static bool once = [] {
        char dir[] = "/tmp/lw-hightarn-fuzz-XXXXXX";
        if (mkdtemp(dir))
            setenv("LW_HIGHTARN_STATE_DIR", dir, 1);
        return true;
    }();
    (void)once;
    hightarn::DeviceSettings settings;
    settings.serial = "FUZZ";
    hightarn::SimulatedDevice device(settings);
    // Open a session so the vendor operations are reached, then replay the input
    // as containers, each prefixed by a u16 length.
    const std::uint8_t open[] = {16, 0, 0, 0, 1, 0, 0x02, 0x10, 0, 0, 0, 0, 1, 0, 0, 0};
    device.Write(open);
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t n = data[at] | data[at + 1] << 8;
        at += 2;
        n = std::min(n, size - at);
        device.Write(std::span(data + at, n));
        at += n;
    }
    std::vector<std::uint8_t> answer;
    for (int i = 0;
         i < 64 && device.Read(answer, 1 << 16, std::chrono::milliseconds(0)) == hightarn::Link::Ok;
         ++i) {
    }
    return 0;
}
