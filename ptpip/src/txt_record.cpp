#include "txt_record.h"

#include "platform/text.h"

namespace ptpip {
namespace {

constexpr std::size_t kEntryChars = 127;
constexpr std::size_t kIdChars = 39;
constexpr std::size_t kNameChars = 39;
constexpr std::size_t kSkippedRecordLength = 22;

std::u16string Widen(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// Base 16 as strtoul reads it with a 32-bit unsigned long: spaces, a sign, an
// optional 0x; too large gives 0xFFFFFFFF, a minus sign negates.
std::uint32_t ParseHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        platform::HexDigitValue(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && platform::HexDigitValue(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<std::uint64_t>(platform::HexDigitValue(text[i]));
        if (value > 0xFFFFFFFFu)
            overflow = true, value = 0xFFFFFFFFu;
    }
    if (overflow)
        return 0xFFFFFFFFu;
    auto v = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

void ApplyEntry(std::string_view entry, TxtValues& out) {
    auto value = [&](std::string_view key, std::string_view& v) {
        if (entry.substr(0, key.size()) != key)
            return false;
        v = entry.substr(key.size());
        return true;
    };
    std::string_view v;
    if (value("guid=", v)) {
        std::string id = "{" + std::string(v) + "}";
        if (id.size() > kIdChars)
            id.resize(kIdChars);
        for (char& c : id)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        out.deviceId = Widen(id);
    } else if (value("vid=", v)) {
        out.vendorId = ParseHex(v);
    } else if (value("pid=", v)) {
        out.productId = ParseHex(v);
    } else if (value("seq=", v)) {
        out.sequence = ParseHex(v);
    } else if (value("ver=", v)) {
        out.version = ParseHex(v);
    } else if (value("apps=", v)) {
        std::size_t start = 0;
        while (start <= v.size()) {
            std::size_t comma = v.find(',', start);
            std::string_view item = v.substr(
                start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (!item.empty())
                out.applications.push_back(Widen(item));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    }
}

}  // namespace

TxtParse ParseTxtRecord(std::span<const std::uint8_t> record, TxtValues& out) {
    TxtValues values;
    if (record.empty() || record.size() == kSkippedRecordLength) {
        out = values;
        return TxtParse::NotParsed;
    }
    std::size_t offset = 0;
    TxtParse result = TxtParse::Ok;
    while (offset < record.size()) {
        std::size_t length = record[offset++];
        if (length > record.size() - offset) {
            result = TxtParse::Truncated;
            break;
        }
        std::string_view entry(reinterpret_cast<const char*>(record.data() + offset),
                               std::min(length, kEntryChars));
        if (auto zero = entry.find('\0'); zero != std::string_view::npos)
            entry = entry.substr(0, zero);
        ApplyEntry(entry, values);
        offset += length;
    }
    out = std::move(values);
    return result;
}

std::u16string DecodeInstanceName(std::string_view utf8) {
    std::u16string out;
    std::size_t i = 0;
    auto next = [&](unsigned& b) {
        if (i >= utf8.size() || utf8[i] == '\0')
            return false;
        b = static_cast<unsigned char>(utf8[i++]);
        return true;
    };
    unsigned lead = 0;
    while (out.size() < kNameChars && next(lead)) {
        unsigned b1 = 0, b2 = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<char16_t>(lead));
        } else if (lead < 0xC0) {
            continue;  // a stray continuation byte
        } else if (lead < 0xE0) {
            if (!next(b1))
                break;
            out.push_back(static_cast<char16_t>((lead & 0x1F) << 6 | (b1 & 0x3F)));
        } else {
            if (!next(b1) || !next(b2))
                break;
            out.push_back(
                static_cast<char16_t>((lead & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F)));
        }
    }
    return out;
}

}  // namespace ptpip
