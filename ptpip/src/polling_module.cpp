// Discovery of the responders listed under PollingList: an Init Command
// handshake identifies a new address, a plain connect checks a known one.
#include <algorithm>
#include <vector>

#include "device_report.h"
#include "discovery.h"
#include "enum_registry.h"
#include "guid_text.h"
#include "host_identity.h"
#include "module_base.h"
#include "platform/registry.h"
#include "tcp_socket.h"
#include "worker_module.h"

namespace ptpip {
namespace {

constexpr std::size_t kListedNameBuffer = 100;  // subkey names of up to 99 characters
constexpr std::size_t kUrlChars = 63;
constexpr std::size_t kNameChars = 63;
constexpr std::size_t kCompareChars = 64;
constexpr std::size_t kMaxListed = 256;

struct PolledDevice {
    Guid guid{};
    std::u16string url;
    std::u16string name;
    bool identified = false;
};

struct PollingModule : ModuleBase {
    ~PollingModule() { worker.StopAndJoin(); }
    std::vector<PolledDevice> known;  // under *lock
    PeriodicWorker worker{platform::Millis(5000)};
};

PollingModule* Self(PTPI_ENUM_MODULE* m) {
    return ModuleSelf<PollingModule>(m);
}

void Report(PollingModule& m, const PolledDevice& d, std::uint32_t kind) {
    OwnedReport r(kind, d.name, FormatGuidText(d.guid), u"0", u"0");
    m.report(m.context, d.url.c_str(), r.get());
}

std::vector<PolledDevice> ReadPollingList() {
    std::vector<PolledDevice> out;
    auto key = platform::RegKey::Open(platform::RegHive::LocalMachine, kPollingListKey,
                                      platform::RegAccess::EnumerateSubKeys);
    if (!key)
        return out;
    for (std::uint32_t i = 0; out.size() < kMaxListed; ++i) {
        std::u16string name;
        auto s = key.key.EnumKey(i, name, kListedNameBuffer);
        if (s == platform::RegStatus::MoreData)
            continue;
        if (s != platform::RegStatus::Success)
            break;
        out.push_back({{}, name.substr(0, kUrlChars), {}, false});
    }
    return out;
}

bool Same(std::u16string_view a, std::u16string_view b) {
    return a.substr(0, kCompareChars) == b.substr(0, kCompareChars);
}

bool IdentifyPollingDevice(PollingModule& m, PolledDevice& d) {
    WatchedConnection c(m.worker, Connection::Open(d.url));
    if (!c || m.worker.stopping())
        return false;
    (void)c->SetTimeouts(kHandshakeTimeoutMs);
    auto host = CurrentHostIdentity();
    InitCommandRequest request{host->guid, host->name, kProtocolVersion};
    if (c->SendAll(BuildInitCommandRequest(request)) != ptpi::kOk)
        return false;
    PacketView packet;
    if (c->ReadPacket(packet) != ptpi::kOk)
        return false;
    InitCommandAck ack;
    if (ParseInitCommandAck(packet, ack) != Parse::Ok)
        return false;
    d.guid = ack.guid;
    d.name = ack.name.substr(0, kNameChars);
    d.identified = true;
    return true;
}

bool ProbePollingDevice(const PolledDevice& d) {
    auto endpoint = ParsePtpUrl(d.url, kPollingUrlHostBytes);
    return endpoint && TcpSocket::Connect(*endpoint, kConnectTimeoutMs) != nullptr;
}

void ForgetGone(PollingModule& m, const Guid& guid) {
    std::lock_guard<TransportLock> guard(*m.lock);
    auto it = std::find_if(m.known.begin(), m.known.end(),
                           [&](const PolledDevice& k) { return k.guid == guid; });
    if (it == m.known.end())
        return;
    PolledDevice gone = std::move(*it);
    m.known.erase(it);
    Report(m, gone, ptpi::kReportGone);
}

void Merge(PollingModule& m, const PolledDevice& d) {
    std::lock_guard<TransportLock> guard(*m.lock);
    auto it = std::find_if(m.known.begin(), m.known.end(),
                           [&](const PolledDevice& k) { return k.guid == d.guid; });
    if (it == m.known.end()) {
        m.known.push_back(d);
        Report(m, d, ptpi::kReportArrived);
    } else if (!Same(it->url, d.url) || !Same(it->name, d.name)) {
        PolledDevice old = *it;
        *it = d;
        Report(m, old, ptpi::kReportGone);
        Report(m, d, ptpi::kReportArrived);
    }
}

void Pass(PollingModule& m) {
    std::vector<PolledDevice> pass = ReadPollingList();
    {
        std::lock_guard<TransportLock> guard(*m.lock);
        for (const PolledDevice& k : m.known) {
            auto it = std::find_if(pass.begin(), pass.end(),
                                   [&](const PolledDevice& p) { return p.url == k.url; });
            if (it != pass.end()) {
                it->guid = k.guid;
                it->name = k.name;
                it->identified = k.identified;
            } else {
                pass.push_back(k);
            }
        }
    }
    for (PolledDevice& d : pass) {
        if (m.worker.stopping())
            return;
        if (!d.identified) {
            if (IdentifyPollingDevice(m, d))
                Merge(m, d);
        } else if (!ProbePollingDevice(d)) {
            ForgetGone(m, d.guid);
        } else {
            Merge(m, d);
        }
    }
}

PTPI_HRESULT Start(PTPI_ENUM_MODULE* mod, std::uint32_t flags) {
    PollingModule* m = Self(mod);
    return m->worker.Start([m] { Pass(*m); }, (flags & ptpi::kEnumKeepWatching) != 0);
}

PTPI_HRESULT EnumerateOnce(PTPI_ENUM_MODULE* mod) {
    PollingModule* m = Self(mod);
    std::lock_guard<TransportLock> guard(*m->lock);
    for (const PolledDevice& d : m->known)
        Report(*m, d, ptpi::kReportArrived);
    return ptpi::kOk;
}

const PTPI_ENUM_MODULE_VTBL kTable = {ModuleAddRef<PollingModule>,
                                      ModuleRelease<PollingModule>,
                                      Start,
                                      ModuleNothing,
                                      EnumerateOnce,
                                      ModuleNothing};

}  // namespace

PTPI_HRESULT CreatePollingModule(TransportLock* lock, ReportFunction report, void* context,
                                 PTPI_ENUM_MODULE** module) {
    return CreateModule<PollingModule>(&kTable, lock, report, context, module);
}

}  // namespace ptpip
