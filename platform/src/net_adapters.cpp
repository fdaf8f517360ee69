#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/net.h"

namespace platform {
namespace {

// One rtnetlink dump: sends the request and hands every answer message to
// onMessage until the kernel says done. Answers are checked for their lengths
// before anything in them is read.
std::error_code Dump(std::uint16_t type, const void* body, std::size_t bodySize,
                     const std::function<void(const nlmsghdr&)>& onMessage) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return LastSystemError();
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    timeval tv{5, 0};  // the kernel answers at once; never hang on it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    std::array<char, NLMSG_SPACE(64)> request{};
    auto* hdr = reinterpret_cast<nlmsghdr*>(request.data());
    hdr->nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(bodySize));
    hdr->nlmsg_type = type;
    hdr->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    hdr->nlmsg_seq = 1;
    std::memcpy(NLMSG_DATA(hdr), body, bodySize);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, request.data(), hdr->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
        return LastSystemError();

    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastSystemError();
        int left = static_cast<int>(n);
        for (auto* m = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(m, left);
             m = NLMSG_NEXT(m, left)) {
            if (m->nlmsg_type == NLMSG_DONE)
                return {};
            if (m->nlmsg_type == NLMSG_ERROR) {
                if (m->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return MakeError(std::errc::io_error);
                const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(m));
                return err->error == 0 ? std::error_code() : LastSystemError(-err->error);
            }
            onMessage(*m);
        }
    }
}

// Calls onAttr(type, data, length) for each attribute after a fixed header.
template <typename Header>
bool ForEachAttr(const nlmsghdr& m,
                 const std::function<void(unsigned short, const void*, std::size_t)>& onAttr) {
    if (m.nlmsg_len < NLMSG_LENGTH(sizeof(Header)))
        return false;
    int left = static_cast<int>(m.nlmsg_len - NLMSG_LENGTH(sizeof(Header)));
    const auto* a = reinterpret_cast<const rtattr*>(static_cast<const char*>(NLMSG_DATA(&m)) +
                                                    NLMSG_ALIGN(sizeof(Header)));
    for (; RTA_OK(a, left); a = RTA_NEXT(a, left))
        onAttr(a->rta_type, RTA_DATA(a), RTA_PAYLOAD(a));
    return true;
}

Ipv4 AttrIpv4(const void* data, std::size_t len) {
    if (len < 4)
        return Ipv4{};
    std::uint32_t v;
    std::memcpy(&v, data, 4);
    return Ipv4{ntohl(v)};
}

std::uint32_t AttrU32(const void* data, std::size_t len) {
    std::uint32_t v = 0;
    if (len >= 4)
        std::memcpy(&v, data, 4);
    return v;
}

AdapterKind KindOf(const std::string& name, unsigned type, unsigned flags) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (flags & IFF_LOOPBACK)
        return AdapterKind::Loopback;
    const fs::path sys = fs::path("/sys/class/net") / name;
    if (fs::exists(sys / "wireless", ec) || fs::exists(sys / "phy80211", ec))
        return AdapterKind::Wireless;
    if (type == ARPHRD_ETHER)
        return AdapterKind::Ethernet;
    return AdapterKind::Other;
}

}  // namespace

bool Adapter::HasDynamicAddress() const {
    return std::any_of(addresses.begin(), addresses.end(),
                       [](const AdapterAddress& a) { return a.origin == AddressOrigin::Dynamic; });
}

Result<std::vector<Route>> ListRoutes() {
    std::vector<Route> routes;
    rtmsg req{};
    req.rtm_family = AF_INET;
    auto ec = Dump(RTM_GETROUTE, &req, sizeof req, [&](const nlmsghdr& m) {
        if (m.nlmsg_type != RTM_NEWROUTE || m.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return;
        const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(&m));
        if (rt->rtm_family != AF_INET || rt->rtm_type != RTN_UNICAST)
            return;
        Route r;
        r.prefixLength = rt->rtm_dst_len;
        std::uint32_t table = rt->rtm_table;
        ForEachAttr<rtmsg>(m, [&](unsigned short type, const void* data, std::size_t len) {
            switch (type) {
                case RTA_DST:
                    r.destination = AttrIpv4(data, len);
                    break;
                case RTA_GATEWAY:
                    r.gateway = AttrIpv4(data, len);
                    break;
                case RTA_OIF:
                    r.adapterIndex = AttrU32(data, len);
                    break;
                case RTA_PRIORITY:
                    r.metric = AttrU32(data, len);
                    break;
                case RTA_TABLE:
                    table = AttrU32(data, len);
                    break;
                default:
                    break;
            }
        });
        if (table == RT_TABLE_MAIN)
            routes.push_back(r);
    });
    if (ec)
        return ec;
    return routes;
}

