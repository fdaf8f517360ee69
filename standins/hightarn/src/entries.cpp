// The device-manager library's flat entries over the simulated devices.
// Every object handed out is tracked, so a stale or foreign pointer is
// refused instead of freed twice.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "device/hightarn_api.h"
#include "hightarn/sim_device.h"
#include "hightarn/trace_transport.h"
#include "hightarn/usb_backend.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "ptpip/ptpi.h"

// Gives callers flat C entries over opaque objects, each registered with its kind in one
// mutex-guarded table that later calls check before using the pointer. A caller lists paths,
// creates a device and opens it. Opening builds a transport, an optional tracing layer and a
// transaction engine on top, then starts the PTP session. Commands travel as keyed value bags:
// SendCommand checks the category and id, RunCommand drives the engine, and the outcome comes back
// in a new bag. A data transfer spans several commands joined by a context string: execute, then
// read or write pieces, then end. PTP-IP transports are separate handles with their own table and
// lock.
#define LHM_EXPORT extern "C" __attribute__((visibility("default")))

struct LHMManager {};

struct LHMCollection {
    std::vector<LHMVariant> items;
};

// A value's stored type is part of its identity: a key set as text is not found by the integer
// getter. Setting a key again replaces the earlier value, whatever its type was.
struct LHMValues {
    using Guid = std::array<std::uint8_t, 16>;
    // A type of its own inside the variant, so a result code and a plain number stored under a key
    // cannot be mistaken for each other.
    struct Error {
        LHMRESULT hr;
    };
    using Value = std::variant<std::uint32_t, Guid, std::u16string, std::vector<std::uint8_t>,
                               std::vector<LHMVariant>, Error>;
    std::map<std::uint32_t, Value> items;
};

namespace {

// 1,048,576 bytes. It bounds the announced size of a write and a single buffer value, and is
// handed to the engine as the limit for a read.
constexpr std::size_t kMaxTransfer = 1 << 20;

// One open device: its simulated transport, the engine and the transfer in progress.
struct Transfer {
    std::u16string context;
    bool write = false;
    ptp::Request request;
    std::vector<std::uint8_t> data;  // read: received; write: collected so far
    // The next unread byte of a read. It cannot pass the end of data, because each read command
    // advances it by no more than what remains.
    std::size_t cursor = 0;
    // The total announced when a write starts. The collected data never grows beyond it, since
    // each piece is clipped to the room left.
    std::uint32_t expected = 0;
    // Set at once for a read. For a write it stays empty until the data phase has run, and that
    // emptiness is what keeps the transaction from being run twice.
    std::optional<ptp::Result> result;
};

}  // namespace

// A device is open exactly while engine is set; sim or usb is filled depending on the backend. The
// engine refers to the trace or the transport, and the trace refers to the transport, so the
// member order matters: destruction runs backwards and removes the engine first.
struct LHMDevice {
    std::u16string path;
    std::unique_ptr<hightarn::SimulatedDevice> sim;
    std::unique_ptr<hightarn::UsbTransport> usb;
    std::unique_ptr<hightarn::TraceTransport> trace;
    std::unique_ptr<ptp::TransactionEngine> engine;
    // One transfer at a time. Starting another replaces this one, and the old context string then
    // stops matching.
    std::optional<Transfer> transfer;
    // Closing does not reset this, so a context handed out before a close does not match a
    // transfer begun after reopening.
    std::uint32_t nextContext = 1;
};

