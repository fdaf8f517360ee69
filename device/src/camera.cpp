#include "device/camera.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "device/hightarn_library.h"
#include "platform/text.h"

using hightarn_binding::Bound;

namespace {

constexpr std::uint32_t kDeviceInfoCapacity = 10240;
constexpr int kDeviceInfoReads = 4;
std::atomic<long> g_notReadyPauseMs{250};

// A library object released through the library when it goes out of scope.
class LibObject {
public:
    LibObject() = default;
    explicit LibObject(void* object) : object_(object) {}
    ~LibObject() { Reset(); }
    LibObject(const LibObject&) = delete;
    LibObject& operator=(const LibObject&) = delete;
    void Reset() {
        if (object_) {
            if (auto release = Bound().DevRelease)
                release(object_);
        }
        object_ = nullptr;
    }
    template <typename T>
    T* As() const {
        return static_cast<T*>(object_);
    }
    void** Out() {
        Reset();
        return &object_;
    }

private:
    void* object_ = nullptr;
};

std::uint32_t Fail(LHMRESULT hr) {
    return TransportErrorFromResult(hr < 0 ? hr : LHM_E_FAIL);
}

// Builds one MTP-extension command, sends it and checks both results.
class CommandStep {
public:
    explicit CommandStep(std::uint32_t commandId) {
        auto create = Bound().CreatePortDevValInstance;
        auto setGuid = Bound().SetGuidValue;
        auto setUint = Bound().SetUnsignedIntegerValue;
        if (!create || !setGuid || !setUint) {
            error_ = static_cast<std::uint32_t>(TransportError::ProcNotFound);
            return;
        }
        if (create(reinterpret_cast<LHMValues**>(params_.Out())) < 0) {
            error_ = static_cast<std::uint32_t>(TransportError::FirstBlock);
            return;
        }
        static const std::uint8_t kCategory[16] = LHM_MTP_EXT_CATEGORY_BYTES;
        setGuid(LHM_KEY_COMMAND_CATEGORY, kCategory, Params());
        setUint(LHM_KEY_COMMAND_ID, commandId, Params());
    }

    std::uint32_t error() const { return error_; }
    LHMValues* Params() const { return params_.As<LHMValues>(); }
    LHMValues* Results() const { return results_.As<LHMValues>(); }

    void SetUint(std::uint32_t key, std::uint32_t value) {
        if (auto set = Bound().SetUnsignedIntegerValue)
            Note(set(key, value, Params()));
    }
    void SetString(std::uint32_t key, const std::u16string& text) {
        if (auto set = Bound().SetStringValue)
            Note(set(key, text.c_str(), Params()));
    }
    void SetBuffer(std::uint32_t key, const std::uint8_t* bytes, std::uint32_t length) {
        if (auto set = Bound().SetBufferValue)
            Note(set(key, bytes, length, Params()));
    }
    void SetRequest(const DeviceCommand& command) {
        SetUint(LHM_KEY_OPERATION_CODE, command.GetOperationCode());
        auto create = Bound().CreatePortDevPropVarColInstance;
        auto add = Bound().DevPropVarColAdd;
        auto set = Bound().SetIPortableDevicePropVariantCollectionValue;
        LibObject collection;
        if (!create || !add || !set ||
            create(reinterpret_cast<LHMCollection**>(collection.Out())) < 0) {
            Note(LHM_E_FAIL);
            return;
        }
        for (std::uint8_t i = 0; i < command.GetParamCount(); ++i) {
            LHMVariant v{LHM_VT_UI4, command.GetParams()[i]};
            Note(add(&v, collection.As<LHMCollection>()));
        }
        Note(set(LHM_KEY_OPERATION_PARAMS, collection.As<LHMCollection>(), Params()));
    }

