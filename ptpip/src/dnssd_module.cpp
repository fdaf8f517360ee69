// Discovery of "_ptp._tcp" responders by DNS-SD: each resolved instance is
// kept by its name, written into the device list and reported.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "discovery.h"
#include "enum_registry.h"
#include "mdns_query.h"
#include "platform/dnssd.h"
#include "platform/sync.h"
#include "txt_record.h"

namespace ptpip {
namespace {

constexpr std::size_t kInstanceBytes = 63;
constexpr std::size_t kCompareBytes = 64;
constexpr platform::Millis kFirstAnswers{1500};
// Records kept at most, so that a flood of announced instances stays bounded.
constexpr std::size_t kMaxRecords = 256;

struct DnsSdModule {
    PTPI_ENUM_MODULE iface;
    std::atomic<std::uint32_t> refs{1};
    ReportFunction report = nullptr;
    void* context = nullptr;
    std::vector<ListedDevice> records;  // under *lock
    std::atomic<std::uint32_t> flags{0};
    std::unique_ptr<platform::dnssd::Browser> browse;
    TransportLock* lock = nullptr;
    std::mutex startMutex;
};

DnsSdModule* Self(PTPI_ENUM_MODULE* m) {
    return reinterpret_cast<DnsSdModule*>(m);
}

bool SameInstance(std::string_view a, std::string_view b) {
    return a.substr(0, kCompareBytes) == b.substr(0, kCompareBytes);
}

void Write(DnsSdModule& m, const ListedDevice& d, bool arrived) {
    WriteEnumListEntry(d, DecodeInstanceName(d.instanceName), arrived, m.report, m.context);
}

void UpdateDnsSdDevice(DnsSdModule& m, const platform::dnssd::Resolved& r) {
    TxtValues txt;
    (void)ParseTxtRecord(r.txt, txt);
    ListedDevice fresh;
    std::uint32_t a = r.address.value;
    fresh.address[0] = static_cast<std::uint8_t>(a >> 24);
    fresh.address[1] = static_cast<std::uint8_t>(a >> 16);
    fresh.address[2] = static_cast<std::uint8_t>(a >> 8);
    fresh.address[3] = static_cast<std::uint8_t>(a);
    fresh.port = r.port;
    fresh.instanceName = r.instance.substr(0, kInstanceBytes);
    fresh.deviceId = txt.deviceId;
    fresh.vendorId = txt.vendorId;
    fresh.productId = txt.productId;
    fresh.sequence = txt.sequence;
    fresh.version = txt.version;
    fresh.applications = txt.applications;

    std::lock_guard<TransportLock> guard(*m.lock);
    auto it = std::find_if(m.records.begin(), m.records.end(), [&](const ListedDevice& d) {
        return SameInstance(d.instanceName, fresh.instanceName);
    });
    if (it == m.records.end()) {
        if (m.records.size() >= kMaxRecords)
            return;
        m.records.push_back(fresh);
        Write(m, m.records.back(), true);
        return;
    }
    ListedDevice& d = *it;
    d.deviceId = fresh.deviceId;  // stored, but alone it is no change
    bool addressChanged =
        !std::equal(std::begin(d.address), std::end(d.address), std::begin(fresh.address)) ||
        d.port != fresh.port;
    bool valuesChanged = d.vendorId != fresh.vendorId || d.productId != fresh.productId ||
                         d.sequence != fresh.sequence || d.version != fresh.version ||
                         d.applications != fresh.applications;
    if (!addressChanged && !valuesChanged)
        return;
    // Gone with the old address and the new values, then arrived with both new.
    ListedDevice gone = fresh;
    std::copy(std::begin(d.address), std::end(d.address), gone.address);
    gone.port = d.port;
    gone.instanceName = d.instanceName;
    d = fresh;
    Write(m, gone, false);
    Write(m, d, true);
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

std::uint32_t AddRef(PTPI_ENUM_MODULE* mod) {
    return ++Self(mod)->refs;
}

std::uint32_t Release(PTPI_ENUM_MODULE* mod) {
    DnsSdModule* m = Self(mod);
    std::uint32_t n = --m->refs;
    if (n != 0)
        return n;
    m->browse.reset();  // no handler runs after this
    delete m;
    return 0;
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

PTPI_HRESULT Stop(PTPI_ENUM_MODULE*) {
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

const PTPI_ENUM_MODULE_VTBL kTable = {AddRef, Release, Start, Stop, EnumerateOnce, Refresh};

}  // namespace

PTPI_HRESULT CreateDnsSdModule(TransportLock* lock, ReportFunction report, void* context,
                               PTPI_ENUM_MODULE** module) {
    if (!lock || !report || !module)
        return ptpi::kInvalidArg;
    auto* m = new (std::nothrow) DnsSdModule;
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
