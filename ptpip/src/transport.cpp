#include "transport.h"

#include <new>

namespace ptpip {
namespace {

std::uint32_t AddRef(PTPI_TRANSPORT* t) {
    return ++Transport::From(t)->refs;
}

std::uint32_t Release(PTPI_TRANSPORT* t) {
    Transport* self = Transport::From(t);
    std::uint32_t n = --self->refs;
    if (n != 0)
        return n;
    for (auto& m : self->modules) {
        if (m)
            m->vtbl->Release(m);
        m = nullptr;
    }
    delete self;
    return 0;
}

PTPI_HRESULT SetEnumRoutine(PTPI_TRANSPORT* t, std::uint32_t flags, PTPI_ENUM_ROUTINE routine,
                            void* context) {
    if (!t || (flags & 3) == ptpi::kEnumReportExtraChanges)
        return ptpi::kInvalidArg;
    Transport* self = Transport::From(t);
    {
        std::lock_guard<TransportLock> guard(self->lock);
        self->routine = (flags & ptpi::kEnumKeepWatching) ? routine : nullptr;
        self->context = context;
    }
    for (PTPI_ENUM_MODULE* m : self->modules) {
        if (!m)
            break;
        if (routine)
            m->vtbl->Start(m, flags);
        else
            m->vtbl->Stop(m);
    }
    if (!routine || (flags & ptpi::kEnumKeepWatching))
        return ptpi::kOk;

    // One synchronous pass on the caller's thread.
    std::lock_guard<TransportLock> guard(self->lock);
    self->routine = routine;
    for (PTPI_ENUM_MODULE* m : self->modules) {
        if (!m)
            break;
        m->vtbl->EnumerateOnce(m);
    }
    self->routine = nullptr;
    return ptpi::kOk;
}

PTPI_HRESULT RefreshEnum(PTPI_TRANSPORT* t) {
    if (!t)
        return ptpi::kInvalidArg;
    for (PTPI_ENUM_MODULE* m : Transport::From(t)->modules) {
        if (!m)
            break;
        m->vtbl->Refresh(m);
    }
    return ptpi::kOk;
}

PTPI_HRESULT GetApiVersion(PTPI_TRANSPORT* t, std::uint32_t* version) {
    if (!t || !version)
        return ptpi::kInvalidArg;
    *version = ptpi::kApiVersion;
    return ptpi::kOk;
}

PTPI_HRESULT GetInitiatorGuid(PTPI_TRANSPORT* t, const char16_t** text) {
    if (!text)
        return ptpi::kInvalidArg;
    *text = nullptr;
    if (!t)
        return ptpi::kInvalidArg;
    *text = Transport::From(t)->host->guidText.c_str();
    return ptpi::kOk;
}

PTPI_HRESULT GetInitiatorName(PTPI_TRANSPORT* t, const char16_t** text) {
    if (!text)
        return ptpi::kInvalidArg;
    *text = nullptr;
    if (!t)
        return ptpi::kInvalidArg;
    *text = Transport::From(t)->host->name.c_str();
    return ptpi::kOk;
}

const PTPI_TRANSPORT_VTBL kTable = {AddRef,           Release,          SetEnumRoutine,
                                    OpenDevice,       RefreshEnum,      GetApiVersion,
                                    GetInitiatorGuid, GetInitiatorName, PingDev};

constexpr ModuleCreator kCreators[kModuleCount] = {CreateDnsSdModule, CreateBroadcastModule,
                                                   CreatePollingModule, CreatePairingModule};

}  // namespace

void ReportDevice(void* transport, const char16_t* url, const PTPI_DEVICE_REPORT* report) {
    auto* self = static_cast<Transport*>(transport);
    std::lock_guard<TransportLock> guard(self->lock);
    if (self->routine)
        self->routine(self->context, url, report);
}

PTPI_HRESULT CreateTransportObject(PTPI_TRANSPORT** out) {
    auto* self = new (std::nothrow) Transport;
    if (!self)
        return ptpi::kOutOfMemory;
    self->iface.vtbl = &kTable;
    self->host = CurrentHostIdentity();
    std::size_t n = 0;
    for (ModuleCreator create : kCreators) {
        PTPI_ENUM_MODULE* m = nullptr;
        if (create(&self->lock, ReportDevice, self, &m) == ptpi::kOk && m)
            self->modules[n++] = m;
    }
    if (n == 0) {
        delete self;
        return ptpi::kFail;
    }
    *out = &self->iface;
    return ptpi::kOk;
}

}  // namespace ptpip

extern "C" PTPI_HRESULT PtpiCreateTransport(PTPI_TRANSPORT** transport) {
    if (!transport)
        return ptpi::kInvalidArg;
    *transport = nullptr;
    ptpip::LoadHostIdentity();
    return ptpip::CreateTransportObject(transport);
}
