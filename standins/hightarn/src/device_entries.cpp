// The device manager and its devices: simulated transmitters and cameras
// reached through the PTP core's engine, one transfer at a time per device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hightarn/sim_device.h"
#include "hightarn/sim_transport.h"
#include "hightarn/trace_transport.h"
#include "hightarn/usb_backend.h"
#include "objects.h"

using hightarn::Acquire;
using hightarn::Find;
using hightarn::ObjectKind;

namespace {

// 1,048,576 bytes. It caps the data a read may bring in and the total a write may announce, so the
// sizes reported to the caller fit in 32 bits.
constexpr std::size_t kMaxTransfer = 1 << 20;

// A data phase between its start command and its end.
struct Transfer {
    // The caller gets this name from the start command and must send it back with each later
    // command of the transfer.
    std::u16string context;
    bool write = false;
    ptp::Request request;
    std::vector<std::uint8_t> data;  // read: received; write: collected so far
    // Read transfers: how many bytes of data have been handed out; it stays at or below
    // data.size().
    std::size_t cursor = 0;
    // Write transfers: the announced total. WRITE_DATA never collects more than this.
    std::uint32_t expected = 0;
    // Set once the transaction has run: at the start for a read, at the last byte or at the end
    // command for a write.
    std::optional<ptp::Result> result;
};

}  // namespace

// One open device: its simulated or USB transport, the engine and the transfer in progress.
struct LHMDevice {
    std::mutex lock;  // one call at a time
    // Set when an open succeeds and kept after a close; it is the key into the table of
    // disconnects left.
    std::u16string path;
    // From here down to the engine, each layer refers to one declared before it. Members are
    // destroyed in reverse order, so the users go before what they use.
    std::unique_ptr<hightarn::SimulatedDevice> sim;
    std::unique_ptr<hightarn::SimTransport> link;
    std::unique_ptr<hightarn::UsbTransport> usb;
    std::unique_ptr<hightarn::TraceTransport> trace;
    // Non-null means the device is open; LHMOpen and RunCommand test this and no other flag.
    std::unique_ptr<ptp::TransactionEngine> engine;
    std::optional<Transfer> transfer;
    // Not reset on close, so a context kept from an earlier connection does not match a transfer
    // of the next one.
    std::uint32_t nextContext = 1;
    std::optional<std::string> holder;  // set when the last open was refused as busy
};

namespace {

std::chrono::milliseconds TransferTimeout() {
    if (const char* ms = std::getenv("LW_HIGHTARN_TIMEOUT_MS")) {
        // strtol stops at the first character that is no digit: "250ms" gives 250, while "abc"
        // gives 0 and falls through to the default. Values above ten minutes are also ignored.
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
        default:
            return LHM_E_INVALID_DATA;
    }
}

// A disconnect stands for the device being unplugged: once it has happened as
// often as configured, the device plugged back in stays, for the rest of the
// library's run, instead of going again on every new connection. Other faults
// belong to each connection.
struct DisconnectsLeft {
    // The disconnects as the settings gave them, kept to notice when the configuration changes.
    std::vector<hightarn::Fault> configured;
    // The same list as the simulated device last left it; the next connection starts from this
    // one.
    std::vector<hightarn::Fault> left;
};
// Guards the table below. It is taken while a device's lock is already held, so code holding it
// must not go on to lock a device.
std::mutex g_disconnectLock;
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
    // The lists are compared by kind, operation and count, in order. Any difference starts the
    // count afresh, and the settings then go on with their own disconnects unchanged.
    if (it == Disconnects().end() || it->second.configured != configured) {
        Disconnects()[path] = {configured, configured};  // new or changed settings
        return;
    }
    // Swaps the configured disconnects for the remaining ones and leaves other faults as they are.
    // With one disconnect configured and already used up, the new connection gets none.
    std::erase_if(settings.faults, [](const hightarn::Fault& f) {
        return f.kind == hightarn::FaultKind::Disconnect;
    });
    settings.faults.insert(settings.faults.end(), it->second.left.begin(), it->second.left.end());
}

