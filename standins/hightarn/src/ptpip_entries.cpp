// The PTP-IP side: the computer's identity and the device enumeration come
// from our PTP-IP library beside the program, so that the wizard and the
// enumerator agree on them; device nodes for the devices the enumerator hands
// to the library itself.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "hightarn/sim_device.h"
#include "objects.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "ptpip/ptpi.h"

namespace {

// The library's report kind for "only the extra data changed": its bit 0 is
// clear, so passed on it would read as the device going.
constexpr std::uint32_t kReportExtraDataChanged = 2;

struct PtpiTransportHandle {
    platform::DynamicLibrary library;
    PTPI_TRANSPORT* transport = nullptr;
    std::optional<std::u16string> givenId;  // LW_HIGHTARN_PTPIP_ID in place of the library's
    // The caller's routine. Read by the library's threads, which hold the
    // library's lock while they report: never call the library under this one.
    std::mutex routineLock;
    LHMPtpiEnumRoutine routine = nullptr;
    void* context = nullptr;

    ~PtpiTransportHandle() {
        if (transport)
            transport->vtbl->Release(transport);  // stops the library's threads
    }
};

std::mutex g_transportLock;
std::unordered_map<void*, std::shared_ptr<PtpiTransportHandle>>& Transports() {
    static std::unordered_map<void*, std::shared_ptr<PtpiTransportHandle>> transports;
    return transports;
}

std::shared_ptr<PtpiTransportHandle> FindTransport(void* transport) {
    std::lock_guard lock(g_transportLock);
    auto it = Transports().find(transport);
    return it == Transports().end() ? nullptr : it->second;
}

void* Keep(std::shared_ptr<PtpiTransportHandle> handle) {
    void* key = handle.get();
    std::lock_guard lock(g_transportLock);
    Transports()[key] = std::move(handle);
    return key;
}

void Forward(void* context, const char16_t* url, const PTPI_DEVICE_REPORT* report) {
    if (!report || (report->size >= offsetof(PTPI_DEVICE_REPORT, reserved1) &&
                    report->kind == kReportExtraDataChanged))
        return;
    auto* handle = static_cast<PtpiTransportHandle*>(context);
    LHMPtpiEnumRoutine routine;
    void* callerContext;
    {
        std::lock_guard lock(handle->routineLock);
        routine = handle->routine;
        callerContext = handle->context;
    }
    if (routine)
        routine(callerContext, url, report);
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
        auto handle = std::make_shared<PtpiTransportHandle>();
        handle->givenId = std::u16string(given, given + std::strlen(given));
        *transport = Keep(std::move(handle));
        return LHM_S_OK;
    }
    auto library =
        platform::DynamicLibrary::Load((platform::ProgramFolder() / "ZvPtpip.dll").string());
    if (!library)
        return LHM_E_NOT_AVAILABLE;
    auto create = library->Bind<PTPI_HRESULT(PTPI_TRANSPORT**)>("PtpiCreateTransport");
    if (!create)
        return LHM_E_NOT_AVAILABLE;
    auto handle = std::make_shared<PtpiTransportHandle>();
    handle->library = std::move(*library);
    PTPI_HRESULT hr = create(&handle->transport);
    if (hr < 0 || !handle->transport) {
        handle->transport = nullptr;
        return hr < 0 ? hr : LHM_E_FAIL;
    }
    *transport = Keep(std::move(handle));
    return LHM_S_OK;
}

LHM_EXPORT LHMRESULT LHMPtpiTransportGetDeviceID(void* transport, char16_t** guidText) {
    if (!guidText)
        return LHM_E_INVALIDARG;
    *guidText = nullptr;
    auto handle = FindTransport(transport);
    if (!handle)
        return LHM_E_INVALIDARG;
    if (handle->givenId) {
        *guidText = hightarn::CopyText(*handle->givenId);
        return *guidText ? LHM_S_OK : LHM_E_OUTOFMEMORY;
    }
    PTPI_TRANSPORT* t = handle->transport;
    const char16_t* text = nullptr;
    PTPI_HRESULT hr = t->vtbl->GetInitiatorGuid(t, &text);
    if (hr < 0 || !text)
        return hr < 0 ? hr : LHM_E_FAIL;
    std::u16string copy(text);
    if (copy.size() > 64)
        return LHM_E_INVALID_DATA;
    *guidText = hightarn::CopyText(copy);
    return *guidText ? LHM_S_OK : LHM_E_OUTOFMEMORY;
}

