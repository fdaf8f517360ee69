// A module that knows no devices, for tests of the transport's routing.
#include <mutex>

#include "module_base.h"

namespace ptpip {
namespace {

struct EmptyModule : ModuleBase {
    std::uint32_t flags = 0;
};

PTPI_HRESULT Start(PTPI_ENUM_MODULE* m, std::uint32_t flags) {
    EmptyModule* self = ModuleSelf<EmptyModule>(m);
    std::lock_guard<TransportLock> guard(*self->lock);
    self->flags = flags;
    return ptpi::kOk;
}

const PTPI_ENUM_MODULE_VTBL kTable = {ModuleAddRef<EmptyModule>,
                                      ModuleRelease<EmptyModule>,
                                      Start,
                                      ModuleNothing,
                                      ModuleNothing,
                                      ModuleNothing};

}  // namespace

PTPI_HRESULT CreateEmptyModule(TransportLock* lock, ReportFunction report, void* context,
                               PTPI_ENUM_MODULE** module) {
    return CreateModule<EmptyModule>(&kTable, lock, report, context, module);
}

}  // namespace ptpip
