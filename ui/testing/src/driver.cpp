/*
 * Acts on a dialog as a user would, by sending Qt test events to the widgets behind it, and reads
 * back what is on screen. A helper finds its widget by control id, then pumps the event loop so
 * that handlers have run before the test looks at the result. Modal windows block the code that
 * opens them, so their answers are armed beforehand: a timer polls for the window, fills a shared
 * ModalSeen and answers it. EnsureApplication has to come before the rest.
 */
#include "ui/testing/driver.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "ui/application.h"

namespace ui::testing {

namespace {

QWidget* Host(Dialog& d) {
    return static_cast<QWidget*>(d.NativeHandle());
}

// If several widgets carry the id as object name, a button wins, because clicks and keys have to
// land on it; otherwise the one marked with lw_id is taken. Returns nullptr for an unknown id, and
// callers then do nothing, so a mistyped id shows up only as a missing effect.
QWidget* ControlWidget(Dialog& d, int id) {
    QWidget* host = Host(d);
    for (QWidget* w : host->findChildren<QWidget*>(QString::number(id))) {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b;
    }
    for (QWidget* w : host->findChildren<QWidget*>(QString::number(id))) {
        if (w->property("lw_id").isValid())
            return w;
    }
    return nullptr;
}

Application* g_app = nullptr;  // lives until the last test has run

// Frees the application when the test program is done, while everything it
// needs still lives, so that a leak checker has nothing to report.
class FreeApplicationAtEnd : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        delete g_app;
        g_app = nullptr;
    }
};
// QApplication keeps references to argc and argv for its whole life, so these are globals and not
// locals of EnsureApplication.
int g_argc = 1;
char g_arg0[] = "lw-test";
char* g_argv[] = {g_arg0, nullptr};

// Polls for a modal window with the given object name and acts on it once.
void WhenModal(const char* name, std::function<void(QWidget*)> act,
               std::shared_ptr<bool> done = std::make_shared<bool>(false)) {
    // The timer has no parent; the paths that stop it also call deleteLater. A plain delete would
    // destroy the running lambda along with its connection.
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, started, n = QString(name), act, done] {
        QWidget* w = QApplication::activeModalWidget();
        // Another poll sharing this flag has already acted, so this one ends without touching a
        // window that opens later.
        if (*done) {
            timer->stop();
            timer->deleteLater();
        } else if (w && w->objectName() == n && w->isVisible()) {
            *done = true;
            // The flag is set and the timer stopped before act runs, because act may process
            // events itself, and a further tick would find the same window still open.
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (started->elapsed() > 10000) {
            // After ten seconds without a match the answer is dropped, and ModalSeen::shown stays
            // false.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

}  // namespace

// Later calls return early, so the listener that frees the application is added once. The platform
// is chosen first because Qt reads the variable while the application is constructed; a value
// already in the environment is kept.
void EnsureApplication() {
    // Tests never need a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (QApplication::instance())
        return;
    g_app = new Application(g_argc, g_argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreeApplicationAtEnd);
}

void Click(Dialog& d, int id) {
    QWidget* w = ControlWidget(d, id);
    if (!w)
        return;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    Pump();
}

// visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
// list. Unlike ChooseEntry, this does not scroll the row into view.
void ClickListRow(Dialog& d, int id, int row) {
    auto* list = qobject_cast<QListWidget*>(ControlWidget(d, id));
    if (!list || !list->item(row))
        return;
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    Pump();
}

// For a choice, ControlWidget yields the button, whose parent also holds the label with the text.
// The point (4, 4) is near the label's top left corner, where the text starts.
void ClickLabel(Dialog& d, int id) {
    QWidget* w = ControlWidget(d, id);
    if (!w || !w->parentWidget())
        return;
    if (auto* l = w->parentWidget()->findChild<QLabel*>()) {
        QTest::mouseClick(l, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    }
    Pump();
}

// Sends one key for each UTF-16 unit: of "café", the letters c, a and f go through keyClick and é
// (U+00E9) as a bare event. A character beyond the basic plane arrives as two events, one for each
// surrogate.
void TypeText(Dialog& d, int id, std::string_view utf8) {
    if (QWidget* w = ControlWidget(d, id)) {
        w->setFocus();
        for (QChar c : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
                QTest::keyClick(w, char(c.unicode()));
            } else {
                // keys QTest cannot name: a key event carrying the text
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(w, &press);
            }
        }
    }
    Pump();
}

// Key code 0 names no key, so the widget has to go by the text alone. Unlike the bare event in
// TypeText, a release follows the press.
void TypeChar(Dialog& d, int id, char16_t c) {
    if (QWidget* w = ControlWidget(d, id)) {
        w->setFocus();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(w, &release);
    }
    Pump();
}

void ClearText(Dialog& d, int id) {
    if (QWidget* w = ControlWidget(d, id)) {
        w->setFocus();
        QTest::keySequence(w, QKeySequence::SelectAll);
        QTest::keyClick(w, Qt::Key_Delete);
    }
    Pump();
}

// The clipboard is filled before the control is looked up, so it changes even for an unknown id.
void PasteText(Dialog& d, int id, std::string_view utf8) {
    QApplication::clipboard()->setText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    if (QWidget* w = ControlWidget(d, id)) {
        w->setFocus();
        QTest::keySequence(w, QKeySequence::Paste);
    }
    Pump();
}

// Id 0 sends the key to the dialog's own window. Unlike PressEnter and PressBackspace, this does
// not move the focus first.
void PressEscape(Dialog& d, int id) {
    QWidget* w = id ? ControlWidget(d, id) : Host(d);
    if (w)
        QTest::keyClick(w, Qt::Key_Escape);
    Pump();
}

void PressBackspace(Dialog& d, int id) {
    if (QWidget* w = ControlWidget(d, id)) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Backspace);
    }
    Pump();
}