// Carries the count over from one connection to the next. Without a simulated device, as on USB or
// after a close, there is nothing to record.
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
    // The backend is chosen anew on every call, so the list can change between two calls as
    // devices come and go.
    std::vector<std::u16string> paths;
    auto choice = hightarn::ChooseBackend();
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
        // NoInterface and Io have no closer result of their own.
        default:
            return LHM_E_FAIL;
    }
}

std::uint32_t UintOr(LHMValues& values, std::uint32_t key, std::uint32_t fallback) {
    return Find<std::uint32_t>(values, key).value_or(fallback);
}

bool ReadRequest(LHMValues& params, ptp::Request& request) {
    // A code above 16 bits is refused because the cast would turn it into another operation:
    // 0x11002 would become 0x1002.
    auto code = Find<std::uint32_t>(params, LHM_KEY_OPERATION_CODE);
    if (!code || *code > 0xFFFF)
        return false;
    request.code = static_cast<std::uint16_t>(*code);
    request.paramCount = 0;
    // A missing list means an operation without parameters. The length is checked first because
    // the loop writes to request.params without a bound of its own.
    if (auto list = Find<std::vector<LHMVariant>>(params, LHM_KEY_OPERATION_PARAMS)) {
        if (list->size() > ptp::kMaxParams)
            return false;
        for (const auto& v : *list) {
            // ulVal is read below, so a value of another type is refused. The request may be half
            // filled by then; callers drop it when this returns false.
            if (v.vt != LHM_VT_UI4)
                return false;
            request.params[request.paramCount++] = v.ulVal;
        }
    }
    return true;
}

// `results` is the caller's new object, not yet handed out: no lock needed.
void PutResponse(LHMValues& results, const ptp::Result& r) {
    // This result tells whether the exchange worked, not whether the device agreed: a refusal by
    // the device gives LHM_S_OK here and its reason in the response code.
    results.items[LHM_KEY_HRESULT] = LHMValues::Error{ToResult(r.error)};
    if (r.error != ptp::EngineError::None)
        return;
    results.items[LHM_KEY_RESPONSE_CODE] = std::uint32_t{r.responseCode};
    std::vector<LHMVariant> params;
    for (std::size_t i = 0; i < r.paramCount; ++i)
        params.push_back({LHM_VT_UI4, r.params[i]});
    results.items[LHM_KEY_RESPONSE_PARAMS] = params;
}

