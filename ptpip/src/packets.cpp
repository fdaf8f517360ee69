#include "packets.h"

#include "ptp/packing.h"

namespace ptpip {
namespace {

constexpr std::uint32_t kInitCommandAckMin = 30;

// The body must hold exactly what the header's length announces.
bool BodyMatches(const PacketView& p) {
    return p.header.length >= kHeaderSize && p.body.size() == p.header.length - kHeaderSize;
}

void WriteHeader(ptp::ByteWriter& w, std::size_t length, PacketType type) {
    w.WriteU32(static_cast<std::uint32_t>(length));
    w.WriteU32(static_cast<std::uint32_t>(type));
}

void WriteName(ptp::ByteWriter& w, const std::u16string& name) {
    for (char16_t c : name)
        w.WriteU16(static_cast<std::uint16_t>(c));
    w.WriteU16(0);
}

// Reads UTF-16LE up to and including its zero.
Parse ReadName(ptp::ByteReader& r, std::u16string& out) {
    std::u16string name;
    std::uint16_t c = 0;
    while (r.ReadU16(c)) {
        if (c == 0) {
            out = std::move(name);
            return Parse::Ok;
        }
        name.push_back(static_cast<char16_t>(c));
    }
    return Parse::Unterminated;
}

std::vector<std::uint8_t> BuildCodeAndParams(PacketType type, const CodeAndParams& v,
                                             std::size_t maxParams) {
    std::size_t n = v.paramCount < maxParams ? v.paramCount : maxParams;
    ptp::ByteWriter w;
    WriteHeader(w, 14 + 4 * n, type);
    w.WriteU16(v.code);
    w.WriteU32(v.transactionId);
    for (std::size_t i = 0; i < n; ++i)
        w.WriteU32(v.params[i]);
    return w.Take();
}

Parse ParseCodeAndParams(const PacketView& p, PacketType type, bool (*lengthOk)(std::uint32_t),
                         CodeAndParams& out) {
    if (!IsType(p, type))
        return Parse::WrongType;
    if (!lengthOk(p.header.length))
        return Parse::BadLength;
    if (!BodyMatches(p))
        return Parse::Short;
    ptp::ByteReader r(p.body);
    CodeAndParams v;
    if (!r.ReadU16(v.code) || !r.ReadU32(v.transactionId))
        return Parse::Short;
    v.paramCount = (p.header.length - 14) / 4;
    for (std::uint32_t i = 0; i < v.paramCount; ++i)
        if (!r.ReadU32(v.params[i]))
            return Parse::Short;
    out = v;
    return Parse::Ok;
}

// Packets whose body is a single 32-bit value.
std::vector<std::uint8_t> BuildU32Packet(PacketType type, std::uint32_t value) {
    ptp::ByteWriter w;
    WriteHeader(w, 12, type);
    w.WriteU32(value);
    return w.Take();
}

bool TwelveBytes(std::uint32_t length) {
    return length == 12;
}

Parse ParseU32Packet(const PacketView& p, PacketType type, bool (*lengthOk)(std::uint32_t),
                     std::uint32_t& value) {
    if (!IsType(p, type))
        return Parse::WrongType;
    if (!lengthOk(p.header.length))
        return Parse::BadLength;
    if (!BodyMatches(p))
        return Parse::Short;
    ptp::ByteReader r(p.body);
    return r.ReadU32(value) ? Parse::Ok : Parse::Short;
}

}  // namespace

Parse ParseHeader(std::span<const std::uint8_t> bytes, Header& out) {
    ptp::ByteReader r(bytes);
    Header h;
    if (!r.ReadU32(h.length) || !r.ReadU32(h.type))
        return Parse::Short;
    if (h.length < kHeaderSize)
        return Parse::BadLength;
    out = h;
    return Parse::Ok;
}

std::vector<std::uint8_t> BuildHeader(std::uint32_t length, PacketType type) {
    ptp::ByteWriter w;
    WriteHeader(w, length, type);
    return w.Take();
}

Parse SplitPacket(std::span<const std::uint8_t> bytes, PacketView& out) {
    Header h;
    if (Parse e = ParseHeader(bytes, h); e != Parse::Ok)
        return e;
    if (bytes.size() < h.length)
        return Parse::Short;
    out = PacketView{h, bytes.subspan(kHeaderSize, h.length - kHeaderSize)};
    return Parse::Ok;
}

std::vector<std::uint8_t> BuildInitCommandRequest(const InitCommandRequest& r) {
    ptp::ByteWriter w;
    WriteHeader(w, 28 + 2 * (r.name.size() + 1), PacketType::InitCommandRequest);
    w.WriteBytes(r.guid);
    WriteName(w, r.name);
    w.WriteU32(r.version);
    return w.Take();
}

Parse ParseInitCommandRequest(const PacketView& p, InitCommandRequest& out) {
    if (!IsType(p, PacketType::InitCommandRequest))
        return Parse::WrongType;
    if (!BodyMatches(p))
        return Parse::Short;
    ptp::ByteReader r(p.body);
    InitCommandRequest v;
    if (!r.ReadBytes(v.guid))
        return Parse::Short;
    if (Parse e = ReadName(r, v.name); e != Parse::Ok)
        return e;
    if (!r.ReadU32(v.version))
        return Parse::Short;
    out = std::move(v);
    return Parse::Ok;
}

std::vector<std::uint8_t> BuildInitCommandAck(const InitCommandAck& a, bool hasVersion) {
    ptp::ByteWriter w;
    WriteHeader(w, 8 + 4 + 16 + 2 * (a.name.size() + 1) + (hasVersion ? 4 : 0),
                PacketType::InitCommandAck);
    w.WriteU32(a.connectionNumber);
    w.WriteBytes(a.guid);
    WriteName(w, a.name);
    if (hasVersion)
        w.WriteU32(a.version);
    return w.Take();
}

Parse ParseInitCommandAck(const PacketView& p, InitCommandAck& out) {
    if (!IsType(p, PacketType::InitCommandAck))
        return Parse::WrongType;
    if (p.header.length < kInitCommandAckMin)
        return Parse::BadLength;
    if (!BodyMatches(p))
        return Parse::Short;
    ptp::ByteReader r(p.body);
    InitCommandAck v;
    if (!r.ReadU32(v.connectionNumber) || !r.ReadBytes(v.guid))
        return Parse::Short;
    if (Parse e = ReadName(r, v.name); e != Parse::Ok)
        return e;
    // The version is optional: present only when four more bytes follow the name.
    if (r.remaining() >= 4)
        (void)r.ReadU32(v.version);
    out = std::move(v);
    return Parse::Ok;
}

std::vector<std::uint8_t> BuildInitEventRequest(std::uint32_t connectionNumber) {
    return BuildU32Packet(PacketType::InitEventRequest, connectionNumber);
}

Parse ParseInitEventRequest(const PacketView& p, std::uint32_t& connectionNumber) {
    return ParseU32Packet(p, PacketType::InitEventRequest, TwelveBytes, connectionNumber);
}

std::vector<std::uint8_t> BuildInitEventAck() {
    return BuildHeader(8, PacketType::InitEventAck);
}

Parse ParseInitEventAck(const PacketView& p) {
    if (!IsType(p, PacketType::InitEventAck))
        return Parse::WrongType;
    return p.header.length == 8 ? Parse::Ok : Parse::BadLength;
}

std::vector<std::uint8_t> BuildInitFail(std::uint32_t reason) {
    return BuildU32Packet(PacketType::InitFail, reason);
}

Parse ParseInitFail(const PacketView& p, std::uint32_t& reason) {
    return ParseU32Packet(
        p, PacketType::InitFail, [](std::uint32_t length) { return length > 11; }, reason);
}

std::vector<std::uint8_t> BuildOperationRequest(const OperationRequest& r) {
    std::size_t n = r.paramCount < kMaxParams ? r.paramCount : kMaxParams;
    ptp::ByteWriter w;
    WriteHeader(w, 18 + 4 * n, PacketType::OperationRequest);
    w.WriteU32(static_cast<std::uint32_t>(r.dataPhase));
    w.WriteU16(r.code);
    w.WriteU32(r.transactionId);
    for (std::size_t i = 0; i < n; ++i)
        w.WriteU32(r.params[i]);
    return w.Take();
}

Parse ParseOperationRequest(const PacketView& p, OperationRequest& out) {
    if (!IsType(p, PacketType::OperationRequest))
        return Parse::WrongType;
    std::uint32_t len = p.header.length;
    if (len < 18 || len > 18 + 4 * kMaxParams || (len - 18) % 4 != 0)
        return Parse::BadLength;
    if (!BodyMatches(p))
        return Parse::Short;
    ptp::ByteReader r(p.body);
    OperationRequest v;
    std::uint32_t phase = 0;
    if (!r.ReadU32(phase) || !r.ReadU16(v.code) || !r.ReadU32(v.transactionId))
        return Parse::Short;
    v.dataPhase = phase == 2 ? DataPhase::DataOut : DataPhase::NoDataOut;
    v.paramCount = (len - 18) / 4;
    for (std::uint32_t i = 0; i < v.paramCount; ++i)
        if (!r.ReadU32(v.params[i]))
            return Parse::Short;
    out = v;
    return Parse::Ok;
}

bool IsOperationResponseLength(std::uint32_t length) {
    return length >= 14 && length <= 34 && length % 4 == 2;
}

bool IsEventLength(std::uint32_t length) {
    return length >= 14 && length <= 26 && length % 4 == 2;
}

std::vector<std::uint8_t> BuildOperationResponse(const CodeAndParams& r) {
    return BuildCodeAndParams(PacketType::OperationResponse, r, kMaxParams);
}

Parse ParseOperationResponse(const PacketView& p, CodeAndParams& out) {
    return ParseCodeAndParams(p, PacketType::OperationResponse, IsOperationResponseLength, out);
}

std::vector<std::uint8_t> BuildEvent(const CodeAndParams& e) {
    return BuildCodeAndParams(PacketType::Event, e, kMaxEventParams);
}

Parse ParseEvent(const PacketView& p, CodeAndParams& out) {
    return ParseCodeAndParams(p, PacketType::Event, IsEventLength, out);
}

std::uint32_t StartDataLength(std::uint32_t responderVersion) {
    return responderVersion < kProtocolVersion ? 16 : 20;
}

std::vector<std::uint8_t> BuildStartData(std::uint32_t transactionId, std::uint32_t totalLength,
                                         std::uint32_t responderVersion) {
    ptp::ByteWriter w;
    WriteHeader(w, StartDataLength(responderVersion), PacketType::StartData);
    w.WriteU32(transactionId);
    if (responderVersion < kProtocolVersion) {
        w.WriteU32(totalLength);
    } else {
        w.WriteU64(totalLength == 0xFFFFFFFF ? ~std::uint64_t{0} : totalLength);
    }
    return w.Take();
}

std::vector<std::uint8_t> BuildStartData64(std::uint32_t transactionId, std::uint64_t totalLength) {
    ptp::ByteWriter w;
    WriteHeader(w, 20, PacketType::StartData);
    w.WriteU32(transactionId);
    w.WriteU64(totalLength);
    return w.Take();
}

Parse ParseStartDataAnyForm(const PacketView& p, StartData& out) {
    if (!IsType(p, PacketType::StartData))
        return Parse::WrongType;
    if (p.header.length != 16 && p.header.length != 20)
        return Parse::BadLength;
    if (!BodyMatches(p))
        return Parse::Short;
    ptp::ByteReader r(p.body);
    StartData v;
    if (!r.ReadU32(v.transactionId))
        return Parse::Short;
    if (p.header.length == 16) {
        if (!r.ReadU32(v.totalLength))
            return Parse::Short;
        v.totalLength64 = v.totalLength == 0xFFFFFFFF ? ~std::uint64_t{0} : v.totalLength;
    } else {
        if (!r.ReadU64(v.totalLength64))
            return Parse::Short;
        v.totalLength =
            (v.totalLength64 >> 32) != 0 ? 0xFFFFFFFF : static_cast<std::uint32_t>(v.totalLength64);
    }
    out = v;
    return Parse::Ok;
}

Parse ParseStartData(const PacketView& p, std::uint32_t responderVersion, StartData& out) {
    if (!IsType(p, PacketType::StartData))
        return Parse::WrongType;
    if (p.header.length != StartDataLength(responderVersion))
        return Parse::BadLength;
    return ParseStartDataAnyForm(p, out);
}

std::vector<std::uint8_t> BuildDataHeader(PacketType type, std::uint32_t transactionId,
                                          std::uint32_t payloadLength) {
    ptp::ByteWriter w;
    WriteHeader(w, kDataHeaderSize + payloadLength, type);
    w.WriteU32(transactionId);
    return w.Take();
}

Parse ParseDataHeader(std::span<const std::uint8_t> twelve, DataHeader& out) {
    ptp::ByteReader r(twelve);
    std::uint32_t length = 0, type = 0;
    DataHeader v;
    if (!r.ReadU32(length) || !r.ReadU32(type) || !r.ReadU32(v.transactionId))
        return Parse::Short;
    if (type != static_cast<std::uint32_t>(PacketType::Data) &&
        type != static_cast<std::uint32_t>(PacketType::EndData))
        return Parse::WrongType;
    if (length < kDataHeaderSize)
        return Parse::BadLength;
    v.type = static_cast<PacketType>(type);
    v.payloadLength = length - static_cast<std::uint32_t>(kDataHeaderSize);
    out = v;
    return Parse::Ok;
}

std::vector<std::uint8_t> BuildCancel(std::uint32_t transactionId) {
    return BuildU32Packet(PacketType::Cancel, transactionId);
}

Parse ParseCancel(const PacketView& p, std::uint32_t& transactionId) {
    return ParseU32Packet(p, PacketType::Cancel, TwelveBytes, transactionId);
}

std::vector<std::uint8_t> BuildProbeRequest() {
    return BuildHeader(8, PacketType::ProbeRequest);
}
std::vector<std::uint8_t> BuildProbeResponse() {
    return BuildHeader(8, PacketType::ProbeResponse);
}

}  // namespace ptpip
