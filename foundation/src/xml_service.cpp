#include <cstring>
#include <string>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "library_state.h"
#include "platform/xml.h"

namespace foundation {
namespace {

bool LooksLikeText(std::string_view s) {
    std::size_t i = 0;
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    return i < s.size() && s[i] == '<';
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

void CXML::ReadRecord(int* result, std::uint8_t* record, std::int32_t length, const char* source) {
    if (!result)
        return;
    *result = kOk;
    if (length <= 0)
        return void(*result = kNoData);
    if (!record)
        return void(*result = kBadArgument);
    if (!source)
        return void(*result = kNoInput);
    // The source is the answer text itself or the path of a file holding it.
    const std::string_view given(source, strnlen(source, static_cast<std::size_t>(length)));
    platform::XmlDocument doc;
    platform::XmlError loaded;
    if (LooksLikeText(given)) {
        loaded = platform::XmlDocument::LoadText(given, doc);
    } else {
        std::string path(given);
        if (path.rfind("file://", 0) == 0)
            path.erase(0, 7);
        loaded = platform::XmlDocument::LoadFile(path, doc);
    }
    if (loaded != platform::XmlError::kNone)
        return void(*result = kXmlLoad);
    const std::string queries = DecodedBlock(result, kBlockXmlQueries);
    if (*result != kOk)
        return;
    std::memset(record, 0, kXmlRecordSize);
    const auto lines = SplitLines(queries);
    for (std::size_t i = 0; i < 7 && i < lines.size(); ++i) {
        const platform::XmlNode node = doc.SelectSingleNode(lines[i]);
        if (!node)
            continue;  // a node not found leaves its field empty
        const std::string text = node.Text();
        const auto& field = kXmlFields[i];
        const std::size_t n =
            std::min<std::size_t>(text.size(), static_cast<std::size_t>(field.size - 1));
        std::memcpy(record + field.offset, text.data(), n);
    }
}

}  // namespace foundation
