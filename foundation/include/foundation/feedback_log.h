// The feedback log: the usage records of items 9300 (keys) and 9400 (dated
// logs) of the working items as CR LF text lines, followed by item 9100.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {

inline constexpr std::int32_t kItemFeedbackTail = 9100;
inline constexpr std::int32_t kItemFeedbackKeys = 9300;
inline constexpr std::int32_t kItemFeedbackLogs = 9400;

struct FeedbackRecord {
    std::uint16_t owner = 0;
    std::int32_t key = 0;
    std::uint8_t type = 0;  // 1 text, 2 integer, 3 real
    std::uint8_t date[7] = {};
    std::vector<std::string> values;
};

// Parses one item's entries (dated: 9400's form); stops silently at a bad type
// byte or a value list that runs past the end.
std::vector<FeedbackRecord> ParseFeedbackEntries(const std::uint8_t* data, std::size_t length,
                                                 bool dated, std::uint16_t owner);
// Fills both lists from items 9300 and 9400; 104 when 9300 is missing (lists empty).
int ParseFeedbackItems(std::uint16_t owner, std::vector<FeedbackRecord>& keys,
                       std::vector<FeedbackRecord>& logs);

// Appends one value line per string.
void WriteFeedbackValues(std::uint8_t type, const std::vector<std::string>& values,
                         std::string& scratch, std::string& output);

// The whole text without the tail.
std::string FormatFeedbackText(const std::vector<FeedbackRecord>& keys,
                               const std::vector<FeedbackRecord>& logs);

// *length: text + tail + 1; with a buffer (of at least that size) the text,
// the tail and a zero byte are copied there.
void BuildFeedbackLog(int* result, std::uint16_t owner, char* buffer, std::int32_t* length);
// Empties items 9300 and 9400.
void ClearFeedbackItems(int* result);
// The uploader's name for BuildFeedbackLog of one entry.
inline void WriteFeedbackRecord(int* result, std::uint16_t entryId, char* buffer,
                                std::int32_t* length) {
    BuildFeedbackLog(result, entryId, buffer, length);
}

}  // namespace foundation
