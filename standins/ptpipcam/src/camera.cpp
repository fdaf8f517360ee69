/*
 * Accepts TCP connections, gives each a thread and a Session, and serves it as a command or an
 * event connection according to its first valid Init packet. A command connection gets a number in
 * its Ack; the initiator quotes it on a second connection, whose socket then moves into the first
 * one's Session. Command packets become operations that AnswerOperation answers, while the event
 * side handles probes and cancels. The log, the session list and the sockets held in sessions are
 * shared under Impl::lock, and where a session's eventWrite is needed as well, lock is taken
 * first. Stop closes the sockets to end the threads, then joins them.
 */
#include "ptpipcam/camera.h"

#include "camera_impl.h"
#include "datasets.h"
#include "platform/text.h"

namespace ptpipcam {
namespace {

// After a failed accept (out of descriptors, say), before the next try.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);

// A packet whose body is one 32-bit value.
bool ParseU32Packet(const Packet& p, std::uint32_t type, std::uint32_t& value) {
    // On false, value is left as it was.
    if (p.type != type || p.body.size() != 4)
        return false;
    value = wire::Get32(p.body, 0);
    return true;
}

Bytes U32Packet(std::uint32_t type, std::uint32_t value) {
    wire::Writer body;
    body.U32(value);
    return wire::Frame(type, body.bytes);
}

struct InitRequest {
    Guid guid{};
    std::u16string name;
};

// Guid, zero-terminated UTF-16 name, version: nothing more, nothing less.
bool ParseInitCommandRequest(const Packet& p, InitRequest& out) {
    // 22 bytes is the least possible: guid, the terminator of an empty name, and the version. A
    // name "AB" makes it 26.
    if (p.type != wire::kInitCommandRequest || p.body.size() < 16 + 2 + 4)
        return false;
    std::copy_n(p.body.begin(), 16, out.guid.begin());
    std::size_t at = 16;
    out.name.clear();
    for (;;) {
        // Checked for each unit, so a name without a terminator fails here and is not read past
        // the body.
        if (at + 2 > p.body.size())
            return false;
        std::uint16_t c = wire::Get16(p.body, at);
        at += 2;
        if (c == 0)
            break;
        out.name.push_back(static_cast<char16_t>(c));
    }
    // The version must be present, but its value is not looked at.
    return p.body.size() - at == 4;
}

struct OperationRequest {
    bool dataOut = false;
    std::uint16_t code = 0;
    std::uint32_t tid = 0;
    std::vector<std::uint32_t> params;
};

// Data phase, code, transaction id and at most five parameters.
bool ParseOperationRequest(const Packet& p, OperationRequest& out) {
    // Valid bodies are 10 + 4n bytes with n from 0 to 5: 18 bytes carry two parameters, 34 would
    // carry six and fail. The test against 10 comes first because the unsigned subtraction would
    // wrap.
    if (p.type != wire::kOperationRequest || p.body.size() < 10 || (p.body.size() - 10) % 4 != 0 ||
        (p.body.size() - 10) / 4 > kMaxParams)
        return false;
    // Only the value 2 announces data from the initiator; other values count as no data-out phase.
    out.dataOut = wire::Get32(p.body, 0) == 2;
    out.code = wire::Get16(p.body, 4);
    out.tid = wire::Get32(p.body, 6);
    out.params.clear();
    for (std::size_t at = 10; at < p.body.size(); at += 4)
        out.params.push_back(wire::Get32(p.body, at));
    return true;
}

}  // namespace

bool ParseCancel(const Packet& p, std::uint32_t& tid) {
    return ParseU32Packet(p, wire::kCancel, tid);
}

bool Respond(Conn& s, std::uint16_t code, std::uint32_t tid,
             const std::vector<std::uint32_t>& params) {
    return s.Send(wire::CodeAndParams(wire::kOperationResponse, code, tid, params, kMaxParams));
}

// Looks without waiting, so a transfer is not held up between packets. A Cancel for another
// transaction is logged but does not stop this one. The caller must not hold lock.
bool CancelArrived(Conn& s, std::uint32_t tid, CameraLog& log, std::mutex& lock) {
    if (!s.ReadableNow())
        return false;
    Packet p;
    std::uint32_t id = 0;
    if (!s.Read(p) || !ParseCancel(p, id))
        return false;
    std::lock_guard<std::mutex> guard(lock);
    log.commandCancels.push_back(id);
    return id == tid;
}

// A session whose events is set is passed over, even after that connection has closed. The shared
// pointer keeps the session alive for the event thread after Reap has dropped it from the list.
std::shared_ptr<Session> Camera::Impl::FindSession(std::uint32_t number) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& s : sessions)
        if (s->number == number && !s->events && !s->ended)
            return s;
    return nullptr;
}

