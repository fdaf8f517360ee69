#include "ptpipcam/camera.h"

#include "camera_impl.h"
#include "datasets.h"
#include "platform/text.h"

namespace ptpipcam {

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
             std::vector<std::uint32_t> params) {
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

void Camera::Impl::Serve(std::shared_ptr<Session> s) {
    if (Handshake(s))
        ServeCommands(*s);
}

bool Camera::Impl::Handshake(std::shared_ptr<Session> s) {
    PacketView p;
    // The first packet says which connection this is.
    for (;;) {
        if (!ReadPacket(*s->socket, s->buffer, p))
            return false;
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
                    return false;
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
                return false;
            return true;
        }
        if (ptpip::ParseInitEventRequest(p, number) == Parse::Ok) {
            auto owner = FindSession(number);
            if (!owner || options.refuseEventInit) {
                Send(*s->socket, ptpip::BuildInitFail(options.refuseReason));
                return false;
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
                    return false;
            }
            ServeEvents(owner);
            return false;
        }
        return false;  // anything else first: not a PTP-IP initiator
    }
}

void Camera::Impl::ServeCommands(Session& s) {
    PacketView p;
    bool hanging = false;
    std::uint32_t hangingId = 0;
    while (!stopping) {
        if (!ReadPacket(*s.socket, s.buffer, p))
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
                Respond(*s.socket, kRespCancelled, cancelId);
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
        Exchange x{*this, s, *s.socket, req.transactionId};
        if (req.dataPhase == ptpip::DataPhase::DataOut && !x.ReceiveDataOut(op)) {
            Respond(*s.socket, kRespCancelled, req.transactionId);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            log.operations.push_back(op);
        }
        if (silent)
            continue;
        Answer a = AnswerOperation(*this, s, x, op);
        if (a.hang) {
            hanging = true;
            hangingId = op.transactionId;
            continue;
        }
        if (!a.sent)
            continue;
        if (!Respond(*s.socket, a.code, op.transactionId, a.params))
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
