#include "hightarn/usb_transport.h"

#include <libusb.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

namespace hightarn {
namespace {

// Still-image class requests.
constexpr std::uint8_t kCancelRequest = 0x64;
constexpr std::uint8_t kDeviceResetRequest = 0x66;
constexpr std::uint8_t kGetDeviceStatus = 0x67;
constexpr std::uint16_t kCancelEventCode = 0x4001;
constexpr std::uint16_t kResponseOk = 0x2001;
constexpr auto kControlTimeoutMs = 2000;
// Class requests to the interface, device to host and host to device.
constexpr std::uint8_t kClassIn = 0xA1;
constexpr std::uint8_t kClassOut = 0x21;
constexpr std::size_t kFirstReadLimit = 64 * 1024;

bool IsStillImage(const libusb_interface_descriptor& d) {
    return d.bInterfaceClass == LIBUSB_CLASS_IMAGE && d.bInterfaceSubClass == 1 &&
           d.bInterfaceProtocol == 1;
}

// The interface to use and its endpoints: the still-image interface, else (for
// a listed product) the first with bulk in, bulk out and interrupt in.
std::optional<UsbTransport::Endpoints> FindEndpoints(libusb_device* device, bool anyInterface) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0) {
        return std::nullopt;
    }
    std::optional<UsbTransport::Endpoints> found;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
            const libusb_interface& itf = config->interface[i];
            for (int a = 0; a < itf.num_altsetting && !found; ++a) {
                const libusb_interface_descriptor& d = itf.altsetting[a];
                if (pass == 0 ? !IsStillImage(d) : !anyInterface)
                    continue;
                UsbTransport::Endpoints e;
                e.interface = d.bInterfaceNumber;
                for (int k = 0; k < d.bNumEndpoints; ++k) {
                    const libusb_endpoint_descriptor& ep = d.endpoint[k];
                    const auto kind = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
                    const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
                    const std::size_t packet = std::max<std::size_t>(ep.wMaxPacketSize & 0x7FF, 8);
                    if (kind == LIBUSB_TRANSFER_TYPE_BULK && in && !e.bulkIn) {
                        e.bulkIn = ep.bEndpointAddress;
                        e.packetIn = packet;
                    } else if (kind == LIBUSB_TRANSFER_TYPE_BULK && !in && !e.bulkOut) {
                        e.bulkOut = ep.bEndpointAddress;
                        e.packetOut = packet;
                    } else if (kind == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && !e.interruptIn) {
                        e.interruptIn = ep.bEndpointAddress;
                    }
                }
                if (e.bulkIn && e.bulkOut)
                    found = e;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

std::string PortName(libusb_device* device) {
    std::uint8_t ports[8];
    int n = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string name = std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < n; ++i)
        name += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return name;
}

std::string CleanSerial(const std::string& raw) {
    std::string out;
    for (char c : raw) {
        if (out.size() >= 64)
            break;
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
            out.push_back(c);
        else if (c != '\n' && c != '\r')
            out.push_back('_');
    }
    return out;
}

// The serial from sysfs, which needs no access to the device node.
std::string SerialOf(libusb_device* device) {
    std::ifstream in("/sys/bus/usb/devices/" + PortName(device) + "/serial");
    std::string line;
    std::getline(in, line);
    std::string serial = CleanSerial(line);
    return serial.empty() ? PortName(device) : serial;
}

std::uint32_t U32At(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

using Clock = std::chrono::steady_clock;

unsigned RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0u : static_cast<unsigned>(left.count());
}

}  // namespace

std::vector<std::uint16_t> ListedProducts(const std::filesystem::path& table) {
    std::ifstream in(table);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::uint16_t> out;
    static const std::regex product("<ProductID>\\s*([0-9]{1,5})\\s*</ProductID>");
    const std::string s = text.str();
    for (std::sregex_iterator it(s.begin(), s.end(), product), end; it != end; ++it) {
        unsigned long v = std::stoul((*it)[1].str());
        if (v > 0 && v <= 0xFFFF)
            out.push_back(static_cast<std::uint16_t>(v));
    }
    return out;
}

std::u16string UsbDevicePath(std::uint16_t vendorId, std::uint16_t productId,
                             const std::string& serial) {
    char head[32];
    std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x#", vendorId, productId);
    std::string text = head + CleanSerial(serial);
    return {text.begin(), text.end()};
}

