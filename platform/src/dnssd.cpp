/*
 * Runs DNS-SD browses and publications over one Avahi client that all Browser and Publisher
 * objects in the process share. The first object starts the service with its Avahi thread, and the
 * last one to go stops it. Each object registers its State with the service; OnClient starts the
 * registered states when the daemon is running and drops them when it is lost, so they survive
 * daemon restarts. Locks are taken in the order g_mutex, then the Avahi thread's lock; callbacks
 * already hold the latter and never take g_mutex. SendMulticastQuery stands apart and uses sockets
 * of its own.
 */
#include "platform/dnssd.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace platform::dnssd {

// Everything below is touched only with the DNS-SD thread's lock held (or,
// while the thread is stopped, by the one caller that stopped it).
struct Instance {
    // Interfaces on which this name is currently announced. The instance lives until the set is
    // empty.
    std::set<AvahiIfIndex> interfaces;
    AvahiServiceResolver* resolver = nullptr;
    // The interface the resolver is bound to, or AVAHI_IF_UNSPEC when there is no resolver.
    AvahiIfIndex resolverInterface = AVAHI_IF_UNSPEC;
};

// Avahi callbacks receive this object's address as userdata, so it stays at one heap address until
// ~Browser deletes it.
struct Browser::State {
    std::string type, domain;
    BrowseHandlers handlers;
    // Null means not browsing; OnClient uses that to find what it has to start.
    AvahiServiceBrowser* browser = nullptr;
    std::map<std::string, Instance> instances;
};

struct Publisher::State {
    std::string instance, type;
    std::uint16_t port = 0;
    std::vector<std::string> txt;
    AvahiEntryGroup* group = nullptr;
    // Atomic because the Avahi thread writes it while Established reads it without the lock.
    std::atomic<bool> established{false};
};

namespace {

// The delay before a new client is tried.
constexpr unsigned kReconnectMs = 2000;

// The two lists do not own their entries: Browser and Publisher do, and take them out before
// deleting them. `client` is null while no client could be created.
struct Service {
    AvahiThreadedPoll* thread = nullptr;
    const AvahiPoll* api = nullptr;
    AvahiClient* client = nullptr;
    AvahiTimeout* reconnect = nullptr;
    std::vector<Browser::State*> browsers;
    std::vector<Publisher::State*> publishers;
};

std::mutex g_mutex;  // creation and shutdown of the service
Service* g_service = nullptr;
// The number of live Browser and Publisher objects, guarded by g_mutex.
std::size_t g_users = 0;

void StartBrowse(Service& s, Browser::State& b);
void StartPublish(Service& s, Publisher::State& p);

// Clearing `group` marks the publication as not started, so the next RUNNING state publishes it
// again.
void DropPublish(Publisher::State& p) {
    if (p.group)
        avahi_entry_group_free(p.group);
    p.group = nullptr;
    p.established = false;
}

void StopResolver(Instance& i) {
    if (i.resolver)
        avahi_service_resolver_free(i.resolver);
    i.resolver = nullptr;
    i.resolverInterface = AVAHI_IF_UNSPEC;
}

// Ends the browse and forgets its instances; with notify, tells the user they are gone.
void DropBrowse(Browser::State& b, bool notify) {
    // Taken before the map is cleared, so `lost` is called only if something had been announced; a
    // second drop in a row stays silent.
    bool had = !b.instances.empty();
    // Instance has no destructor that frees its resolver, so this must happen before the map is
    // cleared.
    for (auto& [name, instance] : b.instances)
        StopResolver(instance);
    b.instances.clear();
    if (b.browser)
        avahi_service_browser_free(b.browser);
    b.browser = nullptr;
    if (notify && had && b.handlers.lost)
        b.handlers.lost();
}

void ScheduleReconnect(Service& s) {
    timeval when{};
    // Now plus kReconnectMs, without jitter. Scheduling again before the timer fires moves the one
    // timer instead of adding another.
    avahi_elapse_time(&when, kReconnectMs, 0);
    if (s.reconnect)
        s.api->timeout_update(s.reconnect, &when);
}

void OnClient(AvahiClient* c, AvahiClientState state, void* userdata) {
    auto& s = *static_cast<Service*>(userdata);
    s.client = c;  // also during avahi_client_new, before it has returned
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            // RUNNING can be reported again for the same client, for instance after a host name
            // change; the null checks keep existing browses and groups from being started twice.
            for (Browser::State* b : s.browsers)
                if (!b->browser)
                    StartBrowse(s, *b);
            for (Publisher::State* p : s.publishers)
                if (!p->group)
                    StartPublish(s, *p);
            break;
        // The daemon is not on the bus. Avahi moves this client on by itself once it appears, so
        // no timer is armed here.
        case AVAHI_CLIENT_CONNECTING:
            for (Browser::State* b : s.browsers)
                DropBrowse(*b, true);
            for (Publisher::State* p : s.publishers)
                DropPublish(*p);
            break;
        case AVAHI_CLIENT_FAILURE:
            for (Browser::State* b : s.browsers)
                DropBrowse(*b, true);
            for (Publisher::State* p : s.publishers)
                DropPublish(*p);
            ScheduleReconnect(s);  // the bus itself went away: a new client later
            break;
        default:
            break;
    }
}

