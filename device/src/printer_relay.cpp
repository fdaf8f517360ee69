#include "device/printer_relay.h"

#include <strings.h>

#include <cctype>

#include "device/profile_fields.h"
#include "platform/folders.h"

namespace {

std::string PerUserFolder() {
    auto folder = platform::FolderPath(platform::Folder::Config);
    return folder ? folder->string() : std::string();
}

std::string AllUsersFolder() {
    return platform::MachineDataFolder().string();
}

// The first white-space separated word of the text.
std::string FirstWord(const std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    std::size_t end = start;
    while (end < text.size() && !blank(text[end]))
        ++end;
    return text.substr(start, end - start);
}

constexpr std::size_t kMaxLocatorBytes = 64 * 1024;

}  // namespace

PrintrelayXML::PrintrelayXML() : PrintrelayXML(platform::ProgramFolder().string()) {}

PrintrelayXML::PrintrelayXML(const std::string& programFolder) {
    SetPath(LocateSettingsFile(programFolder));
}

std::string PrintrelayXML::LocateSettingsFile(const std::string& programFolder) {
    std::string locator;
    if (!ReadFileBytes(programFolder + "/printrelay.cfg", locator, kMaxLocatorBytes))
        return PerUserFolder() + "/Zorvel/Printrelay/PrintrelaySettings.xml";
    std::string word = FirstWord(locator);
    std::size_t bracket = word.find(']');
    if (bracket == std::string::npos || bracket > 3)
        return word;
    std::string prefix = word.substr(0, bracket + 1);
    std::string rest = word.substr(bracket + 1);
    if (strcasecmp(prefix.c_str(), "[au]") == 0)
        return AllUsersFolder() + rest;
    return PerUserFolder() + rest;  // "[cu]" and any other prefix
}

bool PrintrelayXML::Read() {
    SetLoaded(ReadFile(GetPath()));
    if (!IsLoaded()) {
        Write(" ");
        SetLoaded(ReadFile(GetPath()));
    }
    return IsLoaded();
}

std::string PrintrelayXML::GetPrinterName() const {
    return IsLoaded() ? ExtractPrinterName(GetContent()) : std::string();
}

std::string PrintrelayXML::ExtractPrinterName(const std::string& content) {
    static const std::string kStart = "<PrinterName>", kEnd = "</PrinterName>";
    std::size_t start = content.find(kStart);
    std::size_t end = content.find(kEnd);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::size_t from = start + kStart.size();
    if (end < from)
        return content.substr(from);
    return content.substr(from, end - from);
}

bool PrintrelayXML::Write(std::string_view printerName) {
    CreateFolderPath(GetPath(), CutLastComponent::kYes);
    std::string text = "<?xml version = '1.0' encoding = 'UTF-16'?>\n<utl_xml_doc>\n<PrinterName>";
    text.append(printerName);
    text.append("</PrinterName>\n</utl_xml_doc>");
    SetContent(text);
    return WriteFile(text);
}
