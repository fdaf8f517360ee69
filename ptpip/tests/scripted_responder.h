// A responder that completes both Init handshakes (or answers them with given
// bytes) and then plays a test's script on the raw sockets: the way to send an
// initiator packets a well-behaved camera never would.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "packets.h"
#include "platform/net.h"
#include "platform/text.h"
#include "tcp_socket.h"

namespace ptpip::testing {

struct Script {
    std::vector<std::uint8_t> commandAnswer;  // empty: a proper Init Command Ack
    std::vector<std::uint8_t> eventAnswer;    // empty: a proper Init Event Ack
    std::uint32_t version = kProtocolVersion;
    bool silent = false;  // reads the Init Command Request and never answers
    std::function<void(TcpSocket& command, TcpSocket& event)> run;
};

inline bool ReadAny(TcpSocket& s, std::vector<std::uint8_t>& out) {
    std::uint8_t head[kHeaderSize];
    Header h;
    if (!s.ReceiveExactly(head, sizeof head) || ParseHeader(head, h) != Parse::Ok)
        return false;
    out.assign(head, head + kHeaderSize);
    out.resize(h.length);
    return h.length == kHeaderSize || s.ReceiveExactly(out.data() + kHeaderSize, h.length - 8);
}

inline bool SendBytes(TcpSocket& s, const std::vector<std::uint8_t>& b) {
    return s.SendAll(b.data(), b.size());
}

class ScriptedResponder {
public:
    explicit ScriptedResponder(Script script) : script_(std::move(script)) {
        auto listener = platform::Socket::Create(platform::SocketKind::Tcp);
        if (listener && !listener->Bind({platform::Ipv4::Loopback(), 0}) && !listener->Listen(4)) {
            if (auto local = listener->LocalEndpoint())
                port_ = local->port;
            listener_ = std::move(*listener);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedResponder() {
        listener_.Close();
        if (command_)
            command_->Abort();
        if (event_)
            event_->Abort();
        thread_.join();
    }
    std::u16string Url() const {
        return platform::Utf8ToUtf16("ptp://127.0.0.1:" + std::to_string(port_) + "/");
    }

private:
    std::unique_ptr<TcpSocket> Accept() {
        auto accepted = listener_.Accept(platform::kInfinite);
        return accepted ? TcpSocket::Adopt(std::move(*accepted)) : nullptr;
    }
    void Run() {
        std::vector<std::uint8_t> packet;
        command_ = Accept();
        if (!command_ || !ReadAny(*command_, packet))
            return;
        while (script_.silent && command_->Readable(100000) && ReadAny(*command_, packet)) {
        }
        if (script_.silent)
            return;
        InitCommandAck ack;
        ack.connectionNumber = 1;
        ack.name = u"Scripted";
        ack.version = script_.version;
        if (!SendBytes(*command_, script_.commandAnswer.empty()
                                      ? BuildInitCommandAck(ack, script_.version != 0)
                                      : script_.commandAnswer))
            return;
        event_ = Accept();
        if (!event_ || !ReadAny(*event_, packet))
            return;
        if (!SendBytes(*event_,
                       script_.eventAnswer.empty() ? BuildInitEventAck() : script_.eventAnswer))
            return;
        if (script_.run)
            script_.run(*command_, *event_);
        // Hold the connections until the test is done with them.
        while (command_->Readable(100000) && ReadAny(*command_, packet)) {
        }
    }

    Script script_;
    platform::Socket listener_;
    std::uint16_t port_ = 0;
    std::unique_ptr<TcpSocket> command_, event_;
    std::thread thread_;
};

}  // namespace ptpip::testing
