#include "device/profile_session_adapter.h"

#include <gtest/gtest.h>

#include "device/device_session.h"
#include "device/profile_text_file.h"
#include "device/profile_xml_file.h"
#include "device/responder_config.h"
#include "platform/testing/scratch.h"
#include "test_data.h"

namespace {

// With no context registered, the files import into the program's own session.
TEST(ProfileSessionAdapterTest, FilesImportIntoTheDeviceSession) {
    platform::testing::ScratchDir scratch;
    DeviceSession& session = DeviceSession::Instance();
    session.SetEditKind(1);
    session.SetHardwareKind(-1);
    ASSERT_EQ(PrintProfileTXT(DataPath("profile_ftp_wlan.txt")).Read(kHardwareFlagsUnknown),
              kProfileImported);
    ASSERT_NE(session.GetEditedProfile(), nullptr);
    EXPECT_EQ(session.GetEditedProfile()->GetProfileName(), "Studio, \"A\"");
    EXPECT_EQ(session.GetHardwareKind(), 2);
    ASSERT_EQ(session.GetEditedProfile()->GetHostList().size(), 1u);

    session.SetHardwareKind(-1);
    ASSERT_EQ(PrintProfileXML(DataPath("profile_ptpip_lan.xml")).Read(kHardwareFlagsUnknown),
              kProfileImported);
    EXPECT_EQ(session.GetEditedProfile()->GetProfileName(), "Tethered");
    EXPECT_EQ(session.GetHardwareKind(), 3);

    SetProfileFileHeaderTexts("Title", "3.4");
    std::string path = (scratch / "out.xml").string();
    PrintProfileXML out(path);
    ASSERT_TRUE(out.Write(*session.GetEditedProfile()));
    ASSERT_TRUE(out.ReadFile(path));
    EXPECT_NE(out.GetContent().find("  <applicationName>Title W</applicationName>\n"
                                    "  <applicationVersion>3.4</applicationVersion>\n"),
              std::string::npos);
}

TEST(ProfileSessionAdapterTest, GuidTextsReadBackAsTheirBytes) {
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x11 * i + 1);
    std::u16string text = GuidBytesToText(bytes);
    std::array<std::uint8_t, 16> back{};
    ASSERT_TRUE(GuidTextToBytes(text, back));
    EXPECT_EQ(back, bytes);
    ASSERT_TRUE(GuidTextToBytes(text.substr(1, 36), back));
    EXPECT_EQ(back, bytes);
    for (std::u16string_view bad :
         {u"", u"{00112233-4455-6677-8899-AABBCCDDEEF}", u"{00112233x4455-6677-8899-AABBCCDDEEFF}",
          u"{0011223G-4455-6677-8899-AABBCCDDEEFF}"})
        EXPECT_FALSE(GuidTextToBytes(bad, back));
}

}  // namespace
