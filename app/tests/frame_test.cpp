// The wizard frame as the desktop shows it: one fixed size with a minimise box,
// pages across its width, Tab and mnemonics, its pictures, the second start,
// local help and where file dialogs open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "app/base_page.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/wizard_state.h"
#include "ui/application.h"
#include "ui/common_dialogs.h"
#include "ui/menu.h"
#include "ui/testing/driver.h"

namespace {

namespace drive = ui::testing;
using W = CLQMainWindow;

// Two of these make the smallest wizard with a way forward: Next leads from 50 to 100 and from 100
// back to 50. Control 1 is the text and control 2 the edit box, numbers the tests below use.
class InputPage : public CBasePage {
public:
    InputPage(CLQMainWindow& f, int id) : CBasePage(f, id, id + 1) {}
    void OnInitPage() override {
        AddStatic(1, "A page whose text is long enough to wrap when it is only 300 pixels wide.");
        AddEdit(2);
        BindCaption(1);
        CBasePage::OnInitPage();
        SetLayout({{ui::Line(1, 300), ui::Line(2, 200)}});
    }
    void NextButtonClicked() override { GoNext(GetPageId() == 50 ? 100 : 50); }
};

// Gives the Qt widget behind a dialog, so the tests can check what is really on the screen and not
// just what the dialog reports.
QWidget* Widget(ui::Dialog& d) {
    return static_cast<QWidget*>(d.NativeHandle());
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        drive::EnsureApplication();
        // The table is static and outlasts a test; loading clears it, so each test starts with the
        // same texts.
        LoadLanguageFileAt(std::filesystem::path(LW_SOURCE_DIR) / "resources/LinkwrightLang.nlf",
                           "");
        // WizardState is one object for the whole run, so the history of the test before would
        // otherwise still be there.
        WizardState::Instance().ClearHistory();
        window_ = std::make_unique<W>([](W& f) {
            std::vector<std::unique_ptr<CBasePage>> pages;
            pages.push_back(std::make_unique<InputPage>(f, 50));
            pages.push_back(std::make_unique<InputPage>(f, 100));
            return pages;
        });
        // Called by hand, since no modal loop runs here. It creates the pages and shows page 50,
        // which is where each of these tests starts.
        window_->OnInitDialog();
        window_->ShowWindow(true);
        drive::Pump(20);
    }
    // The window's destructor takes its links out of WizardState before the next test builds a new
    // frame.
    void TearDown() override { window_.reset(); }
    int Page() const { return WizardState::Instance().GetCurrentPageId(); }
    QWidget* Top() { return Widget(*window_)->window(); }
    // Qt may give the focus to an inner widget, so the search climbs the parents until one carries
    // an id. -1 means that none did.
    int FocusedId() {
        QWidget* f = QApplication::focusWidget();
        while (f && !f->property("lw_id").isValid())
            f = f->parentWidget();
        return f ? f->property("lw_id").toInt() : -1;
    }

    std::unique_ptr<W> window_;
};

TEST_F(Frame, OneFixedSizeWithAMinimiseBoxAndNoMaximiseBox) {
    QWidget* top = Top();
    const Qt::WindowFlags flags = top->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes make Qt hold the window to that size; the resize by 200 by
    // 100 below tries it out.
    EXPECT_EQ(top->minimumSize(), top->maximumSize());
    EXPECT_GE(top->width(), W::kFrameWidth);
    EXPECT_GE(top->height(), W::kFrameHeight);
    const QSize before = top->size();
    top->resize(before + QSize(200, 100));
    drive::Pump(20);
    EXPECT_EQ(top->size(), before);
    window_->Minimise();
    // The window system may take a moment to minimise a window, so the state is polled.
    EXPECT_TRUE(drive::PumpUntil([&] { return window_->IsMinimised(); }));
}

// The page's text spans the page area up to the step column, however narrow
// its layout names it; an edit box keeps its own width.
TEST_F(Frame, PageTextUsesTheFrameWidth) {
    CBasePage& page = *window_->Pages().GetCurrentPage();
    const ui::Rect text = page.ControlRect(1), edit = page.ControlRect(2);
    const ui::Rect step = window_->ControlRect(W::kIdStep);
    // The layout names only 300 for this text, so more than 400 shows that it was widened.
    EXPECT_GT(text.Width(), 400);
    EXPECT_LE(text.right, step.left);
    // With the step column at 700 the text has to end between 661 and 700.
    EXPECT_GT(text.right, step.left - 40);
    EXPECT_EQ(edit.Width(), 200);
    drive::SaveScreenshot(*window_, "frame_page_width");
}

