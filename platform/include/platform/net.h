// IPv4 sockets whose blocked calls wake when another thread closes them, the
// computer's network adapters and routes, and its host name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/sync.h"

namespace platform {

// An IPv4 address, held in host byte order (192.168.1.10 is 0xC0A8010A).
struct Ipv4 {
    std::uint32_t value = 0;

    // Only the dotted form of four decimal numbers 0-255 without leading zeros; no host names.
    static std::optional<Ipv4> Parse(std::string_view dotted);
    std::string ToString() const;
    static constexpr Ipv4 Any() { return {0}; }
    static constexpr Ipv4 Loopback() { return {0x7F000001}; }
    static constexpr Ipv4 Broadcast() { return {0xFFFFFFFF}; }
    friend constexpr bool operator==(Ipv4, Ipv4) = default;
};

// The mask of a prefix length (24 -> 255.255.255.0).
Ipv4 PrefixMask(unsigned prefixLength);

struct Endpoint {
    Ipv4 address;
    std::uint16_t port = 0;
    friend constexpr bool operator==(const Endpoint&, const Endpoint&) = default;
};

enum class SocketKind { Tcp, Udp };
enum class ShutdownMode { Receive, Send, Both };

// Use the time-out set with SetReceiveTimeout / SetSendTimeout.
inline constexpr Millis kSocketTimeout{-2};

// Every call is bounded by its time-out (errc::timed_out) and returns
// errc::operation_canceled when another thread closes the socket meanwhile.
// Sending never raises SIGPIPE; a lost peer is errc::broken_pipe or
// errc::connection_reset.
class Socket final : public Waitable {
public:
    static Result<Socket> Create(SocketKind kind);

    Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    // Closes, and waits for calls other threads still have in it to return.
    ~Socket() override;

    bool IsOpen() const;

    std::error_code Bind(Endpoint local);
    std::error_code Listen(int backlog = 16);
    Result<Socket> Accept(Millis timeout, Endpoint* peer = nullptr);
    // Refused: errc::connection_refused; no answer within timeout: errc::timed_out.
    std::error_code Connect(Endpoint remote, Millis timeout);

    // One send (TCP may take part of the bytes); gives the count sent.
    Result<std::size_t> Send(std::span<const std::byte> data, Millis timeout = kSocketTimeout);
    // All bytes or an error.
    std::error_code SendAll(std::span<const std::byte> data, Millis timeout = kSocketTimeout);
    // One receive; 0 bytes means the peer closed the connection.
    Result<std::size_t> Receive(std::span<std::byte> buffer, Millis timeout = kSocketTimeout);
    // Exactly the buffer's size; the peer closing first is errc::connection_aborted.
    std::error_code ReceiveExactly(std::span<std::byte> buffer, Millis timeout = kSocketTimeout);

    Result<std::size_t> SendTo(std::span<const std::byte> data, Endpoint to);
    // One datagram; a longer one is cut to the buffer.
    Result<std::size_t> ReceiveFrom(std::span<std::byte> buffer, Endpoint& from,
                                    Millis timeout = kSocketTimeout);

    // True when a receive would not block (data, a closed peer or an error).
    bool WaitReadable(Millis timeout);

    // Millis(0): no limit (the default).
    void SetReceiveTimeout(Millis timeout);
    void SetSendTimeout(Millis timeout);
    std::error_code EnableKeepAlive();
    std::error_code DisableNagle();
    // Linger on with 0 s: closing resets the connection at once.
    std::error_code ResetOnClose();
    std::error_code EnableAddressReuse();
    std::error_code EnableBroadcast();

    Result<Endpoint> LocalEndpoint() const;
    Result<Endpoint> PeerEndpoint() const;

    std::error_code Shutdown(ShutdownMode mode);
    // May be called from any thread: blocked calls return operation_canceled at
    // once and the descriptor is closed when the last of them has left.
    void Close();

    int PollDescriptor() const override;
    bool TryAcquire() override;

private:
    struct Impl;
    explicit Socket(std::unique_ptr<Impl> impl);
    void CloseAndDrain();
    std::unique_ptr<Impl> impl_;
};

enum class AdapterKind { Loopback, Ethernet, Wireless, Other };
// Static: set by hand (no lifetime); Dynamic: leased, e.g. by DHCP (a lifetime).
enum class AddressOrigin { Static, Dynamic };

struct AdapterAddress {
    Ipv4 address;
    Ipv4 mask;
    unsigned prefixLength = 0;
    Ipv4 broadcast;  // Any() when none
    AddressOrigin origin = AddressOrigin::Static;
};

struct Adapter {
    std::string name;  // "eth0", "wlan0"
    unsigned index = 0;
    AdapterKind kind = AdapterKind::Other;
    bool isVirtual = false;  // no hardware device behind it (bridges, veth, tunnels)
    bool isUp = false;       // administratively up
    bool isRunning = false;  // has a carrier
    std::uint32_t mtu = 0;
    std::vector<std::uint8_t> hardwareAddress;  // 6 bytes for Ethernet and Wi-Fi; may be empty
    std::vector<AdapterAddress> addresses;      // IPv4 only
    std::vector<Ipv4> gateways;                 // next hops of its default routes

    bool HasDynamicAddress() const;
};

struct Route {
    Ipv4 destination;
    unsigned prefixLength = 0;
    Ipv4 gateway;  // Any() for a directly connected network
    unsigned adapterIndex = 0;
    std::uint32_t metric = 0;
};

// The adapters in the kernel's index order.
Result<std::vector<Adapter>> ListAdapters();
// The IPv4 routes of the main table.
Result<std::vector<Route>> ListRoutes();
std::string HostName();
// The first IPv4 address of a host name (the hosts file, then DNS); a dotted
// address is taken as it stands.
Result<Ipv4> ResolveHostIpv4(std::string_view name);

}  // namespace platform