void Connect(Service& s) {
    int error = 0;
    // NO_FAIL makes a missing daemon a waiting state instead of an error. Should creation fail all
    // the same, the null result also overwrites a pointer that OnClient may have stored in the
    // meantime.
    s.client = avahi_client_new(s.api, AVAHI_CLIENT_NO_FAIL, OnClient, &s, &error);
    if (!s.client)
        ScheduleReconnect(s);  // no system bus yet
}

void OnReconnect(AvahiTimeout*, void* userdata) {
    auto& s = *static_cast<Service*>(userdata);
    // A null time disarms the timer without freeing it, so ScheduleReconnect can use it again.
    s.api->timeout_update(s.reconnect, nullptr);
    if (s.client)
        avahi_client_free(s.client);
    s.client = nullptr;
    Connect(s);
}

// The resolver stays open after an answer and reports again when the data changes, so `resolved`
// may be called more than once for an instance.
void OnResolved(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol,
                AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
                AvahiLookupResultFlags, void* userdata) {
    auto& b = *static_cast<Browser::State*>(userdata);
    auto it = b.instances.find(name ? name : "");
    // Only the resolver that the instance holds now counts; an event from another one is ignored.
    if (it == b.instances.end() || it->second.resolver != r)
        return;
    if (event != AVAHI_RESOLVER_FOUND) {
        // The instance keeps its interfaces but has no resolver, so the next announcement of the
        // name on any interface makes OnBrowse resolve it afresh.
        StopResolver(it->second);  // not listed until it is announced again
        return;
    }
    if (!address || address->proto != AVAHI_PROTO_INET)
        return;
    Resolved out;
    out.instance = name;
    out.interfaceIndex = interface < 0 ? 0u : static_cast<unsigned>(interface);
    out.address = Ipv4{ntohl(address->data.ipv4.address)};
    out.port = port;
    // Without a buffer the call returns the size needed. The second call writes the strings with
    // length prefixes: "a=1" takes four bytes, a 3 and then its characters.
    std::size_t size = avahi_string_list_serialize(txt, nullptr, 0);
    out.txt.resize(size);
    if (size)
        out.txt.resize(avahi_string_list_serialize(txt, out.txt.data(), size));
    if (b.handlers.resolved)
        b.handlers.resolved(out);
}

// Binds the instance's resolver to a single interface. If creation fails, the instance is left
// without one and the next announcement tries again.
void Resolve(Service& s, Browser::State& b, const std::string& name, Instance& i,
             AvahiIfIndex interface) {
    i.resolver = avahi_service_resolver_new(s.client, interface, AVAHI_PROTO_INET, name.c_str(),
                                            b.type.c_str(), b.domain.c_str(), AVAHI_PROTO_INET,
                                            AvahiLookupFlags(0), OnResolved, &b);
    i.resolverInterface = i.resolver ? interface : AVAHI_IF_UNSPEC;
}

void OnBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
              const char* name, const char*, const char*, AvahiLookupResultFlags, void* userdata) {
    auto& b = *static_cast<Browser::State*>(userdata);
    // g_service is set by the time this runs: browsers are started only after AcquireService has
    // returned, and the thread is stopped before the pointer is cleared.
    Service& s = *g_service;
    switch (event) {
        case AVAHI_BROWSER_NEW: {
            // Instances are keyed by name, so one seen on interfaces 2 and 3 is a single entry
            // with the set {2, 3} and a resolver on 2. Losing 2 moves the resolver to 3; losing 3
            // as well erases the entry and calls `removed`.
            Instance& i = b.instances[name];
            i.interfaces.insert(interface);
            if (!i.resolver)
                Resolve(s, b, name, i, interface);
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            auto it = b.instances.find(name);
            if (it == b.instances.end())
                break;
            Instance& i = it->second;
            i.interfaces.erase(interface);
            if (i.interfaces.empty()) {
                StopResolver(i);
                b.instances.erase(it);
                // The entry is already erased here, but `name` belongs to the event and is still
                // valid. The handler may get a name that was never reported as resolved.
                if (b.handlers.removed)
                    b.handlers.removed(name);
            } else if (i.resolverInterface == interface) {
                StopResolver(i);
                Resolve(s, b, name, i, *i.interfaces.begin());
            }
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            DropBrowse(b, true);
            ScheduleReconnect(s);
            break;
        default:
            break;
    }
}

void StartBrowse(Service& s, Browser::State& b) {
    // Not an error: the state is registered, and OnClient starts it once the client is running.
    if (!s.client || avahi_client_get_state(s.client) != AVAHI_CLIENT_S_RUNNING)
        return;
    b.browser =
        avahi_service_browser_new(s.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, b.type.c_str(),
                                  b.domain.c_str(), AvahiLookupFlags(0), OnBrowse, &b);
    if (!b.browser)
        ScheduleReconnect(s);
}

Service* StartService();
void StopService(Service* s);

void OnGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* userdata) {
    auto& p = *static_cast<Publisher::State*>(userdata);
    // Every other state, a name collision included, clears the flag.
    p.established = state == AVAHI_ENTRY_GROUP_ESTABLISHED;
}

void StartPublish(Service& s, Publisher::State& p) {
    if (!s.client || avahi_client_get_state(s.client) != AVAHI_CLIENT_S_RUNNING)
        return;
    p.group = avahi_entry_group_new(s.client, OnGroup, &p);
    if (!p.group)
        return;
    AvahiStringList* txt = nullptr;
    // avahi_string_list_add puts the new string in front, so walking backwards keeps the caller's
    // order: for {"a", "b"}, "b" goes in first and "a" ends up ahead of it.
    for (auto it = p.txt.rbegin(); it != p.txt.rend(); ++it)
        txt = avahi_string_list_add(txt, it->c_str());
    // The null domain and host stand for Avahi's default domain and this machine's own name.
    // Nothing is announced before the commit below.
    int r = avahi_entry_group_add_service_strlst(p.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                 AvahiPublishFlags(0), p.instance.c_str(),
                                                 p.type.c_str(), nullptr, nullptr, p.port, txt);
    avahi_string_list_free(txt);
    if (r < 0 || avahi_entry_group_commit(p.group) < 0)
        DropPublish(p);
}

// The caller must hold g_mutex. A failure is not counted, so it must not be paired with
// ReleaseService.
Service* AcquireService() {
    if (!g_service)
        g_service = StartService();
    if (g_service)
        ++g_users;
    return g_service;
}

void ReleaseService() {
    if (--g_users == 0) {
        StopService(g_service);
        g_service = nullptr;
    }
}

Service* StartService() {
    auto* s = new Service;
    s->thread = avahi_threaded_poll_new();
    if (!s->thread) {
        delete s;
        return nullptr;
    }
    s->api = avahi_threaded_poll_get(s->thread);
    // Created disarmed, and before Connect, which may already need it to schedule a retry.
    s->reconnect = s->api->timeout_new(s->api, nullptr, OnReconnect, s);
    // The thread is not running yet, so no lock is needed. A missing bus or daemon does not fail
    // the start; only the lack of a poll object or thread does.
    Connect(*s);
    if (avahi_threaded_poll_start(s->thread) < 0) {
        if (s->client)
            avahi_client_free(s->client);
        s->api->timeout_free(s->reconnect);
        avahi_threaded_poll_free(s->thread);
        delete s;
        return nullptr;
    }
    return s;
}

void StopService(Service* s) {
    // Stopping first means that no callback can run during the teardown. The caller must not hold
    // the Avahi lock here, as the thread may need it to finish. Client and timer go before the
    // poll object they are attached to.
    avahi_threaded_poll_stop(s->thread);
    if (s->client)
        avahi_client_free(s->client);
    if (s->reconnect)
        s->api->timeout_free(s->reconnect);
    avahi_threaded_poll_free(s->thread);
    delete s;
}

}  // namespace

