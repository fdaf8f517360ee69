/*
 * Runs one transaction at a time over a Transport: a command container, an optional data phase,
 * then a response. Transact numbers the command, and the containers that come back must carry the
 * same id, so an answer to another transaction is not taken for this one's. ReadContainer bounds
 * and parses what arrives; ReadResponse checks and unpacks the final container. Errors after the
 * id is taken share one path that resets the transport. A response code that reports a failure on
 * the device is not an engine error.
 */
#include "ptp/engine.h"

#include <algorithm>

#include "ptp/packing.h"

namespace ptp {
namespace {

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    ByteReader in(bytes.subspan(at));
    std::uint32_t v = 0;
    (void)in.ReadU32(v);  // callers check the length first
    return v;
}

}  // namespace

const char* EngineErrorName(EngineError e) {
    switch (e) {
        case EngineError::None:
            return "none";
        case EngineError::Timeout:
            return "time-out";
        case EngineError::Disconnected:
            return "disconnected";
        case EngineError::Io:
            return "i/o error";
        case EngineError::Malformed:
            return "malformed container";
        case EngineError::TooLarge:
            return "data too large";
        case EngineError::TransactionIdMismatch:
            return "transaction id mismatch";
        case EngineError::UnexpectedContainer:
            return "unexpected container";
        case EngineError::BadParameter:
            return "bad parameter";
    }
    return "unknown";
}

// OpenSession goes out as 0 and restarts the count, so the next operation gets 1. At the top of
// the range, handing out 0xFFFFFFFE moves the counter to 0xFFFFFFFF, which is replaced by 1, so
// the count passes over both 0xFFFFFFFF and 0.
std::uint32_t TransactionEngine::NextTransactionId(std::uint16_t code) {
    if (code == ToU16(OperationCode::OpenSession)) {
        nextTransactionId_ = 1;
        return 0;
    }
    std::uint32_t id = nextTransactionId_++;
    if (nextTransactionId_ == 0xFFFFFFFFu || nextTransactionId_ == 0)
        nextTransactionId_ = 1;
    return id;
}

EngineError TransactionEngine::ReadContainer(std::vector<std::uint8_t>& bytes,
                                             std::size_t maxPayload, ContainerHeader& header,
                                             std::span<const std::uint8_t>& payload) {
    // One byte more than allowed, so an over-long container is seen as such.
    EngineError e = transport_.Read(bytes, kContainerHeaderSize + maxPayload + 1, timeout_);
    if (e != EngineError::None)
        return e;
    // Must come before the parse: a container cut off at the read limit disagrees with its own
    // length field and would be reported as Malformed instead.
    if (bytes.size() > kContainerHeaderSize + maxPayload)
        return EngineError::TooLarge;
    if (!ParseContainer(bytes, header, payload))
        return EngineError::Malformed;
    return EngineError::None;
}

EngineError TransactionEngine::ReadResponse(std::uint32_t transactionId, Result& result) {
    std::vector<std::uint8_t> bytes;
    ContainerHeader header;
    std::span<const std::uint8_t> payload;
    EngineError e = ReadContainer(bytes, kMaxParams * 4, header, payload);
    if (e != EngineError::None)
        return e;
    return [&] {
        if (header.type != ContainerType::Response)
            return EngineError::UnexpectedContainer;
        if (header.transactionId != transactionId)
            return EngineError::TransactionIdMismatch;
        if (payload.size() % 4 != 0)
            return EngineError::Malformed;
        // The read limit above allows kMaxParams * 4 payload bytes, so the count fits params;
        // eight bytes give two parameters. result is first written here, after the checks.
        result.responseCode = header.code;
        result.paramCount = static_cast<std::uint8_t>(payload.size() / 4);
        for (std::size_t i = 0; i < result.paramCount; ++i)
            result.params[i] = U32At(payload, i * 4);
        return EngineError::None;
    }();
}

Result TransactionEngine::Transact(const Request& request, DataPhase phase,
                                   std::span<const std::uint8_t> dataOut, std::size_t maxDataIn) {
    Result result;
    // Checked before an id is taken or a byte is sent, so there is nothing to reset and the next
    // id is unchanged.
    if (request.paramCount > kMaxParams) {
        result.error = EngineError::BadParameter;
        return result;
    }
    const std::uint32_t id = NextTransactionId(request.code);
    // When the response fails after a good data phase, result already holds that data, hence the
    // clear.
    auto fail = [&](EngineError e) {
        result.error = e;
        result.responseCode = 0;
        result.data.clear();
        transport_.Reset();
        return result;
    };

    std::vector<std::uint8_t> params;
    for (std::size_t i = 0; i < request.paramCount; ++i)
        ByteWriter(params).WriteU32(request.params[i]);
    EngineError e = transport_.Write(
        BuildContainer(ContainerType::Command, request.code, id, params), timeout_);
    if (e != EngineError::None)
        return fail(e);

    if (phase == DataPhase::Out) {
        e = transport_.Write(BuildContainer(ContainerType::Data, request.code, id, dataOut),
                             timeout_);
        if (e != EngineError::None)
            return fail(e);
    }

    if (phase == DataPhase::In) {
        std::vector<std::uint8_t> bytes;
        ContainerHeader header;
        std::span<const std::uint8_t> payload;
        // A response may arrive here in place of data, so the limit never drops below a full set
        // of parameters: with maxDataIn 16 and five parameters, up to 20 payload bytes are
        // accepted.
        e = ReadContainer(bytes, std::max<std::size_t>(maxDataIn, kMaxParams * 4), header, payload);
        if (e != EngineError::None)
            return fail(e);
        if (header.transactionId != id)
            return fail(EngineError::TransactionIdMismatch);
        if (header.type == ContainerType::Response) {
            // The device skipped its data phase (usually with a failure code).
            if (payload.size() % 4 != 0 || payload.size() > kMaxParams * 4)
                return fail(EngineError::Malformed);
            result.responseCode = header.code;
            result.paramCount = static_cast<std::uint8_t>(payload.size() / 4);
            for (std::size_t i = 0; i < result.paramCount; ++i)
                result.params[i] = U32At(payload, i * 4);
            return result;
        }
        if (header.type != ContainerType::Data || header.code != request.code)
            return fail(EngineError::UnexpectedContainer);
        // Needed on top of the limit in ReadContainer, which may have been raised: with maxDataIn
        // 16, 18 bytes of data pass there and are refused here.
        if (payload.size() > maxDataIn)
            return fail(EngineError::TooLarge);
        // payload is only a view and the buffer ends with this block, so the bytes are copied out.
        result.data.assign(payload.begin(), payload.end());
    }

    e = ReadResponse(id, result);
    if (e != EngineError::None)
        return fail(e);
    return result;
}

}  // namespace ptp
