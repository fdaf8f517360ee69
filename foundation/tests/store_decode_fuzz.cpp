// Stored value tables and item blocks of any bytes.
#include <cstddef>
#include <cstdint>

#include "foundation/key_value.h"
#include "foundation/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<foundation::ValueRecord> records;
    if (foundation::DecodeValueTable(data, size, 1, records)) {
        // What decodes encodes into something that decodes to as many records.
        const auto again = foundation::EncodeValueTable(records, 1);
        std::vector<foundation::ValueRecord> back;
        if (!foundation::DecodeValueTable(again.data(), again.size(), 1, back) ||
            back.size() != records.size())
            __builtin_trap();
    }
    foundation::CKeyValue items;
    foundation::DecodeItems(data, size, items);
    return 0;
}