Result<std::vector<Adapter>> ListAdapters() {
    std::vector<Adapter> adapters;
    ifinfomsg linkReq{};
    linkReq.ifi_family = AF_UNSPEC;
    auto ec = Dump(RTM_GETLINK, &linkReq, sizeof linkReq, [&](const nlmsghdr& m) {
        if (m.nlmsg_type != RTM_NEWLINK || m.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&m));
        Adapter a;
        a.index = static_cast<unsigned>(info->ifi_index);
        a.isUp = info->ifi_flags & IFF_UP;
        a.isRunning = info->ifi_flags & IFF_RUNNING;
        ForEachAttr<ifinfomsg>(m, [&](unsigned short type, const void* data, std::size_t len) {
            const auto* bytes = static_cast<const char*>(data);
            if (type == IFLA_IFNAME)
                a.name.assign(bytes, strnlen(bytes, len));
            if (type == IFLA_MTU)
                a.mtu = AttrU32(data, len);
            if (type == IFLA_ADDRESS && len <= 32)
                a.hardwareAddress.assign(reinterpret_cast<const std::uint8_t*>(bytes),
                                         reinterpret_cast<const std::uint8_t*>(bytes) + len);
        });
        if (a.name.empty())
            return;
        a.kind = KindOf(a.name, info->ifi_type, info->ifi_flags);
        if (a.kind == AdapterKind::Loopback)
            a.hardwareAddress.clear();
        std::error_code sysEc;
        a.isVirtual = !std::filesystem::exists(
            std::filesystem::path("/sys/class/net") / a.name / "device", sysEc);
        adapters.push_back(std::move(a));
    });
    if (ec)
        return ec;
    std::map<unsigned, Adapter*> byIndex;
    for (auto& a : adapters)
        byIndex[a.index] = &a;

    ifaddrmsg addrReq{};
    addrReq.ifa_family = AF_INET;
    ec = Dump(RTM_GETADDR, &addrReq, sizeof addrReq, [&](const nlmsghdr& m) {
        if (m.nlmsg_type != RTM_NEWADDR || m.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
            return;
        const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(&m));
        auto it = byIndex.find(ifa->ifa_index);
        if (ifa->ifa_family != AF_INET || it == byIndex.end())
            return;
        AdapterAddress addr;
        addr.prefixLength = ifa->ifa_prefixlen;
        addr.mask = PrefixMask(ifa->ifa_prefixlen);
        std::uint32_t flags = ifa->ifa_flags;
        bool haveLocal = false;
        ForEachAttr<ifaddrmsg>(m, [&](unsigned short type, const void* data, std::size_t len) {
            // IFA_LOCAL is our own address; IFA_ADDRESS is the peer's on point-to-point links.
            if (type == IFA_LOCAL) {
                addr.address = AttrIpv4(data, len);
                haveLocal = true;
            }
            if (type == IFA_ADDRESS && !haveLocal)
                addr.address = AttrIpv4(data, len);
            if (type == IFA_BROADCAST)
                addr.broadcast = AttrIpv4(data, len);
            if (type == IFA_FLAGS)
                flags = AttrU32(data, len);
        });
        addr.origin = (flags & IFA_F_PERMANENT) ? AddressOrigin::Static : AddressOrigin::Dynamic;
        it->second->addresses.push_back(addr);
    });
    if (ec)
        return ec;

    auto routes = ListRoutes();
    if (routes) {
        for (const Route& r : *routes) {
            auto it = byIndex.find(r.adapterIndex);
            if (r.prefixLength == 0 && r.gateway != Ipv4::Any() && it != byIndex.end())
                it->second->gateways.push_back(r.gateway);
        }
    }
    return adapters;
}

std::string HostName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

Result<Ipv4> ResolveHostIpv4(std::string_view name) {
    if (auto dotted = Ipv4::Parse(name))
        return *dotted;
    if (name.empty() || name.size() > 253)
        return MakeError(std::errc::invalid_argument);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string host(name);
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return MakeError(std::errc::host_unreachable);
    const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const Ipv4 ip{ntohl(sa->sin_addr.s_addr)};
    freeaddrinfo(found);
    return ip;
}

}  // namespace platform