UsbBus::UsbBus() {
    if (libusb_init(&context_) != 0)
        context_ = nullptr;
}

UsbBus::~UsbBus() {
    if (context_)
        libusb_exit(context_);
}

UsbBus* UsbBus::Shared() {
    // Ended with the library, so libusb's threads stop before it is unloaded.
    static UsbBus bus;
    return bus.Started() ? &bus : nullptr;
}

std::vector<UsbDeviceId> UsbBus::Devices(const std::vector<std::uint16_t>& listed) const {
    std::vector<UsbDeviceId> out;
    if (!context_)
        return out;
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(context_, &list);
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) != 0)
            continue;
        const bool isListed = d.idVendor == kMakerVendorId &&
                              std::find(listed.begin(), listed.end(), d.idProduct) != listed.end();
        if (!FindEndpoints(list[i], isListed))
            continue;
        UsbDeviceId id;
        id.vendorId = d.idVendor;
        id.productId = d.idProduct;
        id.bus = libusb_get_bus_number(list[i]);
        id.address = libusb_get_device_address(list[i]);
        id.serial = SerialOf(list[i]);
        id.path = UsbDevicePath(id.vendorId, id.productId, id.serial);
        out.push_back(std::move(id));
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    return out;
}

std::string DeviceHolder(std::uint8_t bus, std::uint8_t address) {
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, address);
    return NodeHolder(node);
}

std::string NodeHolder(const std::filesystem::path& node) {
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit))
            continue;
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fdError)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(fd.path(), linkError) != node)
                continue;
            std::string name;
            std::getline(std::ifstream(proc.path() / "comm"), name);
            return (name.empty() ? "a program" : name) + " (process " + pid + ")";
        }
    }
    return {};
}

std::string BusyAdvice(const std::string& holder) {
    std::string who = holder.empty() ? "another program" : holder;
    std::string advice = "The device is in use by " + who + ". Close that program";
    if (holder.find("gvfs") != std::string::npos || holder.find("gphoto") != std::string::npos)
        advice +=
            " (the desktop's camera volume monitor: eject the camera in the file manager, or "
            "run \"systemctl --user stop gvfs-gphoto2-volume-monitor\")";
    return advice + ", then try again.";
}

std::unique_ptr<UsbTransport> UsbTransport::Open(const UsbBus& bus, const UsbDeviceId& wanted,
                                                 UsbOpenError* error, std::string* holder) {
    auto fail = [&](UsbOpenError e) {
        if (error)
            *error = e;
        return nullptr;
    };
    if (!bus.Started())
        return fail(UsbOpenError::NotFound);
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(bus.context(), &list);
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < n && !device; ++i) {
        if (libusb_get_bus_number(list[i]) == wanted.bus &&
            libusb_get_device_address(list[i]) == wanted.address) {
            device = libusb_ref_device(list[i]);
        }
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    if (!device)
        return fail(UsbOpenError::NotFound);

    libusb_device_descriptor d{};
    libusb_get_device_descriptor(device, &d);
    auto endpoints = FindEndpoints(device, d.idVendor == kMakerVendorId);
    libusb_device_handle* handle = nullptr;
    int r = endpoints ? libusb_open(device, &handle) : LIBUSB_ERROR_NOT_FOUND;
    libusb_unref_device(device);
    if (!endpoints)
        return fail(UsbOpenError::NoInterface);
    if (r == LIBUSB_ERROR_ACCESS)
        return fail(UsbOpenError::Access);
    if (r != 0)
        return fail(r == LIBUSB_ERROR_NO_DEVICE ? UsbOpenError::NotFound : UsbOpenError::Io);
    // A kernel driver on the interface steps aside while we hold it.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    r = libusb_claim_interface(handle, endpoints->interface);
    if (r != 0) {
        libusb_close(handle);
        if (r == LIBUSB_ERROR_BUSY) {
            if (holder)
                *holder = DeviceHolder(wanted.bus, wanted.address);
            return fail(UsbOpenError::Busy);
        }
        return fail(r == LIBUSB_ERROR_ACCESS ? UsbOpenError::Access : UsbOpenError::Io);
    }
    if (error)
        *error = UsbOpenError::None;
    return std::unique_ptr<UsbTransport>(new UsbTransport(handle, *endpoints));
}

