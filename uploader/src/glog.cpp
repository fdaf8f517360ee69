#include "glog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/foundation.h"
#include "foundation/key_value.h"
#include "foundation/services.h"
#include "item_packets.h"
#include "send_feedback.h"
#include "settings.h"
#include "worker_slots.h"

namespace uploader {
namespace {

using foundation::kOk;

constexpr char kNamePrefix[] = "VLD";

std::uint16_t EntryId(const LogEntry& e) {
    return static_cast<std::uint16_t>(e[foundation::kLogEntryIdOffset] |
                                      e[foundation::kLogEntryIdOffset + 1] << 8);
}

std::int16_t EntryKind(const LogEntry& e) {
    return static_cast<std::int16_t>(e[foundation::kLogEntryKindOffset] |
                                     e[foundation::kLogEntryKindOffset + 1] << 8);
}

bool IsSwitch(const char* argument) {
    return argument && std::strlen(argument) == 2 && (argument[0] == '/' || argument[0] == '-') &&
           std::isalpha(static_cast<unsigned char>(argument[1]));
}

// Leading decimal digits (with a sign); false when the number does not fit.
bool LeadingNumber(const std::string& text, std::int32_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 0x7FFFFFFFLL)
            return false;
    }
    out = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

// The working items one entry brings with it; cleared before the next entry
// is loaded, so none of them is taken for the next entry's.
void ForgetEntryItems() {
    foundation::CKeyValue* working = foundation::WorkingItems();
    if (!working)
        return;
    for (const std::int32_t id : working->Ids())
        if ((id >= 5000 && id < 6000) || id == 9100 || id == 9300 || id == 9400)
            working->Remove(id);
}

void DeletePendingEntries() {
    int r = kOk;
    std::int32_t count = 0;
    foundation::GetLogEntryList(&r, nullptr, &count);
    if (r != kOk || count <= 0)
        return;
    std::vector<std::uint8_t> all(static_cast<std::size_t>(count) * foundation::kLogEntrySize);
    foundation::GetLogEntryList(&r, all.data(), &count);
    if (r != kOk)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        LogEntry e;
        std::memcpy(e.data(), &all[static_cast<std::size_t>(i) * foundation::kLogEntrySize],
                    e.size());
        foundation::DeleteLogEntry(&r, EntryId(e));
    }
}

}  // namespace

bool IsValidSetting(std::int32_t value) {
    static constexpr std::int32_t kValid[] = {0, 1, 2};
    for (const auto v : kValid)
        if (v == value)
            return true;
    return false;
}

CGLog::CGLog() {
    for (std::int32_t i = 0; i <= 8; ++i)
        kindMap_[i] = i + 1;
    kindMap_[9] = 91;
    kindMap_[10] = 92;
}

void CGLog::ParseCommandLine(int argc, const char* const* argv) {
    switches_.clear();
    for (int i = 1; i < argc; ++i) {
        if (!IsSwitch(argv[i]))
            continue;
        CommandSwitch s;
        char name[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(argv[i][1]))), 0};
        s.name = name;
        for (int j = i + 1; j < argc && !IsSwitch(argv[j]); ++j)
            s.parameters.emplace_back(argv[j] ? argv[j] : "");
        switches_.push_back(std::move(s));
    }
}

int CGLog::ReadSetting() {
    settingValue_ = 2;
    int opened = kOk;
    foundation::ItemTableOpen(&opened, 0);
    if (opened != kOk)
        return kOk;  // no table: the setting stays 2
    int r = kOk;
    std::int32_t stored = 2;
    foundation::ItemTableReadNumber(&r, 0, "", 2, &stored);
    int code = r;
    if (r == kOk) {
        if (IsValidSetting(stored))
            settingValue_ = stored;
        else
            code = kBadStoredSetting;
    }
    int closed = kOk;
    foundation::ItemTableClose(&closed, 0);
    return code;
}

int CGLog::StoreSetting(const std::string& parameter) {
    std::int32_t value = 0;
    if (!LeadingNumber(parameter, value)) {
        settingValue_ = -1;
        return kBadSettingArgument;
    }
    settingValue_ = value;
    if (!IsValidSetting(value))
        return kBadSettingArgument;
    int status = kOk;
    foundation::ItemTableOpen(&status, 0);
    if (status != kOk)
        return status;
    std::int32_t stored = -1;
    foundation::ItemTableReadNumber(&status, 0, "", -1, &stored);
    if (status == kOk)
        SetSettingValue(&status, "", value);
    if (status == kOk && stored != value)
        DeletePendingEntries();
    if (status == kOk)
        foundation::ItemTableClose(&status, 0);
    return status;
}

