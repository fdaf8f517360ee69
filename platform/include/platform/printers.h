// The printers this computer can print to, as the print system lists them.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct PrinterEntry {
    std::string name;  // UTF-8, as the print system names the queue
    bool isDefault = false;
};

// Local queues and connected network queues, in the print system's order;
// empty when the print system cannot be reached. Each call asks anew.
std::vector<PrinterEntry> ListPrinters();

}  // namespace platform
