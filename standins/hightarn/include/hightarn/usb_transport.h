// Real devices on USB through libusb: the still-image class devices and the
// listed products found on the bus, and the PTP bulk-container transport over
// their endpoints, with the class requests that bring a device back after a
// failed or cancelled transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ptp/engine.h"

struct libusb_context;
struct libusb_device_handle;

namespace hightarn {

inline constexpr std::uint16_t kMakerVendorId = 0x0C2D;

// The product ids the connection page lists (<ProductID> entries of its table).
std::vector<std::uint16_t> ListedProducts(const std::filesystem::path& table);

struct UsbDeviceId {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::string serial;  // the device's serial, else its port ("1-4.2")
    std::u16string path;
};

// "usb#vid_0c2d&pid_0436#<serial>", the form the device session parses; the
// serial keeps letters, digits and ".-_" only.
std::u16string UsbDevicePath(std::uint16_t vendorId, std::uint16_t productId,
                             const std::string& serial);

// One libusb context; libusb keeps its device list current as devices arrive
// and go (its hot-plug monitor), so every listing shows the bus as it is.
class UsbBus {
public:
    UsbBus();
    ~UsbBus();
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;

    // The library's own, started on first use; nullptr when libusb cannot start.
    static UsbBus* Shared();

    bool Started() const { return context_ != nullptr; }
    libusb_context* context() const { return context_; }

    // Devices with a still-image interface (class 6, subclass 1, protocol 1)
    // and the maker's devices whose product is listed.
    std::vector<UsbDeviceId> Devices(const std::vector<std::uint16_t>& listed) const;

private:
    libusb_context* context_ = nullptr;
};

// Which program holds a device node: "name (process N)", or empty.
std::string NodeHolder(const std::filesystem::path& node);
std::string DeviceHolder(std::uint8_t bus, std::uint8_t address);
// What to tell the user when the device is held: the holder and how to release it.
std::string BusyAdvice(const std::string& holder);

enum class UsbOpenError { None, NotFound, Access, Busy, NoInterface, Io };

class UsbTransport : public ptp::Transport {
public:
    struct Endpoints {
        int interface = -1;
        std::uint8_t bulkIn = 0, bulkOut = 0, interruptIn = 0;
        std::size_t packetIn = 512, packetOut = 512;
    };

    // holder: the program that holds the device when the result is Busy.
    static std::unique_ptr<UsbTransport> Open(const UsbBus& bus, const UsbDeviceId& device,
                                              UsbOpenError* error, std::string* holder = nullptr);
    ~UsbTransport() override;

    ptp::EngineError Write(std::span<const std::uint8_t> container,
                           std::chrono::milliseconds timeout) override;
    ptp::EngineError Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                          std::chrono::milliseconds timeout) override;
    // After a failed transaction: the class requests Cancel and Get Device
    // Status, clear-halt of stalled endpoints, Device Reset when the device
    // does not come back.
    void Reset() override;

    // One event container from the interrupt endpoint.
    ptp::EngineError ReadEvent(std::vector<std::uint8_t>& container,
                               std::chrono::milliseconds timeout);

    const Endpoints& endpoints() const { return endpoints_; }
    bool Gone() const { return gone_; }

private:
    UsbTransport(libusb_device_handle* handle, Endpoints endpoints);
    ptp::EngineError FromLibusb(int result, std::uint8_t endpoint);
    int ControlIn(std::uint8_t request, std::uint8_t* data, std::uint16_t length);
    int ControlOut(std::uint8_t request, const std::uint8_t* data, std::uint16_t length);
    bool DeviceReady(std::vector<std::uint8_t>* stalledEndpoints);

    libusb_device_handle* handle_;
    Endpoints endpoints_;
    std::uint32_t lastTransactionId_ = 0;
    bool zeroPacketDue_ = false;  // the last container filled its packets exactly
    bool gone_ = false;
};

}  // namespace hightarn
