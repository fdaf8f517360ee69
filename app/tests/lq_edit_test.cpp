#include "app/lq_edit.h"

#include <gtest/gtest.h>

#include "ui/dialog.h"
#include "ui/testing/driver.h"

namespace {

namespace drive = ui::testing;

TEST(CLQXEditRule, PrintableAsciiOnly) {
    struct Case {
        std::u16string text;
        bool allowed;
    } cases[] = {{u"", true},         {u"Abc 123 ~!", true}, {u"caf\u00e9", false},
                 {u"a\u00a5", false}, {u"tab\t", false},     {u"line\n", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CLQXEdit::IsAllowedText(c.text), c.allowed);
}

struct AppFirst {
    AppFirst() { drive::EnsureApplication(); }
};

// A real edit box with the pages' filter, as a password box is made.
class LQXEditBox : public ::testing::Test {
protected:
    LQXEditBox() {
        d.AddEdit(1, {.filter = &CLQXEdit::Control(), .limit = 8});
        d.AddEdit(2, {.filter = &CLQXEdit::Control(), .password = true});
        d.SetLayout({{ui::Line(1, 150), ui::Line(2, 150)}});
        d.ShowWindow(true);
        d.PlaceLayout();
        drive::Pump(20);
    }
    ~LQXEditBox() override { d.ShowWindow(false); }
    AppFirst app_;
    ui::Dialog d;
};

TEST_F(LQXEditBox, TypedKeysOutsideAsciiInsertNothing) {
    struct Case {
        const char* typed;
        const char* expected;
    } cases[] = {{"abc", "abc"},  // lower case goes in unchanged
                 {"A b~", "A b~"},
                 {"caf\xC3\xA9", "caf"},
                 {"\xC3\xA9t\xC3\xA9", "t"},
                 {"123456789", "12345678"}};
    for (const Case& c : cases) {
        d.SetText(1, "");
        drive::TypeText(d, 1, c.typed);
        EXPECT_EQ(d.GetText(1), c.expected) << c.typed;
    }
    d.SetText(1, "");
    drive::TypeChar(d, 1, u'\u00A5');  // yen sign
    EXPECT_EQ(d.GetText(1), "");
}

TEST_F(LQXEditBox, BackspaceAndPasteKeysReachTheBox) {
    d.SetText(2, "");
    drive::TypeText(d, 2, "abc");
    drive::PressBackspace(d, 2);
    EXPECT_EQ(d.GetText(2), "ab");
    drive::PasteText(d, 2, "xyz");
    EXPECT_EQ(d.GetText(2), "abxyz");
}

TEST_F(LQXEditBox, PasteIsRefusedWholeWhenAnyCharacterIsNotAllowed) {
    struct Case {
        const char* clip;
        const char* expected;
    } cases[] = {{"abc", "abc"}, {"abc\n", ""}, {"abc\r\n", ""}, {"ab\tc", ""}, {"ab\xC3\xA9", ""}};
    for (const Case& c : cases) {
        d.SetText(1, "");
        drive::PasteText(d, 1, c.clip);
        EXPECT_EQ(d.GetText(1), c.expected) << c.clip;
    }
}

}  // namespace
