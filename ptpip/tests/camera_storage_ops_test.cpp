// The simulated camera's storage side as a storage host uses it: the
// next-object operation offering what is still to be sent, GetObjectInfo,
// GetPartialObject, and a connection that drops in the middle of an object.
// Expected bytes are written out here, apart from both sides' code.
#include <gtest/gtest.h>

#include "camera_session.h"

namespace ptpip {
namespace {

// The command, response and event structs are packed: their fields go to the
// assertions by value (+field), as a reference to one may be misaligned.

using testing::Bytes;
using testing::CameraSession;

constexpr std::uint16_t kNextObject = 0x9010, kGetObjectInfo = 0x1008, kGetPartialObject = 0x101B,
                        kOpenSession = 0x1002;
// Response codes sent by the camera, as returned by Run. This kOk is not ptpi::kOk, which is the
// library's own result and what Try returns.
constexpr std::uint16_t kOk = 0x2001, kGeneralError = 0x2002, kSessionNotOpen = 0x2003,
                        kIncomplete = 0x2007, kInvalidHandle = 0x2009;

void Append(Bytes& b, std::initializer_list<std::uint8_t> more) {
    b.insert(b.end(), more);
}
void AppendU32(Bytes& b, std::uint32_t v) {
    Append(b,
           {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
// A PTP string: a count of characters that includes the closing zero, then two bytes for each.
// "A.JPG" gives the count 6 and 12 bytes; an empty string is a single 0 with no terminator. The
// count is one byte, so names must stay within 254 characters.
void AppendString(Bytes& b, const std::string& s) {
    if (s.empty())
        return Append(b, {0});
    b.push_back(std::uint8_t(s.size() + 1));
    for (char c : s)
        Append(b, {std::uint8_t(c), 0});
    Append(b, {0, 0});
}
// The leading 2 says that an object follows; the last string is empty in every offer here.
// Offer(1, "A.JPG", 3, "DCIM") comes to 1 + 4 + 13 + 4 + 11 + 1 = 34 bytes.
Bytes Offer(std::uint32_t handle, const std::string& name, std::uint32_t size,
            const std::string& second) {
    Bytes b = {2};
    AppendU32(b, handle);
    AppendString(b, name);
    AppendU32(b, size);
    AppendString(b, second);
    AppendString(b, "");
    return b;
}
const Bytes kNoMore = {1};

// Handles count from 1 in this order, and HUGE.MOV uses up handle 3 although it is not offered, so
// B.MOV is 4. A file with bytes of its own is offered with their length; B.MOV has none and takes
// the size given here.
ptpipcam::CameraOptions Store() {
    ptpipcam::CameraOptions o;
    o.files = {
        {"A.JPG", {10, 11, 12}, 0, "DCIM"},
        {"EMPTY.TXT", {}, 0, ""},
        {"HUGE.MOV", {}, 5ull << 30, ""},  // beyond 32 bits: never offered
        {"B.MOV", {}, 3u << 20, "100"},
    };
    return o;
}

TEST(CameraStorageOpsTest, NextObjectOffersWhatIsNotTakenAndPassesOverFailures) {
    auto cam = ptpipcam::Camera::Start(Store());
    ASSERT_TRUE(cam);
    Bytes data;
    {
        CameraSession s(*cam);
        // Refused before a session is open, and the result it carries is not logged either.
        EXPECT_EQ(s.Run(kNextObject, {kOk}), kSessionNotOpen);
        ASSERT_EQ(s.Run(kOpenSession, {1}), kOk);
        // The table of the conversation: the host's result for the object
        // before, and what the camera offers next.
        struct Step {
            // The result is about the object offered by the call before, so the first one has
            // nothing to apply to. In the second step kGeneralError is the verdict on A.JPG, and
            // the camera moves on to EMPTY.TXT.
            std::uint32_t result;
            Bytes offer;
        } steps[] = {
            {kOk, Offer(1, "A.JPG", 3, "DCIM")},
            {kGeneralError, Offer(2, "EMPTY.TXT", 0, "")},  // A.JPG passed over
            {kOk, Offer(4, "B.MOV", 3u << 20, "100")},
            {kIncomplete, kNoMore},
            {kOk, kNoMore},
        };
        for (const auto& step : steps) {
            EXPECT_EQ(s.Run(kNextObject, {step.result}, &data), kOk);
            EXPECT_EQ(data, step.offer) << "after result " << std::hex << step.result;
        }
    }
    // A new connection offers again what was not taken.
    CameraSession again(*cam);
    // Only EMPTY.TXT was taken with kOk. A.JPG failed and B.MOV was incomplete, so those two come
    // round again under their old handles.
    ASSERT_EQ(again.Run(kOpenSession, {1}), kOk);
    EXPECT_EQ(again.Run(kNextObject, {kOk}, &data), kOk);
    EXPECT_EQ(data, Offer(1, "A.JPG", 3, "DCIM"));
    EXPECT_EQ(again.Run(kNextObject, {kOk}, &data), kOk);
    EXPECT_EQ(data, Offer(4, "B.MOV", 3u << 20, "100"));
    EXPECT_EQ(again.Run(kNextObject, {kOk}, &data), kOk);
    EXPECT_EQ(data, kNoMore);

    // Nine calls were made but five results are logged: only those that followed an offer count.
    auto results = cam->Log().objectResults;
    std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"A.JPG", kGeneralError}, {"EMPTY.TXT", kOk}, {"B.MOV", kIncomplete},
        {"A.JPG", kOk},           {"B.MOV", kOk},
    };
    EXPECT_EQ(results, expected);
}

TEST(CameraStorageOpsTest, ObjectInfoAndPartialReads) {
    auto cam = ptpipcam::Camera::Start(Store());
    ASSERT_TRUE(cam);
    CameraSession s(*cam);
    ASSERT_EQ(s.Run(kOpenSession, {1}), kOk);
    Bytes info;
    ASSERT_EQ(s.Run(kGetObjectInfo, {1}, &info), kOk);
    ASSERT_GE(info.size(), 52u);
    EXPECT_EQ(info[6] | info[7] << 8, 0) << "protection status";
    // The size is little-endian, so the three bytes of A.JPG read 3, 0, 0, 0.
    EXPECT_EQ((Bytes{info.begin() + 8, info.begin() + 12}), (Bytes{3, 0, 0, 0})) << "size";

    // An offset at or past the end is no error: the camera answers kOk with no data. Generated
    // content has offset % 251 at each offset. 2^20 % 251 is 149, so the read of B.MOV from 2^20 +
    // 1 expects 150, 151, 152.
    struct Case {
        std::uint32_t handle, offset, max;
        std::uint16_t code;
        Bytes bytes;
    } cases[] = {
        {1, 0, 100, kOk, {10, 11, 12}},
        {1, 1, 1, kOk, {11}},
        {1, 3, 100, kOk, {}},  // at the end: nothing, and says so
        {1, 9, 100, kOk, {}},
        {4,
         (1u << 20) + 1,
         3,
         kOk,
         {(1 << 20) % 251 + 1, (1 << 20) % 251 + 2, (1 << 20) % 251 + 3}},
        {9, 0, 1, kInvalidHandle, {}},
    };
    for (const auto& c : cases) {
        Bytes got;
        PTPI_RESPONSE r{};
        EXPECT_EQ(s.Run(kGetPartialObject, {c.handle, c.offset, c.max}, &got, &r), c.code)
            << c.handle << " at " << c.offset;
        EXPECT_EQ(got, c.bytes) << c.handle << " at " << c.offset;
        if (c.code == kOk) {
            ASSERT_EQ(+r.paramCount, 1u);
            // The first response parameter repeats the number of bytes sent, so a host can tell an
            // empty read from a lost one.
            EXPECT_EQ(+r.params[0], c.bytes.size());
        }
    }
}

TEST(CameraStorageOpsTest, DropInTheMiddleOfAnObjectThenResume) {
    ptpipcam::CameraOptions o;
    constexpr std::uint32_t kChunk = 1 << 20, kSize = 3 * kChunk;
    o.files = {{"B.MOV", {}, kSize, ""}};
    // At 1.5 MiB the first chunk of 1 MiB passes whole and the connection breaks halfway through
    // the second.
    o.dropAfterObjectBytes = kChunk + kChunk / 2;
    auto cam = ptpipcam::Camera::Start(o);
    ASSERT_TRUE(cam);
    std::uint32_t got = 0;
    {
        CameraSession s(*cam);
        ASSERT_EQ(s.Run(kOpenSession, {1}), kOk);
        Bytes part;
        PTPI_RESPONSE r{};
        // Try and not Run, as Run would record the expected library failure of the next read as a
        // test failure.
        ASSERT_EQ(s.Try(kGetPartialObject, {1, 0, kChunk}, &part, r), ptpi::kOk);
        got += static_cast<std::uint32_t>(part.size());
        // got is not moved on by the broken read, so the resume starts at 1 MiB and asks for the
        // whole second chunk again.
        EXPECT_NE(s.Try(kGetPartialObject, {1, got, kChunk}, &part, r), ptpi::kOk)
            << "the connection should have dropped";
    }
    EXPECT_EQ(cam->Log().drops, 1);
    CameraSession s(*cam);
    ASSERT_EQ(s.Run(kOpenSession, {1}), kOk);
    Bytes data;
    EXPECT_EQ(s.Run(kNextObject, {kOk}, &data), kOk);
    EXPECT_EQ(data, Offer(1, "B.MOV", kSize, "")) << "not taken: offered again";
    bool pattern = true;
    while (got < kSize) {
        Bytes part;
        ASSERT_EQ(s.Run(kGetPartialObject, {1, got, kChunk}, &part), kOk);
        // An empty part would leave got unchanged and the loop would not end.
        ASSERT_FALSE(part.empty());
        for (std::size_t i = 0; i < part.size(); i += 997)
            pattern = pattern && part[i] == (got + i) % 251;
        got += static_cast<std::uint32_t>(part.size());
    }
    EXPECT_TRUE(pattern);
    // The second connection alone carries 2 MiB, past the 1.5 MiB limit, and still no second drop
    // is counted.
    EXPECT_EQ(cam->Log().drops, 1) << "drops once in the camera's run";
}

}  // namespace
}  // namespace ptpip
