// Any answer from the server: parsed and stored without a crash, and only an
// answer of the expected form succeeds.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/foundation.h"
#include "send_feedback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::uint8_t entry[848] = {};
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::uint8_t record[uploader::kResponseRecordSize];
    std::memset(record, 0xcc, sizeof record);
    int status = -1;
    uploader::InterpretResponse(&status, size % 2 ? 92 : 1, entry, text.c_str(),
                                static_cast<std::int32_t>(text.size()), record);
    if (status == 0 && record[64] == 0 && (record[98] == 0 || record[99] == 0))
        std::abort();  // success without a result code
    return 0;
}
