// The computer's PTP-IP identity through the device-manager library beside
// the test program, and the length the welcome page checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "device/ptpip_transport.h"
#include "platform/folders.h"
#include "platform/testing/scratch.h"

namespace {

TEST(PtpipTransportTest, IdLengthCountsHexCharactersOutsideTheMarks) {
    struct Row {
        std::u16string text;
        std::size_t length;
    } rows[] = {
        {u"{04030201-0605-0807-090A-0B0C0D0E0F10}", 16},
        {u"04030201-0605-0807-090A-0B0C0D0E0F10", 16},
        {u"{0403-02}", 3},
        {u"{040}", 1},  // an odd count is halved down
        {u"{}--", 0},
        {u"", 0},
        {u"\x01\x02\x0F\x80\x100", 0},  // none of bits 0x10, 0x20, 0x40
    };
    for (const auto& row : rows)
        EXPECT_EQ(PtpipTransport::IdLengthOf(row.text), row.length)
            << std::string(row.text.begin(), row.text.end());
}

class PtpipTransportLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("LW_HIGHTARN_PTPIP_ID"); }
    void TearDown() override { unsetenv("LW_HIGHTARN_PTPIP_ID"); }
    platform::testing::ScratchDir scratch_;
};

TEST_F(PtpipTransportLibraryTest, TheLibrarysTransportGivesAGuidText) {
    std::error_code ec;
    if (!std::filesystem::exists(platform::ProgramFolder() / "libZvPtpip.so", ec))
        GTEST_SKIP() << "libZvPtpip.so is not built";
    std::u16string id;
    ASSERT_TRUE(PtpipTransport().GetDeviceId(id));
    EXPECT_EQ(id.size(), 38u);
    EXPECT_EQ(PtpipTransport().GetTransportIdLength(), 16u);
    // Each call makes and releases its own transport; the identity stays.
    std::u16string again;
    ASSERT_TRUE(PtpipTransport().GetDeviceId(again));
    EXPECT_EQ(again, id);
}

TEST_F(PtpipTransportLibraryTest, IdentitiesTheLibraryGives) {
    struct Row {
        const char* given;
        bool had;
        std::size_t length;
    } rows[] = {
        {"{00112233-4455-6677-8899-AABBCCDDEEFF}", true, 16},
        {"{0011-2233}", true, 4},
        {"", true, 0},
        {"none", false, 0},  // no transport at all
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        setenv("LW_HIGHTARN_PTPIP_ID", row.given, 1);
        std::u16string id;
        EXPECT_EQ(PtpipTransport().GetDeviceId(id), row.had);
        EXPECT_EQ(PtpipTransport().GetTransportIdLength(), row.length);
    }
}

}  // namespace
