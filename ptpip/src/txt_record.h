// The DNS-SD TXT record of a PTP-IP responder (keys guid, vid, pid, seq, ver,
// apps) and the decoding of its service instance name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ptpip {

struct TxtValues {
    std::u16string deviceId;  // "{" + guid + "}", upper case, at most 39 characters; or empty
    std::uint32_t vendorId = 0, productId = 0, sequence = 0, version = 0;
    std::vector<std::u16string> applications;
    friend bool operator==(const TxtValues&, const TxtValues&) = default;
};

enum class TxtParse {
    Ok,
    NotParsed,  // empty, or exactly 22 bytes: the values stay empty
    Truncated,  // an entry ran past the end; the entries before it count
};

// Entries are a length byte and that many bytes; each is looked at up to 127
// bytes and up to a zero byte. Keys match case-sensitively; the last one wins.
TxtParse ParseTxtRecord(std::span<const std::uint8_t> record, TxtValues& out);

// UTF-8 into at most 39 UTF-16 units, as the device list stores it; stops at a zero.
std::u16string DecodeInstanceName(std::string_view utf8);

}  // namespace ptpip
