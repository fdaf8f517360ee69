// Which devices the library drives: LW_HIGHTARN_BACKEND=usb or =sim chooses;
// without it the real devices when any is attached, else the simulated ones.
#pragma once

#include <vector>

#include "hightarn/usb_transport.h"

namespace hightarn {

struct BackendChoice {
    bool usb = false;
    std::vector<UsbDeviceId> devices;  // the attached devices when usb
};

// "usb", "sim" or unset (anything else counts as unset).
BackendChoice ChooseBackend();
bool UsbBackendRequired();

// The listed products: the connection page's table beside the program.
std::vector<std::uint16_t> ListedProductsBesideProgram();

}  // namespace hightarn
