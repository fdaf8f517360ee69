// The pairing handshake: once a second the module reads the request in STATE,
// pairs with the named camera, publishes its digits and sends the decision.
#include <algorithm>
#include <mutex>
#include <optional>

#include "device_report.h"
#include "discovery.h"
#include "enum_registry.h"
#include "guid_text.h"
#include "module_base.h"
#include "pairing_client.h"
#include "worker_module.h"

namespace ptpip {
namespace {

constexpr std::size_t kUrlChars = 63;
constexpr std::size_t kNameChars = 255;

struct PairingDevice {
    Guid guid{};
    std::u16string url;
    std::u16string name;
};

struct PairingModule : ModuleBase {
    ~PairingModule() { worker.StopAndJoin(); }
    std::optional<PairingDevice> listed;  // under *lock: the device whose digits are out
    PeriodicWorker worker{platform::Millis(1000)};
};

// One pairing at a time in a process: passes of several transports take turns.
std::mutex g_clientMutex;

PairingModule* Self(PTPI_ENUM_MODULE* m) {
    return ModuleSelf<PairingModule>(m);
}

void Report(PairingModule& m, const PairingDevice& d, std::uint32_t kind) {
    OwnedReport r(kind, d.name, FormatGuidText(d.guid), u"0", u"0");
    m.report(m.context, d.url.c_str(), r.get());
}

void List(PairingModule& m, const PairingDevice& d) {
    std::lock_guard<TransportLock> guard(*m.lock);
    if (m.listed && m.listed->guid == d.guid && m.listed->url == d.url && m.listed->name == d.name)
        return;
    if (m.listed && m.listed->guid == d.guid)
        Report(m, *m.listed, ptpi::kReportGone);
    m.listed = d;
    Report(m, d, ptpi::kReportArrived);
}

void Unlist(PairingModule& m) {
    std::lock_guard<TransportLock> guard(*m.lock);
    if (!m.listed)
        return;
    PairingDevice gone = std::move(*m.listed);
    m.listed.reset();
    Report(m, gone, ptpi::kReportGone);
}

void Pass(PairingModule& m, PairingClient& client) {
    std::lock_guard<std::mutex> turn(g_clientMutex);
    auto request = ReadPairingRequest();
    bool listed = false;
    Guid listedGuid{};
    {
        std::lock_guard<TransportLock> guard(*m.lock);
        if (m.listed) {
            listed = true;
            listedGuid = m.listed->guid;
        }
    }
    // A pairing whose request is gone or names another device ends as refused.
    if (listed && (!request || request->guid != listedGuid)) {
        (void)client.SendPairResult(ptp::PairingAnswer::Refuse);
        Unlist(m);
        listed = false;
    }
    if (!request)
        return;
    switch (static_cast<PairingState>(request->state)) {
        case PairingState::Pair: {
            WriteState(PairingState::Idle);
            PairingDevice d;
            d.url = request->url.substr(0, kUrlChars);
            d.name = request->name.substr(0, kNameChars);
            std::string digits;
            PTPI_HRESULT hr = ptpi::kFail;
            if (request->guid) {
                d.guid = *request->guid;
                hr = client.PairWithCamera(d.url, digits);
            }
            if (hr == ptpi::kOk) {
                WriteAuthenticate(digits);
                WriteState(PairingState::DigitsReady);
                List(m, d);
            } else {
                WriteState(PairingState::Failed);
                (void)client.SendPairResult(ptp::PairingAnswer::Refuse);
                Unlist(m);
            }
            break;
        }
        case PairingState::DigitsReady:
            if (listed && client.WaitPairingEvent()) {
                WriteState(PairingState::EndedByCamera);
                (void)client.ClosePairingSession(ptpi::kOk);
                Unlist(m);
            }
            break;
        case PairingState::Accept:
            WriteState(PairingState::Idle);
            if (client.SendPairResult(ptp::PairingAnswer::Accept) == ptpi::kOk)
                WritePairedListEntry();
            Unlist(m);
            break;
        case PairingState::Refuse:
            WriteState(PairingState::Idle);
            (void)client.SendPairResult(ptp::PairingAnswer::Refuse);
            Unlist(m);
            break;
        default:
            break;
    }
}

PTPI_HRESULT Start(PTPI_ENUM_MODULE* mod, std::uint32_t flags) {
    PairingModule* m = Self(mod);
    auto client = std::make_shared<PairingClient>(m->worker);
    return m->worker.Start([m, client] { Pass(*m, *client); },
                           (flags & ptpi::kEnumKeepWatching) != 0);
}

PTPI_HRESULT EnumerateOnce(PTPI_ENUM_MODULE* mod) {
    PairingModule* m = Self(mod);
    std::lock_guard<TransportLock> guard(*m->lock);
    if (m->listed)
        Report(*m, *m->listed, ptpi::kReportArrived);
    return ptpi::kOk;
}

const PTPI_ENUM_MODULE_VTBL kTable = {ModuleAddRef<PairingModule>,
                                      ModuleRelease<PairingModule>,
                                      Start,
                                      ModuleNothing,
                                      EnumerateOnce,
                                      ModuleNothing};

}  // namespace

PTPI_HRESULT CreatePairingModule(TransportLock* lock, ReportFunction report, void* context,
                                 PTPI_ENUM_MODULE** module) {
    PTPI_HRESULT hr = CreateModule<PairingModule>(&kTable, lock, report, context, module);
    if (hr == ptpi::kOk)
        ResetEnumList();
    return hr;
}

}  // namespace ptpip
