// Discovery of "_ptp._tcp" responders by DNS-SD: each resolved instance is
// kept by its name, written into the device list and reported.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "discovery.h"
#include "dnssd_records.h"
#include "enum_registry.h"
#include "mdns_query.h"
#include "module_base.h"
#include "platform/dnssd.h"
#include "platform/sync.h"
#include "txt_record.h"

namespace ptpip {
namespace {

constexpr platform::Millis kFirstAnswers{1500};

struct DnsSdModule : ModuleBase {
    ~DnsSdModule() { browse.reset(); }  // no handler runs after this
    std::vector<ListedDevice> records;  // under *lock
    std::atomic<std::uint32_t> flags{0};
    std::unique_ptr<platform::dnssd::Browser> browse;
    std::mutex startMutex;
};

DnsSdModule* Self(PTPI_ENUM_MODULE* m) {
    return ModuleSelf<DnsSdModule>(m);
}

void Write(DnsSdModule& m, const ListedDevice& d, bool arrived) {
    WriteEnumListEntry(d, DecodeInstanceName(d.instanceName), arrived, m.report, m.context);
}

void UpdateDnsSdDevice(DnsSdModule& m, const platform::dnssd::Resolved& r) {
    ListedDevice fresh = RecordFromResolve(r);
    std::lock_guard<TransportLock> guard(*m.lock);
    DnsSdMerge merged = MergeResolved(m.records, fresh);
    if (merged.kind == DnsSdMerge::Changed)
        Write(m, merged.gone, false);
    if (merged.kind != DnsSdMerge::Nothing)
        Write(m, m.records[merged.index], true);
}

void RemoveInstance(DnsSdModule& m, const std::string& name) {
    std::lock_guard<TransportLock> guard(*m.lock);
    auto it = std::find_if(m.records.begin(), m.records.end(), [&](const ListedDevice& d) {
        return SameInstance(d.instanceName, name);
    });
    if (it == m.records.end())
        return;
    ListedDevice gone = std::move(*it);
    m.records.erase(it);
    Write(m, gone, false);
}

void ForgetAll(DnsSdModule& m) {
    std::lock_guard<TransportLock> guard(*m.lock);
    std::vector<ListedDevice> gone = std::move(m.records);
    m.records.clear();
    for (const ListedDevice& d : gone)
        Write(m, d, false);
}

PTPI_HRESULT Start(PTPI_ENUM_MODULE* mod, std::uint32_t flags) {
    DnsSdModule* m = Self(mod);
    m->flags = flags;
    {
        std::lock_guard<std::mutex> guard(m->startMutex);
        if (m->browse)
            return ptpi::kOk;
        platform::dnssd::BrowseHandlers handlers;
        handlers.resolved = [m](const platform::dnssd::Resolved& r) { UpdateDnsSdDevice(*m, r); };
        handlers.removed = [m](const std::string& name) { RemoveInstance(*m, name); };
        handlers.lost = [m] { ForgetAll(*m); };
        auto browse = platform::dnssd::Browser::Start("_ptp._tcp", "local", std::move(handlers));
        if (!browse)
            return ptpi::kFail;
        m->browse = std::move(*browse);
    }
    if (!(flags & ptpi::kEnumKeepWatching))
        platform::Sleep(kFirstAnswers);
    return ptpi::kOk;
}

PTPI_HRESULT EnumerateOnce(PTPI_ENUM_MODULE* mod) {
    DnsSdModule* m = Self(mod);
    std::lock_guard<TransportLock> guard(*m->lock);
    for (const ListedDevice& d : m->records)
        Write(*m, d, true);
    return ptpi::kOk;
}

PTPI_HRESULT Refresh(PTPI_ENUM_MODULE*) {
    auto query = BuildPtpBrowseQuery();
    (void)platform::dnssd::SendMulticastQuery(query);
    return ptpi::kOk;
}

const PTPI_ENUM_MODULE_VTBL kTable = {ModuleAddRef<DnsSdModule>,
                                      ModuleRelease<DnsSdModule>,
                                      Start,
                                      ModuleNothing,
                                      EnumerateOnce,
                                      Refresh};

}  // namespace

PTPI_HRESULT CreateDnsSdModule(TransportLock* lock, ReportFunction report, void* context,
                               PTPI_ENUM_MODULE** module) {
    return CreateModule<DnsSdModule>(&kTable, lock, report, context, module);
}

}  // namespace ptpip
