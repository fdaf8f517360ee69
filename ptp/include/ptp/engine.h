// One PTP transaction engine: request, optional data phase, response and the
// transaction-id check, over any transport that moves whole USB-style bulk
// containers (USB, simulated devices). Our own errors stay apart from the
// device's response codes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ptp/codes.h"
#include "ptp/container.h"

namespace ptp {

// Failures of ours, never a device response code.
enum class EngineError : std::uint32_t {
    None = 0,
    Timeout,
    Disconnected,
    Io,
    Malformed,              // a container that does not parse
    TooLarge,               // data beyond what the caller can take
    TransactionIdMismatch,  // an answer to another transaction
    UnexpectedContainer,    // wrong container kind or operation code
    BadParameter,           // more than five parameters
};

const char* EngineErrorName(EngineError e);

enum class DataPhase { None, In, Out };

inline constexpr std::size_t kMaxParams = 5;

// Bytes in and out of the device, one container per call, each bounded in time.
class Transport {
public:
    virtual ~Transport() = default;
    virtual EngineError Write(std::span<const std::uint8_t> container,
                              std::chrono::milliseconds timeout) = 0;
    // Reads one container of at most maxBytes.
    virtual EngineError Read(std::vector<std::uint8_t>& container, std::size_t maxBytes,
                             std::chrono::milliseconds timeout) = 0;
    // Drops whatever a failed transaction left in flight.
    virtual void Reset() {}
};

struct Request {
    std::uint16_t code = 0;
    std::uint8_t paramCount = 0;
    std::array<std::uint32_t, kMaxParams> params{};
};

struct Result {
    EngineError error = EngineError::None;
    std::uint16_t responseCode = 0;  // 0 when no response arrived
    std::uint8_t paramCount = 0;
    std::array<std::uint32_t, kMaxParams> params{};
    std::vector<std::uint8_t> data;  // data-in phase only

    bool Ok() const {
        return error == EngineError::None && responseCode == ToU16(ResponseCode::OK);
    }
};

class TransactionEngine {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    explicit TransactionEngine(Transport& transport,
                               std::chrono::milliseconds timeout = kDefaultTimeout)
        : transport_(transport), timeout_(timeout) {}

    // dataOut is sent for DataPhase::Out; at most maxDataIn bytes are taken for DataPhase::In.
    Result Transact(const Request& request, DataPhase phase,
                    std::span<const std::uint8_t> dataOut = {}, std::size_t maxDataIn = 0);

    std::chrono::milliseconds Timeout() const { return timeout_; }

private:
    std::uint32_t NextTransactionId(std::uint16_t code);
    EngineError ReadContainer(std::vector<std::uint8_t>& bytes, std::size_t maxPayload,
                              ContainerHeader& header, std::span<const std::uint8_t>& payload);
    EngineError ReadResponse(std::uint32_t transactionId, Result& result);

    Transport& transport_;
    std::chrono::milliseconds timeout_;
    std::uint32_t nextTransactionId_ = 1;
};

}  // namespace ptp