LHM_EXPORT LHMRESULT LHMPtpiTransportRelease(void* transport) {
    std::shared_ptr<PtpiTransportHandle> handle;
    {
        std::lock_guard lock(g_transportLock);
        auto it = Transports().find(transport);
        if (it == Transports().end())
            return transport ? LHM_E_INVALIDARG : LHM_S_OK;
        handle = std::move(it->second);
        Transports().erase(it);
    }
    return LHM_S_OK;  // the library goes with the last call still using it
}

// Mode 1 keeps watching: the routine gets arrivals and departures from the
// library's threads until it is replaced; mode 0 reports every known device
// once before it returns. A routine given again replaces the one before.
LHM_EXPORT LHMRESULT LHMPtpiTransportSetEnumRoutine(void* transport, uint32_t mode,
                                                    LHMPtpiEnumRoutine routine, void* context) {
    auto handle = FindTransport(transport);
    if (!handle || (mode != LHM_PTPI_ENUM_ONCE && mode != LHM_PTPI_ENUM_WATCH))
        return LHM_E_INVALIDARG;
    if (!handle->transport)
        return LHM_E_NOT_AVAILABLE;
    {
        std::lock_guard lock(handle->routineLock);
        handle->routine = routine;
        handle->context = context;
    }
    PTPI_TRANSPORT* t = handle->transport;
    // Never the library's "extra data changed" reports: a change of a device
    // comes as a departure and an arrival, which the caller can read.
    return t->vtbl->SetEnumRoutine(t, mode, routine ? Forward : nullptr, handle.get());
}

LHM_EXPORT LHMRESULT LHMPtpiTransportRefreshEnum(void* transport) {
    auto handle = FindTransport(transport);
    if (!handle)
        return LHM_E_INVALIDARG;
    if (!handle->transport)
        return LHM_E_NOT_AVAILABLE;
    return handle->transport->vtbl->RefreshEnum(handle->transport);
}

LHM_EXPORT LHMRESULT LHMPtpiTransportGetApiVersion(void* transport, uint32_t* version) {
    auto handle = FindTransport(transport);
    if (!handle || !version)
        return LHM_E_INVALIDARG;
    if (!handle->transport)
        return LHM_E_NOT_AVAILABLE;
    return handle->transport->vtbl->GetApiVersion(handle->transport, version);
}

LHM_EXPORT LHMRESULT LHMPtpiTransportPingDev(void* transport, const char16_t* devicePath,
                                             uint32_t) {
    auto handle = FindTransport(transport);
    if (!handle || !devicePath)
        return LHM_E_INVALIDARG;
    if (!handle->transport)
        return LHM_E_NOT_AVAILABLE;
    return handle->transport->vtbl->PingDev(handle->transport, devicePath);
}

// The device nodes made for PTP-IP devices, one a line in the state folder:
// device id, name, path, vendor id, product id. A device added again replaces
// its line; removing one that has none is not an error.
LHM_EXPORT LHMRESULT LHMAddRemoveDevice(const LHMAddRemoveDeviceBlock* block) {
    if (!block || block->add > 1 || !block->deviceId || !block->deviceId[0] || !block->devicePath ||
        (block->add && (!block->friendlyName || !block->hardwareIds)))
        return LHM_E_INVALIDARG;
    using hightarn::RecordText;
    const std::string id = RecordText(block->deviceId);
    static std::mutex nodesLock;
    std::lock_guard lock(nodesLock);
    std::error_code ec;
    auto folder = hightarn::StateFolder();
    std::filesystem::create_directories(folder, ec);
    const auto file = folder / "nodes.list";
    std::vector<std::string> lines;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.substr(0, line.find('\t')) != id)
                lines.push_back(line);
    }
    if (block->add)
        lines.push_back(id + '\t' + RecordText(block->friendlyName) + '\t' +
                        RecordText(block->devicePath) + '\t' + RecordText(block->vendorId) + '\t' +
                        RecordText(block->productId));
    const auto temporary = folder / "nodes.list.new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& line : lines)
            out << line << '\n';
        if (!out.flush())
            return LHM_E_FAIL;
    }
    std::filesystem::rename(temporary, file, ec);
    return ec ? LHM_E_FAIL : LHM_S_OK;
}