// Runs one command on a device whose lock the caller holds.
void RunCommand(LHMDevice& device, std::uint32_t id, LHMValues& params, LHMValues& results) {
    // A failed command still yields a results object, holding this one entry.
    auto fail = [&](LHMRESULT hr) { results.items[LHM_KEY_HRESULT] = LHMValues::Error{hr}; };
    // Covers a device that was never opened as well as one closed since.
    if (!device.engine)
        return fail(LHM_E_DEVICE_GONE);
    auto context = Find<std::u16string>(params, LHM_KEY_TRANSFER_CONTEXT);
    // True when the caller names the transfer in progress; a missing context, no transfer or an
    // outdated name all give false.
    auto matches = [&] {
        return context && device.transfer && device.transfer->context == *context;
    };

    switch (id) {
        case LHM_CMD_EXECUTE_NO_DATA: {
            ptp::Request request;
            if (!ReadRequest(params, request))
                return fail(LHM_E_INVALIDARG);
            return PutResponse(results, device.engine->Transact(request, ptp::DataPhase::None));
        }
        case LHM_CMD_EXECUTE_DATA_READ:
        case LHM_CMD_EXECUTE_DATA_WRITE: {
            Transfer t;
            if (!ReadRequest(params, t.request))
                return fail(LHM_E_INVALIDARG);
            t.write = id == LHM_CMD_EXECUTE_DATA_WRITE;
            {
                // Names run transfer-1, transfer-2 and so on. A number is used up even when the
                // start fails below.
                std::string n = "transfer-" + std::to_string(device.nextContext++);
                t.context.assign(n.begin(), n.end());
            }
            if (t.write) {
                // A write does not touch the device yet: the request waits in the transfer until
                // the announced bytes are there. Without a size the total is 0.
                t.expected = UintOr(params, LHM_KEY_TRANSFER_TOTAL_DATA_SIZE, 0);
                if (t.expected > kMaxTransfer)
                    return fail(LHM_E_INVALIDARG);
            } else {
                // The whole read happens here, and READ_DATA later hands out pieces of the buffer.
                // A response code that reports an error still starts a transfer, and the caller
                // learns of it from the end command.
                ptp::Result r =
                    device.engine->Transact(t.request, ptp::DataPhase::In, {}, kMaxTransfer);
                if (r.error != ptp::EngineError::None)
                    return PutResponse(results, r);
                // Moved out before r is copied, so the stored result does not carry a second copy
                // of the bytes.
                t.data = std::move(r.data);
                t.result = r;
                results.items[LHM_KEY_TRANSFER_TOTAL_DATA_SIZE] =
                    static_cast<std::uint32_t>(t.data.size());
            }
            results.items[LHM_KEY_TRANSFER_CONTEXT] = t.context;
            results.items[LHM_KEY_HRESULT] = LHMValues::Error{LHM_S_OK};
            // One transfer per device: a new one replaces a transfer that was not ended. A start
            // that fails returns earlier and leaves the old one in place.
            device.transfer = std::move(t);
            return;
        }
        case LHM_CMD_READ_DATA: {
            if (!matches() || device.transfer->write)
                return fail(LHM_E_INVALIDARG);
            Transfer& t = *device.transfer;
            std::size_t want = UintOr(params, LHM_KEY_TRANSFER_NUM_BYTES_TO_READ, 0);
            // With 10 bytes received and 8 handed out, a request for 5 gives 2. Once all are
            // handed out the answer is 0 bytes with success, which marks the end.
            std::size_t n = std::min(want, t.data.size() - t.cursor);
            results.items[LHM_KEY_TRANSFER_DATA] =
                std::vector<std::uint8_t>(t.data.begin() + static_cast<long>(t.cursor),
                                          t.data.begin() + static_cast<long>(t.cursor + n));
            results.items[LHM_KEY_TRANSFER_NUM_BYTES_READ] = static_cast<std::uint32_t>(n);
            t.cursor += n;
            results.items[LHM_KEY_HRESULT] = LHMValues::Error{LHM_S_OK};
            return;
        }
        case LHM_CMD_WRITE_DATA: {
            if (!matches() || !device.transfer->write)
                return fail(LHM_E_INVALIDARG);
            Transfer& t = *device.transfer;
            auto bytes = Find<std::vector<std::uint8_t>>(params, LHM_KEY_TRANSFER_DATA);
            // Takes no more than is still due: with 10 announced and 8 collected, a block of 5
            // adds 2 and reports 2 written. The size never passes expected, so the subtraction
            // cannot wrap.
            std::size_t n =
                bytes ? std::min<std::size_t>(bytes->size(), t.expected - t.data.size()) : 0;
            if (bytes)
                t.data.insert(t.data.end(), bytes->begin(), bytes->begin() + static_cast<long>(n));
            // The last byte triggers the transaction. The check on result keeps a further, empty
            // write from sending the operation twice.
            if (t.data.size() == t.expected && !t.result)
                t.result = device.engine->Transact(t.request, ptp::DataPhase::Out, t.data);
            results.items[LHM_KEY_TRANSFER_NUM_BYTES_WRITTEN] = static_cast<std::uint32_t>(n);
            // Success before the transaction has run means the bytes were collected; afterwards
            // the entry carries the engine's outcome.
            results.items[LHM_KEY_HRESULT] =
                LHMValues::Error{t.result ? ToResult(t.result->error) : LHM_S_OK};
            return;
        }
        case LHM_CMD_END_DATA_TRANSFER: {
            if (!matches())
                return fail(LHM_E_INVALIDARG);
            // Taken out of the device first, so the transfer is over whichever way this command
            // ends.
            Transfer t = std::move(*device.transfer);
            device.transfer.reset();
            // Either bytes are missing, and the operation is dropped without reaching the device,
            // or the total is 0 and no WRITE_DATA came, and it runs now with an empty data phase.
            if (t.write && !t.result) {
                if (t.data.size() != t.expected)
                    return fail(LHM_E_FAIL);
                t.result = device.engine->Transact(t.request, ptp::DataPhase::Out, t.data);
            }
            // A read stores its transfer only together with a result and a write has one by now,
            // so result is set.
            return PutResponse(results, *t.result);
        }
        default:
            return fail(LHM_E_INVALIDARG);
    }
}

