#include "item_packets.h"

#include <cstring>
#include <new>

#include "foundation/foundation.h"
#include "foundation/services.h"
#include "send_feedback.h"

namespace uploader {
namespace {

using foundation::kOk;
using foundation::ValueRecord;

constexpr int kCategory = 1;
constexpr std::uint32_t kSettingsGroup = 1;

std::uint8_t g_packet[kPacketBufferSize];

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void InitItemPacketHeader(std::uint16_t logId) {
    std::memset(g_packet, 0, kPacketHeaderSize);
    std::memcpy(g_packet, "RGB", 3);
    g_packet[3] = kPacketVersion;
    ToBigEndian(logId, 2, g_packet + 4);
    std::uint8_t client[16] = {};
    int r = kOk;
    std::int32_t n = sizeof client;
    foundation::GetDataItem(&r, kItemClientValue, client, &n);
    if (r != kOk)
        client[0] = '0';
    std::memcpy(g_packet + 6, client, sizeof client);
}

void SetItemPacketCounts(std::size_t offset, std::uint32_t count) {
    ToBigEndian(count, 4, g_packet + 22);
    std::memset(g_packet + offset, 0, 4);
}

}  // namespace

void ToBigEndian(std::uint64_t value, int n, std::uint8_t* out) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * (n - 1 - i)));
}

std::vector<std::uint8_t> EncodePacketEntry(const ValueRecord& record) {
    const std::size_t size = static_cast<std::size_t>(record.elementSize);
    const std::size_t count = static_cast<std::size_t>(record.count);
    if (record.elementSize <= 0 || record.count <= 0 || count > 0xFFFF || record.name.size() > 0xFF)
        return {};
    const std::size_t valueBytes = size * count;
    const std::size_t length = 8 + record.name.size() + valueBytes;
    if (length > kPacketLimit - kPacketHeaderSize || record.value.size() < valueBytes)
        return {};
    std::vector<std::uint8_t> out(length, 0);
    out[0] = static_cast<std::uint8_t>(record.elementSize);
    ToBigEndian(count, 2, &out[1]);
    ToBigEndian(record.groupKey, 4, &out[3]);
    out[7] = static_cast<std::uint8_t>(record.name.size());
    std::memcpy(&out[8], record.name.data(), record.name.size());
    std::uint8_t* value = &out[8 + record.name.size()];
    const std::uint8_t* from = record.value.data();
    if (size == 1) {
        std::memcpy(value, from, valueBytes);
    } else if (size == 4 || size == 8) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t v = 0;
            if (size == 4) {
                std::uint32_t v32;
                std::memcpy(&v32, from + 4 * i, 4);
                v = v32;
            } else {
                std::memcpy(&v, from + 8 * i, 8);
            }
            ToBigEndian(v, static_cast<int>(size), value + size * i);
        }
    }
    // Other element sizes keep their room, filled with zeros.
    return out;
}

void BuildItemPackets(int* status, std::uint16_t logId, const PacketSink& send) {
    if (!status)
        return;
    *status = kOk;
    InitItemPacketHeader(logId);
    std::size_t offset = kPacketHeaderSize;
    std::uint32_t count = 0;
    auto finish = [&] {
        SetItemPacketCounts(offset, count);
        const int r = send(g_packet, static_cast<std::int32_t>(offset + 4));
        offset = kPacketHeaderSize;
        count = 0;
        return r;
    };
    for (const ValueRecord& record : foundation::ValueTable()) {
        if (record.logId != logId || record.elementSize <= 0 || record.count <= 0 ||
            record.value.empty())
            continue;
        const std::vector<std::uint8_t> bytes = EncodePacketEntry(record);
        if (bytes.empty()) {
            // Refused: it cannot be carried as its fields say.
            foundation::TraceFailure(kCategory, 30, foundation::kBadArgument);
            continue;
        }
        if (offset + bytes.size() > kPacketLimit) {
            if (const int r = finish(); r != kOk)
                return void(*status = r);
        }
        std::memcpy(g_packet + offset, bytes.data(), bytes.size());
        offset += bytes.size();
        ++count;
    }
    if (offset > kPacketHeaderSize)
        if (const int r = finish(); r != kOk)
            *status = r;
}

void BuildAndSendItemPackets(int* status, int kind, std::uint8_t* entry, std::uint8_t* response) {
    if (!status)
        return;
    *status = kOk;
    if (!entry)
        return void(*status = foundation::kBadArgument);
    const auto logId = static_cast<std::uint16_t>(entry[foundation::kLogEntryIdOffset] |
                                                  entry[foundation::kLogEntryIdOffset + 1] << 8);
    BuildItemPackets(status, logId, [&](const std::uint8_t*, std::int32_t length) {
        int r = kOk;
        SendItemPacket(&r, kind, entry, response, length);
        return r;
    });
}