void PressEnter(Dialog& d, int id) {
    if (QWidget* w = ControlWidget(d, id)) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
    Pump();
}

// window() climbs to the enclosing top-level window, so a dialog that sits inside another closes
// the window around it.
void CloseWindow(Dialog& d) {
    Host(d)->window()->close();
    Pump();
}

// Index 2 in a drop-down list means the keys Home, Down, Down. An index past the end stops at the
// last entry there, whereas a list box ignores it because item() returns null.
void ChooseEntry(Dialog& d, int id, int index) {
    QWidget* w = ControlWidget(d, id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setFocus();
        // Home, then Down: what a user does without the mouse.
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->setFocus();
        if (QListWidgetItem* item = list->item(index)) {
            // Scroll first: visualItemRect gives the present position, and a click on a row
            // outside the viewport would miss it.
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(item).center());
        }
    }
    Pump();
}

int PressTab(Dialog& d, bool backwards) {
    QWidget* f = QApplication::focusWidget();
    if (!f)
        f = Host(d);
    QTest::keyClick(f, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);
    Pump();
    return FocusedControl(d);
}

void PressEnterOnFocus() {
    if (QWidget* f = QApplication::focusWidget())
        QTest::keyClick(f, Qt::Key_Return);
    Pump();
}

void PressEscapeOnFocus() {
    if (QWidget* f = QApplication::focusWidget())
        QTest::keyClick(f, Qt::Key_Escape);
    Pump();
}

// Climbs from the focus widget through its parents, since the focus may sit on an inner widget
// while the id belongs to one further out. Reaching the dialog's window, or having no focus at
// all, gives 0.
int FocusedControl(Dialog& d) {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w == Host(d))
            return 0;
        if (w->property("lw_id").isValid())
            return w->property("lw_id").toInt();
        // toInt yields 0 for a name that is not a number, so buttons without a numeric name are
        // passed over.
        if (w->objectName().toInt() > 0 && qobject_cast<QAbstractButton*>(w))
            return w->objectName().toInt();
    }
    return 0;
}

void PressKey(Dialog& d, int id, Key key) {
    const Qt::Key k = key == Key::Up     ? Qt::Key_Up
                      : key == Key::Down ? Qt::Key_Down
                      : key == Key::Home ? Qt::Key_Home
                                         : Qt::Key_Space;
    if (QWidget* w = ControlWidget(d, id)) {
        w->setFocus();
        QTest::keyClick(w, k);
    }
    Pump();
}

