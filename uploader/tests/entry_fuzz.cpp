// Any stored entry with any item bytes: the request text and the packet
// entries are built within their bounds.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "foundation/store.h"
#include "item_packets.h"
#include "send_feedback.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        int r = 0;
        uploader::RegisterProgramTexts(&r);
        return r == 0;
    }();
    if (!registered)
        std::abort();
    std::vector<std::uint8_t> entry(foundation::kLogEntrySize, 0);
    const std::size_t head = std::min<std::size_t>(size, entry.size());
    std::memcpy(entry.data(), data, head);
    const std::uint8_t* rest = data + head;
    const std::size_t restSize = size - head;

    for (const auto& d : uploader::ParseDigestSet(rest, restSize))
        if (d.text.size() != uploader::kDigestTextLength)
            std::abort();
    const auto names = uploader::ParseNameTexts(rest, restSize);
    if (names.first.size() > restSize || names.second.size() > restSize)
        std::abort();

    int r = 0;
    foundation::SetDataItem(&r, uploader::kItemDigestSet, rest,
                            static_cast<std::int32_t>(restSize));
    const std::string body(reinterpret_cast<const char*>(rest), restSize);
    int status = -1;
    const std::string request =
        uploader::BuildRequest(&status, 1, entry.data(), restSize % 2 ? body.c_str() : nullptr);
    if (status == 0 && request.find("</feedback>") == std::string::npos)
        std::abort();

    std::vector<foundation::ValueRecord> records;
    if (foundation::DecodeValueTable(rest, restSize, 7, records))
        for (const auto& record : records) {
            const auto bytes = uploader::EncodePacketEntry(record);
            if (bytes.size() > uploader::kPacketLimit - uploader::kPacketHeaderSize)
                std::abort();
        }
    return 0;
}