namespace {

enum class Kind { Manager, Device, Values, Collection };

// Covers the table of objects, not their contents; calls that change the same object must be kept
// apart by the caller. It is not recursive, so nothing that calls IsLive, Find or Track may hold
// it.
std::mutex g_lock;
// Built on first use, so it is ready whenever the first entry is called. Hold g_lock while using
// the returned map.
std::unordered_map<void*, Kind>& Objects() {
    static std::unordered_map<void*, Kind> objects;
    return objects;
}

// The kind recorded here later decides which type DevRelease deletes, so it has to match the
// object's real type.
template <typename T>
T* Track(T* object, Kind kind) {
    std::lock_guard lock(g_lock);
    Objects()[object] = kind;
    return object;
}

// Looks the address up without reading through it, so null, released and foreign pointers simply
// give false. An object of another kind gives false too.
bool IsLive(const void* object, Kind kind) {
    std::lock_guard lock(g_lock);
    auto it = Objects().find(const_cast<void*>(object));
    return it != Objects().end() && it->second == kind;
}

// Accepts 1 to 600000 milliseconds from the environment. "2500" gives 2.5 seconds, while "0",
// "abc" and "600001" fall back to the engine's default. The variable is read again at each open.
std::chrono::milliseconds TransferTimeout() {
    if (const char* ms = std::getenv("LW_HIGHTARN_TIMEOUT_MS")) {
        long v = std::strtol(ms, nullptr, 10);
        if (v > 0 && v <= 600000)
            return std::chrono::milliseconds(v);
    }
    return ptp::TransactionEngine::kDefaultTimeout;
}

// Our engine's failures as the library's results: the one translation.
LHMRESULT ToResult(ptp::EngineError e) {
    switch (e) {
        case ptp::EngineError::None:
            return LHM_S_OK;
        case ptp::EngineError::Timeout:
            return LHM_E_TIMEOUT;
        case ptp::EngineError::Disconnected:
            return LHM_E_DEVICE_GONE;
        case ptp::EngineError::BadParameter:
            return LHM_E_INVALIDARG;
        case ptp::EngineError::Io:
            return LHM_E_FAIL;
        // Engine errors not named above count as malformed data. A device's refusal is not an
        // error here: the transaction completed, and its response code is reported separately.
        default:
            return LHM_E_INVALID_DATA;
    }
}

// A disconnect stands for the device being unplugged: once it has happened as
// often as configured, the device plugged back in stays, for the rest of the
// library's run, instead of going again on every new connection. Other faults
// belong to each connection.
struct DisconnectsLeft {
    // What the settings asked for when the entry was made, kept so that changed settings can be
    // recognised.
    std::vector<hightarn::Fault> configured;
    std::vector<hightarn::Fault> left;
};
std::mutex g_disconnectLock;
// Keyed by device path and outliving the device objects, which is how a spent disconnect stays
// spent across close and reopen. Hold g_disconnectLock while using it.
std::map<std::u16string, DisconnectsLeft>& Disconnects() {
    static std::map<std::u16string, DisconnectsLeft> disconnects;
    return disconnects;
}

std::vector<hightarn::Fault> DisconnectFaults(const std::vector<hightarn::Fault>& faults) {
    std::vector<hightarn::Fault> out;
    for (const auto& f : faults)
        if (f.kind == hightarn::FaultKind::Disconnect)
            out.push_back(f);
    return out;
}

// The settings with the disconnects that are still to come in this run.
void ApplyDisconnectsLeft(const std::u16string& path, hightarn::DeviceSettings& settings) {
    auto configured = DisconnectFaults(settings.faults);
    std::lock_guard lock(g_disconnectLock);
    auto it = Disconnects().find(path);
    // With two disconnects configured and one used up, the next open gets one. If the configured
    // list differs from the remembered one, counting starts afresh and the settings pass through
    // unchanged.
    if (it == Disconnects().end() || it->second.configured != configured) {
        Disconnects()[path] = {configured, configured};  // new or changed settings
        return;
    }
    // Only the disconnects are swapped for the remaining ones. The other faults keep their order,
    // with the disconnects now after them.
    std::erase_if(settings.faults, [](const hightarn::Fault& f) {
        return f.kind == hightarn::FaultKind::Disconnect;
    });
    settings.faults.insert(settings.faults.end(), it->second.left.begin(), it->second.left.end());
}

// Copies the disconnects still pending in the simulation back into the table. It updates an
// existing entry only, so ApplyDisconnectsLeft must have run for that path first. USB and closed
// devices have no simulation and are passed over.
void RememberDisconnectsLeft(const std::u16string& path, const hightarn::SimulatedDevice* sim) {
    if (!sim)
        return;
    std::lock_guard lock(g_disconnectLock);
    auto it = Disconnects().find(path);
    if (it != Disconnects().end())
        it->second.left = DisconnectFaults(sim->settings().faults);
}

// The paths of the devices the chosen backend drives.
std::vector<std::u16string> DevicePaths() {
    std::vector<std::u16string> paths;
    auto choice = hightarn::ChooseBackend();
    // When the USB backend is chosen, its list is the whole answer, even if it is empty; simulated
    // devices are not mixed in.
    if (choice.usb) {
        for (const auto& d : choice.devices)
            paths.push_back(d.path);
        return paths;
    }
    for (const auto& settings : hightarn::ConfiguredDevices())
        paths.push_back(hightarn::DevicePath(settings));
    return paths;
}

LHMRESULT FromUsbOpen(hightarn::UsbOpenError e) {
    switch (e) {
        case hightarn::UsbOpenError::None:
            return LHM_S_OK;
        case hightarn::UsbOpenError::NotFound:
            return LHM_E_NOT_FOUND;
        case hightarn::UsbOpenError::Access:
            return LHM_E_ACCESS_DENIED;
        case hightarn::UsbOpenError::Busy:
            return LHM_E_BUSY;
        default:
            return LHM_E_FAIL;
    }
}

// Allocates with malloc because the caller gives the text back through LHMFreeMemory, which calls
// free. The extra unit is the terminator: "AB" takes six bytes. Null means out of memory.
char16_t* CopyText(const std::u16string& text) {
    auto* out = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!out)
        return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return out;
}

// Null covers a bag that is not live, a missing key and a value of another type alike. The pointer
// leads into the bag itself, so it holds only until that key is set again or the bag is cleared or
// released.
template <typename T>
const T* Find(LHMValues* values, std::uint32_t key) {
    if (!values || !IsLive(values, Kind::Values))
        return nullptr;
    auto it = values->items.find(key);
    return it == values->items.end() ? nullptr : std::get_if<T>(&it->second);
}

// The fallback also applies when the key holds something other than an unsigned integer.
std::uint32_t UintOr(LHMValues* values, std::uint32_t key, std::uint32_t fallback) {
    auto* v = Find<std::uint32_t>(values, key);
    return v ? *v : fallback;
}