int CGLog::WriteOutput(const std::string& path) {
    // Refused rather than cut: a shorter path would name another file.
    if (path.empty() || path.size() >= kOutputPathBuffer)
        return 1;
    char buffer[kOutputPathBuffer] = {};
    std::memcpy(buffer, path.data(), path.size());
    char text[16];
    std::snprintf(text, sizeof text, "%d", settingValue_);
    int r = kOk;
    foundation::SetLibraryOption(&r, 2240, 0, nullptr);
    if (r == kOk)
        foundation::SetLibraryOption(&r, 2250, static_cast<std::int32_t>(path.size() + 1), buffer);
    if (r == kOk)
        foundation::SetLibraryOption(&r, 2270, static_cast<std::int32_t>(std::strlen(text) + 1),
                                     text);
    return r == kOk ? 0 : 1;
}

int CGLog::Run(int argc, const char* const* argv) {
    if (argc < 2)
        return 0;
    ParseCommandLine(argc, argv);
    settingValue_ = 2;
    bool output = false;
    std::string outputPath;
    int runResult = 0;
    for (CommandSwitch& s : switches_) {
        if (s.name == "s") {
            const int code = s.parameters.empty() ? ReadSetting() : StoreSetting(s.parameters[0]);
            s.result = code != kOk ? 1 : 0;
        } else if (s.name == "g") {
            LoadEntries();
            g_stopFlag = false;
            int r = kOk;
            CreateWatchdog(&r);
            StartWatchdog(&r);
            std::int32_t code = kNotUploaded;
            UploadEntries(&code);
            if (!g_stopFlag)
                StopWatchdog(&r);
            DeleteWatchdog(&r);
            s.result = code;
        } else if (s.name == "o") {
            output = true;
            if (!s.parameters.empty())
                outputPath = s.parameters[0];
        }
        if (runResult == 0)
            runResult = s.result;
    }
    if (output && WriteOutput(outputPath) != 0)
        runResult = 1;
    return runResult;
}

int CGLog::LoadEntries() {
    entries_.clear();
    int status = kOk;
    std::int32_t count = 0;
    foundation::GetLogEntryList(&status, nullptr, &count);
    if (status != kOk)
        return status;
    if (count <= 0)
        return kNoPendingEntries;
    std::vector<std::uint8_t> all(static_cast<std::size_t>(count) * foundation::kLogEntrySize);
    foundation::GetLogEntryList(&status, all.data(), &count);
    if (status != kOk)
        return status;
    for (std::int32_t i = 0; i < count; ++i) {
        LogEntry e;
        std::memcpy(e.data(), &all[static_cast<std::size_t>(i) * foundation::kLogEntrySize],
                    e.size());
        ForgetEntryItems();
        int r = kOk;
        foundation::LoadLogEntry(&r, EntryId(e));
        if (r != kOk) {
            status = r;
            continue;
        }
        char name[32] = {};
        std::int32_t n = 0;
        foundation::GetDataItem(&r, kItemEntryName, nullptr, &n);
        if (r == kOk && n > 0) {
            std::vector<char> value(static_cast<std::size_t>(n));
            foundation::GetDataItem(&r, kItemEntryName, value.data(), &n);
            if (r == kOk)
                std::memcpy(name, value.data(), std::min<std::size_t>(value.size(), 31));
        }
        std::memcpy(&e[640], name, sizeof name);
        bool taken = false;
        if (name[0]) {
            std::uint8_t flags[32] = {};
            n = sizeof flags;
            foundation::GetDataItem(&r, kItemKindFlags, flags, &n);
            if (r == kOk) {
                for (std::int32_t f = 0; f < n && f < 32; ++f) {
                    if (flags[f] != 1)
                        continue;
                    if (const auto it = kindMap_.find(f); it != kindMap_.end()) {
                        e[foundation::kLogEntryKindOffset] = static_cast<std::uint8_t>(it->second);
                        e[foundation::kLogEntryKindOffset + 1] =
                            static_cast<std::uint8_t>(it->second >> 8);
                    }
                    taken = true;
                    break;
                }
            }
        }
        if (taken)
            entries_.push_back(e);
        foundation::UnloadLogEntry(&r, EntryId(e));
    }
    return status;
}

int CGLog::BuildEntryName(const LogEntry& entry, std::uint8_t date[7]) {
    char name[64];
    auto field = [&](std::size_t at) {
        return std::string(reinterpret_cast<const char*>(&entry[at]),
                           strnlen(reinterpret_cast<const char*>(&entry[at]), 16));
    };
    std::snprintf(name, sizeof name, "%s_%s_%s_%s", kNamePrefix, field(560).c_str(),
                  field(576).c_str(), field(592).c_str());
    const std::uint16_t id = EntryId(entry);
    int status = kOk;
    foundation::ItemTableOpen(&status, id);
    if (status != kOk)
        return status;
    char text[16] = {};
    std::int32_t n = 0;
    foundation::ItemTableReadText(&status, id, name, nullptr, &n);
    if (status == kOk && n < 16) {
        n = sizeof text;
        foundation::ItemTableReadText(&status, id, name, text, &n);
    } else if (status == kOk) {
        status = foundation::kTooShort;
    }
    int closed = kOk;
    foundation::ItemTableClose(&closed, id);
    if (status != kOk)
        return status;
    std::int32_t length = 7;
    ConvertEntryDate(&status, text, date, &length);
    if (status == kOk && length < 7)
        status = foundation::kBadArgument;
    return status;
}