void Camera::Impl::Reap() {
    std::list<std::shared_ptr<Session>> done;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = sessions.begin(); it != sessions.end();) {
            // Taken before the splice, which moves the node into done; stepping from it afterwards
            // would walk the wrong list.
            auto next = std::next(it);
            if ((*it)->finished)
                done.splice(done.end(), sessions, it);
            it = next;
        }
    }
    // Joined after lock is released, so a thread still winding down holds nobody else up.
    for (auto& s : done)
        s->thread.join();
}

void Camera::Impl::AcceptLoop() {
    while (!stopping) {
        auto accepted = listener.Accept(platform::kInfinite);
        // Runs whenever Accept returns, so an ended session is joined when the next connection
        // comes, not at the moment it ends.
        Reap();
        if (!accepted) {
            if (stopping || accepted.error() == std::errc::operation_canceled)
                return;
            // Out of descriptors or memory: a finished session may free some;
            // never spin on the error.
            std::this_thread::sleep_for(kAcceptRetryPause);
            continue;
        }
        (void)accepted->DisableNagle();
        auto s = std::make_shared<Session>();
        s->socket = std::make_unique<Conn>(std::move(*accepted));
        std::lock_guard<std::mutex> guard(lock);
        sessions.push_back(s);
        s->thread = std::thread([this, s] {
            Serve(s);
            // Set as the thread's last act, so the join in Reap has almost nothing to wait for.
            s->finished = true;
        });
    }
}

