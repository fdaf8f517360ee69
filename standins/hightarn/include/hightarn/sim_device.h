// A simulated transmitter or camera: the device side of PTP over bulk
// containers, answering the operations the wizard uses as a real transmitter
// would, with its state in a file that survives restarts and faults that
// tests switch on.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hightarn {

enum class DeviceKind {
    Transmitter,  // the maker's transmitter: lists 0x90C2 and the vendor operations
    Camera,       // a camera with its own wireless: the same operations, camera flags
    Plain,        // a PTP camera without the vendor operations
};

enum class FaultKind {
    Timeout,     // no answer at all
    Busy,        // DeviceBusy without doing anything
    WrongCode,   // GeneralError without doing anything
    WrongId,     // the response carries another transaction id
    ShortData,   // the data phase cut to half
    LongData,    // the data phase with 8 KiB of junk behind it
    EmptyData,   // a data phase without a byte
    Disconnect,  // the device goes away after the request arrived
};

struct Fault {
    FaultKind kind = FaultKind::Timeout;
    std::uint16_t operation = 0;  // 0: any operation
    int times = 1;                // -1: always
    bool operator==(const Fault&) const = default;
};

struct DeviceSettings {
    DeviceKind kind = DeviceKind::Transmitter;
    std::uint16_t vendorId = 0x0C2D;
    std::uint16_t productId = 0x0436;
    std::string serial = "SIM0001";
    std::string model = "LQ-K simulator";
    std::string name = "LQ-K";    // identity name in the responder configuration
    std::string factoryPassword;  // what a reset restores
    std::uint32_t hardwareFlags = 0x0D;
    std::uint32_t possessionFaculty = 0;
    std::uint32_t supportedProfileTypes = 0x07;
    std::uint8_t commandFeature = 0x01;  // third byte of the command-feature reply
    std::uint32_t maxProfiles = 8;
    std::uint16_t responderVersion = 200;
    std::uint32_t profileVersion = 400;
    std::uint32_t wizardMode = 0;  // nothing asked of the wizard; 1 and 2 on request
    std::uint8_t propValue = 2;    // current value of property 0xD12E
    int notReadyRounds = 0;        // DeviceInfo reads that come back empty
    std::string heldBy;            // opens refused as busy, held by this program
    std::vector<Fault> faults;
};

// "usb#vid_0c2d&pid_0436#<serial>": the path form device paths take.
std::u16string DevicePath(const DeviceSettings& settings);

// The devices configured: LW_HIGHTARN_DEVICES, else the file named by
// LW_HIGHTARN_CONFIG, else $XDG_CONFIG_HOME/zorvel/hightarn-sim.conf, else one
// transmitter. One device a line (or ';' between devices in the variable):
//   <kind> [key=value ...]
// An unreadable entry is skipped; errors go to the list.
std::vector<DeviceSettings> ConfiguredDevices(std::vector<std::string>* errors = nullptr);
std::optional<DeviceSettings> ParseDeviceLine(const std::string& line, std::string* error);

// Where state files live: LW_HIGHTARN_STATE_DIR, else $XDG_DATA_HOME/zorvel/hightarn.
std::filesystem::path StateFolder();

// What one transfer to or from the device came to.
enum class Link {
    Ok,
    Timeout,  // nothing to read within the time-out
    Gone,     // the device went away
    Refused,  // a container the device does not take
};

// The device's persistent state.
struct DeviceState {
    std::vector<std::uint8_t> passwordSalt;
    std::vector<std::uint8_t> passwordHash;  // SHA-256 of salt and password
    std::uint8_t guid[16] = {};
    std::uint32_t profileMode = 2;
    std::uint32_t pairingResult = 0;
    std::vector<std::vector<std::uint8_t>> profiles;  // data-set bytes, slot order
};

// Speaks PTP over USB-style bulk containers with framing of its own, shared
// with no host code, so that tests through it check the host's.
class SimulatedDevice {
public:
    explicit SimulatedDevice(DeviceSettings settings);

    // One whole container from the host.
    Link Write(std::span<const std::uint8_t> container);
    // The next container, cut to maxBytes; waits the time-out when there is none.
    Link Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
              std::chrono::milliseconds timeout);
    // Drops the answers not yet read.
    void Reset() { outbox_.clear(); }

    const DeviceSettings& settings() const { return settings_; }
    const DeviceState& state() const { return state_; }
    bool PasswordMatches(const std::string& password) const;

private:
    struct Pending {
        std::uint16_t code = 0;
        std::uint32_t transactionId = 0;
        std::vector<std::uint32_t> params;
    };
    struct Answer {
        std::uint16_t code = 0;
        std::vector<std::uint32_t> params;
        std::optional<std::vector<std::uint8_t>> data;
    };

    static std::vector<std::uint8_t> Block(std::uint16_t kind, std::uint16_t code,
                                           std::uint32_t transactionId,
                                           std::span<const std::uint8_t> payload);
    void LoadState();
    void SaveState() const;
    void SetPassword(const std::string& password);
    std::optional<Fault> TakeFault(std::uint16_t operation);
    void Run(const Pending& request, std::span<const std::uint8_t> dataOut);
    Answer Execute(const Pending& request, std::span<const std::uint8_t> dataOut);
    Answer Vendor(const Pending& request, std::span<const std::uint8_t> dataOut);
    std::vector<std::uint8_t> DeviceInfo() const;
    std::vector<std::uint8_t> ResponderConfig() const;
    std::vector<std::uint16_t> Operations() const;

    DeviceSettings settings_;
    DeviceState state_;
    std::filesystem::path statePath_;
    std::optional<Pending> awaitingData_;
    std::deque<std::vector<std::uint8_t>> outbox_;
    bool sessionOpen_ = false;
    bool authenticated_ = false;
    bool disconnected_ = false;
    bool stalled_ = false;
    int deviceInfoReads_ = 0;
};

}  // namespace hightarn
