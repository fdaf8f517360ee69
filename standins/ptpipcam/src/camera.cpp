#include "ptpipcam/camera.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <thread>

#include "datasets.h"
#include "platform/net.h"
#include "platform/text.h"
#include "tcp_socket.h"

namespace ptpipcam {

using ptpip::CodeAndParams;
using ptpip::Header;
using ptpip::PacketType;
using ptpip::PacketView;
using ptpip::Parse;
using ptpip::TcpSocket;

namespace {

constexpr std::uint16_t kRespOk = 0x2001;
constexpr std::uint16_t kRespGeneralError = 0x2002;
constexpr std::uint16_t kRespSessionNotOpen = 0x2003;
constexpr std::uint16_t kRespNotSupported = 0x2005;
constexpr std::uint16_t kRespInvalidHandle = 0x2009;
constexpr std::uint16_t kRespInvalidStorage = 0x2008;
constexpr std::uint16_t kRespSessionAlreadyOpen = 0x201E;
constexpr std::uint16_t kRespCancelled = 0x201F;
constexpr std::uint32_t kMaxPacket = 64 * 1024 * 1024;
constexpr int kPollMs = 50;

using Bytes = std::vector<std::uint8_t>;

bool Is(const Header& h, PacketType t) {
    return h.type == static_cast<std::uint32_t>(t);
}

}  // namespace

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
    void ServeEvents(std::shared_ptr<Session> s);
    std::shared_ptr<Session> FindSession(std::uint32_t number);
};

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

namespace {

// Reads one packet; the body goes into the session's buffer.
bool ReadPacket(TcpSocket& s, std::vector<std::uint8_t>& buffer, PacketView& out) {
    std::uint8_t head[ptpip::kHeaderSize];
    Header h;
    if (!s.ReceiveExactly(head, sizeof head) || ptpip::ParseHeader(head, h) != Parse::Ok ||
        h.length > kMaxPacket)
        return false;
    buffer.resize(h.length - ptpip::kHeaderSize);
    if (!buffer.empty() && !s.ReceiveExactly(buffer.data(), buffer.size()))
        return false;
    out = PacketView{h, buffer};
    return true;
}

bool Send(TcpSocket& s, const std::vector<std::uint8_t>& bytes) {
    return s.SendAll(bytes.data(), bytes.size());
}

bool Respond(TcpSocket& s, std::uint16_t code, std::uint32_t tid,
             std::vector<std::uint32_t> params = {}) {
    CodeAndParams r;
    r.code = code;
    r.transactionId = tid;
    r.paramCount = static_cast<std::uint32_t>(std::min<std::size_t>(params.size(), 5));
    std::copy_n(params.begin(), r.paramCount, r.params.begin());
    return Send(s, ptpip::BuildOperationResponse(r));
}

// The initiator may cancel between two data packets.
bool CancelArrived(TcpSocket& s, std::uint32_t tid, CameraLog& log, std::mutex& lock) {
    if (!s.Readable(0))
        return false;
    std::vector<std::uint8_t> buffer;
    PacketView p;
    std::uint32_t id = 0;
    if (!ReadPacket(s, buffer, p) || ptpip::ParseCancel(p, id) != Parse::Ok)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    log.commandCancels.push_back(id);
    return id == tid;
}

}  // namespace

std::shared_ptr<Session> Camera::Impl::FindSession(std::uint32_t number) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& s : sessions)
        if (s->number == number && !s->events)
            return s;
    return nullptr;
}

void Camera::Impl::AcceptLoop() {
    while (!stopping) {
        auto accepted = listener.Accept(platform::kInfinite);
        if (!accepted) {
            if (stopping || accepted.error() == std::errc::operation_canceled)
                return;
            continue;
        }
        auto s = std::make_shared<Session>();
        s->socket = TcpSocket::Adopt(std::move(*accepted));
        std::lock_guard<std::mutex> guard(lock);
        sessions.push_back(s);
        s->thread = std::thread([this, s] { Serve(s); });
    }
}

