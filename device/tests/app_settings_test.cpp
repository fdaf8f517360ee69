#include "device/app_settings.h"

#include <gtest/gtest.h>

#include "platform/protected_data.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace {

using platform::RegAccess;
using platform::RegHive;
using platform::RegKey;
using platform::RegType;

constexpr std::u16string_view kGuid = u"{00112233-4455-6677-8899-AABBCCDDEEFF}";

TEST(AppSettingsTest, LanguageIsFoundInThe32BitViewAndKept) {
    platform::testing::ScratchDir scratch;
    EXPECT_EQ(GetLanguageSetting(), "");  // nothing there, nothing kept
    {
        auto key = RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Zorvel\\Linkwright",
                                  RegAccess::Write | RegAccess::Wow64_32Key);
        ASSERT_EQ(key.status, platform::RegStatus::Success);
        ASSERT_EQ(key.key.SetString(u"language", u"RU"), platform::RegStatus::Success);
    }
    std::u16string text;
    EXPECT_EQ(ReadRegistryText(RegHive::LocalMachine, u"SOFTWARE\\Zorvel\\Linkwright", u"language",
                               RegistryView::k64Bit, text),
              kRegistryTextFailed);
    EXPECT_EQ(GetLanguageSetting(), "RU");
    {
        auto key = RegKey::Create(RegHive::LocalMachine, u"SOFTWARE\\Zorvel\\Linkwright",
                                  RegAccess::Write | RegAccess::Wow64_32Key);
        ASSERT_EQ(key.key.SetString(u"language", u"FR"), platform::RegStatus::Success);
    }
    EXPECT_EQ(GetLanguageSetting(), "RU");  // the first value found stays
}

TEST(AppSettingsTest, RegistryTextNeedsAStringWithData) {
    platform::testing::ScratchDir scratch;
    auto key = RegKey::Create(RegHive::CurrentUser, u"Software\\Zorvel\\T", RegAccess::AllAccess);
    ASSERT_EQ(key.status, platform::RegStatus::Success);
    std::uint32_t one = 1;
    ASSERT_EQ(key.key.SetValue(u"dword", RegType::Dword, &one, 4), platform::RegStatus::Success);
    ASSERT_EQ(key.key.SetValue(u"empty", RegType::Sz, nullptr, 0), platform::RegStatus::Success);
    ASSERT_EQ(key.key.SetString(u"text", u"abc"), platform::RegStatus::Success);
    std::u16string out = u"old";
    for (auto name : {u"dword", u"empty", u"missing"}) {
        EXPECT_EQ(ReadRegistryText(RegHive::CurrentUser, u"Software\\Zorvel\\T", name,
                                   RegistryView::kDefault, out),
                  kRegistryTextFailed);
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(ReadRegistryText(RegHive::CurrentUser, u"Software\\Zorvel\\T", u"text",
                               RegistryView::kDefault, out),
              0u);
    EXPECT_EQ(out, u"abc");
}

TEST(AppSettingsTest, DevicePasswordIsStoredProtected) {
    platform::testing::ScratchDir scratch;
    EXPECT_EQ(DeviceKeyRegistry::Read(kGuid), "");
    ASSERT_TRUE(DeviceKeyRegistry::Write(kGuid, "p\xc3\xa4ss word"));
    EXPECT_EQ(DeviceKeyRegistry::Read(kGuid), "p\xc3\xa4ss word");
    std::string longPassword(700, 'k');  // sealed, it is longer than the old reader's buffer
    ASSERT_TRUE(DeviceKeyRegistry::Write(kGuid, longPassword));
    EXPECT_EQ(DeviceKeyRegistry::Read(kGuid), longPassword);
    ASSERT_TRUE(DeviceKeyRegistry::Write(kGuid, "p\xc3\xa4ss word"));

    auto key = RegKey::Open(RegHive::LocalMachine,
                            u"SOFTWARE\\Zorvel\\LQ3 Setup\\Device\\" + std::u16string(kGuid),
                            RegAccess::Read | RegAccess::SetValue);
    ASSERT_EQ(key.status, platform::RegStatus::Success);
    platform::RegValue stored;
    ASSERT_EQ(key.key.QueryValue(u"Key", stored), platform::RegStatus::Success);
    EXPECT_EQ(stored.type, RegType::Binary);
    std::u16string wide = u"p\u00e4ss word";
    std::string asBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    std::string blob(stored.data.begin(), stored.data.end());
    EXPECT_EQ(blob.find(asBytes), std::string::npos);
    EXPECT_EQ(blob.find("word"), std::string::npos);

    // An old value kept as plain UTF-16 text is still read.
    std::u16string plain = u"legacy\0tail";
    ASSERT_EQ(key.key.SetValue(u"Key", RegType::Binary, plain.data(),
                               static_cast<std::uint32_t>(plain.size() * 2)),
              platform::RegStatus::Success);
    EXPECT_EQ(DeviceKeyRegistry::Read(kGuid), "legacy");

    // A protected value that does not open gives no password, not its bytes.
    stored.data.back() ^= 1;
    ASSERT_EQ(key.key.SetValue(u"Key", RegType::Binary, stored.data), platform::RegStatus::Success);
    EXPECT_EQ(DeviceKeyRegistry::Read(kGuid), "");
    EXPECT_FALSE(DeviceKeyRegistry::Write(u"", "x"));
}

}  // namespace
