#include "installer/phrasebin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::u16string Lookup(const std::u16string& key, int bytes = 2048) {
    std::u16string buffer(static_cast<std::size_t>(bytes) / 2, u'#');
    GetStringResource(key.c_str(), buffer.data(), bytes);
    return buffer.substr(0, buffer.find(u'\0'));
}

TEST(Phrasebin, LooksUpTextsByExactKey) {
    struct Case {
        std::u16string key;
        std::u16string text;
    };
    const Case cases[] = {
        {u"IDS_UI_BUTTON_CANCEL", u"Cancel"},
        {u"IDS_UI_PRODUCT_NAME", u"Linkwright"},
        {u"IDS_UI_ENVIRONMENT_SETTING_MSG", u"Restore the default settings?"},
        // Placeholders stay in the text.
        {u"IDS_UI_WELCOME_CAPTION", u"Welcome to the %PRODUCT_NAME% installer"},
        // Case matters, and a key the table lacks comes back as given.
        {u"ids_ui_button_cancel", u"ids_ui_button_cancel"},
        {u"IDS_UI_BUTTON_CANCEL ", u"IDS_UI_BUTTON_CANCEL "},
        {u"IDS_NOT_THERE", u"IDS_NOT_THERE"},
        {u"", u""},
        // A row without a text in this build gives the empty text.
        {u"IDS_UI_BUTTON_YES", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.key), c.text) << std::string(c.key.begin(), c.key.end());
}

TEST(Phrasebin, NeverWritesPastTheBuffer) {
    // 8 bytes hold three units and the terminator; the sentinels after them stay.
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    GetStringResource(u"IDS_UI_REGION_EXPLANATION", buffer, 8);
    EXPECT_EQ(std::u16string(buffer), u"Cho");
    EXPECT_EQ(buffer[4], u'#');
    GetStringResource(u"IDS_UI_BUTTON_OK", nullptr, 100);  // ignored
    buffer[0] = u'#';
    GetStringResource(u"IDS_UI_BUTTON_OK", buffer, 1);  // no room for a terminator
    EXPECT_EQ(buffer[0], u'#');
}

TEST(Phrasebin, MapListsEveryRowInTableOrder) {
    const int count = GetStringCount();
    ASSERT_EQ(count, 175);
    std::vector<std::u16string> keys(count), texts(count);
    GetStringResourceMap(keys.data(), texts.data());
    EXPECT_EQ(keys[0], u"IDS_UI_PRODUCT_NAME");
    EXPECT_EQ(keys[1], u"IDS_UI_PRODUCT_VERSION");
    EXPECT_EQ(keys[3], u"IDS_UI_BUTTON_YES");
    EXPECT_EQ(texts[3], u"");
    EXPECT_EQ(keys[count - 1], u"IDS_UI_ENVIRONMENT_SETTING_MSG");
    std::set<std::u16string> unique;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(unique.insert(keys[i]).second) << "duplicate key at row " << i;
        EXPECT_EQ(keys[i].rfind(u"IDS_", 0), 0u);
        // The map and the single lookup agree on every row.
        EXPECT_EQ(Lookup(keys[i]), texts[i].empty() ? u"" : texts[i]) << i;
    }
}

}  // namespace
