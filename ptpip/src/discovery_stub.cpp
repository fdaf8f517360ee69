// A module that knows no devices, for tests of the transport's routing.
#include <atomic>
#include <new>

#include "discovery.h"

namespace ptpip {
namespace {

struct EmptyModule {
    PTPI_ENUM_MODULE iface;
    std::atomic<std::uint32_t> refs{1};
    TransportLock* lock = nullptr;
    ReportFunction report = nullptr;
    void* context = nullptr;
    std::uint32_t flags = 0;
};

EmptyModule* Self(PTPI_ENUM_MODULE* m) {
    return reinterpret_cast<EmptyModule*>(m);
}

std::uint32_t AddRef(PTPI_ENUM_MODULE* m) {
    return ++Self(m)->refs;
}
std::uint32_t Release(PTPI_ENUM_MODULE* m) {
    std::uint32_t n = --Self(m)->refs;
    if (n == 0)
        delete Self(m);
    return n;
}
PTPI_HRESULT Start(PTPI_ENUM_MODULE* m, std::uint32_t flags) {
    std::lock_guard<TransportLock> guard(*Self(m)->lock);
    Self(m)->flags = flags;
    return ptpi::kOk;
}
PTPI_HRESULT Nothing(PTPI_ENUM_MODULE*) {
    return ptpi::kOk;
}

const PTPI_ENUM_MODULE_VTBL kTable = {AddRef, Release, Start, Nothing, Nothing, Nothing};

}  // namespace

PTPI_HRESULT CreateEmptyModule(TransportLock* lock, ReportFunction report, void* context,
                               PTPI_ENUM_MODULE** module) {
    if (!lock || !report || !module)
        return ptpi::kInvalidArg;
    auto* m = new (std::nothrow) EmptyModule;
    if (!m)
        return ptpi::kOutOfMemory;
    m->iface.vtbl = &kTable;
    m->lock = lock;
    m->report = report;
    m->context = context;
    *module = &m->iface;
    return ptpi::kOk;
}

}  // namespace ptpip
