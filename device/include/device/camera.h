// The device a transaction runs on, and the USB device found through the
// device-manager library: each transaction travels as MTP-extension commands.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "device/device_command.h"
#include "device/hightarn_api.h"
#include "ptp/device_info.h"

class ICamera {
public:
    virtual ~ICamera() = default;
    virtual void ReadTransaction(DeviceCommand& command) = 0;
    virtual void WriteTransaction(DeviceCommand& command) = 0;
    virtual void ExecuteTransaction(DeviceCommand& command) = 0;
    virtual void Close() = 0;
    virtual bool ReadDeviceInfo() = 0;
    virtual const ptp::DeviceInfo* GetDeviceInfoRecord() const = 0;

    // Runs the transaction by its data phase.
    void Run(DeviceCommand& command);
    virtual bool IsReady() const { return true; }
    virtual std::uint32_t GetProductId() const { return 0; }
    virtual void SetDeviceManager(LHMManager* manager) { (void)manager; }
};

// Product id from a device path: 0 unless it holds "usb" and "vid_0c2d"; then
// the hexadecimal number behind "pid_".
std::uint32_t ProductIdFromPath(std::u16string_view path);

class CameraWin32 : public ICamera {
public:
    CameraWin32(LHMDevice* device, std::u16string path) : device_(device), path_(std::move(path)) {}
    ~CameraWin32() override;
    CameraWin32(const CameraWin32&) = delete;
    CameraWin32& operator=(const CameraWin32&) = delete;

    void ReadTransaction(DeviceCommand& command) override;
    void WriteTransaction(DeviceCommand& command) override;
    void ExecuteTransaction(DeviceCommand& command) override;
    void Close() override;
    bool ReadDeviceInfo() override;
    const ptp::DeviceInfo* GetDeviceInfoRecord() const override { return deviceInfo_.get(); }

    std::uint32_t GetProductId() const override { return ProductIdFromPath(path_); }
    void SetDeviceManager(LHMManager* manager) override;
    const std::u16string& GetPath() const { return path_; }

    // Pause between DeviceInfo reads of a device still starting up.
    static void SetNotReadyPause(std::chrono::milliseconds pause);

private:
    LHMDevice* device_;
    LHMManager* manager_ = nullptr;
    std::u16string path_;
    std::unique_ptr<ptp::DeviceInfo> deviceInfo_;
};

// Library manager helpers; both fail quietly without the library.
LHMRESULT CreateDeviceManager(LHMManager** manager);
void ReleaseDeviceManager(LHMManager*& manager);

inline constexpr std::size_t kMaxUsbPaths = 16;
using PathFilter = std::function<bool(std::u16string_view path)>;

// Keeps, in listing order, up to 16 paths of the maker's USB devices that the
// filter accepts; true when at least one was kept.
bool ListUsbDevicePaths(std::array<std::u16string, kMaxUsbPaths>& paths, std::size_t& kept,
                        const PathFilter& accept);

// Set when an open was refused because another program holds the device.
struct DeviceHeld {
    std::string holder;  // the program the library named; empty when unknown
};

// A camera on the path, or null; held is set when another program holds it.
std::unique_ptr<CameraWin32> OpenCamera(LHMManager* manager, const std::u16string& path,
                                        std::optional<DeviceHeld>* held = nullptr);

// LHM_BACKEND_USB or LHM_BACKEND_SIMULATED; empty when the library cannot say.
std::optional<std::uint32_t> DeviceBackend();

// True when the path names a USB device of the maker with one of the product
// ids: it holds "usb", "vid_0c2d" and "pid_" (as written, lower case), and the
// hexadecimal number behind "pid_" is one of them.
bool PathHasProductId(std::u16string_view path, std::span<const std::uint16_t> productIds);

// True when the device-manager library already loaded lists such a device;
// false without the library or when any of its calls fails.
bool IsUsbDeviceWithProductIdPresent(std::span<const std::uint16_t> productIds);