void CGLog::UploadEntries(std::int32_t* code) {
    *code = kNotUploaded;
    std::int32_t stored = 2;
    {
        int opened = kOk;
        foundation::ItemTableOpen(&opened, 0);
        if (opened == kOk) {
            int r = kOk;
            foundation::ItemTableReadNumber(&r, 0, "", 2, &stored);
            foundation::ItemTableClose(&r, 0);
            if (!IsValidSetting(stored))
                return;
        }
    }
    const UploadSettings settings = ReadUploadSettings();
    // An empty address sends nothing: each due entry then fails and stays pending.
    if (settings.address.size() >= kAddressBuffer)
        return;
    char address[kAddressBuffer] = {};
    std::memcpy(address, settings.address.data(), settings.address.size());
    std::uint8_t now[7] = {};
    {
        int r = kOk;
        std::int32_t n = sizeof now;
        foundation::GetDataItem(&r, 1510, now, &n);
        if (r != kOk || n != 7)
            return;
    }
    int r = kOk;
    RegisterProgramTexts(&r);
    if (r != kOk)
        return;

    std::vector<std::int32_t> results;
    for (LogEntry& entry : entries_) {
        if (g_stopFlag)
            break;
        if (stored != 1)
            continue;
        const std::uint16_t id = EntryId(entry);
        std::int32_t result = kNotUploaded;
        foundation::NamedLock(&r, id, kLockUpload);
        if (r != kOk) {
            results.push_back(kEntryLocked);
            continue;
        }
        std::uint8_t date[7];
        std::int32_t age = 0;
        if (BuildEntryName(entry, date) == kOk) {
            foundation::IDate* dates = foundation::DateService();
            int d = dates ? kOk : foundation::kOutOfMemory;
            if (dates)
                dates->Difference(&d, date, now, foundation::kUnitDays, &age);
            if (d == kOk && age >= kDueDays) {
                g_timeoutMark = false;
                int opened = kOk, loaded = kOk;
                foundation::ItemTableOpen(&opened, id);
                if (opened == kOk) {
                    ForgetEntryItems();
                    foundation::LoadLogEntry(&loaded, id);
                }
                if (opened == kOk && loaded == kOk) {
                    int s = kOk;
                    foundation::SetDataItem(&s, kItemFirstUrl, address,
                                            static_cast<std::int32_t>(settings.address.size() + 1));
                    foundation::SetDataItem(&s, kItemSecondUrl, "", 1);
                    foundation::SetDataItem(&s, kItemFirstTimeout, &settings.timeoutMs, 4);
                    foundation::SetDataItem(&s, kItemSecondTimeout, &settings.timeoutMs, 4);
                    std::uint8_t response[kResponseRecordSize] = {};
                    int uploaded = kOk;
                    BuildAndSendItemPackets(&uploaded, EntryKind(entry), entry.data(), response);
                    foundation::SetDataItem(&s, kItemUploadTime, now, 7);
                    CloseLogEntry(&s, entry.data());
                    int closed = kOk;
                    foundation::ItemTableClose(&closed, id);
                    if (uploaded == kOk) {
                        result = kUploaded;
                        ClearEntryItems(&s, id);
                        foundation::DeleteLogEntry(&s, id);
                    }
                } else if (opened == kOk) {
                    int closed = kOk;
                    foundation::ItemTableClose(&closed, id);
                }
            }
        }
        foundation::NamedUnlock(&r, id, kLockUpload);
        results.push_back(result);
    }

    char sendDate[32];
    int year = now[0] << 8 | now[1];
    std::snprintf(sendDate, sizeof sendDate, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", year, now[2], now[3],
                  now[4], now[5], now[6]);
    foundation::ItemTableOpen(&r, 0);
    if (r == kOk) {
        SetSendDate(&r, sendDate);
        for (std::size_t n = 0; n < results.size(); ++n) {
            char name[24];
            std::snprintf(name, sizeof name, "Result%d", static_cast<int>(n + 1));
            foundation::ItemTableStoreNumber(&r, 0, name, results[n]);
        }
        foundation::ItemTableClose(&r, 0);
    }

    if (results.empty())
        *code = kNotUploaded;
    else if (std::find(results.begin(), results.end(), kEntryLocked) != results.end())
        *code = kEntryLocked;
    else if (std::find(results.begin(), results.end(), kUploaded) != results.end())
        *code = kUploaded;
    else
        *code = kNotUploaded;
}

}  // namespace uploader
