// The simulated camera's pairing operations, as the pairing client uses them.
#include <gtest/gtest.h>

#include "camera_session.h"

namespace ptpip {
namespace {

using Bytes = std::vector<std::uint8_t>;

using Session = testing::CameraSession;

// Follows a pairing from the client's side: device info until it is ready, the session, the
// digits, the decision, then the event that ends it.
TEST(CameraPairingOpsTest, DigitsDecisionAndEndOfPairing) {
    ptpipcam::CameraOptions o;
    o.pairingDigits = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};  // more than a client shows
    // The first two requests get zeros in place of the device info, so the third is the first real
    // one.
    o.notReadyDeviceInfos = 2;
    auto cam = ptpipcam::Camera::Start(o);
    Session s(*cam);
    Bytes info;
    for (int i = 0; i < 2; ++i) {
        s.Run(0x1001, {}, &info);
        EXPECT_EQ(info, Bytes(info.size(), 0)) << "not ready yet";
    }
    s.Run(0x1001, {}, &info);
    EXPECT_EQ(info, ptpipcam::BuildDeviceInfo(o));
    ASSERT_GE(info.size(), 120u);  // the client checks three 32-byte runs in it

    EXPECT_EQ(s.Run(0x1002, {1}), 0x2001);
    Bytes digits;
    EXPECT_EQ(s.Run(ptpipcam::kOpGetPairingDigits, {}, &digits), 0x2001);
    // A four-byte little-endian count comes first, then one byte for each digit; 12 fits in its
    // lowest byte.
    ASSERT_EQ(digits.size(), 4u + 12u);
    EXPECT_EQ(digits[0], 12);
    EXPECT_EQ(Bytes(digits.begin() + 4, digits.end()), o.pairingDigits);
    EXPECT_EQ(s.Run(ptpipcam::kOpCompletePairing, {0x2001}), 0x2001);
    // The parameter is the client's verdict. A refusal is also answered with 0x2001, and both
    // verdicts are logged in order.
    EXPECT_EQ(s.Run(ptpipcam::kOpCompletePairing, {0x2002}), 0x2001);
    EXPECT_EQ(cam->Log().pairingResults, (std::vector<std::uint32_t>{0x2001, 0x2002}));

    cam->SendEvent(ptpipcam::kEventPairingEnded, 0);
    PTPI_EVENT e{};
    ASSERT_EQ(s.d->vtbl->GetEvt(s.d, &e), ptpi::kOk);
    EXPECT_EQ(e.eventCode, ptpipcam::kEventPairingEnded);
}

}  // namespace
}  // namespace ptpip