TEST_F(Frame, TabFollowsThePageThenHelpBackNextCancel) {
    CBasePage& page = *window_->Pages().GetCurrentPage();
    // Starts in the page's only input, so the first Tab already leaves the page.
    page.SetFocus(2);
    ASSERT_EQ(FocusedId(), 2);
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        // The key goes to whichever widget has the focus at that moment, as it does for a user.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(FocusedId());
    }
    EXPECT_EQ(order, (std::vector<int>{W::kIdHelp, W::kIdBack, W::kIdNext, W::kIdCancel}));
}

TEST_F(Frame, FrameButtonsHaveMnemonics) {
    struct Case {
        int id;
        const char* key;
        char letter;
    } cases[] = {{W::kIdBack, "IDS_BACK", 'B'},
                 {W::kIdNext, "IDS_NEXT", 'N'},
                 {W::kIdHelp, "IDS_HELP_WIN", 'H'}};
    for (const Case& c : cases) {
        const std::string text = window_->GetText(c.id);
        // Compared with the language table, because OnInitDialog first gives the buttons texts of
        // its own that may differ.
        EXPECT_EQ(text, CBasePage::Text(c.key));
        EXPECT_NE(text.find(std::string("&") + c.letter), std::string::npos) << text;
    }
    // Alt+N presses Next on the window the user works in.
    Top()->activateWindow();
    // Qt runs a shortcut only in the active window, so the keys below would do nothing without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Top(), 5000));
    QTest::keyClick(Top(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(drive::PumpUntil([&] { return Page() == 100; }));
    // Page 100 was reached from 50, so Back has a page in its history to return to.
    QTest::keyClick(Top(), Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(drive::PumpUntil([&] { return Page() == 50; }));
}

// Control 1008 carries the frame's own drawing, under the pages and buttons.
TEST_F(Frame, FramePictureIsDrawnBehindThePages) {
    // The label is found by its Qt object name, which is the control's number written as text.
    auto* picture = Top()->findChild<QLabel*>(QString::number(W::kIdPicture));
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->pixmap().isNull());
    // Rendered for the screen's scale, not stretched from 100 %.
    EXPECT_EQ(picture->pixmap().devicePixelRatio(), picture->devicePixelRatioF());
    // The size without the screen's scale: a pixmap 1200 pixels wide at ratio 2 counts as 600, so
    // it fits the label without stretching.
    EXPECT_EQ(picture->pixmap().deviceIndependentSize().toSize(), picture->size());
    // The same 23 pixels that OnShowWindow keeps free at the right.
    EXPECT_EQ(picture->width(), Top()->width() - 23);
    EXPECT_EQ(picture->parentWidget()->children().indexOf(picture),
              0);  // lowest of the siblings
    EXPECT_TRUE(picture->isVisible());
    drive::SaveScreenshot(*window_, "frame_picture");
}

// Both drawings are SVG sources: valid, and as sharp at 200 % as at 100 %.
TEST(Artwork, DrawingsRenderAtOneAndTwoTimesScale) {
    // This test does not use the fixture, so it has to see to the application itself.
    drive::EnsureApplication();
    const char* dir = std::getenv("LW_SCREENSHOT_DIR");
    for (const char* name : {"frame_picture", "about_picture"}) {
        QSvgRenderer svg(QString::fromStdString(std::string(LW_SOURCE_DIR) + "/resources/artwork/" +
                                                name + ".svg"));
        ASSERT_TRUE(svg.isValid()) << name;
        for (int scale : {1, 2}) {
            // The drawing is rendered anew for each scale: a default size of 400 by 300 gives an
            // image of 800 by 600 at scale 2.
            QImage image(svg.defaultSize() * scale, QImage::Format_ARGB32);
            // Starts fully transparent, so a corner the drawing does not reach keeps alpha 0 and
            // fails the check below.
            image.fill(Qt::transparent);
            QPainter p(&image);
            svg.render(&p);
            // The painter has to finish before the image's pixels are read or saved.
            p.end();
            // Drawn to the corners, with more than one colour.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255) << name;
            EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 255) << name;
            // For an image of 400 by 300 the second point is (380, 75), near the right edge and a
            // quarter of the way down.
            EXPECT_NE(image.pixel(0, 0), image.pixel(image.width() * 19 / 20, image.height() / 4))
                << name;
            if (dir)
                image.save(QString("%1/artwork_%2@%3x.png").arg(dir).arg(name).arg(scale));
        }
    }
}

TEST_F(Frame, SecondStartBringsUpTheMinimisedWindow) {
    // Two objects with the same name play the first and the second start of the program within one
    // process.
    ui::SingleInstance first("lw_frame_test");
    ASSERT_TRUE(first.Acquire(window_->Title()));
    // Compares the title first, so that a request for another window does not raise this one.
    first.OnRaiseRequest([this](const std::string& title, const std::string& token) {
        if (title == window_->Title())
            window_->BringToFront(token);
    });
    window_->Minimise();
    // Without this the later check for a window that is not minimised could pass though nothing
    // was raised.
    ASSERT_TRUE(drive::PumpUntil([&] { return window_->IsMinimised(); }));
    // Has to be in the environment before the second start, as a desktop would leave it there for
    // a program it launches.
    setenv("XDG_ACTIVATION_TOKEN", "token-of-the-second-start", 1);
    ui::SingleInstance second("lw_frame_test");
    // False means that another instance already holds the name; the window then comes up by way of
    // the first one's callback.
    EXPECT_FALSE(second.Acquire(window_->Title()));
    EXPECT_TRUE(drive::PumpUntil([&] { return !window_->IsMinimised(); }));
    EXPECT_TRUE(window_->IsWindowVisible());
    // Used for the activation, then gone: programs the wizard starts never get it.
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
}

TEST_F(Frame, LocalHelpWithoutAnInstalledPageShowsTheShortHelp) {
    // With an installed page OnLocalHelp would open a viewer, and no message box would appear.
    ASSERT_FALSE(std::filesystem::exists(window_->LocalHelpPath()));
    // Set up before the menu entry is triggered, because the message box returns only once it has
    // an answer.
    auto seen = drive::AnswerMessageBox(ui::MbResult::Ok);
    EXPECT_TRUE(ui::MenuBar::Trigger(*window_, W::kMenuLocalHelp));
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->text, CBasePage::Text("IDS_LOCAL_HELP_TEXT"));
    // Asking for help must not move the wizard to another page.
    EXPECT_EQ(Page(), 50);
}

