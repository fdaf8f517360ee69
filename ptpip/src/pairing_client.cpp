#include "pairing_client.h"

#include <algorithm>

#include "host_identity.h"
#include "platform/sync.h"
#include "ptp/packing.h"

namespace ptpip {
namespace {

constexpr int kPairingTimeoutMs = 30000;
using ptp::OperationCode;
constexpr int kReadyTries = 4;
constexpr int kEventWaitMs = 100;
// A camera that floods the connection must not grow memory or keep us reading.
constexpr std::size_t kMaxDataPhase = 1 << 20;
constexpr int kMaxSkippedPackets = 64;

}  // namespace

std::optional<std::string> PairingDigits(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4)
        return std::nullopt;
    std::uint32_t count =
        std::min<std::uint32_t>(platform::LoadLe32(payload.data()), kMaxPairingDigits);
    if (payload.size() - 4 < count)
        return std::nullopt;
    std::string digits;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (payload[4 + i] > 9)
            return std::nullopt;
        digits.push_back(static_cast<char>('0' + payload[4 + i]));
    }
    return digits;
}

bool DeviceInfoReady(std::span<const std::uint8_t> payload) {
    for (std::size_t start : {24u, 56u, 88u}) {
        bool allZero = true;
        for (std::size_t i = start; i < start + 32 && i < payload.size(); ++i)
            allZero = allZero && payload[i] == 0;
        if (allZero)
            return false;
    }
    return true;
}

PTPI_HRESULT PairingClient::ReadUntilResponse(std::uint16_t* responseCode) {
    for (int skipped = 0; skipped <= kMaxSkippedPackets;) {
        PacketView p;
        if (PTPI_HRESULT hr = (*command_)->ReadPacket(p, kMaxDataPhase); hr != ptpi::kOk)
            return hr;
        auto type = static_cast<PacketType>(p.header.type);
        if (type == PacketType::OperationResponse) {
            CodeAndParams r;
            if (responseCode)
                *responseCode = ParseOperationResponse(p, r) == Parse::Ok ? r.code : 0;
            return ptpi::kOk;
        }
        if (type == PacketType::StartData) {
            data_.clear();
        } else if ((type == PacketType::Data || type == PacketType::EndData) &&
                   p.body.size() >= 4) {
            if (data_.size() + p.body.size() - 4 > kMaxDataPhase)
                return ptpi::kProtocolError;
            data_.insert(data_.end(), p.body.begin() + 4, p.body.end());
        } else {
            ++skipped;
        }
    }
    return ptpi::kProtocolError;
}

PTPI_HRESULT PairingClient::Operation(OperationCode code, std::uint32_t transactionId,
                                      std::vector<std::uint32_t> params,
                                      std::uint16_t* responseCode) {
    if (!command_ || !*command_)
        return ptpi::kConnectionLost;
    OperationRequest r;
    r.dataPhase = DataPhase::NoDataOut;
    r.code = ptp::ToU16(code);
    r.transactionId = transactionId;
    r.paramCount = static_cast<std::uint32_t>(params.size());
    std::copy(params.begin(), params.end(), r.params.begin());
    if (PTPI_HRESULT hr = (*command_)->SendAll(BuildOperationRequest(r)); hr != ptpi::kOk)
        return hr;
    return ReadUntilResponse(responseCode);
}

PTPI_HRESULT PairingClient::PairWithCamera(std::u16string_view url, std::string& digits) {
    CloseConnections();
    auto endpoint = ParsePtpUrl(url);
    if (!endpoint)
        return ptpi::kFail;
    command_ = std::make_unique<WatchedConnection>(worker_, Connection::Open(*endpoint));
    if (!*command_)
        return ptpi::kFail;
    (void)(*command_)->SetTimeouts(kPairingTimeoutMs);
    auto host = CurrentHostIdentity();
    if (PTPI_HRESULT hr = (*command_)->SendAll(
            BuildInitCommandRequest({host->guid, host->name, kProtocolVersion}));
        hr != ptpi::kOk)
        return hr;
    PacketView p;
    if (PTPI_HRESULT hr = (*command_)->ReadPacket(p); hr != ptpi::kOk)
        return hr;
    InitCommandAck ack;
    if (ParseInitCommandAck(p, ack) != Parse::Ok)
        return ptpi::kProtocolError;

    event_ = std::make_unique<WatchedConnection>(worker_, Connection::Open(*endpoint));
    if (!*event_)
        return ptpi::kFail;
    (void)(*event_)->SetTimeouts(kPairingTimeoutMs);
    if (PTPI_HRESULT hr = (*event_)->SendAll(BuildInitEventRequest(ack.connectionNumber));
        hr != ptpi::kOk)
        return hr;
    for (int skipped = 0;; ++skipped) {
        if (skipped > kMaxSkippedPackets)
            return ptpi::kProtocolError;
        if (PTPI_HRESULT hr = (*event_)->ReadPacket(p); hr != ptpi::kOk)
            return hr;
        if (p.header.type == static_cast<std::uint32_t>(PacketType::InitEventAck))
            break;
    }

    transactionId_ = 0;
    bool ready = false;
    for (int attempt = 0; attempt < kReadyTries && !ready; ++attempt) {
        if (attempt > 0)
            platform::Sleep(platform::Millis(250));
        data_.clear();
        if (PTPI_HRESULT hr = Operation(OperationCode::GetDeviceInfo, 0, {}); hr != ptpi::kOk)
            return hr;
        ready = DeviceInfoReady(data_);
    }
    if (!ready)
        return ClosePairingSession(ptpi::kFail), ptpi::kFail;
    if (PTPI_HRESULT hr = Operation(OperationCode::OpenSession, ++transactionId_, {1});
        hr != ptpi::kOk)
        return hr;
    data_.clear();
    if (PTPI_HRESULT hr = Operation(OperationCode::GetPairingDigits, ++transactionId_, {});
        hr != ptpi::kOk)
        return hr;
    auto got = PairingDigits(data_);
    if (!got)
        return ptpi::kProtocolError;
    digits = *got;
    return ptpi::kOk;
}

PTPI_HRESULT PairingClient::ClosePairingSession(PTPI_HRESULT result) {
    if (result == ptpi::kOk)
        result = Operation(OperationCode::CloseSession, ++transactionId_, {});
    CloseConnections();
    return result;
}

PTPI_HRESULT PairingClient::SendPairResult(ptp::PairingAnswer answer) {
    std::uint16_t code = 0;
    PTPI_HRESULT hr = Operation(OperationCode::CompleteParing, ++transactionId_,
                                {static_cast<std::uint32_t>(answer)}, &code);
    if (hr == ptpi::kOk && code != ptp::ToU16(ptp::ResponseCode::OK)) {
        (void)ClosePairingSession(ptpi::kOk);
        return ptpi::kFail;
    }
    return ClosePairingSession(hr);
}

bool PairingClient::WaitPairingEvent() {
    if (!event_ || !*event_ || !(*event_)->Readable(kEventWaitMs))
        return false;
    PacketView p;
    if ((*event_)->ReadPacket(p) != ptpi::kOk)
        return false;
    return p.header.type == static_cast<std::uint32_t>(PacketType::Event) && p.body.size() >= 2 &&
           (p.body[0] | p.body[1] << 8) == ptp::ToU16(ptp::EventCode::PairingEnded);
}

void PairingClient::CloseConnections() {
    command_.reset();
    event_.reset();
}

}  // namespace ptpip