// Ends the session and drops the link; the caller holds the device's lock.
void CloseDevice(LHMDevice& device) {
    if (device.engine) {
        ptp::Request close{ptp::ToU16(ptp::OperationCode::CloseSession), 0, {}};
        // The answer is ignored: the link is dropped whether or not the device could still reply.
        device.engine->Transact(close, ptp::DataPhase::None);
    }
    device.transfer.reset();
    // Users go before what they use: the engine speaks through trace or the transport, trace
    // refers to the transport, and link refers to sim.
    device.engine.reset();
    device.trace.reset();
    device.link.reset();
    device.sim.reset();
    device.usb.reset();
}

// A real device: claimed, with the session the driver opens for the caller.
LHMRESULT OpenUsb(const std::u16string& wanted, const std::vector<hightarn::UsbDeviceId>& devices,
                  LHMDevice& device) {
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const hightarn::UsbDeviceId& d) { return d.path == wanted; });
    if (it == devices.end() || !hightarn::UsbBus::Shared())
        return LHM_E_NOT_FOUND;
    hightarn::UsbOpenError error = hightarn::UsbOpenError::None;
    std::string holder;
    auto usb = hightarn::UsbTransport::Open(*hightarn::UsbBus::Shared(), *it, &error, &holder);
    if (!usb) {
        if (error == hightarn::UsbOpenError::Busy) {
            std::fprintf(stderr, "hightarn: %s\n", hightarn::BusyAdvice(holder).c_str());
            device.holder = holder;
        } else if (error == hightarn::UsbOpenError::Access)
            std::fprintf(stderr,
                         "hightarn: no access to the USB device; install the device "
                         "rule (see the README) and plug the device in again\n");
        return FromUsbOpen(error);
    }
    // When tracing is on, the engine speaks to trace, which passes everything to usb. Both live on
    // the heap, so the references between them hold after the pointers move into the device.
    std::unique_ptr<hightarn::TraceTransport> trace;
    ptp::Transport* transport = usb.get();
    if (hightarn::TraceTransport::Enabled()) {
        trace = std::make_unique<hightarn::TraceTransport>(*usb);
        transport = trace.get();
    }
    auto engine = std::make_unique<ptp::TransactionEngine>(*transport, TransferTimeout());
    ptp::Request open{ptp::ToU16(ptp::OperationCode::OpenSession), 1, {1}};
    ptp::Result r = engine->Transact(open, ptp::DataPhase::None);
    // A session left open by an earlier run is ours to go on with.
    if (!r.Ok() && r.responseCode != ptp::ToU16(ptp::ResponseCode::SessionAlreadyOpen))
        return r.error != ptp::EngineError::None ? ToResult(r.error) : LHM_E_FAIL;
    std::fprintf(stderr, "hightarn: talking to the USB device %s\n",
                 std::string(wanted.begin(), wanted.end()).c_str());
    // Nothing but holder is stored before the session is open, so after a failure the device
    // counts as closed and can be opened again.
    device.path = wanted;
    device.usb = std::move(usb);
    device.trace = std::move(trace);
    device.engine = std::move(engine);
    return LHM_S_OK;
}

}  // namespace

