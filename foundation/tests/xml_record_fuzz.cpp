// Server answers of any text: the record stays within its 144 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.insert(0, "<");  // always taken as text, never as a path
    std::uint8_t record[foundation::kXmlRecordSize];
    foundation::CXML xml;
    int result = 0;
    xml.ReadRecord(&result, record, static_cast<std::int32_t>(text.size()), text.c_str());
    return 0;
}