// Runs on the event connection's own thread, but s is the command connection's session, so the end
// of the command connection ends this loop too.
void Camera::Impl::ServeEvents(std::shared_ptr<Session> s) {
    while (!stopping && !s->ended) {
        // Waits at most kPollMs at a time, so that stopping and ended are noticed on a quiet
        // connection.
        if (!s->events->Readable(kPollMs))
            continue;
        Packet p;
        if (!s->events->Read(p))
            break;
        // The packet is read and dropped without being logged.
        if (silent)
            continue;
        std::uint32_t id = 0;
        std::lock_guard<std::mutex> guard(lock);
        if (p.type == wire::kProbeRequest) {
            ++log.probeRequests;
            if (answerProbes) {
                std::lock_guard<std::mutex> write(s->eventWrite);
                s->events->Send(wire::Frame(wire::kProbeResponse));
            }
        } else if (p.type == wire::kProbeResponse) {
            ++log.probeResponses;
        } else if (ParseCancel(p, id)) {
            log.eventCancels.push_back(id);
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    s->events->Close();
}

void Camera::Impl::Serve(std::shared_ptr<Session> s) {
    if (Handshake(s))
        ServeCommands(*s);
    // Whatever ended the connection, its descriptor goes now, and the event
    // connection with it.
    std::lock_guard<std::mutex> guard(lock);
    // Null when this was an event connection that was attached: its socket now belongs to the
    // owner's session, which must not be marked ended here.
    if (s->socket) {
        s->ended = true;
        s->socket->Close();
        if (s->events)
            s->events->Close();
    }
}

bool Camera::Impl::Handshake(std::shared_ptr<Session> s) {
    Packet p;
    // The first packet says which connection this is.
    for (;;) {
        if (!s->socket->Read(p))
            return false;
        InitRequest req;
        std::uint32_t number = 0;
        if (ParseInitCommandRequest(p, req)) {
            std::unique_lock<std::mutex> guard(lock);
            ++log.commandInits;
            log.initiatorName = req.name;
            log.initiatorGuid = req.guid;
            // With 2, two requests are refused and the third is accepted; -1 is never counted down
            // and refuses them all. The loop then reads on, so the initiator can try again on the
            // same connection.
            if (refusalsLeft != 0) {
                if (refusalsLeft > 0)
                    --refusalsLeft;
                // Released before sending, so a slow peer does not block the other threads.
                guard.unlock();
                if (!s->socket->Send(U32Packet(wire::kInitFail, options.refuseReason)))
                    return false;
                continue;
            }
            s->number = nextConnection++;
            guard.unlock();
            // Connection number, guid, name, and the version unless told to leave it out.
            wire::Writer ack;
            ack.U32(s->number);
            ack.Put(options.guid);
            ack.Name(platform::Utf8ToUtf16(options.name));
            if (options.sendVersion)
                ack.U32(options.version);
            return s->socket->Send(wire::Frame(wire::kInitCommandAck, ack.bytes));
        }
        if (ParseU32Packet(p, wire::kInitEventRequest, number)) {
            auto owner = FindSession(number);
            if (!owner || options.refuseEventInit) {
                s->socket->Send(U32Packet(wire::kInitFail, options.refuseReason));
                return false;
            }
            // Attached before the Ack, so that an event sent once the initiator
            // is set up always has a connection to go on.
            {
                std::lock_guard<std::mutex> guard(lock);
                owner->events = std::move(s->socket);
            }
            bool acked;
            {
                // Keeps the Ack's bytes from mixing with an event that another thread sends on
                // this connection.
                std::lock_guard<std::mutex> write(owner->eventWrite);
                acked = owner->events->Send(wire::Frame(wire::kInitEventAck));
            }
            if (acked) {
                ServeEvents(owner);
            } else {
                std::lock_guard<std::mutex> guard(lock);
                owner->events->Close();
            }
            // The event connection has been served to its end by now; false keeps Serve from
            // starting the command loop on it.
            return false;
        }
        return false;  // anything else first: not a PTP-IP initiator
    }
}

void Camera::Impl::ServeCommands(Session& s) {
    Packet p;
    // After an operation that hangs, the loop goes on reading; the answer is sent only when a
    // Cancel with the remembered id arrives.
    bool hanging = false;
    std::uint32_t hangingId = 0;
    while (!stopping) {
        if (!s.socket->Read(p))
            return;
        // Reading goes on while silent, so the initiator sees an open connection that never
        // answers.
        if (silent)
            continue;
        std::uint32_t cancelId = 0;
        if (ParseCancel(p, cancelId)) {
            {
                std::lock_guard<std::mutex> guard(lock);
                log.commandCancels.push_back(cancelId);
            }
            if (hanging && hangingId == cancelId)
                Respond(*s.socket, kRespCancelled, cancelId);
            hanging = false;
            continue;
        }
        // Anything else that is not a well-formed request (six parameters, say)
        // ends the connection.
        OperationRequest req;
        if (!ParseOperationRequest(p, req))
            return;
        ReceivedOperation op;
        op.code = req.code;
        op.transactionId = req.tid;
        op.params = req.params;
        Exchange x{*this, s, *s.socket, req.tid};
        // An operation whose data phase was cancelled or broken off is not logged. If the link
        // itself failed, the next Read ends the loop.
        if (req.dataOut && !x.ReceiveDataOut(op)) {
            Respond(*s.socket, kRespCancelled, req.tid);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            log.operations.push_back(op);
        }
        // Asked again because silence may have been switched on while the data came in; the
        // operation stays in the log without an answer.
        if (silent)
            continue;
        Answer a = AnswerOperation(*this, s, x, op);
        // Returning makes Serve close the command connection and its event connection.
        if (a.drop)
            return;
        if (a.hang) {
            hanging = true;
            hangingId = op.transactionId;
            continue;
        }
        // The data phase was cancelled and already answered, or the link failed; a second response
        // must not follow.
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
    // Asked of the socket after binding, because with port 0 the system picks the number.
    auto local = listener->LocalEndpoint();
    if (!local)
        return nullptr;
    impl->port = local->port;
    impl->listener = std::move(*listener);
    impl->refusalsLeft = options.refuseCommandInit;
    impl->notReadyLeft = options.notReadyDeviceInfos;
    // One flag per file, sized while options still holds the files; the move below empties it.
    impl->taken.assign(options.files.size(), false);
    impl->answerProbes = options.answerProbes;
    impl->options = std::move(options);
    Impl* raw = impl.get();
    impl->acceptThread = std::thread([raw] { raw->AcceptLoop(); });
    std::unique_ptr<Camera> cam(new Camera(std::move(impl)));
    // Called on the caller's thread once connections are being accepted, so a host that connects
    // as soon as it is announced is served.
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
    // Framed once, and the same bytes go to each live event connection.
    auto bytes = wire::CodeAndParams(wire::kEvent, code, transactionId, params, kMaxEventParams);
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (auto& s : impl_->sessions) {
        // Sessions of event connections are in the list too, but their own events is null, so they
        // are skipped here.
        if (!s->events || s->ended)
            continue;
        std::lock_guard<std::mutex> write(s->eventWrite);
        s->events->Send(bytes);
    }
}

void Camera::SendProbeRequest() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (auto& s : impl_->sessions) {
        if (!s->events || s->ended)
            continue;
        std::lock_guard<std::mutex> write(s->eventWrite);
        s->events->Send(wire::Frame(wire::kProbeRequest));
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
    // The exchange lets one call do the work; later ones, such as the destructor's after an
    // explicit Stop, return at once.
    if (!impl_ || impl_->stopping.exchange(true))
        return;
    // The accept thread waits without limit, so closing the listener is what wakes it. Once it is
    // joined, no new session can appear and Reap no longer runs.
    impl_->listener.Close();
    if (impl_->acceptThread.joinable())
        impl_->acceptThread.join();
    std::list<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        for (auto& s : impl_->sessions) {
            // Closing ends the reads the session threads are blocked in.
            if (s->socket)
                s->socket->Close();
            if (s->events)
                s->events->Close();
        }
        sessions = impl_->sessions;
    }
    // Joined without lock, since each thread takes it at the end of Serve and would otherwise
    // never finish.
    for (auto& s : sessions)
        if (s->thread.joinable())
            s->thread.join();
}

}  // namespace ptpipcam