    // Sends the command; false (with the error set) when the call or its result fails.
    bool Send(LHMDevice* device) {
        if (error_)
            return false;
        auto send = Bound().SendCommand;
        auto getError = Bound().GetErrorValue;
        if (!send || !getError) {
            error_ = static_cast<std::uint32_t>(TransportError::ProcNotFound);
            return false;
        }
        LHMRESULT hr = send(0, Params(), reinterpret_cast<LHMValues**>(results_.Out()), device);
        if (hr < 0 || !Results()) {
            error_ = Fail(hr);
            return false;
        }
        LHMRESULT result = LHM_S_OK;
        if (getError(LHM_KEY_HRESULT, &result, Results()) < 0 || result < 0) {
            error_ = Fail(result);
            return false;
        }
        return true;
    }

    bool GetUint(std::uint32_t key, std::uint32_t& out) const {
        auto get = Bound().GetUnsignedIntegerValue;
        return get && get(key, &out, Results()) >= 0;
    }
    bool GetString(std::uint32_t key, std::u16string& out) const {
        auto get = Bound().GetStringValue;
        auto release = Bound().LHMFreeMemory;
        char16_t* text = nullptr;
        if (!get || !release || get(key, &text, Results()) < 0 || !text)
            return false;
        out = text;
        release(text);
        return true;
    }
    bool GetBuffer(std::uint32_t key, std::vector<std::uint8_t>& out) const {
        auto get = Bound().GetBufferValue;
        auto release = Bound().LHMFreeMemory;
        std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        if (!get || !release || get(key, &bytes, &length, Results()) < 0)
            return false;
        out.assign(bytes, bytes + length);
        release(bytes);
        return true;
    }
    // Response parameters, at most `limit` (and never more than five).
    void GetResponseParams(std::uint32_t* out, std::uint32_t limit) const {
        auto get = Bound().GetIPortableDevicePropVariantCollectionValue;
        auto count = Bound().GetCount;
        auto at = Bound().GetAt;
        auto clear = Bound().LHMPropVariantClear;
        LibObject collection;
        if (!get || !count || !at || !clear ||
            get(LHM_KEY_RESPONSE_PARAMS, reinterpret_cast<LHMCollection**>(collection.Out()),
                Results()) < 0) {
            return;
        }
        std::uint32_t n = 0;
        if (count(&n, collection.As<LHMCollection>()) < 0)
            return;
        n = std::min({n, limit, 5u});
        for (std::uint32_t i = 0; i < n; ++i) {
            LHMVariant v{};
            if (at(i, &v, collection.As<LHMCollection>()) >= 0 && v.vt == LHM_VT_UI4)
                out[i] = v.ulVal;
            clear(&v);
        }
    }

private:
    void Note(LHMRESULT hr) {
        if (hr < 0 && !error_)
            error_ = Fail(hr);
    }

    LibObject params_;
    LibObject results_;
    std::uint32_t error_ = 0;
};

// The device's answer after the data phase: only 0x2001 is stored.
void TakeResponse(const CommandStep& end, DeviceCommand& command, std::uint32_t limit) {
    std::uint32_t code = ptp::ToU16(ptp::ResponseCode::GeneralError);
    end.GetUint(LHM_KEY_RESPONSE_CODE, code);
    if (code != ptp::ToU16(ptp::ResponseCode::OK))
        return;
    command.SetResponseCode(code);
    end.GetResponseParams(command.GetResponseParams(), limit);
}

void EndTransfer(LHMDevice* device, const std::u16string& context, DeviceCommand* command) {
    CommandStep end(LHM_CMD_END_DATA_TRANSFER);
    end.SetString(LHM_KEY_TRANSFER_CONTEXT, context);
    if (!end.Send(device)) {
        if (command)
            command->SetError(end.error());
        return;
    }
    if (command)
        TakeResponse(end, *command, command->GetResponseParamCount());
}

bool AllZero(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i) {
        if (i < data.size() && data[i] != 0)
            return false;
    }
    return true;
}

std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

}  // namespace

void ICamera::Run(DeviceCommand& command) {
    switch (command.Phase()) {
        case DataPhaseKind::In:
            ReadTransaction(command);
            break;
        case DataPhaseKind::Out:
            WriteTransaction(command);
            break;
        case DataPhaseKind::None:
            ExecuteTransaction(command);
            break;
    }
}