void Camera::Impl::ServeEvents(std::shared_ptr<Session> s) {
    std::vector<std::uint8_t> buffer;
    while (!stopping) {
        if (!s->events->Readable(kPollMs))
            continue;
        PacketView p;
        if (!ReadPacket(*s->events, buffer, p))
            return;
        if (silent)
            continue;
        std::uint32_t id = 0;
        std::lock_guard<std::mutex> guard(lock);
        if (Is(p.header, PacketType::ProbeRequest)) {
            ++log.probeRequests;
            if (answerProbes) {
                std::lock_guard<std::mutex> write(s->eventWrite);
                Send(*s->events, ptpip::BuildProbeResponse());
            }
        } else if (Is(p.header, PacketType::ProbeResponse)) {
            ++log.probeResponses;
        } else if (ptpip::ParseCancel(p, id) == Parse::Ok) {
            log.eventCancels.push_back(id);
        }
    }
}

}  // namespace ptpipcam

namespace ptpipcam {
namespace {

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

}  // namespace

void Camera::Impl::Serve(std::shared_ptr<Session> s) {
    PacketView p;
    // The first packet says which connection this is.
    for (;;) {
        if (!ReadPacket(*s->socket, s->buffer, p))
            return;
        ptpip::InitCommandRequest req;
        std::uint32_t number = 0;
        if (ptpip::ParseInitCommandRequest(p, req) == Parse::Ok) {
            std::unique_lock<std::mutex> guard(lock);
            ++log.commandInits;
            log.initiatorName = req.name;
            log.initiatorGuid = req.guid;
            if (refusalsLeft != 0) {
                if (refusalsLeft > 0)
                    --refusalsLeft;
                guard.unlock();
                if (!Send(*s->socket, ptpip::BuildInitFail(options.refuseReason)))
                    return;
                continue;
            }
            s->number = nextConnection++;
            guard.unlock();
            ptpip::InitCommandAck ack;
            ack.connectionNumber = s->number;
            ack.guid = options.guid;
            ack.name = platform::Utf8ToUtf16(options.name);
            ack.version = options.version;
            if (!Send(*s->socket, ptpip::BuildInitCommandAck(ack, options.sendVersion)))
                return;
            break;
        }
        if (ptpip::ParseInitEventRequest(p, number) == Parse::Ok) {
            auto owner = FindSession(number);
            if (!owner || options.refuseEventInit) {
                Send(*s->socket, ptpip::BuildInitFail(options.refuseReason));
                return;
            }
            // Attached before the Ack, so that an event sent once the initiator
            // is set up always has a connection to go on.
            {
                std::lock_guard<std::mutex> guard(lock);
                owner->events = std::move(s->socket);
            }
            {
                std::lock_guard<std::mutex> write(owner->eventWrite);
                if (!Send(*owner->events, ptpip::BuildInitEventAck()))
                    return;
            }
            ServeEvents(owner);
            return;
        }
        return;  // anything else first: not a PTP-IP initiator
    }

    bool hanging = false;
    std::uint32_t hangingId = 0;
    while (!stopping) {
        if (!ReadPacket(*s->socket, s->buffer, p))
            return;
        if (silent)
            continue;
        std::uint32_t cancelId = 0;
        if (ptpip::ParseCancel(p, cancelId) == Parse::Ok) {
            {
                std::lock_guard<std::mutex> guard(lock);
                log.commandCancels.push_back(cancelId);
            }
            if (hanging && hangingId == cancelId)
                Respond(*s->socket, kRespCancelled, cancelId);
            hanging = false;
            continue;
        }
        ptpip::OperationRequest req;
        if (ptpip::ParseOperationRequest(p, req) != Parse::Ok)
            return;
        ReceivedOperation op;
        op.code = req.code;
        op.transactionId = req.transactionId;
        op.params.assign(req.params.begin(), req.params.begin() + req.paramCount);
        Exchange x{*this, *s, *s->socket, req.transactionId};
        if (req.dataPhase == ptpip::DataPhase::DataOut && !x.ReceiveDataOut(op)) {
            Respond(*s->socket, kRespCancelled, req.transactionId);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            log.operations.push_back(op);
        }
        if (silent)
            continue;
        auto param = [&](std::size_t i) { return i < op.params.size() ? op.params[i] : 0u; };
        auto file = [&](std::uint32_t handle) -> const CameraFile* {
            return handle >= 1 && handle <= options.files.size() ? &options.files[handle - 1]
                                                                 : nullptr;
        };
        bool sent = true;
        std::uint16_t code = kRespOk;
        std::vector<std::uint32_t> out;
        if (op.code != 0x1001 && op.code != 0x1002 && !s->open) {
            code = kRespSessionNotOpen;
        } else {
            switch (op.code) {
                case 0x1001: {
                    Bytes info = BuildDeviceInfo(options);
                    std::unique_lock<std::mutex> guard(lock);
                    if (notReadyLeft > 0) {
                        --notReadyLeft;
                        std::fill(info.begin(), info.end(), 0);
                    }
                    guard.unlock();
                    sent = x.SendBytes(info);
                    break;
                }
                case 0x1002:
                    code = s->open ? kRespSessionAlreadyOpen : kRespOk;
                    s->open = true;
                    break;
                case 0x1003:
                    s->open = false;
                    break;
                case 0x1004: {
                    ptpip::ByteWriter w;
                    PutArray32(w, {kStorageId});
                    sent = x.SendBytes(w.Take());
                    break;
                }
                case 0x1005: {
                    if (param(0) != kStorageId) {
                        code = kRespInvalidStorage;
                        break;
                    }
                    std::uint64_t used = 0;
                    for (auto& f : options.files)
                        used += f.data.size();
                    sent = x.SendBytes(BuildStorageInfo(used));
                    break;
                }
                case 0x1007: {
                    std::vector<std::uint32_t> handles;
                    bool root = param(2) == 0 || param(2) == 0xFFFFFFFF;
                    if (root && (param(0) == kStorageId || param(0) == 0xFFFFFFFF))
                        for (std::uint32_t i = 1; i <= options.files.size(); ++i)
                            handles.push_back(i);
                    ptpip::ByteWriter w;
                    PutArray32(w, handles);
                    sent = x.SendBytes(w.Take());
                    break;
                }
                case 0x1008:
                    if (auto f = file(param(0)))
                        sent = x.SendBytes(BuildObjectInfo(*f));
                    else
                        code = kRespInvalidHandle;
                    break;
                case 0x1009:
                    if (auto f = file(param(0)))
                        sent = x.SendBytes(f->data);
                    else
                        code = kRespInvalidHandle;
                    break;
                case 0x101B:
                    if (auto f = file(param(0))) {
                        std::size_t from = std::min<std::size_t>(param(1), f->data.size());
                        std::size_t n = std::min<std::size_t>(param(2), f->data.size() - from);
                        std::vector<std::uint8_t> part(
                            f->data.begin() + static_cast<long>(from),
                            f->data.begin() + static_cast<long>(from + n));
                        sent = x.SendBytes(part);
                        out.push_back(static_cast<std::uint32_t>(n));
                    } else {
                        code = kRespInvalidHandle;
                    }
                    break;
                case kOpGetPairingDigits: {
                    ptpip::ByteWriter w;
                    w.U32(static_cast<std::uint32_t>(options.pairingDigits.size()));
                    w.Bytes(options.pairingDigits);
                    sent = x.SendBytes(w.Take());
                    break;
                }
                case kOpCompletePairing: {
                    std::lock_guard<std::mutex> guard(lock);
                    log.pairingResults.push_back(param(0));
                    break;
                }
                case kOpTestDataOut:
                    s->stored = op.dataOut;
                    out.push_back(static_cast<std::uint32_t>(op.dataOut.size()));
                    break;
                case kOpTestDataIn:
                    sent = x.SendPattern(param(0));
                    break;
                case kOpTestUnknownLength:
                    sent = x.SendPattern(param(0), false);
                    break;
                case kOpTestEarlyResponse:
                    sent = x.SendStart(param(0));
                    break;
                case kOpTestHang:
                    hanging = true;
                    hangingId = op.transactionId;
                    continue;
                default:
                    code = kRespNotSupported;
            }
        }
        if (!sent)
            continue;  // cancelled (answered already) or the link failed
        if (!Respond(*s->socket, code, op.transactionId, out))
            return;
    }
}

Camera::Camera(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Camera::~Camera() {
    Stop();
}

std::unique_ptr<Camera> Camera::Start(CameraOptions options, std::uint16_t port,
                                      const std::string& address) {
    auto impl = std::make_unique<Impl>();
    auto ip = platform::Ipv4::Parse(address);
    auto listener = platform::Socket::Create(platform::SocketKind::Tcp);
    if (!ip || !listener || listener->EnableAddressReuse() ||
        listener->Bind(platform::Endpoint{*ip, port}) || listener->Listen(16))
        return nullptr;
    auto local = listener->LocalEndpoint();
    if (!local)
        return nullptr;
    impl->port = local->port;
    impl->listener = std::move(*listener);
    impl->refusalsLeft = options.refuseCommandInit;
    impl->notReadyLeft = options.notReadyDeviceInfos;
    impl->answerProbes = options.answerProbes;
    impl->options = std::move(options);
    Impl* raw = impl.get();
    impl->acceptThread = std::thread([raw] { raw->AcceptLoop(); });
    std::unique_ptr<Camera> cam(new Camera(std::move(impl)));
    if (cam->impl_->options.announce)
        cam->impl_->options.announce(cam->impl_->port);
    return cam;
}

std::uint16_t Camera::port() const {
    return impl_->port;
}

std::u16string Camera::Url() const {
    return platform::Utf8ToUtf16("ptp://127.0.0.1:" + std::to_string(impl_->port) + "/");
}

void Camera::SendEvent(std::uint16_t code, std::uint32_t transactionId,
                       std::vector<std::uint32_t> params) {
    CodeAndParams e;
    e.code = code;
    e.transactionId = transactionId;
    e.paramCount = static_cast<std::uint32_t>(std::min<std::size_t>(params.size(), 3));
    std::copy_n(params.begin(), e.paramCount, e.params.begin());
    auto bytes = ptpip::BuildEvent(e);
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (auto& s : impl_->sessions) {
        if (!s->events)
            continue;
        std::lock_guard<std::mutex> write(s->eventWrite);
        Send(*s->events, bytes);
    }
}

void Camera::SendProbeRequest() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (auto& s : impl_->sessions) {
        if (!s->events)
            continue;
        std::lock_guard<std::mutex> write(s->eventWrite);
        Send(*s->events, ptpip::BuildProbeRequest());
    }
}

void Camera::SetSilent(bool silent) {
    impl_->silent = silent;
}
void Camera::SetAnswerProbes(bool answer) {
    impl_->answerProbes = answer;
}

CameraLog Camera::Log() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->log;
}

void Camera::Stop() {
    if (!impl_ || impl_->stopping.exchange(true))
        return;
    impl_->listener.Close();
    if (impl_->acceptThread.joinable())
        impl_->acceptThread.join();
    std::list<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        for (auto& s : impl_->sessions) {
            if (s->socket)
                s->socket->Abort();
            if (s->events)
                s->events->Abort();
        }
        sessions = impl_->sessions;
    }
    for (auto& s : sessions)
        if (s->thread.joinable())
            s->thread.join();
}

}  // namespace ptpipcam