UsbTransport::UsbTransport(libusb_device_handle* handle, Endpoints endpoints)
    : handle_(handle), endpoints_(endpoints) {}

UsbTransport::~UsbTransport() {
    if (!gone_)
        libusb_release_interface(handle_, endpoints_.interface);
    libusb_close(handle_);
}

ptp::EngineError UsbTransport::FromLibusb(int result, std::uint8_t endpoint) {
    switch (result) {
        case LIBUSB_SUCCESS:
            return ptp::EngineError::None;
        case LIBUSB_ERROR_TIMEOUT:
            return ptp::EngineError::Timeout;
        case LIBUSB_ERROR_NO_DEVICE:
            gone_ = true;
            return ptp::EngineError::Disconnected;
        case LIBUSB_ERROR_PIPE:
            // A stalled endpoint takes nothing until its halt is cleared.
            libusb_clear_halt(handle_, endpoint);
            return ptp::EngineError::Io;
        default:
            return ptp::EngineError::Io;
    }
}

ptp::EngineError UsbTransport::Write(std::span<const std::uint8_t> container,
                                     std::chrono::milliseconds timeout) {
    if (gone_)
        return ptp::EngineError::Disconnected;
    if (container.size() >= ptp::kContainerHeaderSize &&
        (container[4] | container[5] << 8) == static_cast<int>(ptp::ContainerType::Command)) {
        lastTransactionId_ = U32At(container.data() + 8);
    }
    const auto deadline = Clock::now() + timeout;
    int sent = 0;
    int r = libusb_bulk_transfer(handle_, endpoints_.bulkOut,
                                 const_cast<std::uint8_t*>(container.data()),
                                 static_cast<int>(container.size()), &sent, RemainingMs(deadline));
    if (r == 0 && static_cast<std::size_t>(sent) != container.size())
        return ptp::EngineError::Io;
    // A container that fills its last packet is ended by a zero-length packet.
    if (r == 0 && container.size() % endpoints_.packetOut == 0) {
        const unsigned left = RemainingMs(deadline);
        r = left ? libusb_bulk_transfer(handle_, endpoints_.bulkOut, nullptr, 0, &sent, left)
                 : LIBUSB_ERROR_TIMEOUT;
    }
    return FromLibusb(r, endpoints_.bulkOut);
}

ptp::EngineError UsbTransport::Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                                    std::chrono::milliseconds timeout) {
    container.clear();
    if (gone_)
        return ptp::EngineError::Disconnected;
    const auto deadline = Clock::now() + timeout;
    const std::size_t packet = endpoints_.packetIn;
    auto roundUp = [&](std::size_t n) { return (n + packet - 1) / packet * packet; };

    // Whole packets only, so no packet is ever cut.
    std::vector<std::uint8_t> buffer(
        roundUp(std::clamp<std::size_t>(maxBytes, 1, kFirstReadLimit)));
    int got = 0;
    for (int attempt = 0;; ++attempt) {
        const unsigned left = RemainingMs(deadline);
        if (!left)
            return ptp::EngineError::Timeout;
        int r = libusb_bulk_transfer(handle_, endpoints_.bulkIn, buffer.data(),
                                     static_cast<int>(buffer.size()), &got, left);
        if (r != 0)
            return FromLibusb(r, endpoints_.bulkIn);
        // The zero-length packet that ended the last container, once.
        if (got == 0 && zeroPacketDue_ && attempt == 0) {
            zeroPacketDue_ = false;
            continue;
        }
        break;
    }
    zeroPacketDue_ = false;
    container.assign(buffer.begin(), buffer.begin() + got);
    if (container.size() < ptp::kContainerHeaderSize)
        return ptp::EngineError::None;  // the engine refuses a short container
    const std::uint32_t length = U32At(container.data());
    if (length > maxBytes)
        return ptp::EngineError::TooLarge;  // never read what the caller cannot take
    // The rest of a long container, until its length or a short packet.
    bool shortPacket = static_cast<std::size_t>(got) % packet != 0 || got == 0;
    while (!shortPacket && container.size() < length) {
        const unsigned left = RemainingMs(deadline);
        if (!left)
            return ptp::EngineError::Timeout;
        buffer.resize(roundUp(std::min<std::size_t>(length - container.size(), kFirstReadLimit)));
        int r = libusb_bulk_transfer(handle_, endpoints_.bulkIn, buffer.data(),
                                     static_cast<int>(buffer.size()), &got, left);
        if (r != 0)
            return FromLibusb(r, endpoints_.bulkIn);
        container.insert(container.end(), buffer.begin(), buffer.begin() + got);
        shortPacket = static_cast<std::size_t>(got) % packet != 0 || got == 0;
    }
    zeroPacketDue_ = !shortPacket && container.size() == length;
    return ptp::EngineError::None;
}

