// Discovery by the UDP search request and the responders' announcements.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "device_report.h"
#include "discovery.h"
#include "discovery_datagram.h"
#include "enum_registry.h"
#include "guid_text.h"
#include "module_base.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace ptpip {
namespace {

using platform::Millis;

constexpr std::uint64_t kRefreshLifetimeMs = 3000;
constexpr std::uint64_t kFirstWindowMs = 1000;
constexpr std::size_t kMaxNameChars = 39;
// A flood of announcements with new GUIDs must not grow the list without end.
constexpr std::size_t kMaxNodes = 256;
// The largest value, so std::min with a real waiting time picks the real one.
constexpr std::uint64_t kForever = ~std::uint64_t{0};

// All ones is the limited broadcast address, used until the registry names another target. It is
// shared by all modules of the process.
std::atomic<std::uint32_t> g_target{0xFFFFFFFF};  // host order
// The search port is in the low 16 bits and the announce port in the high 16, so one atomic access
// covers the pair and no reader sees half of a change.
std::atomic<std::uint32_t> g_ports{15740u | 15741u << 16};

// A responder, told apart by its GUID; `expiry` is a TickCount64 time in milliseconds.
struct Node {
    Guid guid{};
    std::u16string name;
    platform::Ipv4 address;
    std::uint16_t port = 0;
    std::uint32_t vendorId = 0, productId = 0;
    std::vector<std::uint8_t> extra;
    std::uint64_t expiry = 0;
};

// One worker thread receives announcements and drops expired nodes, while callers start, list and
// refresh. `*lock` covers the nodes and the reports about them; `startMutex` covers starting and
// stopping.
struct BroadcastModule : ModuleBase {
    ~BroadcastModule();
    std::atomic<std::uint32_t> flags{0};
    std::vector<Node> nodes;  // under *lock

    std::mutex startMutex;  // Start against Start and Release
    bool running = false;
    platform::Socket socket;
    platform::Thread thread;
    // Callers set `refresh` and `stop` for the thread, and the thread sets `firstPass` for a
    // waiting Start.
    platform::Event firstPass, refresh, stop;
    bool async = false;
};

BroadcastModule* Self(PTPI_ENUM_MODULE* m) {
    return ModuleSelf<BroadcastModule>(m);
}

// Callers hold `*m.lock`. The address is in host order, so the top byte comes first: for
// 0x0A000005 the shifts give 10, 0, 0 and 5. The URL and the report live on this stack frame and
// are gone once the callback returns.
void ReportNode(BroadcastModule& m, const Node& n, std::uint32_t kind) {
    std::uint32_t a = n.address.value;
    std::string url = "ptp://" + std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) +
                      "." + std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF) + ":" +
                      std::to_string(n.port) + "/";
    std::u16string wideUrl(url.begin(), url.end());
    OwnedReport r(kind, n.name, FormatGuidText(n.guid), HexId(n.vendorId), HexId(n.productId));
    r.SetExtraData(n.extra);
    m.report(m.context, wideUrl.c_str(), r.get());
}

void Remove(BroadcastModule& m, const Guid& guid) {
    std::lock_guard<TransportLock> guard(*m.lock);
    auto it =
        std::find_if(m.nodes.begin(), m.nodes.end(), [&](const Node& n) { return n.guid == guid; });
    if (it == m.nodes.end())
        return;
    // Taken out of the list before the report, so the list no longer holds the node when the
    // callback runs. A goodbye from an unknown GUID has already returned without a report.
    Node gone = std::move(*it);
    m.nodes.erase(it);
    ReportNode(m, gone, ptpi::kReportGone);
}

