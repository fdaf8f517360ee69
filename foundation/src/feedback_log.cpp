#include "foundation/feedback_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/foundation.h"
#include "foundation/key_value.h"

namespace foundation {
namespace {

std::string Printf(const char* format, auto... args) {
    char buffer[160];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, n > 0 ? std::min<std::size_t>(n, sizeof buffer - 1) : 0);
}

void AppendEscaped(const std::string& text, std::string& out) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126) {
            out += Printf("%%%2x", b);
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '\'') {
            out += "&apos;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
}

std::vector<std::int32_t> DistinctKeys(const std::vector<FeedbackRecord>& records,
                                       bool withValues) {
    std::vector<std::int32_t> keys;
    for (const auto& r : records)
        if ((!withValues || !r.values.empty()) &&
            std::find(keys.begin(), keys.end(), r.key) == keys.end())
            keys.push_back(r.key);
    return keys;
}

void BuildInto(int* result, std::uint16_t owner, char* buffer, std::int32_t* length);

}  // namespace

std::vector<FeedbackRecord> ParseFeedbackEntries(const std::uint8_t* data, std::size_t length,
                                                 bool dated, std::uint16_t owner) {
    std::vector<FeedbackRecord> out;
    const std::size_t header = dated ? 12 : 5;
    std::size_t pos = 0;
    while (data && length - pos >= header) {
        FeedbackRecord r;
        r.owner = owner;
        r.key = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[pos]) |
                                          static_cast<std::uint32_t>(data[pos + 1]) << 8 |
                                          static_cast<std::uint32_t>(data[pos + 2]) << 16 |
                                          static_cast<std::uint32_t>(data[pos + 3]) << 24);
        r.type = data[pos + 4];
        if (r.type < 1 || r.type > 3)
            break;
        if (dated)
            std::memcpy(r.date, data + pos + 5, 7);
        const std::size_t start = pos + header;
        std::size_t end = start;  // index of the first of two zero bytes
        while (end + 1 < length && !(data[end] == 0 && data[end + 1] == 0))
            ++end;
        if (end + 1 >= length)
            break;  // the list runs past the end of the item
        for (std::size_t s = start; s < end;) {
            const auto* z = static_cast<const std::uint8_t*>(std::memchr(data + s, 0, end + 1 - s));
            const std::size_t stop = z ? static_cast<std::size_t>(z - data) : end;
            r.values.emplace_back(reinterpret_cast<const char*>(data + s), stop - s);
            s = stop + 1;
        }
        out.push_back(std::move(r));
        pos = end + 2;
    }
    return out;
}

int ParseFeedbackItems(std::uint16_t owner, std::vector<FeedbackRecord>& keys,
                       std::vector<FeedbackRecord>& logs) {
    keys.clear();
    logs.clear();
    const CKeyValue* items = WorkingItems();
    const auto* keyItem = items ? items->Find(kItemFeedbackKeys) : nullptr;
    if (!keyItem)
        return kUnknownId;
    keys = ParseFeedbackEntries(keyItem->data(), keyItem->size(), false, owner);
    if (const auto* logItem = items->Find(kItemFeedbackLogs))
        logs = ParseFeedbackEntries(logItem->data(), logItem->size(), true, owner);
    return kOk;
}

void WriteFeedbackValues(std::uint8_t type, const std::vector<std::string>& values,
                         std::string& scratch, std::string& output) {
    for (const auto& value : values) {
        if (type == 1) {
            scratch.clear();
            AppendEscaped(value, scratch);
            output += "    <valstr>" + scratch + "</valstr>\r\n";
        } else if (type == 2) {
            unsigned int n = 0;
            std::sscanf(value.c_str(), "%x", &n);
            output += Printf("    <valint>%d</valint>\r\n", static_cast<int>(n));
        } else if (type == 3) {
            unsigned int b[8] = {};
            std::sscanf(value.c_str(), "%02x%02x%02x%02x%02x%02x%02x%02x", &b[0], &b[1], &b[2],
                        &b[3], &b[4], &b[5], &b[6], &b[7]);
            std::uint64_t bits = 0;
            for (int i = 7; i >= 0; --i)
                bits = bits << 8 | (b[i] & 0xff);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // %lf of a huge double is long; size the line to fit.
            const int n = std::snprintf(nullptr, 0, "%lf", d);
            std::string number(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
            std::snprintf(number.data(), number.size() + 1, "%lf", d);
            output += "    <valdbl>" + number + "</valdbl>\r\n";
        }
    }
}

std::string FormatFeedbackText(const std::vector<FeedbackRecord>& keys,
                               const std::vector<FeedbackRecord>& logs) {
    std::string text, scratch;
    for (const std::int32_t key : DistinctKeys(keys, true)) {
        for (const auto& r : keys) {
            if (r.key != key)
                continue;
            text += Printf("<feedback_key key=\"%d\" type=\"%d\">\r\n", r.key, r.type);
            WriteFeedbackValues(r.type, r.values, scratch, text);
            text += "</feedback_key>\r\n";
        }
    }
    for (const std::int32_t key : DistinctKeys(logs, false)) {
        for (const auto& r : logs) {
            if (r.key != key || r.values.empty())
                continue;
            // Self-closed opening line followed by values and a closing line:
            // the receiving side expects exactly this.
            text += Printf(
                "<feedback_log key=\"%d\" type=\"%d\" "
                "date=\"%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d\"/>\r\n",
                r.key, r.type, r.date[0] << 8 | r.date[1], r.date[2], r.date[3], r.date[4],
                r.date[5], r.date[6]);
            WriteFeedbackValues(r.type, r.values, scratch, text);
            text += "</feedback_log>\r\n";
        }
    }
    return text;
}

void BuildFeedbackLog(int* result, std::uint16_t owner, char* buffer, std::int32_t* length) {
    if (!result)
        return;
    *result = kOk;
    LibraryInitialize(result);
    if (*result != kOk)
        return;
    LibraryPrepare(result);
    if (*result != kOk)
        return;
    if (!length) {
        *result = kBadLength;
        return;
    }
    try {
        BuildInto(result, owner, buffer, length);
    } catch (const std::bad_alloc&) {
        *result = kOutOfMemory;
    }
}

namespace {
void BuildInto(int* result, std::uint16_t owner, char* buffer, std::int32_t* length) {
    std::vector<FeedbackRecord> keys, logs;
    ParseFeedbackItems(owner, keys, logs);  // a missing 9300 leaves the text to the tail
    std::string text = FormatFeedbackText(keys, logs);
    if (const auto* tail = WorkingItems()->Find(kItemFeedbackTail))
        text.append(tail->begin(), tail->end());
    const auto needed = static_cast<std::int64_t>(text.size()) + 1;
    if (needed > 0x7FFFFFFF) {
        *result = kOutOfMemory;
        return;
    }
    if (buffer) {
        if (*length < needed) {
            *length = static_cast<std::int32_t>(needed);
            *result = kTooShort;
            return;
        }
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
    }
    *length = static_cast<std::int32_t>(needed);
}
}  // namespace

void ClearFeedbackItems(int* result) {
    if (!result)
        return;
    SetDataItem(result, kItemFeedbackKeys, nullptr, 0);
    if (*result == kOk)
        SetDataItem(result, kItemFeedbackLogs, nullptr, 0);
}

}  // namespace foundation
