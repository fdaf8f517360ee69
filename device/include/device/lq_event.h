// Results of finished commands, posted from the worker to the main window as
// WMU_DEVICE_EVENT with the event pointer in wParam. From the post on, the
// event and its command belong to the receiver; one the window never handles
// is freed by the message's disposer.
#pragma once

#include <cstdint>

class ThreadCommand;

enum class LQEventKind : std::int32_t {
    FindCamera = 1001,
    ReleaseCamera = 1002,
    LQ3Command = 1003,
    WirelessPairingMode = 1005,
};

class LQEvent {
public:
    LQEvent(LQEventKind kind, ThreadCommand* command) : kind_(kind), command_(command) {}
    virtual ~LQEvent() = default;
    LQEventKind GetKind() const { return kind_; }
    ThreadCommand* GetCommand() const { return command_; }

private:
    LQEventKind kind_;
    ThreadCommand* command_;
};

class FindCameraEvent : public LQEvent {
public:
    explicit FindCameraEvent(ThreadCommand* c) : LQEvent(LQEventKind::FindCamera, c) {}
};

class ReleaseCameraEvent : public LQEvent {
public:
    explicit ReleaseCameraEvent(ThreadCommand* c) : LQEvent(LQEventKind::ReleaseCamera, c) {}
};

class LQ3CommandEvent : public LQEvent {
public:
    LQ3CommandEvent(ThreadCommand* c, std::uint16_t operationCode)
        : LQEvent(LQEventKind::LQ3Command, c), operationCode_(operationCode) {}
    std::int32_t GetOperationCode() const { return operationCode_; }

private:
    std::int32_t operationCode_;
};

class WirelessPairingModeEvent : public LQEvent {
public:
    explicit WirelessPairingModeEvent(ThreadCommand* c)
        : LQEvent(LQEventKind::WirelessPairingMode, c) {}
};
