// The uploader's main class: the command line, the stored upload setting,
// the upload of the pending entries and the output file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/store.h"

namespace uploader {

struct CommandSwitch {
    std::string name;  // the switch letter in lower case
    std::vector<std::string> parameters;
    std::int32_t result = 0;
};

using LogEntry = std::array<std::uint8_t, foundation::kLogEntrySize>;

// Result codes of one entry's upload.
enum : std::int32_t { kUploaded = 0, kEntryLocked = 1, kNotUploaded = 2 };

// Errors of the program itself.
enum : int {
    kNoPendingEntries = 90,
    kBadStoredSetting = 104,
    kBadSettingArgument = 371,
};

// The entry's arguments are held in a table of this many; a longer command
// line is refused.
inline constexpr std::size_t kMaxArguments = 64;
// The output path is kept in a buffer of this size; a longer path is refused.
inline constexpr std::size_t kOutputPathBuffer = 2048;
// Entries younger than this many days are not due.
inline constexpr std::int32_t kDueDays = 7;
// Lock kind held on an entry while it is uploaded.
inline constexpr std::int32_t kLockUpload = 12;

class CGLog {
public:
    CGLog();
    virtual ~CGLog() = default;

    int Run(int argc, const char* const* argv);
    void ParseCommandLine(int argc, const char* const* argv);
    int LoadEntries();
    void UploadEntries(std::int32_t* code);
    int BuildEntryName(const LogEntry& entry, std::uint8_t date[7]);

    const std::vector<CommandSwitch>& switches() const { return switches_; }
    const std::vector<LogEntry>& entries() const { return entries_; }
    std::int32_t settingValue() const { return settingValue_; }

private:
    int ReadSetting();
    int StoreSetting(const std::string& parameter);
    int WriteOutput(const std::string& path);

    std::vector<CommandSwitch> switches_;
    std::int32_t settingValue_ = 2;
    std::map<std::int32_t, std::int32_t> kindMap_;
    std::vector<LogEntry> entries_;
};

bool IsValidSetting(std::int32_t value);

}  // namespace uploader
