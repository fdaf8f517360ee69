// A simulated PTP-IP camera (responder) on a TCP port of its own, for tests
// and demonstrations: Init handshakes (or refusals), a small PTP object store
// to list and fetch, the next-object operation that offers a storage host the
// objects still to be sent, data-in and data-out test operations, events,
// probes, cancels, and the two pairing operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ptpipcam {

using Guid = std::array<std::uint8_t, 16>;
// Protocol version 1.0, as the Init Command Ack carries it.
inline constexpr std::uint32_t kProtocolVersion = 0x00010000;

// Operation codes the camera answers beyond the standard ones.
inline constexpr std::uint16_t kOpGetPairingDigits = 0x952B;
inline constexpr std::uint16_t kOpCompletePairing = 0x935A;
// Param 1: the host's result for the object offered before (0x2001 taken);
// data in: the next object still to be sent, or kind 1 for none.
inline constexpr std::uint16_t kOpNextObject = 0x9010;
inline constexpr std::uint16_t kOpTestDataOut = 0x9F01;        // stores the data; param 1 = size
inline constexpr std::uint16_t kOpTestDataIn = 0x9F02;         // param 1 bytes of a pattern
inline constexpr std::uint16_t kOpTestHang = 0x9F03;           // no answer until cancelled
inline constexpr std::uint16_t kOpTestEarlyResponse = 0x9F04;  // Start Data, then the response
inline constexpr std::uint16_t kOpTestUnknownLength = 0x9F05;  // param 1 bytes, length unknown
inline constexpr std::uint16_t kEventPairingEnded = 0xC701;

struct CameraFile {
    std::string name;
    std::vector<std::uint8_t> data;
    // Non-zero: the object is this many bytes of the pattern i % 251 in place
    // of `data`, made while it is sent, so that objects of any size cost no memory.
    std::uint64_t patternSize = 0;
    std::string secondText;  // the next-object dataset's second text

    std::uint64_t Size() const { return patternSize ? patternSize : data.size(); }
};

struct CameraOptions {
    std::string name = "Simulated Camera";
    Guid guid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::uint32_t version = kProtocolVersion;
    bool sendVersion = true;  // false: the Init Command Ack ends after the name
    // Refuse this many Init Command Requests (-1: all) with this reason.
    int refuseCommandInit = 0;
    std::uint32_t refuseReason = 2;
    bool refuseEventInit = false;
    bool useEndData = true;                  // last packet of a data-in phase is End Data
    std::uint32_t dataPacketSize = 1 << 20;  // payload per Data packet
    bool answerProbes = true;
    // Digit values of the pairing code; the count sent is their number.
    std::vector<std::uint8_t> pairingDigits = {1, 2, 3, 4, 5, 6};
    // So many GetDeviceInfo answers come all zero, as from a camera not yet ready.
    int notReadyDeviceInfos = 0;
    std::vector<CameraFile> files = {
        {"IMG_0001.JPG", std::vector<std::uint8_t>(3000, 0xA5)},
        {"NOTES.TXT", {'s', 'i', 'm', 'u', 'l', 'a', 't', 'e', 'd', '\n'}},
    };
    // Once in the camera's run: the command connection drops in the middle of
    // the GetPartialObject that would take the object bytes sent past this
    // many (0: never), as when the camera goes out of range.
    std::uint64_t dropAfterObjectBytes = 0;
    // Called once the camera listens: where announcing by DNS-SD or UDP joins.
    std::function<void(std::uint16_t port)> announce;
};

struct ReceivedOperation {
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    std::vector<std::uint32_t> params;
    std::vector<std::uint8_t> dataOut;
    bool dataOutEndedWithEndData = false;
    std::uint32_t startDataLength = 0;  // 16 or 20, as the initiator sent it
};

struct CameraLog {
    std::vector<ReceivedOperation> operations;
    std::vector<std::uint32_t> commandCancels;
    std::vector<std::uint32_t> eventCancels;
    int probeRequests = 0;
    int probeResponses = 0;
    int commandInits = 0;
    std::u16string initiatorName;
    Guid initiatorGuid{};
    std::vector<std::uint32_t> pairingResults;
    // The host's result for each object offered by the next-object operation.
    std::vector<std::pair<std::string, std::uint32_t>> objectResults;
    int drops = 0;  // connections dropped by dropAfterObjectBytes
};

class Camera {
public:
    // Listens on 127.0.0.1 (or the given IPv4 address), port 0 for any free one.
    static std::unique_ptr<Camera> Start(CameraOptions options, std::uint16_t port = 0,
                                         const std::string& address = "127.0.0.1");
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    std::uint16_t port() const;
    std::u16string Url() const;

    // To every event connection.
    void SendEvent(std::uint16_t code, std::uint32_t transactionId,
                   std::vector<std::uint32_t> params = {});
    void SendProbeRequest();
    // Silent: nothing more is answered on any connection (a camera that hangs).
    void SetSilent(bool silent);
    void SetAnswerProbes(bool answer);
    CameraLog Log() const;
    void Stop();

    struct Impl;

private:
    explicit Camera(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The DeviceInfo data set the camera sends.
std::vector<std::uint8_t> BuildDeviceInfo(const CameraOptions& options);

}  // namespace ptpipcam