void AddOrUpdate(BroadcastModule& m, const Announcement& a, platform::Ipv4 from) {
    std::uint64_t now = platform::TickCount64();
    Node fresh;
    fresh.guid = a.guid;
    fresh.name = a.name.substr(0, kMaxNameChars);
    fresh.address = from;
    fresh.port = a.port;
    fresh.vendorId = a.vendorId;
    fresh.productId = a.productId;
    fresh.extra = a.extra;
    // Widened before multiplying, so the product is computed in 64 bits; 1800 seconds become
    // 1,800,000 ms.
    fresh.expiry = now + std::uint64_t{a.lifetimeSeconds} * 1000;

    std::lock_guard<TransportLock> guard(*m.lock);
    auto it = std::find_if(m.nodes.begin(), m.nodes.end(),
                           [&](const Node& n) { return n.guid == a.guid; });
    if (it == m.nodes.end()) {
        // A full list turns away new GUIDs, while the nodes it already has are still updated.
        if (m.nodes.size() >= kMaxNodes)
            return;
        m.nodes.push_back(std::move(fresh));
        ReportNode(m, m.nodes.back(), ptpi::kReportArrived);
        return;
    }
    Node& n = *it;
    bool changed = n.address != fresh.address || n.port != fresh.port || n.name != fresh.name ||
                   n.vendorId != fresh.vendorId || n.productId != fresh.productId;
    bool extraChanged = n.extra != fresh.extra;
    // Any announcement from a known node extends its life, even when nothing else changed and no
    // report follows.
    n.expiry = fresh.expiry;
    if (!changed && !extraChanged)
        return;
    // A change in the extra data alone gets its own report kind if the caller asked for it.
    // Without that flag it falls through and is told as gone and arrived, like a changed address
    // or name.
    if (!changed && (m.flags & ptpi::kEnumReportExtraChanges)) {
        n.extra = std::move(fresh.extra);
        ReportNode(m, n, ptpi::kReportExtraChanged);
        return;
    }
    // The old node is kept for the first report, so that "gone" carries the URL and name under
    // which the caller knows the device.
    Node old = std::move(n);
    n = std::move(fresh);
    ReportNode(m, old, ptpi::kReportGone);
    ReportNode(m, n, ptpi::kReportArrived);
}

// True for a valid announce (it counts for the first-answer timing).
bool ParseDiscoveryReply(BroadcastModule& m, std::span<const std::uint8_t> datagram,
                         platform::Ipv4 from) {
    Announcement a;
    if (ParseAnnouncement(datagram, a) != DatagramParse::Ok)
        return false;
    // A goodbye is valid but is no answer to the search, so it does not shorten the first window.
    if (a.IsGoodbye()) {
        Remove(m, a.guid);
        return false;
    }
    AddOrUpdate(m, a, from);
    return true;
}

// Reports and drops expired nodes; gives the time until the next expiry.
std::uint64_t Expire(BroadcastModule& m) {
    std::uint64_t now = platform::TickCount64();
    std::uint64_t next = kForever;
    std::lock_guard<TransportLock> guard(*m.lock);
    // The index stays put after an erase, because the next node has moved into its place.
    for (std::size_t i = 0; i < m.nodes.size();) {
        if (m.nodes[i].expiry <= now) {
            Node gone = std::move(m.nodes[i]);
            m.nodes.erase(m.nodes.begin() + static_cast<std::ptrdiff_t>(i));
            ReportNode(m, gone, ptpi::kReportGone);
            continue;
        }
        // Expired nodes were handled above, so this cannot go below zero. With expiries 5000 and
        // 7000 at time 4500 the result is 500; an empty list gives kForever.
        next = std::min(next, m.nodes[i].expiry - now);
        ++i;
    }
    return next;
}

// Sends the request three times, at about 0, 100 and 300 ms, since UDP may lose any of them. A
// failed send is ignored and the next one still goes out.
void SendBurst(BroadcastModule& m) {
    auto request = BuildSearchRequest();
    auto bytes = std::as_bytes(std::span(request));
    platform::Endpoint to{{g_target.load()}, GetBroadcastPorts().search};
    (void)m.socket.SendTo(bytes, to);
    if (m.stop.Wait(Millis(100)) == platform::WaitResult::Signalled)
        return m.stop.Set();
    (void)m.socket.SendTo(bytes, to);
    if (m.stop.Wait(Millis(200)) == platform::WaitResult::Signalled)
        return m.stop.Set();
    (void)m.socket.SendTo(bytes, to);
}

