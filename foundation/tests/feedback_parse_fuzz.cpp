// Feedback items of any bytes: parse both forms and build the text.
#include <cstddef>
#include <cstdint>

#include "foundation/feedback_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto keys = foundation::ParseFeedbackEntries(data, size, false, 1);
    const auto logs = foundation::ParseFeedbackEntries(data, size, true, 1);
    const std::string text = foundation::FormatFeedbackText(keys, logs);
    return text.size() > (1u << 30) ? 1 : 0;
}
