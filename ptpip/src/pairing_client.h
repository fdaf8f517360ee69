// The small synchronous PTP-IP client of the pairing handshake: it connects,
// waits until the camera's DeviceInfo is ready, opens a session, fetches the
// pairing digits and later sends the user's decision.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "connection.h"
#include "ptp/codes.h"
#include "worker_module.h"

namespace ptpip {

inline constexpr std::size_t kMaxPairingDigits = 9;

class PairingClient {
public:
    explicit PairingClient(PeriodicWorker& worker) : worker_(worker) {}

    // S_OK with the digits ('0'-'9', at most nine); the connections stay open.
    PTPI_HRESULT PairWithCamera(std::u16string_view url, std::string& digits);
    // The decision, then CloseSession; both connections are closed afterwards.
    // Fails also when the camera answers the decision with another code than OK.
    PTPI_HRESULT SendPairResult(ptp::PairingAnswer answer);
    PTPI_HRESULT ClosePairingSession(PTPI_HRESULT result);
    // True when the camera sent the pairing-ended event within 100 ms.
    bool WaitPairingEvent();

private:
    PTPI_HRESULT Operation(ptp::OperationCode code, std::uint32_t transactionId,
                           std::vector<std::uint32_t> params,
                           std::uint16_t* responseCode = nullptr);
    PTPI_HRESULT ReadUntilResponse(std::uint16_t* responseCode);
    void CloseConnections();

    PeriodicWorker& worker_;
    std::unique_ptr<WatchedConnection> command_, event_;
    std::uint32_t transactionId_ = 0;
    std::vector<std::uint8_t> data_;  // payload of the last data phase
};

// The digits of a 0x952B payload: a u32 count (at most nine used), one byte
// per digit. Nothing when a digit byte is above 9 or the payload is short.
std::optional<std::string> PairingDigits(std::span<const std::uint8_t> payload);
// DeviceInfo counts as ready when none of its payload runs at 24, 56 and 88
// (32 bytes each) is all zero; bytes past the end count as zero.
bool DeviceInfoReady(std::span<const std::uint8_t> payload);

}  // namespace ptpip