// Runs until `stop` is signalled or the socket fails for good. Each round waits for an event or
// the nearest deadline, handles what came, then drops expired nodes and works out the next wait.
std::uint32_t BroadcastThread(BroadcastModule& m) {
    std::vector<std::byte> buffer(kMaxDatagram);
    SendBurst(m);
    std::uint64_t start = platform::TickCount64();
    std::uint64_t wait = kFirstWindowMs, window = kFirstWindowMs;
    // Nobody waits for the first pass when the module was started to keep watching, so the window
    // is then not tracked.
    bool firstAnswerPending = true, donePending = !m.async;
    // The positions matter: the loop tells its events apart by index, 0 for a datagram, 1 for
    // refresh and 2 for stop.
    platform::Waitable* objects[] = {&m.socket, &m.refresh, &m.stop};
    for (;;) {
        Millis timeout = wait == kForever ? platform::kInfinite : Millis(wait);
        auto r = platform::WaitAny(objects, timeout);
        if (r.result == platform::WaitResult::Failed)
            return 1;
        if (r.result == platform::WaitResult::Signalled) {
            if (r.index == 2)
                return 0;
            if (r.index == 1) {
                SendBurst(m);
            } else {
                platform::Endpoint from;
                // Does not block, as a socket reported ready may turn out to have nothing to read.
                // That case and a reset connection are passed over; other errors end the thread.
                auto got = m.socket.ReceiveFrom(buffer, from, Millis(0));
                if (!got) {
                    auto e = got.error();
                    if (e != std::errc::connection_reset && e != std::errc::timed_out &&
                        e != std::errc::resource_unavailable_try_again)
                        return 1;
                } else {
                    auto bytes =
                        std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), *got);
                    if (ParseDiscoveryReply(m, bytes, from.address) && firstAnswerPending) {
                        // Slower responders get three times the delay of the first answer, within
                        // the 1000 ms limit: an answer after 100 ms closes the window at 300 ms,
                        // one after 400 ms leaves it at 1000.
                        window = std::min(window, 3 * (platform::TickCount64() - start));
                        firstAnswerPending = false;
                    }
                }
            }
        }
        wait = Expire(m);
        if (donePending) {
            std::uint64_t elapsed = platform::TickCount64() - start;
            if (elapsed < window) {
                // Wakes the loop when the window closes, even if no node expires before that.
                wait = std::min(wait, window - elapsed);
            } else {
                m.firstPass.Set();
                donePending = false;
            }
        }
    }
}

// Positive system codes are put above 0x80050000, so code 98 becomes 0x80050062; zero and negative
// values pass through as they are.
PTPI_HRESULT SocketError(const std::error_code& e) {
    int code = e.value();
    return code > 0 ? static_cast<PTPI_HRESULT>(0x80050000u + static_cast<std::uint32_t>(code))
                    : static_cast<PTPI_HRESULT>(code);
}

// Everything but the thread is created in locals first, so a failure up to there leaves the module
// untouched. Address reuse has to be set before Bind to have an effect.
PTPI_HRESULT StartListener(BroadcastModule& m, std::uint32_t flags) {
    auto socket = platform::Socket::Create(platform::SocketKind::Udp);
    if (!socket)
        return SocketError(socket.error());
    if (auto e = socket->EnableAddressReuse())
        return SocketError(e);
    if (auto e = socket->EnableBroadcast())
        return SocketError(e);
    if (auto e = socket->Bind({platform::Ipv4::Any(), GetBroadcastPorts().announce}))
        return SocketError(e);
    auto firstPass = platform::Event::Create(platform::ResetMode::Auto);
    auto refresh = platform::Event::Create(platform::ResetMode::Auto);
    auto stop = platform::Event::Create(platform::ResetMode::Auto);
    if (!firstPass || !refresh || !stop)
        return ptpi::kOutOfMemory;
    m.socket = std::move(*socket);
    m.firstPass = std::move(*firstPass);
    m.refresh = std::move(*refresh);
    m.stop = std::move(*stop);
    m.async = (flags & ptpi::kEnumKeepWatching) != 0;
    // Started after the members are in place, since the thread reads them at once and without a
    // lock. It holds a reference to the module, which the destructor keeps valid by joining.
    auto thread = platform::Thread::Create([&m] { return BroadcastThread(m); });
    // `running` is still false here, so a later Start can try again from the beginning.
    if (!thread) {
        m.socket.Close();
        m.socket = platform::Socket();
        return ptpi::kOutOfMemory;
    }
    m.thread = std::move(*thread);
    m.running = true;
    return ptpi::kOk;
}

// The thread uses the socket until it has ended, so closing comes after Join. It also takes
// `*lock` while it works, so a caller holding that lock here could wait forever.
BroadcastModule::~BroadcastModule() {
    std::lock_guard<std::mutex> guard(startMutex);
    if (running) {
        stop.Set();
        thread.Join();
        socket.Close();
    }
}