bool ReadRequest(LHMValues* params, ptp::Request& request) {
    auto* code = Find<std::uint32_t>(params, LHM_KEY_OPERATION_CODE);
    // Operation codes are 16 bits wide. A larger number is refused, because narrowing would turn
    // 0x11002 into the different operation 0x1002.
    if (!code || *code > 0xFFFF)
        return false;
    request.code = static_cast<std::uint16_t>(*code);
    request.paramCount = 0;
    // Parameters are optional: without a list the request goes out with none. Checking the size
    // before the loop keeps the writes inside the fixed parameter array.
    if (auto* list = Find<std::vector<LHMVariant>>(params, LHM_KEY_OPERATION_PARAMS)) {
        if (list->size() > ptp::kMaxParams)
            return false;
        for (const auto& v : *list) {
            // One parameter of another type rejects the whole request. It may be partly filled by
            // then, so callers must drop it when this returns false.
            if (v.vt != LHM_VT_UI4)
                return false;
            request.params[request.paramCount++] = v.ulVal;
        }
    }
    return true;
}

void PutResponse(LHMValues* results, const ptp::Result& r) {
    results->items[LHM_KEY_HRESULT] = LHMValues::Error{ToResult(r.error)};
    // After an engine error there is no device response to report, so the response keys stay
    // absent and the caller has to look at the result code first.
    if (r.error != ptp::EngineError::None)
        return;
    results->items[LHM_KEY_RESPONSE_CODE] = std::uint32_t{r.responseCode};
    std::vector<LHMVariant> params;
    for (std::size_t i = 0; i < r.paramCount; ++i)
        params.push_back({LHM_VT_UI4, r.params[i]});
    results->items[LHM_KEY_RESPONSE_PARAMS] = params;
}

// Returns LHM_S_OK on every path; success or failure of the command itself is stored in results
// under LHM_KEY_HRESULT. The caller must already have checked that device and both bags are live.
LHMRESULT RunCommand(LHMDevice* device, std::uint32_t id, LHMValues* params, LHMValues* results) {
    auto fail = [&](LHMRESULT hr) {
        results->items[LHM_KEY_HRESULT] = LHMValues::Error{hr};
        return LHM_S_OK;
    };
    if (!device->engine)
        return fail(LHM_E_DEVICE_GONE);
    auto* context = Find<std::u16string>(params, LHM_KEY_TRANSFER_CONTEXT);
    // Ties a follow-up command to the transfer in progress. It fails when no context was given,
    // when no transfer is open, or when the context belongs to an earlier one.
    auto matches = [&] {
        return context && device->transfer && device->transfer->context == *context;
    };

    switch (id) {
        case LHM_CMD_EXECUTE_NO_DATA: {
            ptp::Request request;
            if (!ReadRequest(params, request))
                return fail(LHM_E_INVALIDARG);
            PutResponse(results, device->engine->Transact(request, ptp::DataPhase::None));
            return LHM_S_OK;
        }
        case LHM_CMD_EXECUTE_DATA_READ:
        case LHM_CMD_EXECUTE_DATA_WRITE: {
            Transfer t;
            if (!ReadRequest(params, t.request))
                return fail(LHM_E_INVALIDARG);
            t.write = id == LHM_CMD_EXECUTE_DATA_WRITE;
            {
                // The first data command on a device gets "transfer-1", the next "transfer-2". The
                // name is plain ASCII, so widening it character by character is exact.
                std::string n = "transfer-" + std::to_string(device->nextContext++);
                t.context.assign(n.begin(), n.end());
            }
            if (t.write) {
                // A write only announces its size here; nothing goes to the device until the bytes
                // have been collected. A missing size counts as zero.
                t.expected = UintOr(params, LHM_KEY_TRANSFER_TOTAL_DATA_SIZE, 0);
                if (t.expected > kMaxTransfer)
                    return fail(LHM_E_INVALIDARG);
            } else {
                // The whole data phase runs now. Later read commands only hand out slices of what
                // is held in memory.
                ptp::Result r =
                    device->engine->Transact(t.request, ptp::DataPhase::In, {}, kMaxTransfer);
                // An engine error ends the command without a context and leaves any earlier
                // transfer in place. A response code that reports a refusal still opens a
                // transfer, and the caller sees that code when ending it.
                if (r.error != ptp::EngineError::None) {
                    PutResponse(results, r);
                    return LHM_S_OK;
                }
                // The bytes are moved out before the result is copied, so the stored result does
                // not carry a second copy of up to a megabyte.
                t.data = std::move(r.data);
                t.result = r;
                results->items[LHM_KEY_TRANSFER_TOTAL_DATA_SIZE] =
                    static_cast<std::uint32_t>(t.data.size());
            }
            results->items[LHM_KEY_TRANSFER_CONTEXT] = t.context;
            results->items[LHM_KEY_HRESULT] = LHMValues::Error{LHM_S_OK};
            // Comes last because the move empties t, whose context and size are still needed for
            // the results above.
            device->transfer = std::move(t);
            return LHM_S_OK;
        }
        case LHM_CMD_READ_DATA: {
            if (!matches() || device->transfer->write)
                return fail(LHM_E_INVALIDARG);
            Transfer& t = *device->transfer;
            std::size_t want = UintOr(params, LHM_KEY_TRANSFER_NUM_BYTES_TO_READ, 0);
            // With 1000 bytes held, three requests for 600 return 600, 400 and then 0 bytes.
            // Reading at the end is not an error, and a missing count reads nothing.
            std::size_t n = std::min(want, t.data.size() - t.cursor);
            results->items[LHM_KEY_TRANSFER_DATA] =
                std::vector<std::uint8_t>(t.data.begin() + static_cast<long>(t.cursor),
                                          t.data.begin() + static_cast<long>(t.cursor + n));
            results->items[LHM_KEY_TRANSFER_NUM_BYTES_READ] = static_cast<std::uint32_t>(n);
            t.cursor += n;
            results->items[LHM_KEY_HRESULT] = LHMValues::Error{LHM_S_OK};
            return LHM_S_OK;
        }
        case LHM_CMD_WRITE_DATA: {
            if (!matches() || !device->transfer->write)
                return fail(LHM_E_INVALIDARG);
            Transfer& t = *device->transfer;
            auto* bytes = Find<std::vector<std::uint8_t>>(params, LHM_KEY_TRANSFER_DATA);
            // Surplus bytes are dropped: with 10 expected and 8 collected, a piece of 5 adds 2.
            // The reported count tells the caller how many were taken.
            std::size_t n =
                bytes ? std::min<std::size_t>(bytes->size(), t.expected - t.data.size()) : 0;
            if (bytes)
                t.data.insert(t.data.end(), bytes->begin(), bytes->begin() + static_cast<long>(n));
            // The piece that completes the total triggers the real transaction. Checking for a
            // result stops a further, empty write from sending everything again.
            if (t.data.size() == t.expected && !t.result) {
                t.result = device->engine->Transact(t.request, ptp::DataPhase::Out, t.data);
            }
            results->items[LHM_KEY_TRANSFER_NUM_BYTES_WRITTEN] = static_cast<std::uint32_t>(n);
            // Success while bytes are still missing means only that the piece was collected. Once
            // the transaction has run this carries the engine's error; the device's response code
            // waits for the end command.
            results->items[LHM_KEY_HRESULT] =
                LHMValues::Error{t.result ? ToResult(t.result->error) : LHM_S_OK};
            return LHM_S_OK;
        }
        case LHM_CMD_END_DATA_TRANSFER: {
            if (!matches())
                return fail(LHM_E_INVALIDARG);
            // Taken out and cleared before anything can fail, so the context is spent however the
            // ending turns out.
            Transfer t = std::move(*device->transfer);
            device->transfer.reset();
            // An incomplete write fails without anything being sent. A complete one without a
            // result is a write of zero bytes for which no write command came, so its transaction
            // runs here.
            if (t.write && !t.result) {
                if (t.data.size() != t.expected)
                    return fail(LHM_E_FAIL);
                t.result = device->engine->Transact(t.request, ptp::DataPhase::Out, t.data);
            }
            // A result is certain at this point: a read stored one when it started, and a write
            // has either run earlier or just now.
            PutResponse(results, *t.result);
            return LHM_S_OK;
        }
        default:
            return fail(LHM_E_INVALIDARG);
    }
}

}  // namespace

