// The printer-relay settings file: the printer chosen for direct printing from
// the camera, read by the printer-relay component outside the program.
#pragma once

#include <string>
#include <string_view>

#include "device/settings_file.h"

class PrintrelayXML : public PrintXML {
public:
    // Locates the settings file through "printrelay.cfg" beside the program.
    PrintrelayXML();
    // For tests: the folder that stands for the program's own.
    explicit PrintrelayXML(const std::string& programFolder);

    // Loads the settings file, creating it (printer " ") when it cannot be read.
    bool Read();
    // The stored printer name; empty when not loaded or not present.
    std::string GetPrinterName() const;
    bool Write(std::string_view printerName);

    // The settings file's path as "printrelay.cfg" in `programFolder` names it.
    static std::string LocateSettingsFile(const std::string& programFolder);
    // The name between the first start and end tags of a settings text.
    static std::string ExtractPrinterName(const std::string& content);
};
