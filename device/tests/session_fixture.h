// Drives the device session as the main window would: a message target that
// hands WMU_DEVICE_EVENT to the controller and records every result message.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "device/device_session.h"
#include "platform/messages.h"
#include "platform/testing/scratch.h"

struct Posted {
    std::uint32_t message;
    platform::WParam wParam;
    platform::LParam lParam;
};

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture()
        : window_([this](const platform::Message& m) {
              if (m.message == ToMsg(DeviceMessage::WMU_DEVICE_EVENT)) {
                  session().OnDeviceEvent(reinterpret_cast<LQEvent*>(m.wParam));
              } else {
                  results_.push_back({m.message, m.wParam, m.lParam});
              }
          }) {
        setenv("LW_HIGHTARN_STATE_DIR", (scratch_ / "devices").c_str(), 1);
        setenv("LW_HIGHTARN_TIMEOUT_MS", "300", 1);
        unsetenv("LW_HIGHTARN_DEVICES");
        CameraWin32::SetNotReadyPause(std::chrono::milliseconds(20));
        session().SetMainWindow(window_.handle());
        // The PID file's cameras: the simulated transmitter (0x0436) and the others.
        session().CameraList().clear();
        for (const char* pid : {"1078", "1104", "1105", "1095"})
            session().CameraList().push_back({pid, "simulated", "0"});
        session().Initialize();
    }
    ~SessionFixture() override { session().Shutdown(); }

    static DeviceSession& session() { return DeviceSession::Instance(); }

    static void UseDevices(const std::string& list) {
        setenv("LW_HIGHTARN_DEVICES", list.c_str(), 1);
    }

    // Pumps until the result message arrives (the first one not yet taken).
    Posted Await(DeviceMessage message,
                 std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        std::optional<Posted> found;
        platform::PumpMessages(limit, [&] {
            for (auto it = results_.begin(); it != results_.end(); ++it) {
                if (it->message == ToMsg(message)) {
                    found = *it;
                    results_.erase(it);
                    return true;
                }
            }
            return false;
        });
        if (!found) {
            ADD_FAILURE() << "no message 0x" << std::hex << ToMsg(message);
            return {0, 0xFFFF, -1};
        }
        return *found;
    }

    void Open() {
        session().FindDevice(0);
        ASSERT_EQ(Await(DeviceMessage::WMU_DEVICE_OPENED).wParam, 1u);
    }

    void Release() {
        session().ReleaseDevice();
        Await(DeviceMessage::WMU_DEVICE_RELEASED);
    }

    platform::testing::ScratchDir scratch_;
    platform::MessageTarget window_;
    std::vector<Posted> results_;
};
