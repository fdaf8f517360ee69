// The simulated camera's insides, shared by its connection handling
// (camera.cpp) and its operations (operations.cpp).
#pragma once

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net.h"
#include "ptpipcam/camera.h"
#include "wire.h"

namespace ptpipcam {

using wire::Bytes;
using wire::Conn;
using wire::Packet;

// The camera's own response codes.
inline constexpr std::uint16_t kRespOk = 0x2001;
inline constexpr std::uint16_t kRespSessionNotOpen = 0x2003;
inline constexpr std::uint16_t kRespNotSupported = 0x2005;
inline constexpr std::uint16_t kRespInvalidStorage = 0x2008;
inline constexpr std::uint16_t kRespInvalidHandle = 0x2009;
inline constexpr std::uint16_t kRespSessionAlreadyOpen = 0x201E;
inline constexpr std::uint16_t kRespCancelled = 0x201F;
inline constexpr int kPollMs = 50;
inline constexpr std::size_t kMaxParams = 5;
inline constexpr std::size_t kMaxEventParams = 3;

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
    // Objects the host has taken (result 0x2001): never offered again.
    std::vector<bool> taken;
    std::uint64_t objectBytesSent = 0;
    bool dropDone = false;

    void AcceptLoop();
    // Joins and forgets the sessions whose connection has ended.
    void Reap();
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
    std::uint16_t code = kRespOk;
    std::vector<std::uint32_t> params;
    bool drop = false;  // the connection ends without an answer
};
Answer AnswerOperation(Camera::Impl& cam, Session& s, Exchange& x, const ReceivedOperation& op);

// One accepted connection; a command connection also holds its event
// connection once the initiator opened it. Sockets and `events` change under
// the camera's lock.
struct Session {
    std::unique_ptr<Conn> socket;
    std::unique_ptr<Conn> events;  // set by the Init Event Request
    std::mutex eventWrite;
    std::thread thread;
    std::atomic<bool> ended{false};     // the command connection is over
    std::atomic<bool> finished{false};  // the thread is done and may be joined
    std::uint32_t number = 0;
    bool open = false;
    std::vector<std::uint8_t> stored;  // kOpTestDataOut's data
    // The object the last next-object answer offered, and those the host did
    // not take on this connection (offered again on a later one).
    std::optional<std::size_t> offered;
    std::vector<bool> passed;
};

bool Respond(Conn& s, std::uint16_t code, std::uint32_t tid,
             const std::vector<std::uint32_t>& params = {});
// The initiator may cancel between two data packets.
bool CancelArrived(Conn& s, std::uint32_t tid, CameraLog& log, std::mutex& lock);
// A Cancel packet: its transaction id.
bool ParseCancel(const Packet& p, std::uint32_t& tid);

struct Exchange {
    Camera::Impl& cam;
    Session& s;
    Conn& sock;
    std::uint32_t tid;

    std::uint32_t StartDataVersion() const {
        return cam.options.sendVersion ? cam.options.version : 0;
    }

    // Start Data: a 64-bit total from protocol 1.0 on, else a 32-bit one.
    bool SendStart(std::uint64_t total) {
        wire::Writer body;
        body.U32(tid);
        if (StartDataVersion() >= kProtocolVersion) {
            body.U64(total);
        } else {
            body.U32(total > 0xFFFFFFFEu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total));
        }
        return sock.Send(wire::Frame(wire::kStartData, body.bytes));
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
            std::uint32_t type =
                last && (cam.options.useEndData || !announceLength) ? wire::kEndData : wire::kData;
            wire::Writer head;
            head.U32(12 + n);
            head.U32(type);
            head.U32(tid);
            if (!sock.Send(head.bytes) || !sock.Send({piece(off, n), n}))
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

    bool SendFile(const CameraFile& f) {
        return f.patternSize ? SendPattern(f.patternSize) : SendBytes(f.data);
    }

    // The data phase from the initiator, into op.dataOut.
    bool ReceiveDataOut(ReceivedOperation& op) {
        Packet p;
        if (!sock.Read(p))
            return false;
        std::uint32_t cancelled = 0;
        if (ParseCancel(p, cancelled))
            return false;
        // Start Data in either form: 16 bytes (32-bit total) or 20 (64-bit).
        if (p.type != wire::kStartData || (p.body.size() != 8 && p.body.size() != 12) ||
            wire::Get32(p.body, 0) != tid)
            return false;
        op.startDataLength = static_cast<std::uint32_t>(8 + p.body.size());
        std::uint64_t total = 0;
        if (p.body.size() == 8) {
            std::uint32_t t32 = wire::Get32(p.body, 4);
            total = t32 == 0xFFFFFFFFu ? ~std::uint64_t{0} : t32;
        } else {
            total = wire::Get64(p.body, 4);
        }
        bool unknown = total == ~std::uint64_t{0};
        for (;;) {
            if (!unknown && op.dataOut.size() >= total)
                return true;
            if (!sock.Read(p))
                return false;
            if (ParseCancel(p, cancelled)) {
                std::lock_guard<std::mutex> guard(cam.lock);
                cam.log.commandCancels.push_back(cancelled);
                return false;
            }
            bool end = p.type == wire::kEndData;
            if ((!end && p.type != wire::kData) || p.body.size() < 4)
                return false;
            op.dataOut.insert(op.dataOut.end(), p.body.begin() + 4, p.body.end());
            op.dataOutEndedWithEndData = end;
            if (end || (unknown && p.body.size() == 4))
                return true;
        }
    }
};

}  // namespace ptpipcam