std::uint32_t ProductIdFromPath(std::u16string_view path) {
    std::u16string lower = Lower(path);
    if (path.empty() || lower.find(u"usb") == std::u16string::npos ||
        lower.find(u"vid_0c2d") == std::u16string::npos) {
        return 0;
    }
    auto at = lower.find(u"pid_");
    if (at == std::u16string::npos)
        return 0;
    std::uint32_t value = 0;
    for (std::size_t i = at + 4, n = 0; i < lower.size() && n < 8; ++i, ++n) {
        char16_t c = lower[i];
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (digit < 0)
            break;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

void CameraWin32::SetNotReadyPause(std::chrono::milliseconds pause) {
    g_notReadyPauseMs = pause.count();
}

CameraWin32::~CameraWin32() {
    Close();
}

void CameraWin32::SetDeviceManager(LHMManager* manager) {
    if (manager_ && manager_ != manager)
        ReleaseDeviceManager(manager_);
    manager_ = manager;
}

void CameraWin32::ExecuteTransaction(DeviceCommand& command) {
    CommandStep step(LHM_CMD_EXECUTE_NO_DATA);
    step.SetRequest(command);
    if (!step.Send(device_)) {
        command.SetError(step.error());
        return;
    }
    // Without a data phase every response parameter is copied.
    TakeResponse(step, command, 5);
}

void CameraWin32::WriteTransaction(DeviceCommand& command) {
    const std::uint32_t length = command.GetDataSize();
    CommandStep start(LHM_CMD_EXECUTE_DATA_WRITE);
    start.SetRequest(command);
    start.SetUint(LHM_KEY_TRANSFER_TOTAL_DATA_SIZE, length);
    std::u16string context;
    if (!start.Send(device_) || !start.GetString(LHM_KEY_TRANSFER_CONTEXT, context)) {
        command.SetError(start.error() ? start.error()
                                       : static_cast<std::uint32_t>(TransportError::InvalidData));
        return;
    }
    CommandStep write(LHM_CMD_WRITE_DATA);
    write.SetString(LHM_KEY_TRANSFER_CONTEXT, context);
    write.SetUint(LHM_KEY_TRANSFER_NUM_BYTES_TO_WRITE, length);
    write.SetBuffer(LHM_KEY_TRANSFER_DATA, command.GetData(), length);
    std::uint32_t written = 0;
    if (!write.Send(device_) || !write.GetUint(LHM_KEY_TRANSFER_NUM_BYTES_WRITTEN, written) ||
        written != length) {
        // A short write is a failure, never a success with less data.
        command.SetError(write.error() ? write.error()
                                       : static_cast<std::uint32_t>(TransportError::GenFailure));
        EndTransfer(device_, context, nullptr);
        return;
    }
    EndTransfer(device_, context, &command);
}

void CameraWin32::ReadTransaction(DeviceCommand& command) {
    const std::uint32_t capacity = command.GetDataSize();
    command.DataBuffer().clear();
    command.SetDataLength(0);
    CommandStep start(LHM_CMD_EXECUTE_DATA_READ);
    start.SetRequest(command);
    std::u16string context;
    std::uint32_t total = 0;
    if (!start.Send(device_) || !start.GetString(LHM_KEY_TRANSFER_CONTEXT, context) ||
        !start.GetUint(LHM_KEY_TRANSFER_TOTAL_DATA_SIZE, total)) {
        command.SetError(start.error() ? start.error()
                                       : static_cast<std::uint32_t>(TransportError::InvalidData));
        return;
    }
    if (total > capacity) {
        command.SetError(static_cast<std::uint32_t>(TransportError::InvalidData));
        EndTransfer(device_, context, nullptr);
        return;
    }
    std::vector<std::uint8_t> data;
    if (total > 0) {
        CommandStep read(LHM_CMD_READ_DATA);
        read.SetString(LHM_KEY_TRANSFER_CONTEXT, context);
        std::vector<std::uint8_t> buffer(total);
        read.SetBuffer(LHM_KEY_TRANSFER_DATA, buffer.data(), total);
        read.SetUint(LHM_KEY_TRANSFER_NUM_BYTES_TO_READ, total);
        if (!read.Send(device_) || !read.GetBuffer(LHM_KEY_TRANSFER_DATA, data) ||
            data.size() > total) {
            command.SetError(read.error()
                                 ? read.error()
                                 : static_cast<std::uint32_t>(TransportError::InvalidData));
            EndTransfer(device_, context, nullptr);
            return;
        }
    }
    EndTransfer(device_, context, &command);
    if (command.GetError() == 0)
        command.SetData(std::move(data));
}

void CameraWin32::Close() {
    if (device_) {
        if (auto release = Bound().DevRelease)
            release(device_);
        device_ = nullptr;
    }
    ReleaseDeviceManager(manager_);
    deviceInfo_.reset();
}

bool CameraWin32::ReadDeviceInfo() {
    for (int attempt = 1; attempt <= kDeviceInfoReads; ++attempt) {
        DataReadCommand command(ptp::ToU16(ptp::OperationCode::GetDeviceInfo));
        command.SetResponseParamCount(0);
        command.SetDataCapacity(kDeviceInfoCapacity);
        ReadTransaction(command);
        if (!IsCommandSuccessful(command))
            return false;
        const auto& data = command.DataBuffer();
        // A device still starting answers with its lists not yet filled in.
        if (AllZero(data, 32, 32) || AllZero(data, 64, 32) || AllZero(data, 96, 32)) {
            if (attempt == kDeviceInfoReads) {
                if (auto close = Bound().LHMClose; close && device_)
                    close(device_);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(g_notReadyPauseMs.load()));
            continue;
        }
        deviceInfo_.reset();
        auto info = std::make_unique<ptp::DeviceInfo>();
        if (ptp::ParseDeviceInfo(data, *info) != ptp::CodecStatus::kOk)
            return false;
        deviceInfo_ = std::move(info);
        return true;
    }
    return false;
}

LHMRESULT CreateDeviceManager(LHMManager** manager) {
    *manager = nullptr;
    auto create = Bound().CreatePortDevMngrInstance;
    return create ? create(manager) : LHM_S_OK;
}

void ReleaseDeviceManager(LHMManager*& manager) {
    if (manager) {
        if (auto release = Bound().DevMgrRelease)
            release(manager, 0);
    }
    manager = nullptr;
}

namespace {

// The one walk over the library's device list: GetDevices for the count, then
// for the paths; each of the paths it gave is shown to visit in order, and
// every path text is freed. The connection check holds a device object across
// the walk (made after the count, released at the end). False when a call fails.
bool VisitDevicePaths(LHMManager* manager, bool withDeviceObject,
                      const std::function<void(std::u16string_view)>& visit) {
    const auto& lib = Bound();
    std::uint32_t count = 0;
    if (!lib.GetDevices || (!withDeviceObject && !lib.LHMFreeMemory) ||
        lib.GetDevices(nullptr, &count, manager) < 0) {
        return false;
    }
    LHMDevice* device = nullptr;
    if (withDeviceObject && !(lib.CreatePortDevInstance && lib.DevRelease && lib.LHMFreeMemory &&
                              lib.CreatePortDevInstance(&device) >= 0 && device)) {
        return false;
    }
    bool ok = true;
    if (count > 0) {
        count = std::min<std::uint32_t>(count, 1024);
        std::vector<char16_t*> listed(count, nullptr);
        ok = lib.GetDevices(listed.data(), &count, manager) >= 0;
        for (std::uint32_t i = 0; i < listed.size(); ++i) {
            if (!listed[i])
                continue;
            if (ok && i < count)
                visit(listed[i]);
            lib.LHMFreeMemory(listed[i]);
        }
    }
    if (device)
        lib.DevRelease(device);
    return ok;
}

}  // namespace

bool ListUsbDevicePaths(std::array<std::u16string, kMaxUsbPaths>& paths, std::size_t& kept,
                        const PathFilter& accept) {
    kept = 0;
    LHMManager* manager = nullptr;
    if (CreateDeviceManager(&manager) < 0 || !manager)
        return false;
    const bool ok = VisitDevicePaths(manager, false, [&](std::u16string_view path) {
        if (kept < kMaxUsbPaths && ProductIdFromPath(path) != 0 && (!accept || accept(path)))
            paths[kept++] = std::u16string(path);
    });
    ReleaseDeviceManager(manager);
    return ok && kept > 0;
}

namespace {

// The holder's name as the library gives it, as UTF-8.
std::string HolderOf(LHMDevice* device) {
    const auto& lib = Bound();
    char16_t* text = nullptr;
    if (!lib.LHMGetDeviceHolder || !lib.LHMFreeMemory ||
        lib.LHMGetDeviceHolder(device, &text) < 0 || !text)
        return {};
    std::string out = platform::Utf16ToUtf8(text);
    lib.LHMFreeMemory(text);
    return out;
}

}  // namespace

std::optional<std::uint32_t> DeviceBackend() {
    std::uint32_t backend = 0;
    auto get = Bound().LHMGetBackend;
    if (!get || get(&backend) < 0)
        return std::nullopt;
    return backend;
}

std::unique_ptr<CameraWin32> OpenCamera(LHMManager* manager, const std::u16string& path,
                                        std::optional<DeviceHeld>* held) {
    if (!manager)
        return nullptr;
    auto createDevice = Bound().CreatePortDevInstance;
    auto createValues = Bound().CreatePortDevValInstance;
    auto open = Bound().LHMOpen;
    auto release = Bound().DevRelease;
    if (!createDevice || !createValues || !open || !release)
        return nullptr;
    LHMDevice* device = nullptr;
    if (createDevice(&device) < 0 || !device)
        return nullptr;
    LibObject client;
    if (createValues(reinterpret_cast<LHMValues**>(client.Out())) < 0) {
        release(device);
        return nullptr;
    }
    if (auto setString = Bound().SetStringValue)
        setString(LHM_KEY_CLIENT_NAME, u"Linkwright", client.As<LHMValues>());
    if (const LHMRESULT r = open(path.c_str(), client.As<LHMValues>(), device); r < 0) {
        if (r == LHM_E_BUSY && held)
            *held = DeviceHeld{HolderOf(device)};
        release(device);
        return nullptr;
    }
    return std::make_unique<CameraWin32>(device, path);
}

bool PathHasProductId(std::u16string_view path, std::span<const std::uint16_t> productIds) {
    if (path.find(u"usb") == std::u16string_view::npos ||
        path.find(u"vid_0c2d") == std::u16string_view::npos) {
        return false;
    }
    const auto at = path.find(u"pid_");
    if (at == std::u16string_view::npos)
        return false;
    std::uint32_t value = 0;
    bool digits = false;
    for (std::size_t i = at + 4; i < path.size(); ++i) {
        const char16_t c = path[i];
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0)
            break;
        value = value << 4 | static_cast<std::uint32_t>(digit);
        digits = true;
        if (value > 0xFFFF)
            return false;  // longer than any product id
    }
    if (!digits)
        return false;
    return std::find(productIds.begin(), productIds.end(), value) != productIds.end();
}

bool IsUsbDeviceWithProductIdPresent(std::span<const std::uint16_t> productIds) {
    if (!Bound().CreatePortDevMngrInstance)
        return false;  // the library is not loaded
    LHMManager* manager = nullptr;
    bool found = false;
    if (CreateDeviceManager(&manager) >= 0 && manager) {
        VisitDevicePaths(manager, true, [&](std::u16string_view path) {
            if (!found)
                found = PathHasProductId(path, productIds);
        });
    }
    ReleaseDeviceManager(manager);
    return found;
}
