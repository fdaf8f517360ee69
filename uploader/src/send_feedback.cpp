#include "send_feedback.h"

#include <charconv>
#include <cstring>
#include <new>

#include "foundation/feedback_log.h"
#include "foundation/foundation.h"
#include "foundation/services.h"
#include "foundation/store.h"

namespace uploader {
namespace {

using Bytes = std::vector<std::uint8_t>;
using foundation::kOk;

constexpr int kCategory = 1;
constexpr std::int32_t kSendLockKind = 6;
constexpr int kLockTries = 3;
constexpr std::int32_t kLockPauseMs = 1000;
constexpr int kBlockRequestTemplate = 6;

DiagnosticCallback g_requestHook = nullptr;
DiagnosticCallback g_responseHook = nullptr;

void Fail(int* status, int step, int code) {
    *status = code;
    foundation::TraceFailure(kCategory, step, code);
}

// An item's bytes; false (and *lookup set) when the library has none.
bool Lookup(std::int32_t id, Bytes& out, int* lookup = nullptr) {
    int r = kOk;
    std::int32_t length = 0;
    foundation::GetDataItem(&r, id, nullptr, &length);
    if (r == kOk && length > 0) {
        out.assign(static_cast<std::size_t>(length), 0);
        foundation::GetDataItem(&r, id, out.data(), &length);
    } else if (r == kOk) {
        out.clear();
    }
    if (lookup)
        *lookup = r;
    if (r != kOk)
        out.clear();
    return r == kOk;
}

// Bytes up to the first zero.
std::string TextOf(const std::uint8_t* data, std::size_t length) {
    if (length == 0)
        return {};  // an empty buffer's data() may be null, which strnlen must not get
    const auto* p = reinterpret_cast<const char*>(data);
    return std::string(p, strnlen(p, length));
}
std::string TextOf(const Bytes& b) {
    return TextOf(b.data(), b.size());
}

std::string EntryText(const std::uint8_t* entry, std::size_t offset, std::size_t size) {
    return TextOf(entry + offset, size);
}

std::uint16_t EntryId(const std::uint8_t* entry) {
    return static_cast<std::uint16_t>(entry[foundation::kLogEntryIdOffset] |
                                      entry[foundation::kLogEntryIdOffset + 1] << 8);
}

void AppendEscaped(std::string& out, const std::string& value) {
    for (const char c : value) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

// Two decimal digits (tens, units) of a digit field of up to seven characters.
std::string TwoDigits(const std::uint8_t* entry, std::size_t offset) {
    const std::string text = EntryText(entry, offset, 8);
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::int32_t Int32Le(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool LooksLikeXml(const char* text, std::int32_t length) {
    std::int32_t i = 0;
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return i < length && text[i] == '<';
}

// Releases the send lock on every way out.
struct SendLock {
    bool held = false;
    ~SendLock() {
        if (held) {
            int r = kOk;
            foundation::NamedUnlock(&r, 0, kSendLockKind);
        }
    }
};

}  // namespace

void SetDiagnosticCallbacks(DiagnosticCallback request, DiagnosticCallback response) {
    g_requestHook = request;
    g_responseHook = response;
}

bool IsKnownKind(int kind) {
    return (kind >= 1 && kind <= 9) || kind == 91 || kind == 92;
}

int KindFlag(int kind) {
    if (kind >= 1 && kind <= 9)
        return kind - 1;
    if (kind == 91)
        return 9;
    if (kind == 92)
        return 10;
    return -1;
}

std::vector<Digest> ParseDigestSet(const std::uint8_t* data, std::size_t length) {
    std::vector<Digest> out;
    if (!data || length == 0)
        return out;
    const std::size_t count = std::min<std::size_t>(data[0], 3);
    std::size_t at = 1;
    for (std::size_t i = 0; i < count && length - at >= 1 + kDigestTextLength; ++i) {
        Digest d;
        d.type = data[at];
        d.text.assign(reinterpret_cast<const char*>(data + at + 1), kDigestTextLength);
        at += 1 + kDigestTextLength;
        out.push_back(std::move(d));
    }
    return out;
}

NameTexts ParseNameTexts(const std::uint8_t* data, std::size_t length) {
    NameTexts out;
    if (!data || length < 2)
        return out;
    const std::size_t count = data[0];
    if (count < 1)
        return out;
    const std::size_t first = data[1];
    if (2 + first > length)
        return out;
    out.haveFirst = true;
    out.first = TextOf(data + 2, first);
    const std::size_t at = 2 + first;
    if (count >= 2 && at < length && at + 1 + data[at] <= length) {
        out.haveSecond = true;
        out.second = TextOf(data + at + 1, data[at]);
    }
    return out;
}

std::string BuildRequest(int* status, int kind, std::uint8_t* entry, const char* body) {
    *status = kOk;
    std::string request;
    try {
        // The template, split at each '%' (text behind the last one is dropped).
        std::int32_t length = 0;
        foundation::DecodeDataBlock(status, kBlockRequestTemplate, nullptr, &length);
        if (*status != kOk)
            return Fail(status, 5, *status), request;
        std::string text(static_cast<std::size_t>(length), '\0');
        foundation::DecodeDataBlock(status, kBlockRequestTemplate, text.data(), &length);
        if (*status != kOk)
            return Fail(status, 7, *status), request;
        text.resize(strnlen(text.c_str(), text.size()));
        std::vector<std::string> segments;
        std::size_t start = 0;
        for (std::size_t mark; (mark = text.find('%', start)) != std::string::npos;
             start = mark + 1)
            segments.push_back(text.substr(start, mark - start));

        for (const std::size_t zero : {255, 511, 519, 535, 551, 567, 583, 599, 639, 681})
            entry[zero] = 0;

        std::vector<std::string> values(kSegments);
        std::vector<bool> escaped(kSegments, true);
        auto looked = [&](int k, std::int32_t id, const char* fallback) {
            Bytes v;
            Lookup(id, v);
            values[k] = TextOf(v);
            if (values[k].empty() && fallback)
                values[k] = fallback;
        };
        looked(0, 1310, nullptr);
        looked(1, 1320, nullptr);
        {
            char version[32] = {};
            std::int32_t n = sizeof version;
            int r = kOk;
            foundation::GetVersionText(&r, version, &n);
            values[2] = version;
        }
        char kindText[8];
        std::snprintf(kindText, sizeof kindText, "%2.2d", kind % 100);
        values[3] = kindText;
        values[4] = "3";
        escaped[3] = escaped[4] = false;
        looked(5, 1710, "UNKNOWN");
        looked(6, 1720, "UNKNOWN");
        looked(7, 1770, "UNKNOWN");
        {
            Bytes v;
            Lookup(kItemVideoNames, v);
            const NameTexts names = ParseNameTexts(v.data(), v.size());
            values[8] = names.haveFirst && !names.first.empty() ? names.first : "UNKNOWN";
            values[9] = names.haveSecond ? names.second : "";
        }
        looked(10, 1790, nullptr);
        {
            Bytes v;
            Lookup(kItemMonitors, v);
            v.resize(std::max<std::size_t>(v.size(), 48), 0);
            for (int i = 0; i < 4; ++i) {
                values[11 + i] = std::to_string(Int32Le(&v[1 + 4 * static_cast<std::size_t>(i)]));
                escaped[11 + static_cast<std::size_t>(i)] = false;
            }
        }
        looked(15, 1730, "UNKNOWN");
        looked(16, 1740, "UNKNOWN");
        looked(17, 1110, nullptr);
        looked(18, 1120, nullptr);
        looked(19, 1330, nullptr);
        {
            Bytes v;
            Lookup(kItemDigestSet, v);
            const auto digests = ParseDigestSet(v.data(), v.size());
            for (std::size_t i = 0; i < 3; ++i) {
                escaped[20 + 2 * i] = escaped[21 + 2 * i] = false;
                if (i < digests.size()) {
                    values[20 + 2 * i] = {'0', static_cast<char>('0' + digests[i].type % 10)};
                    values[21 + 2 * i] = digests[i].text;
                }
            }
        }
        values[26] = EntryText(entry, 640, 42);
        values[27] = EntryText(entry, 0, 256);
        values[28] = EntryText(entry, 256, 256);
        values[29] = std::to_string(EntryId(entry));
        escaped[29] = false;
        values[30] = EntryText(entry, 528, 16);
        values[31] = EntryText(entry, 544, 16);
        values[32] =
            TwoDigits(entry, 560) + "." + TwoDigits(entry, 576) + "." + TwoDigits(entry, 592);
        escaped[32] = false;
        values[33] = EntryText(entry, 608, 32);
        values[34] = "00000000000000";
        escaped[34] = false;
        values[35] = EntryText(entry, 512, 8);
        if (body) {
            values[36] = body;
        } else {
            int r = kOk;
            std::int32_t n = 0;
            foundation::WriteFeedbackRecord(&r, EntryId(entry), nullptr, &n);
            if (r == kOk && n > 0) {
                std::string record(static_cast<std::size_t>(n), '\0');
                foundation::WriteFeedbackRecord(&r, EntryId(entry), record.data(), &n);
                if (r == kOk)
                    values[36] = record.c_str();
            }
        }
        escaped[36] = false;

        for (std::size_t k = 0; k < segments.size(); ++k) {
            request += segments[k];
            if (k >= static_cast<std::size_t>(kSegments) - 1)
                continue;  // the last segment has no value
            if (escaped[k])
                AppendEscaped(request, values[k]);
            else
                request += values[k];
        }
    } catch (const std::bad_alloc&) {
        request.clear();
        Fail(status, 11, foundation::kOutOfMemory);
    }
    return request;
}

void InterpretResponse(int* status, int kind, const std::uint8_t* entry, const char* text,
                       std::int32_t length, std::uint8_t* record) {
    *status = kOk;
    if (!text || length <= 0 || !LooksLikeXml(text, length))
        return Fail(status, 15, foundation::kXmlLoad);
    foundation::IXML* xml = foundation::XmlService();
    if (!xml)
        return Fail(status, 15, foundation::kOutOfMemory);
    int r = kOk;
    xml->ReadRecord(&r, record, length, text);
    if (r != kOk)
        return Fail(status, 15, foundation::kXmlLoad);
    const bool haveError = record[64] != 0;
    if (!haveError && (record[98] == 0 || record[99] == 0))
        return Fail(status, 16, foundation::kXmlLoad);  // not an answer of ours

    // Failures of these writes are not reported.
    foundation::SetDataItem(&r, kItemResponseRecord, record, kResponseRecordSize);
    {
        char digits[15] = {};
        std::memcpy(digits, record + 32, 14);
        std::uint8_t date[7];
        std::int32_t n = sizeof date;
        foundation::ConvertDateText(&r, 3, digits, date, &n);
        if (r == kOk && n == 7)
            foundation::SetDataItem(&r, kItemServerTime, date, 7);
    }
    foundation::ClearFeedbackItems(&r);
    std::int32_t result = 2;
    if (!haveError) {
        const bool accepted = record[98] == '0' && record[99] == '0';
        if (!accepted)
            result = record[98] << 8 | record[99];
        foundation::SetDataItem(&r, kItemServerResult, &result, 4);
        foundation::SetDataItem(&r, kItemClientValue, record + 48, 16);
        if (record[128]) {
            const char* p = reinterpret_cast<const char*>(record + 128);
            std::int32_t count = 0;
            std::from_chars(p, p + strnlen(p, 16), count);
            foundation::SetDataItem(&r, kItemServerCount, &count, 4);
        }
        if (accepted) {
            Bytes flags;
            Lookup(kItemKindFlags, flags);
            flags.resize(32, 0);
            if (const int flag = KindFlag(kind); flag >= 0)
                flags[static_cast<std::size_t>(flag)] = 1;
            foundation::SetDataItem(&r, kItemKindFlags, flags.data(), 32);
            foundation::SetLibraryOption(&r, kItemEntryOption, foundation::kLogEntrySize, entry);
        }
    } else {
        foundation::SetDataItem(&r, kItemServerResult, &result, 4);
        // Refused: not uploaded, so the entry stays for a later run.
        Fail(status, 17, kServerRefused);
    }
}

void SendFeedback(int* status, int kind, std::uint8_t* entry, std::uint8_t* response,
                  const char* body) {
    if (!status)
        return;
    *status = kOk;
    foundation::LibraryInitialize(status);
    if (*status != kOk)
        return;
    foundation::TraceStep(kCategory, 1, kind);
    if (!IsKnownKind(kind))
        return Fail(status, 1, foundation::kBadArgument);
    if (!entry)
        return Fail(status, 3, foundation::kNoCount);
    if (!response)
        return Fail(status, 4, foundation::kBadLength);

    SendLock lock;
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        foundation::NamedLock(status, 0, kSendLockKind);
        if (*status == kOk)
            break;
        int r = kOk;
        foundation::CLock().Pause(&r, kLockPauseMs);
    }
    if (*status != kOk)
        return Fail(status, 2, *status);
    lock.held = true;

    foundation::TraceStep(kCategory, 3, 0);
    const std::string request = BuildRequest(status, kind, entry, body);
    if (*status != kOk)
        return;
    if (g_requestHook)
        g_requestHook(request.c_str());

    foundation::TraceStep(kCategory, 12, 0);
    foundation::INetwork* network = foundation::NetworkService();
    if (!network)
        return Fail(status, 12, foundation::kOutOfMemory);
    auto post = [&](std::int32_t urlItem, std::int32_t timeoutItem, std::string& url) {
        Bytes v;
        if (!Lookup(urlItem, v))
            return false;
        url = TextOf(v);
        if (url.empty())
            return false;
        Bytes t;
        std::int32_t timeout = 0;
        if (Lookup(timeoutItem, t) && t.size() >= 4)
            timeout = Int32Le(t.data());
        int r = kOk;
        network->SendRequest(&r, url.c_str(), request.c_str(), timeout);
        *status = r;
        return true;
    };
    std::string url;
    int used = 1;
    *status = -1;
    const bool tookFirst = post(kItemFirstUrl, kItemFirstTimeout, url);
    if (*status != kOk) {
        const int first = *status;
        std::string second;
        if (post(kItemSecondUrl, kItemSecondTimeout, second)) {
            used = 2;
            url = second;
        } else {
            *status = tookFirst ? first : -1;
        }
    }
    if (*status != kOk)
        return Fail(status, 14, *status);

    std::int32_t length = 0;
    const char* answer = network->GetResponse(&length);
    if (g_responseHook) {
        g_responseHook(answer ? answer : "");
        const std::string where = "URL(" + std::to_string(used) + "):" + url;
        g_responseHook(where.c_str());
    }
    std::uint8_t record[kResponseRecordSize] = {};
    InterpretResponse(status, kind, entry, answer, length, record);
    network->FreeResponse();
    std::memcpy(response, record, kResponseRecordSize);
}

void CloseLogEntry(int* status, const std::uint8_t* entry) {
    if (!status)
        return;
    *status = kOk;
    foundation::LibraryInitialize(status);
    if (*status != kOk)
        return;
    if (!entry)
        return Fail(status, 20, foundation::kBadArgument);
    const std::uint16_t id = EntryId(entry);
    int saved = kOk, released = kOk;
    foundation::SaveLogEntryItems(&saved, id);
    foundation::UnloadLogEntry(&released, id);
    if (saved != kOk)
        Fail(status, 21, foundation::kDigestMismatch);
}

}  // namespace uploader
