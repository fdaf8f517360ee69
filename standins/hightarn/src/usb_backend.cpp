#include "hightarn/usb_backend.h"

#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace hightarn {
namespace {

const char* BackendSetting() {
    const char* v = std::getenv("LW_HIGHTARN_BACKEND");
    return v ? v : "";
}

}  // namespace

bool UsbBackendRequired() {
    return std::strcmp(BackendSetting(), "usb") == 0;
}

std::vector<std::uint16_t> ListedProductsBesideProgram() {
    return ListedProducts(platform::ProgramFolder() / "ZorvelPIDs.config");
}

BackendChoice ChooseBackend() {
    BackendChoice choice;
    if (std::strcmp(BackendSetting(), "sim") == 0)
        return choice;
    UsbBus* bus = UsbBus::Shared();
    if (bus)
        choice.devices = bus->Devices(ListedProductsBesideProgram());
    choice.usb = UsbBackendRequired() || !choice.devices.empty();
    return choice;
}

}  // namespace hightarn