LHM_EXPORT LHMRESULT CreatePortDevMngrInstance(LHMManager** manager) {
    if (!manager)
        return LHM_E_INVALIDARG;
    *manager = nullptr;
    if (hightarn::UsbBackendRequired() && !hightarn::UsbBus::Shared())
        return LHM_E_NOT_AVAILABLE;  // libusb cannot start here
    *manager = Track(new LHMManager, Kind::Manager);
    return LHM_S_OK;
}

// Lookup and removal share one lock, so of two releases of the same manager only one gets to
// delete it. The integer argument is ignored.
LHM_EXPORT LHMRESULT DevMgrRelease(LHMManager* manager, int32_t) {
    if (!manager)
        return LHM_S_OK;
    {
        std::lock_guard lock(g_lock);
        auto it = Objects().find(manager);
        if (it == Objects().end() || it->second != Kind::Manager)
            return LHM_E_INVALIDARG;
        Objects().erase(it);
    }
    delete manager;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetDevices(char16_t** paths, uint32_t* count, LHMManager* manager) {
    if (!count || !IsLive(manager, Kind::Manager))
        return LHM_E_INVALIDARG;
    auto devices = DevicePaths();
    // Two-step use: a null array asks for the number of devices, then a second call passes an
    // array with its capacity in count. The list is built anew each time, so it may differ between
    // the two.
    if (!paths) {
        *count = static_cast<uint32_t>(devices.size());
        return LHM_S_OK;
    }
    // With three devices and room for two, two paths are written and count becomes 2. Each path is
    // a separate allocation for LHMFreeMemory.
    uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(devices.size()));
    for (uint32_t i = 0; i < n; ++i) {
        paths[i] = CopyText(devices[i]);
        if (!paths[i])
            return LHM_E_OUTOFMEMORY;
    }
    *count = n;
    return LHM_S_OK;
}

// Counterpart of the texts and buffers the getters allocate. Tracked objects go through DevRelease
// instead.
LHM_EXPORT void LHMFreeMemory(void* memory) {
    std::free(memory);
}

