// The feedback send operation: one pending entry (and an upload body) as one
// XML request, posted to the feedback server; the answer's record is stored
// in the library's data items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace uploader {

inline constexpr std::int32_t kResponseRecordSize = 144;
inline constexpr int kSegments = 38;
inline constexpr std::size_t kDigestTextLength = 64;  // twice the SHA-256 digest size

// Data items of the exchange.
enum : std::int32_t {
    kItemClientValue = 1110,
    kItemDigestSet = 1130,
    kItemFirstUrl = 1140,
    kItemSecondUrl = 1150,
    kItemFirstTimeout = 1160,
    kItemSecondTimeout = 1170,
    kItemVideoNames = 1780,
    kItemMonitors = 1800,
    kItemEntryOption = 2010,
    kItemResponseRecord = 2020,
    kItemEntryName = 5010,
    kItemUploadTime = 5100,
    kItemServerTime = 5150,
    kItemServerCount = 5200,
    kItemKindFlags = 5250,
    kItemServerResult = 5260,
};

// Diagnostic hooks: the request text, then the answer and the URL used. Set
// only by the program itself; no stored or received item ever names code.
using DiagnosticCallback = void (*)(const char* text);
void SetDiagnosticCallbacks(DiagnosticCallback request, DiagnosticCallback response);

bool IsKnownKind(int kind);
// The flag of item 5250 a successful exchange sets, as the kind map pairs
// flags and kinds: 1-9 flags 0-8, 91 flag 9, 92 flag 10; -1 for other kinds.
int KindFlag(int kind);

// Item 1130: a count, then per digest a type byte and 64 characters. Only
// digests wholly inside the item count, at most three.
struct Digest {
    std::uint8_t type = 0;
    std::string text;
};
std::vector<Digest> ParseDigestSet(const std::uint8_t* data, std::size_t length);

// Item 1780: a count, then length-prefixed texts. A text that runs past the
// item's end counts as missing.
struct NameTexts {
    bool haveFirst = false, haveSecond = false;
    std::string first, second;
};
NameTexts ParseNameTexts(const std::uint8_t* data, std::size_t length);

// The request text for the entry (its terminating zeros are written first);
// body null: the entry's feedback record text.
std::string BuildRequest(int* status, int kind, std::uint8_t* entry, const char* body);

// The server answered with an error text: it did not take the log.
inline constexpr int kServerRefused = 203;

// The answer: parsed into the record (144 bytes) and stored in the data items.
// 211 when it is no XML text or lacks both an error text and a result code;
// 203 when it holds an error text.
void InterpretResponse(int* status, int kind, const std::uint8_t* entry, const char* text,
                       std::int32_t length, std::uint8_t* record);

void SendFeedback(int* status, int kind, std::uint8_t* entry, std::uint8_t* response,
                  const char* body);
// Saves the entry's items and releases its lock (kind 7).
void CloseLogEntry(int* status, const std::uint8_t* entry);

}  // namespace uploader
