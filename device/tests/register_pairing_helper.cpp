// Enters one device into the paired devices of the device-manager library in
// this program's folder. Exit 1: registered; 0: not.
#include "device/responder_config.h"

int main() {
    ResponderConfig config;
    config.version = 200;
    config.name = ptp::PtpString::FromUtf8("LQ-K");
    for (std::size_t i = 0; i < config.guid.size(); ++i)
        config.guid[i] = static_cast<std::uint8_t>(0x10 + i);
    return config.RegisterPairing() ? 1 : 0;
}