// Open, save and folder dialogs start in the user's pictures (or home), not in
// the folder the program was started from.
TEST_F(Frame, FileDialogsStartInPicturesOrHome) {
    const auto was = std::filesystem::current_path();
    // Moves away from the start folder, so a dialog that simply used the working directory would
    // show a different path from the one expected.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name no pictures folder, or one that does not exist; in both cases home is expected.
    const std::string expected =
        (!pictures.isEmpty() && QDir(pictures).exists() ? QDir(pictures) : QDir::home())
            .absolutePath()
            .toStdString();
    // Kind 0 opens, 1 saves and 2 picks a folder. The last one is given a folder that does not
    // exist and must fall back like the others.
    for (int kind = 0; kind < 3; ++kind) {
        auto seen = drive::AnswerFileDialog(std::nullopt);
        if (kind == 0)
            (void)ui::OpenFileDialog(window_.get(), {});
        else if (kind == 1)
            (void)ui::SaveFileDialog(window_.get(), {});
        else
            (void)ui::BrowseFolder(window_.get(), "Folder", "/no/such/folder");
        ASSERT_TRUE(seen->shown) << kind;
        EXPECT_EQ(seen->folder, expected) << kind;
    }
    auto seen = drive::AnswerFileDialog(std::nullopt);
    (void)ui::BrowseFolder(window_.get(), "Folder", was.string());
    EXPECT_EQ(seen->folder, was.string());  // a folder the page names is kept
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(was);
}

}  // namespace
