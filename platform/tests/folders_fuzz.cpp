// user-dirs.dirs is a file the user (or any program of theirs) writes: parsing
// it must stay in bounds and only ever give an absolute path or nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"DESKTOP", "PICTURES", "DOCUMENTS"}) {
        const auto path = platform::ParseUserDirsEntry(text, key, "/home/u");
        if (!path.empty() && !path.is_absolute())
            __builtin_trap();
    }
    return 0;
}
