/*
 * Tests ui::Dialog from the outside: real Qt widgets get clicks, keys and pastes through the test
 * driver, and the effect is read back through the dialog's own methods. The fixture shows one
 * dialog with many kinds of control, which the tests name by the ids given in SetUp. Its handlers
 * record their calls, so a test can count them and check their order. Posted messages and timer
 * ticks arrive while a test pumps, hence the waits with PumpUntil.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <thread>
#include <vector>

#include "ui/testing/driver.h"

namespace {

using ui::testing::Pump;

// Stores handler calls in the order they came. The vectors have no lock: threads started by the
// tests only post, and are joined before the records are read.
class Recorder : public ui::Dialog {
public:
    using ui::Dialog::Dialog;
    std::vector<std::pair<int, ui::Notify>> commands;
    std::vector<std::uint32_t> messages;
    std::vector<int> timers;
    int escapes = 0;

protected:
    void OnCommand(int id, ui::Notify n) override { commands.push_back({id, n}); }
    bool OnMessage(std::uint32_t m, std::uintptr_t, std::intptr_t) override {
        messages.push_back(m);
        return true;
    }
    void OnTimer(int id) override { timers.push_back(id); }
    bool OnEscape() override {
        ++escapes;
        return true;
    }
};

// Refuses the letter x typed, and any paste holding it; counts what it was asked.
class NoLetterX : public ui::EditFilter {
public:
    bool OnChar(char16_t c) const override {
        ++chars;
        return c != u'x';
    }
    bool OnPaste(std::u16string_view text) const override {
        pastes.emplace_back(text);
        return text.find(u'x') == std::u16string_view::npos;
    }
    mutable int chars = 0;
    mutable std::vector<std::u16string> pastes;
};

// Exists for its constructor: as a member declared before the dialog, it makes the application
// before the first widget is built.
struct AppFirst {
    AppFirst() { ui::testing::EnsureApplication(); }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        d.AddStatic(1, "Caption");
        d.AddButton(2, "Go");
        d.AddRadio(3, "First choice with a long text that has to wrap over more than one line");
        d.AddRadio(4, "Second");
        d.AddCheck(5, "Tick");
        d.AddEdit(6, {.filter = &filter, .limit = 8});
        d.AddEdit(7, {.filter = &filter, .password = true});
        d.AddEdit(8, {.readOnly = true});
        d.AddDropList(9);
        d.AddProgress(10);
        d.AddEdit(11);
        d.SetLayout({{ui::Line(1, 300),
                      ui::Line(2),
                      ui::Line(3, 300),
                      ui::Line(4, 300),
                      ui::Line(5),
                      {{ui::LayoutItem::Spacer(ui::Size::Pct(10)),
                        ui::LayoutItem::Control(6, ui::Size::Px(150))}},
                      ui::Line(7, 150),
                      ui::Line(8, 150),
                      ui::Line(9),
                      ui::Line(10, 200),
                      ui::Line(11, 150)}});
        d.ShowWindow(true);
        d.PlaceLayout();
        Pump(20);
    }
    // The declaration order matters. Members are destroyed in reverse, so the dialog goes first
    // and the filter, to which its boxes were given a pointer, outlives it.
    NoLetterX filter;
    AppFirst app_;
    Recorder d;
};

TEST_F(DialogTest, ControlsAreAddressedById) {
    d.SetText(1, "New caption");
    EXPECT_EQ(d.GetText(1), "New caption");
    d.Enable(2, false);
    EXPECT_FALSE(d.IsEnabled(2));
    d.ShowControl(5, false);
    EXPECT_FALSE(d.IsControlVisible(5));
    EXPECT_FALSE(d.HasControl(99));
    d.SetText(99, "ignored");  // an unknown id changes nothing
    EXPECT_EQ(d.GetText(99), "");
}

TEST_F(DialogTest, ClicksReachTheCommandHandler) {
    ui::testing::Click(d, 2);
    ui::testing::Click(d, 4);
    ui::testing::ClickLabel(d, 3);
    // Three clicks, three commands: radio 4 losing its mark to radio 3 reports nothing, and
    // neither did building the dialog.
    ASSERT_EQ(d.commands.size(), 3u);
    EXPECT_EQ(d.commands[0].first, 2);
    EXPECT_EQ(d.commands[1].first, 4);
    EXPECT_EQ(d.commands[2].first, 3);
    EXPECT_TRUE(d.IsChecked(3));
    EXPECT_FALSE(d.IsChecked(4));  // radios are one exclusive group
    d.Enable(2, false);
    ui::testing::Click(d, 2);
    EXPECT_EQ(d.commands.size(), 3u);  // a disabled button sends nothing
}

// Qt's exclusive button groups refuse to uncheck their checked button, so the dialog has to get
// past that rule to reach a state with no radio chosen.
TEST_F(DialogTest, RadioCanBeUncheckedByTheProgram) {
    d.SetCheck(3, true);
    d.SetCheck(3, false);
    EXPECT_FALSE(d.IsChecked(3));
    EXPECT_FALSE(d.IsChecked(4));
}

// The box asks its filter about every typed key and every paste as a whole;
// a box without a filter takes any text.
TEST_F(DialogTest, EditAsksItsFilterForTypedAndPastedText) {
    // Typed rows: both x are refused singly, the ninth digit falls to the limit of 8, and é (C3 A9
    // in UTF-8) is accepted. A paste is taken or refused whole, so "abxc" leaves nothing rather
    // than "abc", and a tab inside a paste is kept.
    struct Case {
        bool paste;
        const char* text;
        const char* expected;
    } cases[] = {{false, "axbx", "ab"},
                 {false, "123456789", "12345678"},
                 {false, "caf\xC3\xA9", "caf\xC3\xA9"},
                 {true, "abc", "abc"},
                 {true, "abxc", ""},
                 {true, "ab\tc", "ab\tc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        d.SetText(6, "");
        filter.pastes.clear();
        if (c.paste) {
            ui::testing::PasteText(d, 6, c.text);
            ASSERT_EQ(filter.pastes.size(), 1u) << "one question for the whole paste";
            EXPECT_EQ(filter.pastes[0], QString::fromUtf8(c.text).toStdU16String());
        } else {
            ui::testing::TypeText(d, 6, c.text);
        }
        EXPECT_EQ(d.GetText(6), c.expected);
    }
    // Boxes 6 and 7 share one filter, so the count starts afresh here. It is asked about x, y and
    // z, which makes three; x is refused and yz stays.
    filter.chars = 0;
    d.SetText(7, "");
    ui::testing::TypeText(d, 7, "xyz");
    EXPECT_EQ(filter.chars, 3) << "the password box asks too";
    EXPECT_EQ(d.GetText(7), "yz");

    ui::testing::TypeText(d, 11, "x\xC3\xA9");
    ui::testing::PasteText(d, 11, "x\ty");
    // The paste goes in behind the typed xé. The escape \xA9 ends before x because x is not a hex
    // digit; a letter from a to f would become part of it.
    EXPECT_EQ(d.GetText(11), "x\xC3\xA9x\ty");
}

// The mask concerns the display alone: GetText still returns the real text. The character comes
// from the style, which is asked with this box as argument.
TEST_F(DialogTest, PasswordBoxShowsAsterisks) {
    ui::testing::TypeText(d, 7, "secret");
    EXPECT_EQ(d.GetText(7), "secret");
    auto* host = static_cast<QWidget*>(d.NativeHandle());
    auto* edit = host->findChild<QLineEdit*>("7");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), '*');
}

// A text set by the program notifies just as a typed one does, once for each.
TEST_F(DialogTest, ChangeNotificationComesForTypedAndSetText) {
    d.commands.clear();
    d.SetText(6, "x");
    ui::testing::TypeText(d, 6, "y");
    ASSERT_EQ(d.commands.size(), 2u);
    EXPECT_EQ(d.commands[0], std::make_pair(6, ui::Notify::Changed));
}

// Adding entries selects none, though a bare QComboBox would select the first. Entries keep the
// order they were added in, so "Office Laser" has index 1, and a search must match the whole text:
// "Office" finds nothing.
TEST_F(DialogTest, DropListFindsTextIgnoringCase) {
    d.ListAdd(9, "Printer One");
    d.ListAdd(9, "Office Laser");
    EXPECT_EQ(d.ListSelected(9), -1);
    EXPECT_EQ(d.ListFindExact(9, "office laser"), 1);
    EXPECT_EQ(d.ListFindExact(9, "Office"), -1);
    d.ListSelect(9, 1);
    EXPECT_EQ(d.GetText(9), "Office Laser");
}

TEST_F(DialogTest, ProgressAndFonts) {
    d.ProgressSetRange(10, 0, 100);
    d.ProgressSetPos(10, 99);
    d.ProgressDelta(10, 1);
    EXPECT_EQ(d.ProgressPos(10), 100);
    d.SetFont(1, 12, true);
    EXPECT_DOUBLE_EQ(d.FontPoints(1), 12);
    EXPECT_TRUE(d.FontBold(1));
    d.SetTextColour(1, ui::kMessageRed);
    EXPECT_EQ(d.TextColour(1), ui::kMessageRed);
}

TEST_F(DialogTest, LayoutPlacesRowsTopToBottom) {
    const ui::Rect caption = d.ControlRect(1), button = d.ControlRect(2), edit = d.ControlRect(6);
    EXPECT_LE(caption.bottom, button.top);
    EXPECT_EQ(caption.Width(), 300);
    EXPECT_GT(edit.left, caption.left);  // behind the percent spacer
    // A wrapped choice is taller than a one-line one, so no text is cut off.
    EXPECT_GT(d.ControlRect(3).Height(), d.ControlRect(4).Height());
    ui::testing::SaveScreenshot(d, "ui_dialog_controls");
}

// The thread is joined before the test pumps, so the messages wait in the queue; 0x8000 to 0x80C7
// must then come out complete and in order.
TEST_F(DialogTest, PostedMessagesArriveInOrderFromAnyThread) {
    std::thread t([this] {
        for (std::uint32_t i = 0; i < 200; ++i)
            d.Post(0x8000 + i, 0, 0);
    });
    t.join();
    ASSERT_TRUE(ui::testing::PumpUntil([this] { return d.messages.size() == 200; }));
    for (std::uint32_t i = 0; i < 200; ++i)
        ASSERT_EQ(d.messages[i], 0x8000 + i);
}

TEST_F(DialogTest, TimersTickUntilKilled) {
    d.SetTimer(42, 10);
    ASSERT_TRUE(ui::testing::PumpUntil([this] { return d.timers.size() >= 3; }));
    d.KillTimer(42);
    const auto n = d.timers.size();
    // Time for about five more ticks of 10 ms; a killed timer must add none.
    Pump(50);
    EXPECT_EQ(d.timers.size(), n);
    EXPECT_EQ(d.timers.front(), 42);
}

// The key goes to an edit box, not to the window, and the handler must still hear of it exactly
// once.
TEST_F(DialogTest, EscapeGoesToTheHandler) {
    ui::testing::PressEscape(d, 6);
    EXPECT_EQ(d.escapes, 1);
}

// The page has no Escape handler of its own, so the frame around it must get the key, once. The
// frame is declared first so that it outlives the page made with a pointer to it.
TEST(ChildDialog, EscapeOnAChildReachesItsFrame) {
    ui::testing::EnsureApplication();
    Recorder frame;
    frame.SetLayout({{{{ui::LayoutItem::Embed(5)}, ui::Align::Left, ui::VAlign::Top, true}}});
    ui::Dialog page(&frame);
    page.AddEdit(1);
    page.SetLayout({{ui::Line(1, 100)}});
    page.AttachTo(frame, 5);
    page.ShowWindow(true);
    frame.ShowWindow(true);
    Pump(10);
    ui::testing::PressEscape(page, 1);
    EXPECT_EQ(frame.escapes, 1);
}

TEST(ChildDialog, MovedControlReturnsToItsSlot) {
    ui::testing::EnsureApplication();
    ui::Dialog d;
    d.AddButton(1, "Next");
    d.AddButton(2, "Cancel");
    d.SetLayout({{{{ui::LayoutItem::Control(1), ui::LayoutItem::Control(2)}}}});
    d.ShowWindow(true);
    Pump(10);
    const ui::Rect next = d.ControlRect(1), cancel = d.ControlRect(2);
    d.MoveControl(1, cancel);
    // Pumping after the move shows that pending layout work does not put the control back.
    Pump(10);
    EXPECT_EQ(d.ControlRect(1), cancel);
    d.MoveControl(1, next);
    Pump(10);
    EXPECT_EQ(d.ControlRect(1), next);
}

}  // namespace

namespace {

// Messages posted through the bare window handle and through Dialog::Post must share one order.
// Post is called after the join, so 0x9100 has to arrive last, behind 0x9000 to 0x9031. The thread
// holds a copy of the handle and does not touch the dialog.
TEST_F(DialogTest, PlatformPostsToTheWindowHandleArriveInOrder) {
    const platform::TargetHandle h = d.Handle();
    std::thread t([h] {
        for (std::uint32_t i = 0; i < 50; ++i)
            platform::PostMessage(h, 0x9000 + i, i, 0);
    });
    t.join();
    d.Post(0x9100, 0, 0);
    ASSERT_TRUE(ui::testing::PumpUntil([this] { return d.messages.size() == 51; }));
    for (std::uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(d.messages[i], 0x9000 + i);
    EXPECT_EQ(d.messages.back(), 0x9100u);
}

}  // namespace

namespace {

// A check box drawn over its dialog's ground leaves nothing behind when the
// focus moves on: its focus frame goes, and the ground under it is drawn again.
TEST_F(DialogTest, FocusLeavingACheckBoxLeavesNoFrameBehind) {
    auto* host = static_cast<QWidget*>(d.NativeHandle());
    auto* check = host->findChild<QAbstractButton*>("5");
    ASSERT_NE(check, nullptr);
    const ui::Rect r = d.ControlRect(5);
    // Four pixels more on each side, to catch a frame drawn outside the control's rectangle.
    const QRect area(r.left - 4, r.top - 4, r.Width() + 8, r.Height() + 8);
    host->activateWindow();
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->isActiveWindow(); }));
    d.SetFocus(6);
    Pump(20);
    const QImage before = host->grab(area).toImage();
    // Box 6 follows check box 5 in the tab order, so Backtab enters 5 and Tab goes back to 6. The
    // first and last pictures are thus taken with the same focus, and a difference can only be
    // something left behind.
    QTest::keyClick(host->findChild<QLineEdit*>("6"), Qt::Key_Backtab);
    Pump(20);
    ASSERT_TRUE(check->hasFocus());
    EXPECT_NE(host->grab(area).toImage(), before) << "the focus frame is drawn at all";
    QTest::keyClick(check, Qt::Key_Tab);
    Pump(20);
    ASSERT_FALSE(check->hasFocus());
    EXPECT_EQ(host->grab(area).toImage(), before);
}

}  // namespace
