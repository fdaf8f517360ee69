// PTP-IP packets: one parse/build pair per packet type, over byte spans.
// Parsers take the length and type from the 8-byte header and the body that
// followed it; they write their output only on success.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ptpip {

enum class PacketType : std::uint32_t {
    InitCommandRequest = 1,
    InitCommandAck = 2,
    InitEventRequest = 3,
    InitEventAck = 4,
    InitFail = 5,
    OperationRequest = 6,
    OperationResponse = 7,
    Event = 8,
    StartData = 9,
    Data = 10,
    Cancel = 11,
    EndData = 12,
    ProbeRequest = 13,
    ProbeResponse = 14,
};

enum class Parse {
    Ok,
    Short,        // fewer bytes than the packet needs
    BadLength,    // a length field outside what the type allows
    WrongType,    // another packet type than the one asked for
    Unterminated  // a name without its zero inside the packet
};

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kDataHeaderSize = 12;
inline constexpr std::uint32_t kProtocolVersion = 0x00010000;
inline constexpr std::size_t kMaxParams = 5;
inline constexpr std::size_t kMaxEventParams = 3;

using Guid = std::array<std::uint8_t, 16>;

struct Header {
    std::uint32_t length = 0;
    std::uint32_t type = 0;
};

// A received packet: its header and the length - 8 body bytes after it.
struct PacketView {
    Header header;
    std::span<const std::uint8_t> body;
};

inline bool IsType(const PacketView& p, PacketType t) {
    return p.header.type == static_cast<std::uint32_t>(t);
}

Parse ParseHeader(std::span<const std::uint8_t> bytes, Header& out);
std::vector<std::uint8_t> BuildHeader(std::uint32_t length, PacketType type);

struct InitCommandRequest {
    Guid guid{};
    std::u16string name;
    std::uint32_t version = kProtocolVersion;
};
std::vector<std::uint8_t> BuildInitCommandRequest(const InitCommandRequest& r);
Parse ParseInitCommandRequest(const PacketView& p, InitCommandRequest& out);

struct InitCommandAck {
    std::uint32_t connectionNumber = 0;
    Guid guid{};
    std::u16string name;
    std::uint32_t version = 0;  // 0 when the Ack carries none
};
// hasVersion false builds the short form some responders send.
std::vector<std::uint8_t> BuildInitCommandAck(const InitCommandAck& a, bool hasVersion = true);
// Accepted when at least 30 bytes; the name must end with its zero inside the packet.
Parse ParseInitCommandAck(const PacketView& p, InitCommandAck& out);

std::vector<std::uint8_t> BuildInitEventRequest(std::uint32_t connectionNumber);
Parse ParseInitEventRequest(const PacketView& p, std::uint32_t& connectionNumber);

std::vector<std::uint8_t> BuildInitEventAck();
Parse ParseInitEventAck(const PacketView& p);  // exactly 8 bytes

std::vector<std::uint8_t> BuildInitFail(std::uint32_t reason);
Parse ParseInitFail(const PacketView& p, std::uint32_t& reason);  // needs more than 11 bytes

enum class DataPhase : std::uint32_t { NoDataOut = 1, DataOut = 2 };

struct OperationRequest {
    DataPhase dataPhase = DataPhase::NoDataOut;
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    std::uint32_t paramCount = 0;
    std::array<std::uint32_t, kMaxParams> params{};
};
std::vector<std::uint8_t> BuildOperationRequest(const OperationRequest& r);
Parse ParseOperationRequest(const PacketView& p, OperationRequest& out);

// Operation Response and Event share one shape: code, id, parameters.
struct CodeAndParams {
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    std::uint32_t paramCount = 0;
    std::array<std::uint32_t, kMaxParams> params{};
};
bool IsOperationResponseLength(std::uint32_t length);  // 14..34, length mod 4 = 2
bool IsEventLength(std::uint32_t length);              // 14..26, length mod 4 = 2
std::vector<std::uint8_t> BuildOperationResponse(const CodeAndParams& r);
Parse ParseOperationResponse(const PacketView& p, CodeAndParams& out);
std::vector<std::uint8_t> BuildEvent(const CodeAndParams& e);
Parse ParseEvent(const PacketView& p, CodeAndParams& out);

// Start Data: 16 bytes with a u32 length below protocol version 0x00010000,
// else 20 bytes with a u64 length. An unknown length is 0xFFFFFFFF.
std::uint32_t StartDataLength(std::uint32_t responderVersion);
std::vector<std::uint8_t> BuildStartData(std::uint32_t transactionId, std::uint32_t totalLength,
                                         std::uint32_t responderVersion);
// The responder side may announce a full 64-bit length.
std::vector<std::uint8_t> BuildStartData64(std::uint32_t transactionId, std::uint64_t totalLength);
struct StartData {
    std::uint32_t transactionId = 0;
    std::uint32_t totalLength = 0;  // upper half not 0 gives 0xFFFFFFFF
    std::uint64_t totalLength64 = 0;
};
Parse ParseStartData(const PacketView& p, std::uint32_t responderVersion, StartData& out);
// Either form, for a responder that does not know which one it will get.
Parse ParseStartDataAnyForm(const PacketView& p, StartData& out);

// Data and End Data: the 12-byte header before the payload.
std::vector<std::uint8_t> BuildDataHeader(PacketType type, std::uint32_t transactionId,
                                          std::uint32_t payloadLength);
struct DataHeader {
    PacketType type = PacketType::Data;
    std::uint32_t transactionId = 0;
    std::uint32_t payloadLength = 0;
};
// Parses the first 12 bytes of a Data or End Data packet.
Parse ParseDataHeader(std::span<const std::uint8_t> twelve, DataHeader& out);

std::vector<std::uint8_t> BuildCancel(std::uint32_t transactionId);
Parse ParseCancel(const PacketView& p, std::uint32_t& transactionId);

std::vector<std::uint8_t> BuildProbeRequest();
std::vector<std::uint8_t> BuildProbeResponse();

// Splits a buffer holding one whole packet into header and body.
Parse SplitPacket(std::span<const std::uint8_t> bytes, PacketView& out);

}  // namespace ptpip