// Compares each visible control with those placed before it, so an overlapping pair is reported
// once, under the later one. The check uses current sizes, so let the layout settle before calling
// it. An empty result means no fault was found.
std::vector<std::string> LayoutFaults(Dialog& d) {
    std::vector<std::string> faults;
    QWidget* host = Host(d);
    const QRect area = host->rect();
    std::vector<std::pair<int, QRect>> placed;
    for (QWidget* w : host->findChildren<QWidget*>()) {
        if (!w->property("lw_id").isValid() || !w->isVisibleTo(host))
            continue;
        const int id = w->property("lw_id").toInt();
        const QRect r(w->mapTo(host, QPoint(0, 0)), w->size());
        auto fault = [&](const std::string& what) {
            faults.push_back(std::to_string(id) + ": " + what);
        };
        if (!area.contains(r))
            fault("outside the page");
        // Neighbours may touch: a control 100 wide at x = 0 covers 0 to 99 and does not intersect
        // one starting at 100.
        for (const auto& [other, rect] : placed) {
            if (rect.intersects(r))
                fault("overlaps " + std::to_string(other));
        }
        placed.push_back({id, r});
        QList<QLabel*> labels = w->findChildren<QLabel*>();
        // Null when the control is not itself a label; the loop below skips it.
        labels << qobject_cast<QLabel*>(w);
        for (QLabel* label : labels) {
            if (!label || label->text().isEmpty() || !label->isVisibleTo(host))
                continue;
            const QFontMetrics fm(label->font());
            const int need =
                label->wordWrap() ? label->heightForWidth(label->width()) : fm.height();
            if (label->height() < need)
                fault("text cut off at the bottom");
            if (!label->wordWrap() && fm.horizontalAdvance(label->text()) > label->width())
                fault("text cut off at the side");
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            // One pixel of slack: at width 80 a hint of 81 passes, and 82 is a fault.
            if (b->sizeHint().width() > b->width() + 1 || b->sizeHint().height() > b->height() + 1)
                fault("button text cut off");
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The open list must show each entry whole.
            const QFontMetrics fm(combo->font());
            // The open list can be wider than the box, so the larger width counts. With 150 pixels
            // of room a text 120 wide passes, because 120 + 30 is not above 150; one of 121 is
            // reported.
            const int room = std::max(combo->width(), combo->view()->minimumWidth());
            for (int i = 0; i < combo->count(); ++i) {
                if (fm.horizontalAdvance(combo->itemText(i)) + 30 > room)
                    fault("entry '" + combo->itemText(i).toStdString() + "' cut off");
            }
        }
    }
    return faults;
}

namespace {

Colour PixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return Rgb(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}

}  // namespace

// Returns nullopt for an index out of range or a bar entry without a popup. The popup is really
// opened, so that its items are laid out and drawn as a user sees them, and hidden again so that
// it does not stay open for later steps.
std::optional<MenuLook> LookAtMenu(Dialog& window, int popup, int item, bool selected) {
    auto* bar = Host(window)->findChild<QMenuBar*>("lw_menubar");
    if (!bar || popup < 0 || popup >= bar->actions().size())
        return std::nullopt;
    QMenu* menu = bar->actions()[popup]->menu();
    if (!menu || item < 0 || item >= menu->actions().size())
        return std::nullopt;
    MenuLook look;
    const QImage barImage = bar->grab().toImage();
    look.barBackground = PixelAt(barImage, barImage.width() - 2, barImage.height() / 2);
    menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    PumpUntil([&] { return menu->isVisible(); });
    QAction* action = menu->actions()[item];
    menu->setActiveAction(selected ? action : nullptr);
    Pump();
    const QImage image = menu->grab().toImage();
    const QRect r = menu->actionGeometry(action);
    look.itemBackground = PixelAt(image, r.right() - 2, r.center().y());
    // Brightness is the sum of the three channels, at most 765, so the start value 768 loses to
    // the first pixel. Pure red (255) counts as darker than a grey of 100, 100, 100 (300).
    int darkest = 256 * 3;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < darkest) {
                darkest = c.red() + c.green() + c.blue();
                look.darkestText = PixelAt(image, x, y);
            }
        }
    menu->hide();
    Pump();
    return look;
}

void Pump(int ms) {
    Application::ProcessEvents(ms);
}