LHM_EXPORT LHMRESULT CreatePortDevInstance(LHMDevice** device) {
    if (!device)
        return LHM_E_INVALIDARG;
    *device = Track(new LHMDevice, Kind::Device);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT CreatePortDevValInstance(LHMValues** values) {
    if (!values)
        return LHM_E_INVALIDARG;
    *values = Track(new LHMValues, Kind::Values);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT CreatePortDevPropVarColInstance(LHMCollection** collection) {
    if (!collection)
        return LHM_E_INVALIDARG;
    *collection = Track(new LHMCollection, Kind::Collection);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT LHMClose(LHMDevice* device) {
    if (!IsLive(device, Kind::Device))
        return LHM_E_INVALIDARG;
    // A device that was never opened, or is already closed, has no engine, and closing it still
    // succeeds. The outcome of CloseSession is ignored because the teardown goes ahead even if the
    // device is gone.
    if (device->engine) {
        ptp::Request close{ptp::ToU16(ptp::OperationCode::CloseSession), 0, {}};
        device->engine->Transact(close, ptp::DataPhase::None);
    }
    // Users go before what they use: the engine refers to the trace or the transport, and the
    // trace refers to the transport.
    device->transfer.reset();
    device->engine.reset();
    device->trace.reset();
    device->sim.reset();
    device->usb.reset();
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT DevRelease(void* object) {
    if (!object)
        return LHM_S_OK;
    Kind kind;
    {
        std::lock_guard lock(g_lock);
        auto it = Objects().find(object);
        if (it == Objects().end())
            return LHM_E_INVALIDARG;
        kind = it->second;
    }
    // Has to happen while the object is still in the table, since LHMClose refuses devices that
    // are not live, and outside the lock, since LHMClose takes it too.
    if (kind == Kind::Device)
        LHMClose(static_cast<LHMDevice*>(object));
    {
        std::lock_guard lock(g_lock);
        Objects().erase(object);
    }
    // Deleting through a void pointer would run no destructor, so the recorded kind restores the
    // real type.
    switch (kind) {
        case Kind::Manager:
            delete static_cast<LHMManager*>(object);
            break;
        case Kind::Device:
            delete static_cast<LHMDevice*>(object);
            break;
        case Kind::Values:
            delete static_cast<LHMValues*>(object);
            break;
        case Kind::Collection:
            delete static_cast<LHMCollection*>(object);
            break;
    }
    return LHM_S_OK;
}

namespace {

// A real device: claimed, with the session the driver opens for the caller.
LHMRESULT OpenUsb(const std::u16string& wanted, const std::vector<hightarn::UsbDeviceId>& devices,
                  LHMDevice* device) {
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const hightarn::UsbDeviceId& d) { return d.path == wanted; });
    if (it == devices.end() || !hightarn::UsbBus::Shared())
        return LHM_E_NOT_FOUND;
    hightarn::UsbOpenError error = hightarn::UsbOpenError::None;
    std::string holder;
    auto usb = hightarn::UsbTransport::Open(*hightarn::UsbBus::Shared(), *it, &error, &holder);
    if (!usb) {
        if (error == hightarn::UsbOpenError::Busy)
            std::fprintf(stderr, "hightarn: %s\n", hightarn::BusyAdvice(holder).c_str());
        else if (error == hightarn::UsbOpenError::Access)
            std::fprintf(stderr,
                         "hightarn: no access to the USB device; install the device "
                         "rule (see the README) and plug the device in again\n");
        return FromUsbOpen(error);
    }
    // Everything is built in local variables and handed to the device only after the session is
    // open. On an early return they are destroyed in reverse order, engine first, and the device
    // stays closed and can be opened again.
    std::unique_ptr<hightarn::TraceTransport> trace;
    ptp::Transport* transport = usb.get();
    if (hightarn::TraceTransport::Enabled()) {
        trace = std::make_unique<hightarn::TraceTransport>(*usb);
        transport = trace.get();
    }
    auto engine = std::make_unique<ptp::TransactionEngine>(*transport, TransferTimeout());
    // One parameter, the session id, which is 1.
    ptp::Request open{ptp::ToU16(ptp::OperationCode::OpenSession), 1, {1}};
    ptp::Result r = engine->Transact(open, ptp::DataPhase::None);
    // A session left open by an earlier run is ours to go on with.
    if (!r.Ok() && r.responseCode != ptp::ToU16(ptp::ResponseCode::SessionAlreadyOpen))
        return r.error != ptp::EngineError::None ? ToResult(r.error) : LHM_E_FAIL;
    std::fprintf(stderr, "hightarn: talking to the USB device %s\n",
                 std::string(wanted.begin(), wanted.end()).c_str());
    device->path = wanted;
    device->usb = std::move(usb);
    device->trace = std::move(trace);
    device->engine = std::move(engine);
    return LHM_S_OK;
}

}  // namespace

LHM_EXPORT LHMRESULT LHMOpen(const char16_t* path, LHMValues*, LHMDevice* device) {
    if (!path || !IsLive(device, Kind::Device))
        return LHM_E_INVALIDARG;
    // Opening an open device is refused and leaves the running session untouched; it must be
    // closed first.
    if (device->engine)
        return LHM_E_FAIL;
    std::u16string wanted(path);
    // With the USB backend chosen, simulated devices are not considered, even when the path is not
    // found there.
    if (auto choice = hightarn::ChooseBackend(); choice.usb)
        return OpenUsb(wanted, choice.devices, device);
    for (auto& settings : hightarn::ConfiguredDevices()) {
        if (hightarn::DevicePath(settings) != wanted)
            continue;
        // Must come before the simulation is built, because that is what receives the adjusted
        // fault list.
        ApplyDisconnectsLeft(wanted, settings);
        auto sim = std::make_unique<hightarn::SimulatedDevice>(settings);
        std::unique_ptr<hightarn::TraceTransport> trace;
        ptp::Transport* transport = sim.get();
        if (hightarn::TraceTransport::Enabled()) {
            trace = std::make_unique<hightarn::TraceTransport>(*sim);
            transport = trace.get();
        }
        auto engine = std::make_unique<ptp::TransactionEngine>(*transport, TransferTimeout());
        // The session belongs to the driver; the caller never opens one.
        ptp::Request open{ptp::ToU16(ptp::OperationCode::OpenSession), 1, {1}};
        ptp::Result r = engine->Transact(open, ptp::DataPhase::None);
        // Done before the result is checked: a disconnect that struck during this very exchange
        // has been used up even though the open fails.
        RememberDisconnectsLeft(wanted, sim.get());
        if (!r.Ok())
            return r.error != ptp::EngineError::None ? ToResult(r.error) : LHM_E_FAIL;
        device->path = wanted;
        device->sim = std::move(sim);
        device->trace = std::move(trace);
        device->engine = std::move(engine);
        return LHM_S_OK;
    }
    return LHM_E_NOT_FOUND;
}

LHM_EXPORT LHMRESULT Clear(LHMValues* values) {
    if (!IsLive(values, Kind::Values))
        return LHM_E_INVALIDARG;
    values->items.clear();
    return LHM_S_OK;
}

// Reads exactly 16 bytes and keeps them in the order given; SendCommand later compares the
// category byte for byte.
LHM_EXPORT LHMRESULT SetGuidValue(uint32_t key, const uint8_t* guid16, LHMValues* values) {
    if (!guid16 || !IsLive(values, Kind::Values))
        return LHM_E_INVALIDARG;
    LHMValues::Guid g;
    std::memcpy(g.data(), guid16, 16);
    values->items[key] = g;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT SetUnsignedIntegerValue(uint32_t key, uint32_t value, LHMValues* values) {
    if (!IsLive(values, Kind::Values))
        return LHM_E_INVALIDARG;
    values->items[key] = value;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT SetStringValue(uint32_t key, const char16_t* text, LHMValues* values) {
    if (!text || !IsLive(values, Kind::Values))
        return LHM_E_INVALIDARG;
    values->items[key] = std::u16string(text);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT SetBufferValue(uint32_t key, const uint8_t* bytes, uint32_t length,
                                    LHMValues* values) {
    // A null pointer is accepted together with a zero length and stores an empty buffer.
    if ((!bytes && length) || length > kMaxTransfer || !IsLive(values, Kind::Values))
        return LHM_E_INVALIDARG;
    values->items[key] = std::vector<std::uint8_t>(bytes, bytes + length);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT SetIPortableDevicePropVariantCollectionValue(uint32_t key,
                                                                  LHMCollection* collection,
                                                                  LHMValues* values) {
    if (!IsLive(collection, Kind::Collection) || !IsLive(values, Kind::Values))
        return LHM_E_INVALIDARG;
    // Stores a copy of the items, so later additions to the collection do not reach the bag and
    // the collection may be released straight away.
    values->items[key] = collection->items;
    return LHM_S_OK;
}

// A null output, a bag that is not live, a missing key and a value of another type all give
// LHM_E_NOT_FOUND.
LHM_EXPORT LHMRESULT GetUnsignedIntegerValue(uint32_t key, uint32_t* value, LHMValues* values) {
    auto* v = Find<std::uint32_t>(values, key);
    if (!value || !v)
        return LHM_E_NOT_FOUND;
    *value = *v;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetStringValue(uint32_t key, char16_t** text, LHMValues* values) {
    auto* v = Find<std::u16string>(values, key);
    if (!text || !v)
        return LHM_E_NOT_FOUND;
    *text = CopyText(*v);
    return *text ? LHM_S_OK : LHM_E_OUTOFMEMORY;
}

LHM_EXPORT LHMRESULT GetBufferValue(uint32_t key, uint8_t** bytes, uint32_t* length,
                                    LHMValues* values) {
    // At least one byte is allocated below, even for an empty buffer. That way a null pointer
    // clearly means out of memory, and the caller has something to pass to LHMFreeMemory in each
    // successful case.
    auto* v = Find<std::vector<std::uint8_t>>(values, key);
    if (!bytes || !length || !v)
        return LHM_E_NOT_FOUND;
    *bytes = static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(v->size(), 1)));
    if (!*bytes)
        return LHM_E_OUTOFMEMORY;
    if (!v->empty())
        std::memcpy(*bytes, v->data(), v->size());
    *length = static_cast<uint32_t>(v->size());
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetErrorValue(uint32_t key, LHMRESULT* value, LHMValues* values) {
    auto* v = Find<LHMValues::Error>(values, key);
    if (!value || !v)
        return LHM_E_NOT_FOUND;
    *value = v->hr;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetIPortableDevicePropVariantCollectionValue(uint32_t key,
                                                                  LHMCollection** collection,
                                                                  LHMValues* values) {
    // The caller receives a new tracked collection holding a copy, which it must release on its
    // own; changing it does not alter the bag.
    auto* v = Find<std::vector<LHMVariant>>(values, key);
    if (!collection || !v)
        return LHM_E_NOT_FOUND;
    *collection = Track(new LHMCollection{*v}, Kind::Collection);
    return LHM_S_OK;
}

// Holds up to 1024 items; the next one is refused with the same result as a bad pointer.
LHM_EXPORT LHMRESULT DevPropVarColAdd(const LHMVariant* variant, LHMCollection* collection) {
    if (!variant || !IsLive(collection, Kind::Collection) || collection->items.size() >= 1024)
        return LHM_E_INVALIDARG;
    collection->items.push_back(*variant);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetCount(uint32_t* count, LHMCollection* collection) {
    if (!count || !IsLive(collection, Kind::Collection))
        return LHM_E_INVALIDARG;
    *count = static_cast<uint32_t>(collection->items.size());
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT GetAt(uint32_t index, LHMVariant* variant, LHMCollection* collection) {
    if (!variant || !IsLive(collection, Kind::Collection) || index >= collection->items.size())
        return LHM_E_INVALIDARG;
    *variant = collection->items[index];
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT LHMPropVariantClear(LHMVariant* variant) {
    if (variant)
        *variant = LHMVariant{LHM_VT_EMPTY, 0};
    return LHM_S_OK;
}

// A return of LHM_S_OK means the command was recognised as a request and carried out or answered.
// Whether it worked is in the results bag, which the caller reads with GetErrorValue and releases
// with DevRelease.
LHM_EXPORT LHMRESULT SendCommand(uint32_t, LHMValues* parameters, LHMValues** results,
                                 LHMDevice* device) {
    if (!results || !IsLive(device, Kind::Device) || !IsLive(parameters, Kind::Values))
        return LHM_E_INVALIDARG;
    *results = nullptr;
    static const std::uint8_t kMtpExt[16] = LHM_MTP_EXT_CATEGORY_BYTES;
    auto* category = Find<LHMValues::Guid>(parameters, LHM_KEY_COMMAND_CATEGORY);
    auto* id = Find<std::uint32_t>(parameters, LHM_KEY_COMMAND_ID);
    // Only the one command category is served, and both category and id must be present with the
    // right types. On refusal here results has already been set to null.
    if (!category || std::memcmp(category->data(), kMtpExt, 16) != 0 || !id)
        return LHM_E_INVALIDARG;
    auto* out = Track(new LHMValues, Kind::Values);
    RunCommand(device, *id, parameters, out);
    // A command can use up a pending disconnect, so the remaining ones are saved after each
    // command and not just on opening.
    RememberDisconnectsLeft(device->path, device->sim.get());
    *results = out;
    return LHM_S_OK;
}

// The computer's PTP-IP identity comes from our PTP-IP library beside the
// program, so the wizard and the enumerator agree on it. The enumeration
// entries come with the PTP-IP backend; until then they are not available.
namespace {

// The library is kept beside the transport because the transport's functions live in it. With a
// given identity neither is used and transport stays null.
struct PtpiTransportHandle {
    platform::DynamicLibrary library;
    PTPI_TRANSPORT* transport = nullptr;
    std::optional<std::u16string> givenId;  // LW_HIGHTARN_PTPIP_ID in place of the library's
};

std::mutex g_transportLock;
std::unordered_map<void*, std::unique_ptr<PtpiTransportHandle>>& Transports() {
    static std::unordered_map<void*, std::unique_ptr<PtpiTransportHandle>> transports;
    return transports;
}

}  // namespace

LHM_EXPORT LHMRESULT LHMPtpiModuleCreateTransport(void** transport) {
    if (!transport)
        return LHM_E_INVALIDARG;
    *transport = nullptr;
    // Tests give the identity a computer without a usable PTP-IP set-up would have.
    if (const char* given = std::getenv("LW_HIGHTARN_PTPIP_ID")) {
        if (std::strcmp(given, "none") == 0)
            return LHM_E_NOT_AVAILABLE;
        auto handle = std::make_unique<PtpiTransportHandle>();
        handle->givenId = std::u16string(given, given + std::strlen(given));
        // The address is taken before ownership moves into the table. Moving the pointer does not
        // move the handle, so the address remains valid as its key.
        void* key = handle.get();
        std::lock_guard lock(g_transportLock);
        Transports()[key] = std::move(handle);
        *transport = key;
        return LHM_S_OK;
    }
    auto library =
        platform::DynamicLibrary::Load((platform::ProgramFolder() / "ZvPtpip.dll").string());
    if (!library)
        return LHM_E_NOT_AVAILABLE;
    auto create = library->Bind<PTPI_HRESULT(PTPI_TRANSPORT**)>("PtpiCreateTransport");
    if (!create)
        return LHM_E_NOT_AVAILABLE;
    auto handle = std::make_unique<PtpiTransportHandle>();
    handle->library = std::move(*library);
    // A negative result is passed on as it is; success without a transport becomes LHM_E_FAIL. The
    // handle enters the table only after both checks.
    PTPI_HRESULT hr = create(&handle->transport);
    if (hr < 0 || !handle->transport)
        return hr < 0 ? hr : LHM_E_FAIL;
    void* key = handle.get();
    std::lock_guard lock(g_transportLock);
    Transports()[key] = std::move(handle);
    *transport = key;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT LHMPtpiTransportGetDeviceID(void* transport, char16_t** guidText) {
    if (!guidText)
        return LHM_E_INVALIDARG;
    *guidText = nullptr;
    // Held through the call into the library, so another thread cannot release the transport while
    // its identity is being read.
    std::lock_guard lock(g_transportLock);
    auto it = Transports().find(transport);
    if (it == Transports().end())
        return LHM_E_INVALIDARG;
    if (it->second->givenId) {
        *guidText = CopyText(*it->second->givenId);
        return *guidText ? LHM_S_OK : LHM_E_OUTOFMEMORY;
    }
    PTPI_TRANSPORT* t = it->second->transport;
    const char16_t* text = nullptr;
    PTPI_HRESULT hr = t->vtbl->GetInitiatorGuid(t, &text);
    if (hr < 0 || !text)
        return hr < 0 ? hr : LHM_E_FAIL;
    std::u16string copy(text);
    // Longer text than an identity needs is refused; a GUID in braces takes 38 characters.
    if (copy.size() > 64)
        return LHM_E_INVALID_DATA;
    *guidText = CopyText(copy);
    return *guidText ? LHM_S_OK : LHM_E_OUTOFMEMORY;
}

LHM_EXPORT LHMRESULT LHMPtpiTransportRelease(void* transport) {
    // The handle leaves the table under the lock but is released outside it, so the library's code
    // does not run while others wait. A second release no longer finds the key and is refused,
    // whereas null is accepted.
    std::unique_ptr<PtpiTransportHandle> handle;
    {
        std::lock_guard lock(g_transportLock);
        auto it = Transports().find(transport);
        if (it == Transports().end())
            return transport ? LHM_E_INVALIDARG : LHM_S_OK;
        handle = std::move(it->second);
        Transports().erase(it);
    }
    // Must run before the handle goes out of scope, since the handle also owns the library that
    // contains this function.
    if (handle->transport)
        handle->transport->vtbl->Release(handle->transport);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT LHMPtpiTransportSetEnumRoutine(void*, void*, void*) {
    return LHM_E_NOT_AVAILABLE;
}
LHM_EXPORT LHMRESULT LHMPtpiTransportRefreshEnum(void*) {
    return LHM_E_NOT_AVAILABLE;
}
LHM_EXPORT LHMRESULT LHMPtpiTransportGetApiVersion(void*, uint32_t*) {
    return LHM_E_NOT_AVAILABLE;
}
LHM_EXPORT LHMRESULT LHMPtpiTransportPingDev(void*, const char16_t*) {
    return LHM_E_NOT_AVAILABLE;
}
LHM_EXPORT LHMRESULT LHMAddRemoveDevice(void*, uint32_t) {
    return LHM_E_NOT_AVAILABLE;
}

// There is nothing to start here, so the call simply succeeds.
LHM_EXPORT LHMRESULT LHMPeSvcCreate(void) {
    return LHM_S_OK;
}

// A second build leaves this entry out, as a library without it would.
#ifndef LW_HIGHTARN_WITHOUT_PAIRED_DEVICES
// Paired devices are kept beside the simulated devices' state, one a line.
LHM_EXPORT LHMRESULT LHMAddPairedDevice(const LHMPairedDeviceRecord* record) {
    // Version and size must match exactly before the text pointers are read, so a caller built
    // with another record layout is turned away.
    if (!record || record->version != 1 || record->size != sizeof(LHMPairedDeviceRecord) ||
        !record->name || !record->guidText) {
        return LHM_E_INVALIDARG;
    }
    auto text = [](const char16_t* t) {
        std::string out;
        // Takes up to 256 characters and turns control characters and anything beyond ASCII into
        // '?'. A tab or line break in a name therefore cannot split the record: "A", tab, "B" is
        // written as "A?B".
        for (std::size_t i = 0; t[i] && i < 256; ++i)
            out.push_back(t[i] < 0x80 && t[i] >= 0x20 ? static_cast<char>(t[i]) : '?');
        return out;
    };
    std::error_code ec;
    auto folder = hightarn::StateFolder();
    // The error code is not examined, because a folder that could not be made shows up as a
    // failure to open the file.
    std::filesystem::create_directories(folder, ec);
    // Appends, so earlier records stay, and pairing the same device again adds another line.
    std::ofstream out(folder / "paired.list", std::ios::app);
    if (!out)
        return LHM_E_FAIL;
    out << text(record->guidText) << '\t' << text(record->name) << '\n';
    // Flushing first brings out a failed write, such as on a full disk, while it can still be
    // reported.
    return out.flush() ? LHM_S_OK : LHM_E_FAIL;
}
#endif