LHM_EXPORT LHMRESULT CreatePortDevMngrInstance(LHMManager** manager) {
    if (!manager)
        return LHM_E_INVALIDARG;
    *manager = nullptr;
    // Fails early only when the USB backend is demanded; otherwise the simulated devices can serve
    // without libusb.
    if (hightarn::UsbBackendRequired() && !hightarn::UsbBus::Shared())
        return LHM_E_NOT_AVAILABLE;  // libusb cannot start here
    *manager = hightarn::Track(std::make_shared<LHMManager>(), ObjectKind::Manager);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT DevMgrRelease(LHMManager* manager, int32_t) {
    if (!manager)
        return LHM_S_OK;
    return hightarn::ForgetObject(manager, ObjectKind::Manager) ? LHM_S_OK : LHM_E_INVALIDARG;
}

LHM_EXPORT LHMRESULT GetDevices(char16_t** paths, uint32_t* count, LHMManager* manager) {
    if (!count || !Acquire<LHMManager>(manager, ObjectKind::Manager))
        return LHM_E_INVALIDARG;
    auto devices = DevicePaths();
    // Without an array just the number is reported, so a caller can ask for the size first and
    // then call again with room for the paths.
    if (!paths) {
        *count = static_cast<uint32_t>(devices.size());
        return LHM_S_OK;
    }
    // On entry count is the room in the array, on return the number written: room for 2 with three
    // devices attached gives 2.
    uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(devices.size()));
    for (uint32_t i = 0; i < n; ++i) {
        paths[i] = hightarn::CopyText(devices[i]);
        if (!paths[i])
            return LHM_E_OUTOFMEMORY;
    }
    *count = n;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT CreatePortDevInstance(LHMDevice** device) {
    return hightarn::CreateTracked(device, ObjectKind::Device);
}

LHM_EXPORT LHMRESULT LHMClose(LHMDevice* device) {
    // d shares ownership, so a release from another thread does not free the device while this
    // call runs.
    auto d = Acquire<LHMDevice>(device, ObjectKind::Device);
    if (!d)
        return LHM_E_INVALIDARG;
    std::lock_guard lock(d->lock);
    CloseDevice(*d);
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT DevRelease(void* object) {
    if (!object)
        return LHM_S_OK;
    // Takes objects of any tracked kind. The handle is forgotten before the lock is taken, so
    // later calls no longer find it; the lock then waits for a running command before the device
    // is closed.
    auto forgotten = hightarn::ForgetObject(object);
    if (!forgotten)
        return LHM_E_INVALIDARG;
    if (forgotten->kind == ObjectKind::Device) {
        auto* d = static_cast<LHMDevice*>(forgotten->object.get());
        std::lock_guard lock(d->lock);
        CloseDevice(*d);
    }
    return LHM_S_OK;  // freed once the last call using it is over
}

LHM_EXPORT LHMRESULT LHMOpen(const char16_t* path, LHMValues*, LHMDevice* device) {
    auto d = Acquire<LHMDevice>(device, ObjectKind::Device);
    if (!path || !d)
        return LHM_E_INVALIDARG;
    std::lock_guard lock(d->lock);
    // An open device must be closed first; this attempt leaves the connection and the recorded
    // holder alone.
    if (d->engine)
        return LHM_E_FAIL;
    std::u16string wanted(path);
    d->holder.reset();
    if (auto choice = hightarn::ChooseBackend(); choice.usb)
        return OpenUsb(wanted, choice.devices, *d);
    for (auto& settings : hightarn::ConfiguredDevices()) {
        if (hightarn::DevicePath(settings) != wanted)
            continue;
        if (!settings.heldBy.empty()) {
            d->holder = settings.heldBy;
            return LHM_E_BUSY;
        }
        // Must come before the simulated device is built, which takes its faults from these
        // settings.
        ApplyDisconnectsLeft(wanted, settings);
        auto sim = std::make_unique<hightarn::SimulatedDevice>(settings);
        auto link = std::make_unique<hightarn::SimTransport>(*sim);
        std::unique_ptr<hightarn::TraceTransport> trace;
        ptp::Transport* transport = link.get();
        if (hightarn::TraceTransport::Enabled()) {
            trace = std::make_unique<hightarn::TraceTransport>(*link);
            transport = trace.get();
        }
        auto engine = std::make_unique<ptp::TransactionEngine>(*transport, TransferTimeout());
        // The session belongs to the driver; the caller never opens one.
        ptp::Request open{ptp::ToU16(ptp::OperationCode::OpenSession), 1, {1}};
        // Each open builds a new simulated device with no session, so unlike on USB an already
        // open session is not accepted as success.
        ptp::Result r = engine->Transact(open, ptp::DataPhase::None);
        // Recorded before the result is checked: a disconnect that strikes during this very
        // exchange must count, although the simulated device is then thrown away.
        RememberDisconnectsLeft(wanted, sim.get());
        if (!r.Ok())
            return r.error != ptp::EngineError::None ? ToResult(r.error) : LHM_E_FAIL;
        d->path = wanted;
        d->sim = std::move(sim);
        d->link = std::move(link);
        d->trace = std::move(trace);
        d->engine = std::move(engine);
        return LHM_S_OK;
    }
    return LHM_E_NOT_FOUND;
}

LHM_EXPORT LHMRESULT LHMGetBackend(uint32_t* backend) {
    if (!backend)
        return LHM_E_INVALIDARG;
    *backend = hightarn::ChooseBackend().usb ? LHM_BACKEND_USB : LHM_BACKEND_SIMULATED;
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT LHMGetDeviceHolder(LHMDevice* device, char16_t** holder) {
    auto d = Acquire<LHMDevice>(device, ObjectKind::Device);
    if (!d || !holder)
        return LHM_E_INVALIDARG;
    *holder = nullptr;
    // Waits for a command or open in progress, since LHMOpen changes holder under the same lock.
    std::lock_guard lock(d->lock);
    if (!d->holder)
        return LHM_E_NOT_FOUND;
    *holder = hightarn::CopyText(std::u16string(d->holder->begin(), d->holder->end()));
    return *holder ? LHM_S_OK : LHM_E_OUTOFMEMORY;
}

LHM_EXPORT LHMRESULT SendCommand(uint32_t, LHMValues* parameters, LHMValues** results,
                                 LHMDevice* device) {
    auto d = Acquire<LHMDevice>(device, ObjectKind::Device);
    auto params = Acquire<LHMValues>(parameters, ObjectKind::Values);
    if (!results || !d || !params)
        return LHM_E_INVALIDARG;
    *results = nullptr;
    static const std::uint8_t kMtpExt[16] = LHM_MTP_EXT_CATEGORY_BYTES;
    auto category = Find<LHMValues::Guid>(*params, LHM_KEY_COMMAND_CATEGORY);
    // Only commands of the MTP extension category are taken; the id says which step of a transfer
    // is meant.
    auto id = Find<std::uint32_t>(*params, LHM_KEY_COMMAND_ID);
    if (!category || std::memcmp(category->data(), kMtpExt, 16) != 0 || !id)
        return LHM_E_INVALIDARG;
    auto out = std::make_shared<LHMValues>();
    {
        std::lock_guard lock(d->lock);
        // A command's own failure goes into out, while SendCommand returns LHM_S_OK. Callers must
        // read the result entry there too.
        RunCommand(*d, *id, *params, *out);
        // Done after every command, so a disconnect it used up is not repeated when the device is
        // opened again.
        RememberDisconnectsLeft(d->path, d->sim.get());
    }
    *results = hightarn::Track(std::move(out), ObjectKind::Values);
    return LHM_S_OK;
}