// The condition is tested before the clock, so one that already holds returns true without
// processing events. Rounds are limited to about 10 ms so that both are looked at often.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// $LW_SCREENSHOT_DIR, else build/screenshots beside the test scratch folders
// (build/test-scratch/<test>); empty when neither is known.
static QString ScreenshotDir() {
    QString dir = QString::fromLocal8Bit(std::getenv("LW_SCREENSHOT_DIR"));
    if (dir.isEmpty() && std::getenv("LW_TEST_SCRATCH")) {
        dir = QString::fromLocal8Bit(std::getenv("LW_TEST_SCRATCH")) + "/../../screenshots";
    }
    if (dir.isEmpty())
        return dir;
    // cleanPath resolves the dots in the text alone: build/test-scratch/a/../../screenshots
    // becomes build/screenshots. If the folder cannot be made, the later save returns false.
    dir = QDir::cleanPath(dir);
    QDir().mkpath(dir);
    return dir;
}

bool SaveScreenshot(Dialog& d, const std::string& name) {
    const QString dir = ScreenshotDir();
    if (dir.isEmpty())
        return false;
    QWidget* w = Host(d)->window();
    Pump(50);
    // Runs at another scale keep their pictures beside those at 100 %.
    QString suffix;
    if (const QByteArray scale = qgetenv("QT_SCALE_FACTOR"); !scale.isEmpty() && scale != "1")
        suffix = "@" + QString::fromLatin1(scale) + "x";
    return w->grab().save(dir + "/" + QString::fromStdString(name) + suffix + ".png");
}

// The result is returned unfilled and completed while the modal window runs its event loop, so
// read it after the call that opened the window has returned.
std::shared_ptr<ModalSeen> AnswerMessageBox(MbResult answer) {
    auto seen = std::make_shared<ModalSeen>();
    WhenModal("lw_message_box", [seen, answer](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        seen->shown = true;
        seen->text = box->text().toStdString();
        seen->title = box->windowTitle().toStdString();
        QMessageBox::StandardButton b = answer == MbResult::Yes  ? QMessageBox::Yes
                                        : answer == MbResult::No ? QMessageBox::No
                                                                 : QMessageBox::Ok;
        // An answer the box does not offer, such as Yes for a box with OK alone, rejects the box,
        // so the test is not left waiting in it.
        if (QAbstractButton* btn = box->button(b)) {
            QTest::mouseClick(btn, Qt::LeftButton);
        } else {
            box->reject();
        }
    });
    return seen;
}

std::shared_ptr<ModalSeen> AnswerFileDialog(std::optional<std::string> path) {
    auto seen = std::make_shared<ModalSeen>();
    auto act = [seen, path](QWidget* w) {
        auto* dlg = static_cast<QFileDialog*>(w);
        seen->shown = true;
        seen->title = dlg->windowTitle().toStdString();
        for (const QString& f : dlg->nameFilters())
            seen->filters.push_back(f.toStdString());
        if (auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit")) {
            seen->initialName = edit->text().toStdString();
        }
        seen->folder = dlg->directory().absolutePath().toStdString();
        if (!path) {
            // Queued, so that the dialog closes after this function has returned to the event
            // loop.
            QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
            return;
        }
        if (dlg->fileMode() == QFileDialog::Directory) {
            dlg->setDirectory(QString::fromStdString(*path));
            dlg->selectFile(QString::fromStdString(*path));
        } else if (auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit")) {
            edit->setText(QString::fromStdString(*path));  // typed, as a user would
        } else {
            dlg->selectFile(QString::fromStdString(*path));
        }
        // done() skips the dialog's own checks, which wait on its file model.
        QMetaObject::invokeMethod(dlg, "done", Qt::QueuedConnection, Q_ARG(int, QDialog::Accepted));
    };
    // The three polls share one flag, because the caller does not say which kind of dialog will
    // open. The first match ends the other two at their next tick.
    auto done = std::make_shared<bool>(false);
    WhenModal("lw_open_dialog", act, done);
    WhenModal("lw_save_dialog", act, done);
    WhenModal("lw_folder_dialog", act, done);
    return seen;
}

std::shared_ptr<ModalSeen> ClickAboutPanel(bool right) {
    auto seen = std::make_shared<ModalSeen>();
    WhenModal("lw_about_panel", [seen, right](QWidget* w) {
        seen->shown = true;
        // The picture is taken before the click, which may close the panel.
        if (const QString dir = ScreenshotDir(); !dir.isEmpty())
            w->grab().save(dir + "/about_panel.png");
        QTest::mouseClick(w, right ? Qt::RightButton : Qt::LeftButton, Qt::NoModifier,
                          QPoint(300, 200));
    });
    return seen;
}

}  // namespace ui::testing
