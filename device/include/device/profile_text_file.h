// The profile text file: one numbered line per setting, "number,section,<key>,value".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "device/settings_file.h"

class ProfileDataset;

// Results of PrintProfileTXT::Read and PrintProfileXML::Read.
enum ProfileImportResult : int {
    kProfileImported = 0,
    kProfileUnreadable = 1,
    kProfileInvalid = 2,
    kProfileWiredNotTaken = 4,
    kProfileWirelessNotTaken = 5,
    kProfileModeUnavailable = 6,
    kProfileWlanModeNotTaken = 7,
};

// Hardware flags when the device's were not read: every interface is taken.
inline constexpr std::uint32_t kHardwareFlagsUnknown = 255;

class PrintProfileTXT : public PrintXML {
public:
    explicit PrintProfileTXT(std::string path) : PrintXML(std::move(path)) {}

    // Exports the profile (never its WLAN key or FTP password); false when the
    // file could not be written. The file is readable by the user only.
    bool Write(const ProfileDataset& dataset);
    // Imports the file into a new edited profile of the session (see
    // ProfileSessionContext); one of ProfileImportResult.
    int Read(std::uint32_t hardwareFlags);
    // The same for the file's bytes already read.
    int Import(std::string bytes, std::uint32_t hardwareFlags);

    // The file text Write would produce.
    static std::string Format(const ProfileDataset& dataset, int cameraCategory);

private:
    std::int32_t reserved1_ = 0;
    std::int32_t reserved2_ = 0;
};

// CSV quoting of one value: quotes doubled; the whole value quoted when it
// holds a control byte, a comma, a quote or DEL.
std::string QuoteCsvValue(std::string_view value);
// Splits the file text into lines of fields. A quoted field may hold commas,
// quotes (doubled) and line breaks; outside quotes CR is dropped. Empty lines
// and lines starting with '#' are skipped; a NUL byte ends the text.
std::vector<std::vector<std::string>> SplitCsvLines(std::string_view text);
// The same, one line at a time; a line's non-zero result stops and is returned.
int ForEachCsvLine(std::string_view text,
                   const std::function<int(const std::vector<std::string>&)>& line);

// A value of a profile file as UTF-8: valid UTF-8 as it stands, else each byte as Latin-1.
std::string FileTextToUtf8(std::string_view value);
// At most `limit` bytes of UTF-8 text, never cut inside a character.
std::string CutUtf8(std::string_view text, std::size_t limit);