ptp::EngineError UsbTransport::ReadEvent(std::vector<std::uint8_t>& container,
                                         std::chrono::milliseconds timeout) {
    container.clear();
    if (gone_)
        return ptp::EngineError::Disconnected;
    if (!endpoints_.interruptIn)
        return ptp::EngineError::Io;
    std::vector<std::uint8_t> buffer(64);
    int got = 0;
    int r = libusb_interrupt_transfer(handle_, endpoints_.interruptIn, buffer.data(),
                                      static_cast<int>(buffer.size()), &got,
                                      static_cast<unsigned>(std::max<long>(timeout.count(), 1)));
    if (r != 0)
        return FromLibusb(r, endpoints_.interruptIn);
    container.assign(buffer.begin(), buffer.begin() + got);
    return ptp::EngineError::None;
}

int UsbTransport::ControlIn(std::uint8_t request, std::uint8_t* data, std::uint16_t length) {
    return libusb_control_transfer(handle_, kClassIn, request, 0,
                                   static_cast<std::uint16_t>(endpoints_.interface), data, length,
                                   kControlTimeoutMs);
}

int UsbTransport::ControlOut(std::uint8_t request, const std::uint8_t* data, std::uint16_t length) {
    return libusb_control_transfer(handle_, kClassOut, request, 0,
                                   static_cast<std::uint16_t>(endpoints_.interface),
                                   const_cast<std::uint8_t*>(data), length, kControlTimeoutMs);
}

// Get Device Status: true when the device answers OK; the endpoints it
// reports stalled are collected.
bool UsbTransport::DeviceReady(std::vector<std::uint8_t>* stalled) {
    std::uint8_t status[20] = {};
    int n = ControlIn(kGetDeviceStatus, status, sizeof status);
    if (n == LIBUSB_ERROR_NO_DEVICE)
        gone_ = true;
    if (n < 4)
        return false;
    const std::size_t length = std::min<std::size_t>(status[0] | status[1] << 8, n);
    for (std::size_t at = 4; at + 4 <= length; at += 4) {
        const std::uint8_t ep = status[at];
        if (stalled &&
            (ep == endpoints_.bulkIn || ep == endpoints_.bulkOut || ep == endpoints_.interruptIn))
            stalled->push_back(ep);
    }
    return (status[2] | status[3] << 8) == kResponseOk;
}

void UsbTransport::Reset() {
    zeroPacketDue_ = false;
    if (gone_)
        return;
    const std::uint8_t cancel[6] = {static_cast<std::uint8_t>(kCancelEventCode & 0xFF),
                                    static_cast<std::uint8_t>(kCancelEventCode >> 8),
                                    static_cast<std::uint8_t>(lastTransactionId_),
                                    static_cast<std::uint8_t>(lastTransactionId_ >> 8),
                                    static_cast<std::uint8_t>(lastTransactionId_ >> 16),
                                    static_cast<std::uint8_t>(lastTransactionId_ >> 24)};
    if (ControlOut(kCancelRequest, cancel, sizeof cancel) == LIBUSB_ERROR_NO_DEVICE) {
        gone_ = true;
        return;
    }
    // A device may stay busy a little while it winds the transaction down.
    for (int round = 0; round < 10 && !gone_; ++round) {
        std::vector<std::uint8_t> stalled;
        if (DeviceReady(&stalled)) {
            for (std::uint8_t ep : stalled)
                libusb_clear_halt(handle_, ep);
            return;
        }
        for (std::uint8_t ep : stalled)
            libusb_clear_halt(handle_, ep);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (gone_)
        return;
    // It did not come back: the class reset, and both bulk pipes cleared.
    if (ControlOut(kDeviceResetRequest, nullptr, 0) == LIBUSB_ERROR_NO_DEVICE) {
        gone_ = true;
        return;
    }
    libusb_clear_halt(handle_, endpoints_.bulkIn);
    libusb_clear_halt(handle_, endpoints_.bulkOut);
}

}  // namespace hightarn
