// The window's menu as it is really drawn, looked at pixel by pixel.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include "ui/dialog.h"
#include "ui/testing/driver.h"

namespace {

namespace drive = ui::testing;

TEST(KeyboardCues, FollowTheWayTheBarItemWasSelected) {
    enum Step { Select, SelectClick, Deselect };
    struct Event {
        Step step;
        std::int64_t atMs;
        bool shown;  // after the event
    };
    struct Case {
        const char* name;
        bool always;
        std::vector<Event> events;
    } cases[] = {
        {"keyboard opens", false, {{Select, 1000, true}}},
        {"click opens", false, {{SelectClick, 1000, false}}},
        {"system setting shows them always",
         true,
         {{SelectClick, 1000, true}, {Deselect, 1100, true}}},
        {"deselection hides", false, {{Select, 1000, true}, {Deselect, 1500, false}}},
        {"slide after a keyboard opening keeps them",
         false,
         {{Select, 1000, true}, {Deselect, 1500, false}, {SelectClick, 1700, true}}},
        {"slide after a click keeps them hidden",
         false,
         {{SelectClick, 1000, false}, {Deselect, 1500, false}, {Select, 1550, false}}},
        {"later than 200 ms is a new opening",
         false,
         {{SelectClick, 1000, false}, {Deselect, 1500, false}, {Select, 1701, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::KeyboardCues cues(c.always);
        EXPECT_EQ(cues.Shown(), c.always);
        for (const Event& e : c.events) {
            if (e.step == Deselect)
                cues.Deselected(e.atMs);
            else
                cues.Selected(e.atMs, e.step == SelectClick);
            EXPECT_EQ(cues.Shown(), e.shown) << "at " << e.atMs;
        }
    }
}

std::pair<ui::Colour, ui::Colour> TestColours(bool menuBar, bool grayed, bool selected) {
    if (menuBar && !selected)
        return {0x000000, 0xF0F0F0};
    if (grayed)
        return {0x8C8C8C, 0xF0F0F0};
    return {selected ? 0x4B4B4BU : 0x000000U, 0xF0F0F0};
}

struct AppFirst {
    AppFirst() { drive::EnsureApplication(); }
};

class MenuLook : public ::testing::Test {
protected:
    MenuLook() {
        w.SetLayout({});
        w.SetMinimumSize(300, 200);
        ui::MenuColours colours;
        colours.itemColours = &TestColours;
        ui::MenuBar::Set(
            w,
            {{"&Other",
              {{40004, "&Help", "F1"}, {0, "", "", true}, {40005, "&Gone", "", false, false}}}},
            colours);
        w.ShowWindow(true);
        drive::Pump(20);
        bar = static_cast<QWidget*>(w.NativeHandle())->findChild<QMenuBar*>("lw_menubar");
        menu = bar ? bar->actions()[0]->menu() : nullptr;
    }
    ~MenuLook() override {
        if (menu)
            menu->hide();
        w.ShowWindow(false);
    }
    // Opens the popup as a program (or a key) would, without a mouse button down.
    QImage OpenAndGrab(QAction* selected = nullptr) {
        menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
        EXPECT_TRUE(drive::PumpUntil([&] { return menu->isVisible(); }));
        menu->setActiveAction(selected);
        drive::Pump();
        return menu->grab().toImage();
    }
    static ui::Colour At(const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return ui::Rgb(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
    }
    // The columns and count of pixels in r that are not the ground.
    struct Ink {
        int left = 1 << 30, right = -1, count = 0;
        ui::Colour darkest = 0xFFFFFF;
    };
    static Ink InkIn(const QImage& image, const QRect& r) {
        Ink ink;
        int darkest = 3 * 256;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const ui::Colour c = At(image, x, y);
                if (c == 0xF0F0F0)
                    continue;
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                const int sum = ui::RedOf(c) + ui::GreenOf(c) + ui::BlueOf(c);
                if (sum < darkest) {
                    darkest = sum;
                    ink.darkest = c;
                }
            }
        return ink;
    }

    AppFirst app_;
    ui::Dialog w;
    QMenuBar* bar = nullptr;
    QMenu* menu = nullptr;
};

TEST_F(MenuLook, PopupItemsAreMeasuredAndDrawnFlat) {
    ASSERT_TRUE(menu);
    const QImage image = OpenAndGrab();
    QAction* help = menu->actions()[0];
    QAction* separator = menu->actions()[1];
    QAction* gone = menu->actions()[2];
    const QFontMetrics fm(QApplication::font("QMenu"));
    const QRect h = menu->actionGeometry(help);
    EXPECT_EQ(h.height(), fm.height() + 8);
    const int text =
        fm.size(Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic, "&Help\tF1")
            .width();
    EXPECT_GE(h.width(), text + 36);

    const QRect s = menu->actionGeometry(separator);
    ASSERT_EQ(s.height(), 2) << "a dark row over a light row";
    EXPECT_EQ(At(image, s.center().x(), s.top()), 0x535353u);
    EXPECT_EQ(At(image, s.center().x(), s.top() + 1), 0x929292u);

    // The label starts 16 pixels in; the shortcut ends 12 pixels before the edge.
    const Ink ink = InkIn(image, h);
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.left, h.left() + 16);
    EXPECT_LE(ink.right, h.left() + h.width() - 12);
    EXPECT_GT(ink.right, h.center().x()) << "the shortcut is right-aligned";
    EXPECT_EQ(At(image, h.right() - 2, h.center().y()), 0xF0F0F0u);
    EXPECT_LT(ui::RedOf(ink.darkest), 0x30);

    // A disabled item is grey, also while selected; the ground never changes.
    for (QAction* active : {static_cast<QAction*>(nullptr), gone}) {
        menu->hide();
        drive::Pump();
        const QImage shown = OpenAndGrab(active);
        const QRect g = menu->actionGeometry(gone);
        const Ink grey = InkIn(shown, g);
        EXPECT_EQ(grey.darkest, 0x8C8C8Cu);
        EXPECT_EQ(At(shown, g.right() - 2, g.center().y()), 0xF0F0F0u);
    }
}

TEST_F(MenuLook, UnderlinesShowOnlyWhenOpenedFromTheKeyboard) {
    ASSERT_TRUE(menu);
    const QRect label = menu->actionGeometry(menu->actions()[0]);
    const Ink byKeyboard = InkIn(OpenAndGrab(), label);
    menu->hide();
    drive::Pump();

    // A second window, so its cue state starts fresh: opened with a click.
    ui::Dialog other;
    other.SetLayout({});
    other.SetMinimumSize(300, 200);
    ui::MenuBar::Set(other, {{"&Other", {{40004, "&Help", "F1"}}}}, {});
    other.ShowWindow(true);
    drive::Pump(20);
    auto* otherBar =
        static_cast<QWidget*>(other.NativeHandle())->findChild<QMenuBar*>("lw_menubar");
    ASSERT_TRUE(otherBar);
    QMenu* otherMenu = otherBar->actions()[0]->menu();
    const QRect item = otherBar->actionGeometry(otherBar->actions()[0]);
    QTest::mousePress(otherBar, Qt::LeftButton, {}, item.center());
    ASSERT_TRUE(drive::PumpUntil([&] { return otherMenu->isVisible(); }));
    drive::Pump();
    const Ink byClick =
        InkIn(otherMenu->grab().toImage(), otherMenu->actionGeometry(otherMenu->actions()[0]));
    QTest::mouseRelease(otherBar, Qt::LeftButton, {}, item.center());
    otherMenu->hide();
    drive::Pump();
    other.ShowWindow(false);

    EXPECT_GT(byKeyboard.count, byClick.count)
        << "the underline under H is drawn only from the keyboard";
}

}  // namespace