PTPI_HRESULT Start(PTPI_ENUM_MODULE* mod, std::uint32_t flags) {
    BroadcastModule* m = Self(mod);
    // Stored even when the module already runs, so a second Start can switch the extra-change
    // reports; `async` keeps its value from the first.
    m->flags = flags;
    std::unique_lock<std::mutex> guard(m->startMutex);
    if (m->running)
        return ptpi::kOk;
    if (PTPI_HRESULT hr = StartListener(*m, flags); hr != ptpi::kOk)
        return hr;
    // A one-time start returns after the first window, so that EnumerateOnce finds the responders
    // that answered. The mutex stays held meanwhile, and Refresh or another Start waits for it.
    if (!(flags & ptpi::kEnumKeepWatching))
        m->firstPass.Wait(platform::kInfinite);
    return ptpi::kOk;
}

// Lists the nodes known now as arrived, without sending a request.
PTPI_HRESULT EnumerateOnce(PTPI_ENUM_MODULE* mod) {
    BroadcastModule* m = Self(mod);
    std::lock_guard<TransportLock> guard(*m->lock);
    for (const Node& n : m->nodes)
        ReportNode(*m, n, ptpi::kReportArrived);
    return ptpi::kOk;
}

// Nodes have to answer the new search or they expire within 3000 ms: one with 60,000 ms left is
// cut to 3000, one with 1000 keeps it. An answer sets the full lifetime again through AddOrUpdate.
PTPI_HRESULT Refresh(PTPI_ENUM_MODULE* mod) {
    BroadcastModule* m = Self(mod);
    {
        std::lock_guard<TransportLock> guard(*m->lock);
        std::uint64_t soon = platform::TickCount64() + kRefreshLifetimeMs;
        for (Node& n : m->nodes)
            n.expiry = std::min(n.expiry, soon);
    }
    // The node lock has been released by now, so the two locks are not held together here.
    std::lock_guard<std::mutex> guard(m->startMutex);
    if (!m->running)
        return ptpi::kWrongState;
    m->refresh.Set();
    return ptpi::kOk;
}

const PTPI_ENUM_MODULE_VTBL kTable = {ModuleAddRef<BroadcastModule>,
                                      ModuleRelease<BroadcastModule>,
                                      Start,
                                      ModuleNothing,
                                      EnumerateOnce,
                                      Refresh};

// A dotted address or a host name; 255.255.255.255 or a failed lookup keeps the target.
void ReadBroadcastAddress() {
    auto key = platform::RegKey::Open(platform::RegHive::LocalMachine, kPtpParametersKey,
                                      platform::RegAccess::Read);
    if (!key)
        return;
    char buffer[200] = {};
    std::uint32_t size = sizeof buffer;
    platform::RegType type = platform::RegType::None;
    if (key.key.QueryValueNarrow("BroadcastAddress", &type, buffer, &size) !=
        platform::RegStatus::Success)
        return;
    // The stored value may lack a terminator or have text behind one, so the length is limited to
    // the buffer and the text cut at the first zero.
    std::string text(buffer, std::min<std::size_t>(size, sizeof buffer));
    if (auto zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    auto address = platform::ResolveHostIpv4(text);
    if (!address || *address == platform::Ipv4::Broadcast())
        return;
    g_target = address->value;
}

}  // namespace

// A running module uses a new search port from its next burst on, but its socket stays bound to
// the announce port it was started with.
void SetBroadcastPorts(BroadcastPorts ports) {
    g_ports = std::uint32_t{ports.search} | std::uint32_t{ports.announce} << 16;
}

BroadcastPorts GetBroadcastPorts() {
    std::uint32_t p = g_ports;
    return {static_cast<std::uint16_t>(p & 0xFFFF), static_cast<std::uint16_t>(p >> 16)};
}

PTPI_HRESULT CreateBroadcastModule(TransportLock* lock, ReportFunction report, void* context,
                                   PTPI_ENUM_MODULE** module) {
    if (!lock || !report || !module)
        return ptpi::kInvalidArg;
    // Read anew for each module, and the result is shared, so modules that already run send their
    // next burst to the new target too.
    ReadBroadcastAddress();
    return CreateModule<BroadcastModule>(&kTable, lock, report, context, module);
}

}  // namespace ptpip