void SendItemPacket(int* status, int kind, std::uint8_t* entry, std::uint8_t* response,
                    std::int32_t length) {
    if (!status)
        return;
    *status = kOk;
    if (length < 1) {
        SendFeedback(status, kind, entry, response, nullptr);
        return;
    }
    if (static_cast<std::size_t>(length) > kPacketBufferSize)
        return void(*status = foundation::kBadArgument);
    foundation::IPNG* png = foundation::PngService();
    if (!png)
        return void(*status = foundation::kOutOfMemory);
    int r = kOk;
    std::int32_t size = 0;
    png->Encode(&r, g_packet, length, nullptr, &size);
    if (r != kOk)
        return void(*status = r);
    try {
        std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
        png->Encode(&r, g_packet, length, image.data(), &size);
        if (r != kOk)
            return void(*status = r);
        const std::string body = WrapBase64Cdata(image.data(), size);
        int sent = kOk;
        SendFeedback(&sent, kind, entry, response, body.c_str());
        if (*status == kOk && sent != kOk)
            *status = sent;
    } catch (const std::bad_alloc&) {
        *status = foundation::kOutOfMemory;
    }
}

std::string WrapBase64Cdata(const std::uint8_t* bytes, std::int32_t length) {
    if (!bytes || length <= 0)
        return {};
    const auto n = static_cast<std::size_t>(length);
    const std::size_t groups = (n + 2) / 3;
    std::string out;
    out.reserve(10 + 4 * groups + groups / 11 + 5);
    out += "<![CDATA[\n";
    int inLine = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t at = 3 * g + i;
            v = v << 8 | (at < n ? bytes[at] : 0u);
        }
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kBase64[(v >> shift) & 0x3F];
        if (++inLine == 11) {
            out += '\n';
            inLine = 0;
        }
    }
    out += "\n]]>";
    return out;
}

void ClearEntryItems(int* status, std::uint16_t logId) {
    if (!status)
        return;
    *status = kOk;
    foundation::ValueTableClear(status, logId);
    if (*status == kOk)
        foundation::ValueTableSave(status, logId);
    if (*status == kOk)
        foundation::ProtectedStoreWrite(status, logId, foundation::kStoredEntryItems, 0, nullptr);
}

void SetSendDate(int* status, const char* text) {
    if (!status)
        return;
    *status = kOk;
    if (!text)
        return void(*status = foundation::kNoInput);
    const std::size_t n = std::strlen(text) + 1;
    if (n > 0xFFFF)
        return void(*status = foundation::kBadArgument);
    foundation::ValueTableSet(status, 0, kSettingsGroup, "SendDate", 1, text,
                              static_cast<std::int32_t>(n));
}

void SetSettingValue(int* status, const char* name, std::int32_t value) {
    if (!status)
        return;
    foundation::ValueTableSet(status, 0, kSettingsGroup, name ? name : "", 4, &value, 1);
}

void GetSettingValue(int* status, std::int32_t* out) {
    if (!status)
        return;
    *status = kOk;
    if (!out)
        return void(*status = foundation::kNoOutput);
    for (const ValueRecord& r : foundation::ValueTable()) {
        if (r.logId != 0 || r.groupKey != kSettingsGroup || !r.name.empty() || r.elementSize != 4)
            continue;
        if (r.value.size() < 4)
            return void(*status = foundation::kBadArgument);
        std::memcpy(out, r.value.data(), 4);
        return;
    }
    *status = foundation::kUnknownId;
}

void GetTextListItem(int* status, std::uint16_t logId, const char* name, char* buffer,
                     std::int32_t* length) {
    if (!status)
        return;
    *status = kOk;
    if (!name || !length)
        return void(*status = foundation::kBadArgument);
    for (const ValueRecord& r : foundation::ValueTable()) {
        if (r.logId != logId || r.groupKey != kTextListGroup || r.elementSize != 1 ||
            r.name != name)
            continue;
        const std::int32_t n = r.count;
        if (buffer) {
            if (*length < n || static_cast<std::int32_t>(r.value.size()) < n) {
                *length = n;
                return void(*status = foundation::kTooShort);
            }
            std::memcpy(buffer, r.value.data(), static_cast<std::size_t>(n));
        }
        *length = n;
        return;
    }
    *status = foundation::kUnknownId;
}

void ConvertEntryDate(int* status, const char* text, std::uint8_t* out, std::int32_t* length) {
    if (!status)
        return;
    *status = kOk;
    if (!length)
        return void(*status = foundation::kBadLength);
    const std::int32_t capacity = *length;
    *length = 0;
    std::int32_t n = capacity;
    foundation::ConvertDateText(status, 3, text, out, &n);
    if (*status == kOk)
        *length = n;
}

}  // namespace uploader
