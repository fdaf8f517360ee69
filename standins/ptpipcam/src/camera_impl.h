// The simulated camera's insides, shared by its connection handling
// (camera.cpp) and its operations (operations.cpp).
#pragma once

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "platform/net.h"
#include "ptpipcam/camera.h"
#include "tcp_socket.h"

namespace ptpipcam {

using ptpip::CodeAndParams;
using ptpip::Header;
using ptpip::PacketType;
using ptpip::PacketView;
using ptpip::Parse;
using ptpip::TcpSocket;

inline constexpr std::uint16_t kRespOk = 0x2001;
inline constexpr std::uint16_t kRespSessionNotOpen = 0x2003;
inline constexpr std::uint16_t kRespNotSupported = 0x2005;
inline constexpr std::uint16_t kRespInvalidHandle = 0x2009;
inline constexpr std::uint16_t kRespInvalidStorage = 0x2008;
inline constexpr std::uint16_t kRespSessionAlreadyOpen = 0x201E;
inline constexpr std::uint16_t kRespCancelled = 0x201F;
inline constexpr std::uint32_t kMaxPacket = 64 * 1024 * 1024;
inline constexpr int kPollMs = 50;

using Bytes = std::vector<std::uint8_t>;

inline bool Is(const Header& h, PacketType t) {
    return h.type == static_cast<std::uint32_t>(t);
}

struct Session;

struct Camera::Impl {
    CameraOptions options;
    platform::Socket listener;
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> silent{false};
    std::atomic<bool> answerProbes{true};
    std::thread acceptThread;
    mutable std::mutex lock;
    CameraLog log;
    std::list<std::shared_ptr<Session>> sessions;
    std::uint32_t nextConnection = 1;
    int refusalsLeft = 0;
    int notReadyLeft = 0;

    void AcceptLoop();
    void Serve(std::shared_ptr<Session> s);
    // The Init handshake; true for a command connection, which is then served
    // (an event connection is served within).
    bool Handshake(std::shared_ptr<Session> s);
    void ServeCommands(Session& s);
    void ServeEvents(std::shared_ptr<Session> s);
    std::shared_ptr<Session> FindSession(std::uint32_t number);
};

struct Exchange;

// What the camera answers to one operation.
struct Answer {
    bool sent = true;   // false: cancelled (already answered) or the link failed
    bool hang = false;  // no answer until the initiator cancels
    std::uint16_t code = 0x2001;
    std::vector<std::uint32_t> params;
};
Answer AnswerOperation(Camera::Impl& cam, Session& s, Exchange& x, const ReceivedOperation& op);

struct Session {
    std::unique_ptr<TcpSocket> socket;
    std::unique_ptr<TcpSocket> events;  // set by the Init Event Request
    std::mutex eventWrite;
    std::thread thread;
    std::thread eventThread;
    std::uint32_t number = 0;
    bool open = false;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> stored;  // kOpTestDataOut's data
};

// Reads one packet; the body goes into the buffer.
bool ReadPacket(TcpSocket& s, std::vector<std::uint8_t>& buffer, PacketView& out);
bool Send(TcpSocket& s, const std::vector<std::uint8_t>& bytes);
bool Respond(TcpSocket& s, std::uint16_t code, std::uint32_t tid,
             std::vector<std::uint32_t> params = {});
// The initiator may cancel between two data packets.
bool CancelArrived(TcpSocket& s, std::uint32_t tid, CameraLog& log, std::mutex& lock);

struct Exchange {
    Camera::Impl& cam;
    Session& s;
    TcpSocket& sock;
    std::uint32_t tid;

    std::uint32_t StartDataVersion() const {
        return cam.options.sendVersion ? cam.options.version : 0;
    }

    bool SendStart(std::uint64_t total) {
        if (StartDataVersion() >= ptpip::kProtocolVersion)
            return Send(sock, ptpip::BuildStartData64(tid, total));
        auto t32 = total > 0xFFFFFFFEu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
        return Send(sock, ptpip::BuildStartData(tid, t32, 0));
    }

    // Data packets whose payloads piece(offset, n) points to; false when the
    // phase was cancelled or failed.
    template <typename Piece>
    bool SendData(std::uint64_t total, Piece piece, bool announceLength = true) {
        if (!SendStart(announceLength ? total : ~std::uint64_t{0}))
            return false;
        std::uint32_t chunk = std::max<std::uint32_t>(cam.options.dataPacketSize, 1);
        for (std::uint64_t off = 0; off < total;) {
            auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, total - off));
            bool last = off + n == total;
            PacketType type = last && (cam.options.useEndData || !announceLength)
                                  ? PacketType::EndData
                                  : PacketType::Data;
            auto head = ptpip::BuildDataHeader(type, tid, n);
            if (!sock.SendAll(head.data(), head.size(), piece(off, n), n))
                return false;
            off += n;
            if (!last && CancelArrived(sock, tid, cam.log, cam.lock)) {
                Respond(sock, kRespCancelled, tid);
                return false;
            }
        }
        return true;
    }

    bool SendBytes(const std::vector<std::uint8_t>& bytes) {
        return SendData(bytes.size(),
                        [&](std::uint64_t off, std::uint32_t) { return bytes.data() + off; });
    }

    // Bytes i % 251, without building the whole payload.
    bool SendPattern(std::uint64_t total, bool announceLength = true) {
        std::vector<std::uint8_t> pattern(std::max<std::uint32_t>(cam.options.dataPacketSize, 1) +
                                          251);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<std::uint8_t>(i % 251);
        return SendData(
            total, [&](std::uint64_t off, std::uint32_t) { return pattern.data() + off % 251; },
            announceLength);
    }

    // The data phase from the initiator, into op.dataOut.
    bool ReceiveDataOut(ReceivedOperation& op) {
        PacketView p;
        ptpip::StartData start;
        if (!ReadPacket(sock, s.buffer, p))
            return false;
        std::uint32_t cancelled = 0;
        if (ptpip::ParseCancel(p, cancelled) == Parse::Ok)
            return false;
        if (ptpip::ParseStartDataAnyForm(p, start) != Parse::Ok || start.transactionId != tid)
            return false;
        op.startDataLength = p.header.length;
        bool unknown = start.totalLength64 == ~std::uint64_t{0};
        for (;;) {
            if (!unknown && op.dataOut.size() >= start.totalLength64)
                return true;
            if (!ReadPacket(sock, s.buffer, p))
                return false;
            if (ptpip::ParseCancel(p, cancelled) == Parse::Ok) {
                std::lock_guard<std::mutex> guard(cam.lock);
                cam.log.commandCancels.push_back(cancelled);
                return false;
            }
            bool end = Is(p.header, PacketType::EndData);
            if ((!end && !Is(p.header, PacketType::Data)) || p.body.size() < 4)
                return false;
            op.dataOut.insert(op.dataOut.end(), p.body.begin() + 4, p.body.end());
            op.dataOutEndedWithEndData = end;
            if (end || (unknown && p.body.size() == 4))
                return true;
        }
    }
};

}  // namespace ptpipcam
