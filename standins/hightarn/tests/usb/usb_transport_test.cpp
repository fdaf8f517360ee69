// The libusb backend against emulated devices: libusb's own code runs over
// umockdev's sysfs and usbfs, and each device answers from a chat of ours.
#include <gtest/gtest.h>

#include <thread>

#include "hightarn/usb_transport.h"
#include "usb_testbed.h"

namespace {

using namespace std::chrono_literals;
using usbtest::Bytes;

std::string Container(std::uint16_t kind, std::uint16_t code, std::uint32_t id,
                      const Bytes& payload = {}) {
    Bytes b;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(static_cast<std::uint32_t>(12 + payload.size()), 4);
    put(kind, 2);
    put(code, 2);
    put(id, 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return usbtest::ToHex(b.data(), b.size());
}

// The class requests as they reach interface 0.
const std::string kStatusOk = "ctrl< a167000000001400 04000120";
const std::string kStatusBusy = "ctrl< a167000000001400 04001920";
std::string Cancel(std::uint32_t id) {
    char b[64];
    std::snprintf(b, sizeof b, "ctrl> 2164000000000600 0140%02x%02x%02x%02x", id & 0xFF,
                  (id >> 8) & 0xFF, (id >> 16) & 0xFF, id >> 24);
    return b;
}

hightarn::UsbDeviceId Only(const hightarn::UsbBus& bus) {
    auto devices = bus.Devices({0x0436, 0x0447});
    return devices.size() == 1 ? devices[0] : hightarn::UsbDeviceId{};
}

TEST(UsbDiscovery, StillImageDevicesAndListedProductsOnly) {
    struct Case {
        const char* what;
        usbtest::DeviceShape shape;
        bool found;
        std::u16string path;
    };
    const std::vector<Case> cases = {
        {"listed transmitter", {}, true, u"usb#vid_0c2d&pid_0436#SIM0042"},
        {"another maker's PTP camera",
         {.vendorId = 0x04B0, .productId = 0x0428, .serial = "CAM1"},
         true,
         u"usb#vid_04b0&pid_0428#CAM1"},
        {"listed product with a vendor interface",
         {.productId = 0x0447, .interfaceClass = 0xFF, .subclass = 0, .protocol = 0},
         true,
         u"usb#vid_0c2d&pid_0447#SIM0042"},
        {"unlisted product with a vendor interface",
         {.productId = 0x0999, .interfaceClass = 0xFF, .subclass = 0, .protocol = 0},
         false,
         {}},
        {"keyboard", {.vendorId = 0x046D, .interfaceClass = 3}, false, {}},
        {"serial with characters a path cannot carry",
         {.serial = "A B/../x#1"},
         true,
         u"usb#vid_0c2d&pid_0436#A_B_.._x_1"},
        {"no serial: the port stands in",
         {.serial = "", .port = "1-4"},
         true,
         u"usb#vid_0c2d&pid_0436#1-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        usbtest::Testbed bed;
        bed.Add(c.shape);
        hightarn::UsbBus bus;
        ASSERT_TRUE(bus.Started());
        auto devices = bus.Devices({0x0436, 0x0447});
        ASSERT_EQ(devices.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(devices[0].path, c.path);
            EXPECT_EQ(devices[0].address, 5);
        }
        EXPECT_TRUE(bed.Mismatches().empty());
    }
}

TEST(UsbDiscovery, ArrivalAndRemovalShowInTheNextListing) {
    usbtest::Testbed bed;
    hightarn::UsbBus bus;
    ASSERT_TRUE(bus.Started());
    ASSERT_TRUE(bus.Devices({}).empty());
    auto waitFor = [&](std::size_t count) {
        for (int i = 0; i < 200; ++i) {  // up to 10 s for the hot-plug monitor
            if (bus.Devices({}).size() == count)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    const std::string sysfs = bed.Add({});
    bed.Announce(sysfs);
    EXPECT_TRUE(waitFor(1)) << "arrival not seen";
    bed.Remove(sysfs);
    EXPECT_TRUE(waitFor(0)) << "removal not seen";
}

TEST(UsbSession, RecordedTransmitterSessionRunsThrough) {
    usbtest::Testbed bed;
    bed.Add({}, usbtest::ChatFile("transmitter_session.usbchat"));
    hightarn::UsbBus bus;
    hightarn::UsbOpenError error;
    auto usb = hightarn::UsbTransport::Open(bus, Only(bus), &error);
    ASSERT_TRUE(usb) << static_cast<int>(error);
    EXPECT_EQ(usb->endpoints().bulkIn, 0x81);
    EXPECT_EQ(usb->endpoints().bulkOut, 0x02);
    EXPECT_EQ(usb->endpoints().interruptIn, 0x83);
    ptp::TransactionEngine engine(*usb, 5s);

    ptp::Result r = engine.Transact({0x1002, 1, {1}}, ptp::DataPhase::None);
    EXPECT_TRUE(r.Ok()) << ptp::EngineErrorName(r.error);
    r = engine.Transact({0x1001, 0, {}}, ptp::DataPhase::In, {}, 4096);
    ASSERT_TRUE(r.Ok()) << ptp::EngineErrorName(r.error);
    ASSERT_GT(r.data.size(), 8u);
    EXPECT_EQ(r.data[0], 100);  // standard version
    EXPECT_EQ(r.data[2], 6);    // vendor extension id

    Bytes out;
    for (int i = 0; i < 2; ++i)
        for (int v = 0; v < 250; ++v)
            out.push_back(static_cast<std::uint8_t>(v));
    r = engine.Transact({0x90C2, 1, {7}}, ptp::DataPhase::Out, out);
    EXPECT_TRUE(r.Ok()) << ptp::EngineErrorName(r.error);

    r = engine.Transact({0x935D, 0, {}}, ptp::DataPhase::In, {}, 4096);
    ASSERT_TRUE(r.Ok()) << ptp::EngineErrorName(r.error);
    ASSERT_EQ(r.data.size(), 500u);
    EXPECT_EQ(r.data[499], static_cast<std::uint8_t>(499 * 7));
    ASSERT_EQ(r.paramCount, 1);
    EXPECT_EQ(r.params[0], 0x0Du);

    std::vector<std::uint8_t> event;
    ASSERT_EQ(usb->ReadEvent(event, 5s), ptp::EngineError::None);
    ASSERT_EQ(event.size(), 16u);
    EXPECT_EQ(event[4], 4);     // event container
    EXPECT_EQ(event[6], 0x06);  // DevicePropChanged
    EXPECT_EQ(event[12], 0x2E);

    r = engine.Transact({0x1003, 0, {}}, ptp::DataPhase::None);
    EXPECT_TRUE(r.Ok()) << ptp::EngineErrorName(r.error);
    EXPECT_EQ(bed.StepsLeft(), 0u);
    EXPECT_TRUE(bed.Mismatches().empty()) << bed.Mismatches().front();
}

TEST(UsbSession, ALongContainerArrivesWholeOverSeveralTransfers) {
    Bytes payload(40000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    usbtest::Testbed bed;
    bed.Add({}, usbtest::ChatText("> " + Container(1, 0x1002, 0, {1, 0, 0, 0}) + "\n< " +
                                  Container(3, 0x2001, 0) + "\n> " + Container(1, 0x9358, 1) +
                                  "\n< " + Container(2, 0x9358, 1, payload) + "\n< " +
                                  Container(3, 0x2001, 1) + "\n"));
    hightarn::UsbBus bus;
    hightarn::UsbOpenError error;
    auto usb = hightarn::UsbTransport::Open(bus, Only(bus), &error);
    ASSERT_TRUE(usb);
    ptp::TransactionEngine engine(*usb, 5s);
    ASSERT_TRUE(engine.Transact({0x1002, 1, {1}}, ptp::DataPhase::None).Ok());
    ptp::Result r = engine.Transact({0x9358, 0, {}}, ptp::DataPhase::In, {}, 1 << 20);
    ASSERT_TRUE(r.Ok()) << ptp::EngineErrorName(r.error);
    EXPECT_EQ(r.data, payload);
    EXPECT_EQ(bed.StepsLeft(), 0u);
    for (const auto& m : bed.Mismatches())
        ADD_FAILURE() << m;
}

// Each transaction is GetDeviceInfo as transaction 1 after an open session.
struct Fault {
    const char* what;
    std::vector<std::string> chat;  // after the command went out
    ptp::EngineError error;
    std::vector<unsigned> clearedHalts;
    bool commandStalls = false;
};

TEST(UsbSession, FailedTransfersGiveTheirResultAndBringTheDeviceBack) {
    const std::string cmd = "> " + Container(1, 0x1001, 1);
    const std::string ok = "< " + Container(3, 0x2001, 1);
    const std::vector<Fault> faults = {
        {"stall on bulk in", {"< stall", Cancel(1), kStatusOk}, ptp::EngineError::Io, {0x81}},
        {"stall on bulk out", {Cancel(1), kStatusOk}, ptp::EngineError::Io, {0x02}, true},
        {"no answer: time-out and cancel",
         {"< silent", Cancel(1), kStatusOk},
         ptp::EngineError::Timeout,
         {}},
        {"busy after the cancel, then ready",
         {"< silent", Cancel(1), kStatusBusy, kStatusOk},
         ptp::EngineError::Timeout,
         {}},
        {"stalled endpoint named by the device status",
         {"< silent", Cancel(1), "ctrl< a167000000001400 08000120 81000000"},
         ptp::EngineError::Timeout,
         {0x81}},
        {"device never ready: class reset",
         {"< silent", Cancel(1), kStatusBusy, kStatusBusy, kStatusBusy, kStatusBusy, kStatusBusy,
          kStatusBusy, kStatusBusy, kStatusBusy, kStatusBusy, kStatusBusy,
          "ctrl> 2166000000000000"},
         ptp::EngineError::Timeout,
         {0x81, 0x02}},
        {"unplugged in the middle of the transfer", {"gone"}, ptp::EngineError::Disconnected, {}},
        {"short container",
         {"< 0a000000020001100100", Cancel(1), kStatusOk},
         ptp::EngineError::Malformed,
         {}},
        {"over-long container",
         {"< 0c000000020001100100000000000000", Cancel(1), kStatusOk},
         ptp::EngineError::Malformed,
         {}},
        {"wrong kind",
         {"< " + Container(4, 0x1001, 1, {1, 2, 3, 4}), Cancel(1), kStatusOk},
         ptp::EngineError::UnexpectedContainer,
         {}},
        {"wrong code",
         {"< " + Container(2, 0x1002, 1, {1, 2, 3, 4}), Cancel(1), kStatusOk},
         ptp::EngineError::UnexpectedContainer,
         {}},
        {"wrong transaction id",
         {"< " + Container(2, 0x1001, 9, {1, 2, 3, 4}), Cancel(1), kStatusOk},
         ptp::EngineError::TransactionIdMismatch,
         {}},
        {"length field 0xFFFFFFFF",
         {"< ffffffff020001100100000001020304", Cancel(1), kStatusOk},
         ptp::EngineError::TooLarge,
         {}},
        {"zero-length packet where data was due",
         {"< zlp", Cancel(1), kStatusOk},
         ptp::EngineError::Malformed,
         {}},
        {"data, then no response",
         {"< " + Container(2, 0x1001, 1, {1, 2, 3, 4}), "< silent", Cancel(1), kStatusOk},
         ptp::EngineError::Timeout,
         {}},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        std::string text = "> " + Container(1, 0x1002, 0, {1, 0, 0, 0}) + "\n< " +
                           Container(3, 0x2001, 0) + "\n" + (f.commandStalls ? "> stall" : cmd) +
                           "\n";
        for (const auto& line : f.chat)
            text += line + "\n";
        usbtest::Testbed bed;
        bed.Add({}, usbtest::ChatText(text));
        hightarn::UsbBus bus;
        hightarn::UsbOpenError error;
        auto usb = hightarn::UsbTransport::Open(bus, Only(bus), &error);
        ASSERT_TRUE(usb);
        ptp::TransactionEngine engine(*usb, 1s);
        ASSERT_TRUE(engine.Transact({0x1002, 1, {1}}, ptp::DataPhase::None).Ok());
        ptp::Result r = engine.Transact({0x1001, 0, {}}, ptp::DataPhase::In, {}, 4096);
        EXPECT_EQ(r.error, f.error) << ptp::EngineErrorName(r.error);
        EXPECT_EQ(r.responseCode, 0);
        EXPECT_EQ(bed.ClearedHalts(), f.clearedHalts);
        EXPECT_EQ(bed.StepsLeft(), 0u);
        for (const auto& m : bed.Mismatches())
            ADD_FAILURE() << m;
        EXPECT_EQ(usb->Gone(), f.error == ptp::EngineError::Disconnected);
        usb.reset();  // releases the interface and the node, gone or not
    }
}

TEST(UsbSession, ADeviceThatIsGoneRefusesEveryTransferAtOnce) {
    usbtest::Testbed bed;
    bed.Add({}, usbtest::ChatText("gone\n"));
    hightarn::UsbBus bus;
    hightarn::UsbOpenError error;
    auto usb = hightarn::UsbTransport::Open(bus, Only(bus), &error);
    ASSERT_TRUE(usb);
    ptp::TransactionEngine engine(*usb, 1s);
    for (int i = 0; i < 2; ++i) {
        ptp::Result r = engine.Transact({0x1001, 0, {}}, ptp::DataPhase::In, {}, 4096);
        EXPECT_EQ(r.error, ptp::EngineError::Disconnected);
    }
    std::vector<std::uint8_t> event;
    EXPECT_EQ(usb->ReadEvent(event, 1s), ptp::EngineError::Disconnected);
}

TEST(UsbSession, OpenTellsWhyADeviceCannotBeUsed) {
    usbtest::Testbed bed;
    hightarn::UsbBus bus;
    hightarn::UsbOpenError error = hightarn::UsbOpenError::None;
    hightarn::UsbDeviceId missing;
    missing.bus = 1;
    missing.address = 9;
    EXPECT_FALSE(hightarn::UsbTransport::Open(bus, missing, &error));
    EXPECT_EQ(error, hightarn::UsbOpenError::NotFound);
}

TEST(UsbAdvice, NamesTheHolderAndHowToReleaseIt) {
    EXPECT_NE(
        hightarn::BusyAdvice("gvfsd-gphoto2 (process 812)").find("gvfsd-gphoto2 (process 812)"),
        std::string::npos);
    EXPECT_NE(hightarn::BusyAdvice("gvfsd-gphoto2 (process 812)")
                  .find("systemctl --user stop gvfs-gphoto2-volume-monitor"),
              std::string::npos);
    EXPECT_NE(hightarn::BusyAdvice("").find("another program"), std::string::npos);
    EXPECT_TRUE(hightarn::DeviceHolder(250, 250).empty());
}

}  // namespace
