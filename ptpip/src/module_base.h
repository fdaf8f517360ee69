// The part every discovery module shares: the table pointer, the reference
// count, what the transport handed to the creator, and the creator itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

#include "discovery.h"

namespace ptpip {

// Standard layout, iface first, so a PTPI_ENUM_MODULE* converts to it.
struct ModuleBase {
    PTPI_ENUM_MODULE iface;
    std::atomic<std::uint32_t> refs{1};
    TransportLock* lock = nullptr;
    ReportFunction report = nullptr;
    void* context = nullptr;
};
static_assert(std::is_standard_layout_v<ModuleBase>);

template <class M>
M* ModuleSelf(PTPI_ENUM_MODULE* m) {
    return static_cast<M*>(reinterpret_cast<ModuleBase*>(m));
}

template <class M>
std::uint32_t ModuleAddRef(PTPI_ENUM_MODULE* m) {
    return ++ModuleSelf<M>(m)->refs;
}

// The last release deletes the module; its destructor stops what it runs.
template <class M>
std::uint32_t ModuleRelease(PTPI_ENUM_MODULE* mod) {
    M* m = ModuleSelf<M>(mod);
    std::uint32_t n = --m->refs;
    if (n == 0)
        delete m;
    return n;
}

inline PTPI_HRESULT ModuleNothing(PTPI_ENUM_MODULE*) {
    return ptpi::kOk;
}

template <class M>
PTPI_HRESULT CreateModule(const PTPI_ENUM_MODULE_VTBL* table, TransportLock* lock,
                          ReportFunction report, void* context, PTPI_ENUM_MODULE** module) {
    if (!lock || !report || !module)
        return ptpi::kInvalidArg;
    auto* m = new (std::nothrow) M;
    if (!m)
        return ptpi::kOutOfMemory;
    m->iface.vtbl = table;
    m->lock = lock;
    m->report = report;
    m->context = context;
    *module = &m->iface;
    return ptpi::kOk;
}

}  // namespace ptpip
