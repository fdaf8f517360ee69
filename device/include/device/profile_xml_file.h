// The profile XML file: a fixed utl_xml_doc document, written and searched as
// plain text (UTF-16LE with a byte-order mark, CR LF line ends).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/profile_text_file.h"
#include "device/settings_file.h"

class ProfileDataset;
class ProfileSessionContext;

class PrintProfileXML : public PrintXML {
public:
    explicit PrintProfileXML(std::string path) : PrintXML(std::move(path)) {}

    // Exports the profile (never its WLAN key or FTP password); false when the
    // file could not be written, or a value would break it (see UnwritableElement).
    // The file is readable by the user only.
    bool Write(const ProfileDataset& dataset);
    // Values are written and read as they are, as the file's other writers do:
    // the element whose value holds one of the file's own tags, else null.
    static const char* UnwritableElement(const ProfileDataset& dataset);
    // Imports the file into a new edited profile of the session; one of
    // ProfileImportResult.
    int Read(std::uint32_t hardwareFlags);
    // The same for the document's text already read (UTF-8, LF line ends).
    int ImportText(std::string utf8, std::uint32_t hardwareFlags);
    // The text between the first start and end tags of the element; false (and
    // `out` untouched) when not loaded or either tag is missing.
    bool GetElementText(std::string_view name, std::string& out) const;

    // The document text Write would produce (LF line ends).
    static std::string Format(const ProfileDataset& dataset, const ProfileSessionContext& session);

    int GetFileMajor() const { return fileMajor_; }
    int GetFileMinor() const { return fileMinor_; }

private:
    int ImportLoaded(std::uint32_t hardwareFlags);
    bool CheckHeader();
    bool IsFileVersionSupported(const std::string& version);
    bool ReadTcpIp(ProfileDataset& p);
    bool ReadFtp(ProfileDataset& p);
    bool ReadWlan(ProfileDataset& p, bool categoryBit);

    std::int32_t fileMajor_ = 0;
    std::int32_t fileMinor_ = 0;
};
