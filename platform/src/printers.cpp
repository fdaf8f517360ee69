#include "platform/printers.h"

#include <cups/cups.h>

namespace platform {

std::vector<PrinterEntry> ListPrinters() {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<PrinterEntry> out;
    for (int i = 0; i < count; ++i) {
        // Instances are option sets of one queue, not printers of their own.
        if (dests[i].instance || !dests[i].name)
            continue;
        out.push_back({dests[i].name, dests[i].is_default != 0});
    }
    cupsFreeDests(count, dests);
    return out;
}

}  // namespace platform
