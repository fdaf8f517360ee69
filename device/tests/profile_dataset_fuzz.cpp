// The profile record of every version from arbitrary bytes.
#include <cstdlib>

#include "device/profile_dataset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    for (std::uint16_t version : {100, 500}) {
        ProfileDataset p;
        if (p.Parse(bytes, version) != ptp::CodecStatus::kOk)
            continue;
        // A parsed record builds, and the build parses back to the same profile.
        std::vector<std::uint8_t> built;
        p.Build(built, p.GetVersion());
        if (built.size() != p.Size(p.GetVersion()))
            std::abort();
        ProfileDataset again;
        if (again.Parse(built, p.GetVersion()) != ptp::CodecStatus::kOk)
            std::abort();
        std::vector<std::uint8_t> rebuilt;
        again.Build(rebuilt, again.GetVersion());
        if (rebuilt != built)
            std::abort();
    }
    return 0;
}