Result<std::unique_ptr<Browser>> Browser::Start(std::string type, std::string domain,
                                                BrowseHandlers handlers) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!AcquireService())
        return std::errc::not_enough_memory;
    auto* state = new State{std::move(type), std::move(domain), std::move(handlers), nullptr, {}};
    avahi_threaded_poll_lock(g_service->thread);
    // Registering and starting under one lock means that a RUNNING state cannot slip in between
    // and be missed. Once the lock is released, handlers may run on the Avahi thread, even before
    // Start has returned.
    g_service->browsers.push_back(state);
    StartBrowse(*g_service, *state);
    avahi_threaded_poll_unlock(g_service->thread);
    return std::unique_ptr<Browser>(new Browser(state));
}

Browser::~Browser() {
    std::lock_guard<std::mutex> guard(g_mutex);
    Service& s = *g_service;
    // Handlers run with this lock held, so after this section no handler is running or can start,
    // and the state can be deleted. For the same reason a handler must not destroy a Browser: the
    // Avahi thread may not take its own lock.
    avahi_threaded_poll_lock(s.thread);
    s.browsers.erase(std::remove(s.browsers.begin(), s.browsers.end(), state_), s.browsers.end());
    DropBrowse(*state_, false);
    avahi_threaded_poll_unlock(s.thread);
    delete state_;
    ReleaseService();
}

Result<std::unique_ptr<Publisher>> Publisher::Start(std::string instance, std::string type,
                                                    std::uint16_t port,
                                                    std::vector<std::string> txt) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!AcquireService())
        return std::errc::not_enough_memory;
    auto* state = new Publisher::State;
    state->instance = std::move(instance);
    state->type = std::move(type);
    state->port = port;
    state->txt = std::move(txt);
    avahi_threaded_poll_lock(g_service->thread);
    g_service->publishers.push_back(state);
    StartPublish(*g_service, *state);
    avahi_threaded_poll_unlock(g_service->thread);
    // Success means registered, not announced; Established turns true once Avahi has confirmed the
    // service.
    return std::unique_ptr<Publisher>(new Publisher(state));
}

Publisher::~Publisher() {
    std::lock_guard<std::mutex> guard(g_mutex);
    Service& s = *g_service;
    avahi_threaded_poll_lock(s.thread);
    s.publishers.erase(std::remove(s.publishers.begin(), s.publishers.end(), state_),
                       s.publishers.end());
    DropPublish(*state_);
    avahi_threaded_poll_unlock(s.thread);
    delete state_;
    ReleaseService();
}

bool Publisher::Established() const {
    return state_->established;
}

// Sends the message unchanged, once per usable IPv4 interface, and returns the number of
// interfaces it went out on. It does not wait for answers. Zero can mean a failed interface
// listing as well as no usable interface.
std::size_t SendMulticastQuery(std::span<const std::uint8_t> message) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    std::size_t sent = 0;
    std::set<unsigned> done;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        unsigned flags = a->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || !(flags & IFF_MULTICAST) ||
            (flags & IFF_LOOPBACK))
            continue;
        unsigned index = if_nametoindex(a->ifa_name);
        // getifaddrs lists an interface once per address, so one with two IPv4 addresses would be
        // sent to twice without the set. Index 0 means that the interface has vanished since the
        // listing.
        if (index == 0 || !done.insert(index).second)
            continue;
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // Both options must be set before bind, because the mDNS port is normally held by the
        // Avahi daemon already.
        int one = 1;
        (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        (void)setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // A query sent from port 5353 is answered to the multicast group, where the daemon hears
        // it. From another port, responders reply directly to the sender, and this socket is
        // closed right after sending.
        local.sin_port = htons(5353);
        (void)bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);  // else any port
        ip_mreqn via{};
        via.imr_ifindex = static_cast<int>(index);
        via.imr_address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        // mDNS packets are sent with a TTL of 255.
        unsigned char ttl = 255;
        (void)setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        // Without this the routing table would choose the interface, so nothing is sent if it
        // fails.
        if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via) == 0) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(5353);
            // The IPv4 multicast group of mDNS.
            to.sin_addr.s_addr = htonl(0xE00000FB);
            if (sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&to),
                       sizeof to) == static_cast<ssize_t>(message.size()))
                ++sent;
        }
        close(fd);
    }
    freeifaddrs(list);
    return sent;
}

}  // namespace platform::dnssd
