/*
 * Builds dialog windows out of numbered controls and lets the program drive them by id, with Qt
 * widgets underneath. The Add methods create a widget, enter it in Impl::controls and connect its
 * signals to OnCommand; later calls look the id up there and have no effect on an unknown control,
 * or return a neutral value. SetLayout arranges the controls added before it in rows, and AttachTo
 * puts one dialog into a place of another. Posted messages, timers and key, close and show events
 * reach the dialog's handlers through static forwarders in Impl.
 */
#include "ui/dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStyle>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTimer>
#include <QValidator>
#include <QWindow>
#include <map>
#include <vector>

#include "platform/messages.h"
#include "widgets.h"

namespace ui {

namespace detail {}  // namespace detail

namespace {

// The kind settles what the pointers in Control leave open: a push button and a radio both have
// button set, but only the push button keeps its text there.
enum class Kind { Static, Picture, Button, Radio, Check, Edit, DropList, Progress, ListBox, Table };

// The entry for one id. The pointers do not own their widgets, which belong to their Qt parent.
// Only those that fit the kind are set, so methods test a pointer to learn whether the control can
// do what is asked. For a radio or a check, widget is the ChoiceBox, and button and label are the
// two parts inside it.
struct Control {
    Kind kind = Kind::Static;
    QWidget* widget = nullptr;          // what the layout places
    QAbstractButton* button = nullptr;  // radio, check, push button
    QLabel* label = nullptr;            // static, picture, or a choice's text
    detail::FilteredEdit* edit = nullptr;
    QComboBox* combo = nullptr;
    QProgressBar* progress = nullptr;
    QListWidget* list = nullptr;
    QTableWidget* table = nullptr;
    std::optional<Colour> colour;
    QWidget* placeholder = nullptr;  // holds the layout slot while moved by hand
};

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string U(const QString& s) {
    return s.toUtf8().toStdString();
}
QColor ToQColor(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

}  // namespace

namespace {

// One queue for every window: posts from any thread wake the Qt loop, which
// dispatches them in posting order.
std::shared_ptr<platform::MessageQueue> UiQueue() {
    static std::shared_ptr<platform::MessageQueue> queue = [] {
        auto q = platform::MessageQueue::Create();
        // The hook is stored in the queue itself, so it holds a weak pointer; a shared one would
        // make the queue keep itself alive.
        std::weak_ptr<platform::MessageQueue> weak = q;
        q->SetWakeHook([weak] {
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // The queued call runs in the application's thread, whichever thread posted. For a
                // post from that same thread it waits until control is back in the event loop, so
                // the hook does not dispatch on the spot.
                QMetaObject::invokeMethod(
                    app,
                    [weak] {
                        if (auto q = weak.lock())
                            q->DispatchPending();
                    },
                    Qt::QueuedConnection);
            }
        });
        return q;
    }();
    return queue;
}

}  // namespace

// The Qt side of a dialog. widget is the root of a tree that holds the controls, timers and
// layouts, so deleting it frees them as well; the maps below keep plain pointers into that tree.
struct Dialog::Impl {
    Dialog* self;
    std::unique_ptr<platform::MessageTarget> target;
    detail::HostWidget* widget = nullptr;
    std::map<int, Control> controls;
    QButtonGroup* radios = nullptr;
    int focusRequests = 0;
    std::map<int, QTimer*> timers;
    LayoutSpec spec;
    QVBoxLayout* root = nullptr;
    // A spacer with a size in percent, kept with the size asked for so that UpdatePercentSpacers
    // can work it out again from the widget's current size. The item belongs to the layout under
    // root and dies with it.
    struct PctSpacer {
        QSpacerItem* item;
        Size w, h;
    };
    std::vector<PctSpacer> pctSpacers;
    // The grids Build makes for Embed items, by place id; AttachTo puts other dialogs into them.
    std::map<int, QGridLayout*> places;
    bool modal = false;
    bool attached = false;  // a child in a place of its parent: rows fill its width

    // Calls from the widget into the dialog's handlers.
    static bool Message(Dialog* d, std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
        return d->OnMessage(m, w, l);
    }
    static void Command(Dialog* d, int id, Notify n) { d->OnCommand(id, n); }
    static void Timer(Dialog* d, int id) { d->OnTimer(id); }
    static void Close(Dialog* d) { d->OnClose(); }
    static bool Escape(Dialog* d) { return d->OnEscape(); }
    static void Shown(Dialog* d) { d->OnShowWindow(); }

    // An unknown id yields one shared blank Control, wiped on each miss, so callers need no null
    // test on the entry but must test the pointer they want to use. What is written to the blank
    // entry is lost at the next miss. The const methods use Find instead, which returns null.
    Control& Get(int id) {
        static Control none;
        auto it = controls.find(id);
        if (it == controls.end()) {
            none = Control{};
            return none;
        }
        return it->second;
    }
    const Control* Find(int id) const {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }
    // An id that is added twice replaces its first control: the old widget is deleted and the
    // entry starts blank. The reference returned stays valid while other ids are added, as map
    // entries do not move, and the Add methods use it to fill in the pointers for their kind.
    Control& Add(int id, Kind kind, QWidget* w) {
        Control& c = controls[id];
        if (c.widget)
            delete c.widget;
        c = Control{};
        c.kind = kind;
        c.widget = w;
        w->setObjectName(QString::number(id));
        w->setProperty("lw_id", id);
        // A hidden control keeps its room in the layout, so the rows do not jump when ShowControl
        // hides or shows it.
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
        return c;
    }
    // Without a colour of its own the control gets the application's colours again, so clearing a
    // colour undoes an earlier one. Both roles are set because labels draw with WindowText, while
    // edits and lists draw with Text.
    void ApplyColour(Control& c) {
        QWidget* target = c.label ? static_cast<QWidget*>(c.label) : c.widget;
        QPalette pal = target->palette();
        QColor col =
            c.colour ? ToQColor(*c.colour) : QApplication::palette().color(QPalette::WindowText);
        pal.setColor(QPalette::WindowText, col);
        pal.setColor(QPalette::Text,
                     c.colour ? col : QApplication::palette().color(QPalette::Text));
        target->setPalette(pal);
    }
    void Build();
    void UpdatePercentSpacers();
};

namespace detail {

// QDialog opens as a separate window even when it has a parent. The Qt::Widget flag makes it an
// ordinary child that can sit inside the parent's layout.
HostWidget::HostWidget(Dialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {
    if (parent)
        setWindowFlags(Qt::Widget);
}

bool HostWidget::event(QEvent* e) {
    if (e->type() == kMessageEventType) {
        auto* m = static_cast<MessageEvent*>(e);
        if (owner_)
            Dialog::Impl::Message(owner_, m->msg, m->wParam, m->lParam);
        // The event counts as handled even when there is no owner left to take it.
        return true;
    }
    return QDialog::event(e);
}

// Escape goes to the owner's handler first. If that declines, a child passes the key up to its
// frame, while a top-level window swallows it: QDialog would call reject() and end the dialog
// without asking OnClose.
void HostWidget::keyPressEvent(QKeyEvent* e) {
    const bool child = parentWidget() != nullptr && !isWindow();
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (owner_ && Dialog::Impl::Escape(owner_)) {
            e->accept();
        } else if (child) {
            e->ignore();  // the frame decides
        } else {
            e->accept();  // never the dialog's own reject
        }
        return;
    }
    // QDialog would click a default button of the child here. Ignoring the key lets it travel up
    // to the parent widget.
    if (child && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->ignore();  // the frame's default button (Next) takes it
        return;
    }
    QDialog::keyPressEvent(e);
}

// The window is not closed from here. The close request only reaches OnClose, and it takes a call
// such as EndDialog to make the dialog go away.
void HostWidget::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (owner_)
        Dialog::Impl::Close(owner_);
}

void HostWidget::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only top-level dialogs report being shown; a child being switched visible inside its frame
    // does not call OnShowWindow.
    if (owner_ && isWindow())
        Dialog::Impl::Shown(owner_);
}

// Radio buttons and check boxes in Qt cannot wrap their text, so the button stands without text
// beside a label that can. The event filter makes clicks on the label count, and the buddy link
// ties the label to the button.
ChoiceBox::ChoiceBox(QAbstractButton* button, const QString& text, QWidget* parent)
    : QWidget(parent), button_(button), label_(new QLabel(text, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The button arrives without a parent; from here on it is deleted together with the box.
    button_->setParent(this);
    row->addWidget(button_, 0, Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setBuddy(button_);
    label_->installEventFilter(this);
    row->addWidget(label_, 1);
    // Focus given to the box lands on the button, which is the part that takes keys.
    setFocusProxy(button_);
}

void ChoiceBox::setText(const QString& text) {
    label_->setText(text);
}

// A left click on the text acts as one on the button: it takes the focus and click() emits
// clicked, so the owner hears the same notification. A disabled box leaves the event alone.
bool ChoiceBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == label_ && e->type() == QEvent::MouseButtonRelease && isEnabled()) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            button_->setFocus(Qt::MouseFocusReason);
            button_->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// A null filter makes this a plain line edit. Otherwise the filter is asked at each key and paste
// through the pointer given here, so it must live as long as the edit. Text set by the program
// with SetText does not pass the filter.
FilteredEdit::FilteredEdit(const EditFilter* filter, QWidget* parent)
    : QLineEdit(parent), filter_(filter) {
    if (filter_) {
        // Paths that would insert text past the filter.
        setContextMenuPolicy(Qt::NoContextMenu);
        setDragEnabled(false);
        setAcceptDrops(false);
    }
}

// One refused character refuses the whole text, and an empty text passes, which lets arrow and
// modifier keys through. Keys that carry a control character, such as Backspace with code 8, are
// put to the filter too. Characters outside the basic plane are asked about as two separate
// halves.
bool FilteredEdit::TakesTyped(const QString& text) const {
    for (QChar c : text) {
        if (!filter_->OnChar(c.unicode()))
            return false;
    }
    return true;
}

// The clipboard text is judged as a whole, as a view of the string's own UTF-16 data; nothing is
// copied, so the view is good only during the call.
bool FilteredEdit::TakesPasted(const QString& text) const {
    return filter_->OnPaste(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                std::size_t(text.size())));
}

void FilteredEdit::keyPressEvent(QKeyEvent* e) {
    if (!filter_)
        return QLineEdit::keyPressEvent(e);
    // Paste has to be caught before the typed-text test, since its key event carries a control
    // character and not the clipboard's text. A clip is inserted whole or not at all.
    if (e->matches(QKeySequence::Paste)) {
        const QString clip = QApplication::clipboard()->text();
        if (!clip.isEmpty() && TakesPasted(clip))
            QLineEdit::keyPressEvent(e);
        // Accepting a refused key keeps it from travelling on to the parent dialog.
        e->accept();
        return;
    }
    if (!TakesTyped(e->text())) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void FilteredEdit::inputMethodEvent(QInputMethodEvent* e) {
    // Text from an input method does not come as key events, so it is tested here. While a word is
    // still being composed the commit string is empty and passes.
    if (filter_ && !TakesTyped(e->commitString())) {
        e->accept();
        return;
    }
    QLineEdit::inputMethodEvent(e);
}

void FilteredEdit::mousePressEvent(QMouseEvent* e) {
    // The selection paste of X11 is a paste like any other.
    if (filter_ && e->button() == Qt::MiddleButton) {
        const QString selection = QApplication::clipboard()->text(QClipboard::Selection);
        if (selection.isEmpty() || !TakesPasted(selection)) {
            e->accept();
            return;
        }
    }
    QLineEdit::mousePressEvent(e);
}

}  // namespace detail

// The host widget is a child of the parent dialog's widget, so deleting the parent's widget
// deletes this one as well. A child dialog therefore has to be destroyed before its parent.
Dialog::Dialog(Dialog* parent) : parent_(parent), impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    QWidget* parentWidget = parent ? parent->impl_->widget : nullptr;
    impl_->widget = new detail::HostWidget(this, parentWidget);
    impl_->widget->setAutoFillBackground(false);
    // An explicit hide keeps the child from appearing along with its parent; it stays hidden until
    // ShowWindow is called.
    if (parent)
        impl_->widget->hide();
    impl_->radios = new QButtonGroup(impl_->widget);
    // The group covers the radios of the whole dialog, so checking one clears the one checked
    // before it, whatever row it stands in.
    impl_->radios->setExclusive(true);
    // The callback holds a bare this, which is why the destructor drops the target before anything
    // else.
    impl_->target = std::make_unique<platform::MessageTarget>(
        [this](const platform::Message& m) { Impl::Message(this, m.message, m.wParam, m.lParam); },
        UiQueue());
}

Dialog::~Dialog() {
    impl_->target.reset();  // messages still queued for this window are dropped
    for (auto& [id, t] : impl_->timers)
        t->stop();
    // The widget is cut off from the dialog before it is deleted, so that events sent during its
    // destruction do not call into a half-destroyed Dialog. The timers are its children and are
    // freed with it.
    impl_->widget->detachOwner();
    delete impl_->widget;
}

void Dialog::SetTitle(std::string_view utf8) {
    impl_->widget->setWindowTitle(Q(utf8));
}
std::string Dialog::Title() const {
    return U(impl_->widget->windowTitle());
}
void Dialog::SetMinimumSize(int w, int h) {
    impl_->widget->setMinimumSize(w, h);
}

// Gives the window a fixed size and a frame with no maximise button. The size is the larger of
// content and minimum, each way on its own: content of 400 by 300 with a minimum of 500 by 200
// gives 500 by 300.
void Dialog::SetFixedFrame(int minWidth, int minHeight) {
    QWidget* w = impl_->widget;
    // The layout must be up to date before the size hint is read, or controls changed just before
    // would not count.
    if (impl_->root)
        impl_->root->activate();
    const QSize need = w->sizeHint().expandedTo(w->minimumSizeHint());
    // Changing the window flags hides the window, so its visibility is noted first and restored at
    // the end.
    const bool visible = w->isVisible();
    w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowCloseButtonHint);
    w->setFixedSize(need.expandedTo(QSize(minWidth, minHeight)));
    if (visible)
        w->show();
}

void Dialog::Minimise() {
    impl_->widget->window()->showMinimized();
}

bool Dialog::IsMinimised() const {
    return impl_->widget->window()->isMinimized();
}

// The constructor turned background filling off, so setting the palette alone would not show.
void Dialog::SetBackground(Colour colour) {
    QPalette pal = impl_->widget->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    impl_->widget->setPalette(pal);
    impl_->widget->setAutoFillBackground(true);
}

void Dialog::ShowWindow(bool show) {
    impl_->widget->setVisible(show);
}
bool Dialog::IsWindowVisible() const {
    return impl_->widget->isVisible();
}

void Dialog::BringToFront(const std::string& activationToken) {
    QWidget* w = impl_->widget->window();
    // A minimised window comes back first; the window manager then gets the
    // activation request (on Wayland through the activation protocol, whose
    // token Qt takes from the environment).
    if (w->isMinimized())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    if (!activationToken.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    w->activateWindow();
    if (QWindow* handle = w->windowHandle())
        handle->requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");  // used once; never handed to programs we start
}

// Blocks in a nested event loop until EndDialog, and returns the result given there.
int Dialog::RunModal() {
    impl_->modal = true;
    impl_->widget->setModal(true);
    const int r = impl_->widget->exec();
    impl_->modal = false;
    return r;
}

// done() makes the nested loop stop, but RunModal returns only once the running handler has
// finished. The flag is cleared here too, so IsModalRunning is already false for the rest of that
// handler.
void Dialog::EndDialog(int result) {
    impl_->widget->done(result);
    impl_->modal = false;
}

bool Dialog::IsModalRunning() const {
    return impl_->modal;
}

// Gives a rectangle relative to the top-level window, with right and bottom just past the last
// pixel: a widget of 80 by 24 at (10, 20) gives {10, 20, 90, 44}. For a top-level dialog the
// corner is thus (0, 0) and not its place on the screen.
static Rect RectIn(QWidget* w) {
    QWidget* top = w->window();
    QPoint tl = w->mapTo(top, QPoint(0, 0));
    return {tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height()};
}

Rect Dialog::WindowRect() const {
    return RectIn(impl_->widget);
}
void Dialog::Repaint() {
    impl_->widget->update();
}

void Dialog::AddStatic(int id, std::string_view text) {
    auto* l = new QLabel(Q(text), impl_->widget);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    Control& c = impl_->Add(id, Kind::Static, l);
    c.label = l;
}

void Dialog::AddPicture(int id) {
    auto* l = new QLabel(impl_->widget);
    l->setScaledContents(true);
    Control& c = impl_->Add(id, Kind::Picture, l);
    c.label = l;
}

void Dialog::AddButton(int id, std::string_view text, bool isDefault) {
    auto* b = new QPushButton(Q(text), impl_->widget);
    b->setDefault(isDefault);
    b->setMinimumWidth(90);
    Control& c = impl_->Add(id, Kind::Button, b);
    c.button = b;
    // The button is also the context object of the connection, so the handler goes away with it
    // when the control is replaced.
    QObject::connect(b, &QPushButton::clicked, b,
                     [this, id] { Impl::Command(this, id, Notify::Clicked); });
}

void Dialog::AddRadio(int id, std::string_view text) {
    auto* rb = new QRadioButton;
    auto* box = new detail::ChoiceBox(rb, Q(text), impl_->widget);
    Control& c = impl_->Add(id, Kind::Radio, box);
    c.button = rb;
    c.label = box->label();
    rb->setObjectName(QString::number(id));
    // Qt's automatic exclusion works only among radios with the same parent, and here each sits in
    // a ChoiceBox of its own. The group is what links them.
    impl_->radios->addButton(rb, id);
    // clicked comes from the user or from click(), not from setChecked(), so SetCheck changes the
    // state without calling OnCommand.
    QObject::connect(rb, &QRadioButton::clicked, rb,
                     [this, id] { Impl::Command(this, id, Notify::Clicked); });
}

void Dialog::AddCheck(int id, std::string_view text) {
    auto* cb = new QCheckBox;
    auto* box = new detail::ChoiceBox(cb, Q(text), impl_->widget);
    Control& c = impl_->Add(id, Kind::Check, box);
    c.button = cb;
    c.label = box->label();
    cb->setObjectName(QString::number(id));
    QObject::connect(cb, &QCheckBox::clicked, cb,
                     [this, id] { Impl::Command(this, id, Notify::Clicked); });
}

void Dialog::AddEdit(int id, const EditOptions& o) {
    auto* e = new detail::FilteredEdit(o.filter, impl_->widget);
    if (o.password)
        e->setEchoMode(QLineEdit::Password);
    e->setReadOnly(o.readOnly);
    // A limit of zero or less means no limit of the caller's own and becomes 32767, which is
    // QLineEdit's default; Limit turns it back into 0.
    e->setMaxLength(o.limit > 0 ? o.limit : 32767);
    Control& c = impl_->Add(id, Kind::Edit, e);
    c.edit = e;
    // textChanged fires for SetText as well as for typing, so a handler of Changed that sets the
    // text again is re-entered if the new text differs.
    QObject::connect(e, &QLineEdit::textChanged, e,
                     [this, id] { Impl::Command(this, id, Notify::Changed); });
}

void Dialog::AddDropList(int id) {
    auto* cb = new QComboBox(impl_->widget);
    cb->setEditable(false);
    // The box keeps a width of about 20 characters whatever the entries are. ListAdd widens the
    // opened list instead.
    cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb->setMinimumContentsLength(20);
    Control& c = impl_->Add(id, Kind::DropList, cb);
    c.combo = cb;
    // Only the user's choice notifies, as a selection set by the program does not.
    QObject::connect(cb, &QComboBox::activated, cb,
                     [this, id] { Impl::Command(this, id, Notify::Changed); });
}

void Dialog::AddListBox(int id) {
    auto* l = new QListWidget(impl_->widget);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setTextElideMode(Qt::ElideRight);
    Control& c = impl_->Add(id, Kind::ListBox, l);
    c.list = l;
    // This signal also fires when the program changes the selection. The list methods below block
    // it while they work, so that OnCommand hears of the user's choices only, as with the drop
    // list.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l,
                     [this, id] { Impl::Command(this, id, Notify::Changed); });
}

namespace {

// Up to four dot-separated fields of at most three digits, each 0..255.
class Ipv4Validator : public QValidator {
public:
    using QValidator::QValidator;
    // Refuses a keystroke only when no further typing could make the text valid: "256" and
    // "1.2.3.4.5" are Invalid, while "10.0." is Intermediate and may stay in the box.
    State validate(QString& input, int&) const override {
        const QStringList fields = input.split('.');
        if (fields.size() > 4)
            return Invalid;
        for (const QString& f : fields) {
            if (f.size() > 3)
                return Invalid;
            for (QChar ch : f) {
                if (ch < '0' || ch > '9')
                    return Invalid;
            }
            // An empty field is allowed while typing, as after the dot in "10."; the return line
            // keeps it from counting as complete.
            if (!f.isEmpty() && f.toInt() > 255)
                return Invalid;
        }
        return fields.size() == 4 && !fields.contains(QString()) ? Acceptable : Intermediate;
    }
};

}  // namespace

void Dialog::AddIpAddress(int id) {
    auto* e = new detail::FilteredEdit(nullptr, impl_->widget);  // the validator filters
    e->setValidator(new Ipv4Validator(e));
    // Fifteen characters hold the longest address, 255.255.255.255.
    e->setMaxLength(15);
    Control& c = impl_->Add(id, Kind::Edit, e);
    c.edit = e;
    QObject::connect(e, &QLineEdit::textChanged, e,
                     [this, id] { Impl::Command(this, id, Notify::Changed); });
    // Qt also emits editingFinished on Return, and with a validator only for acceptable text, so
    // FocusLost comes with a complete address.
    QObject::connect(e, &QLineEdit::editingFinished, e,
                     [this, id] { Impl::Command(this, id, Notify::FocusLost); });
}

void Dialog::AddTable(int id) {
    auto* t = new QTableWidget(0, 2, impl_->widget);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    // The table can be reached by keyboard for scrolling, although its cells can be neither
    // selected nor edited.
    t->setFocusPolicy(Qt::StrongFocus);
    t->setShowGrid(true);
    t->setWordWrap(false);
    t->setTextElideMode(Qt::ElideRight);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setSectionsClickable(false);
    // The second column takes up the width the first one leaves.
    t->horizontalHeader()->setStretchLastSection(true);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Control& c = impl_->Add(id, Kind::Table, t);
    c.table = t;
}

void Dialog::AddProgress(int id) {
    auto* p = new QProgressBar(impl_->widget);
    p->setTextVisible(false);
    p->setRange(0, 100);
    p->setValue(0);
    Control& c = impl_->Add(id, Kind::Progress, p);
    c.progress = p;
}

bool Dialog::HasControl(int id) const {
    return impl_->Find(id) != nullptr;
}

// The order of the tests matters. Radios and checks have a button too, but their text is in the
// label, so only a push button may take the second branch.
void Dialog::SetText(int id, std::string_view utf8) {
    Control& c = impl_->Get(id);
    const QString t = Q(utf8);
    if (c.edit) {
        c.edit->setText(t);
    } else if (c.kind == Kind::Button && c.button) {
        c.button->setText(t);
    } else if (c.label) {
        c.label->setText(t);
    } else if (c.combo) {
        // A drop list selects the entry with this exact text. If there is none, findText gives -1
        // and the selection is cleared.
        int i = c.combo->findText(t);
        c.combo->setCurrentIndex(i);
    }
}

std::string Dialog::GetText(int id) const {
    const Control* c = impl_->Find(id);
    if (!c)
        return {};
    if (c->edit)
        return U(c->edit->text());
    if (c->kind == Kind::Button && c->button)
        return U(c->button->text());
    if (c->label)
        return U(c->label->text());
    if (c->combo)
        return U(c->combo->currentText());
    return {};
}

void Dialog::Enable(int id, bool enable) {
    if (Control& c = impl_->Get(id); c.widget)
        c.widget->setEnabled(enable);
}
bool Dialog::IsEnabled(int id) const {
    const Control* c = impl_->Find(id);
    // A control also counts as disabled while a widget around it is disabled.
    return c && c->widget->isEnabled();
}
void Dialog::ShowControl(int id, bool show) {
    if (Control& c = impl_->Get(id); c.widget)
        c.widget->setVisible(show);
}
bool Dialog::IsControlVisible(int id) const {
    const Control* c = impl_->Find(id);
    // This asks for the control's own hidden flag and not whether it is on screen, so it can be
    // true before the dialog has been shown.
    return c && !c->widget->isHidden();
}
void Dialog::SetFocus(int id) {
    // Requests are counted even if the id is unknown, and whether or not the focus really moves.
    ++impl_->focusRequests;
    if (Control& c = impl_->Get(id); c.widget) {
        QWidget* w = c.button && c.kind != Kind::Button ? c.button : c.widget;
        w->setFocus(Qt::OtherFocusReason);
    }
}
bool Dialog::HasFocus(int id) const {
    const Control* c = impl_->Find(id);
    if (!c)
        return false;
    QWidget* f = QApplication::focusWidget();
    // For a radio or a check the focus is on the button inside the box, so widgets within the
    // control count as well.
    return f && (f == c->widget || c->widget->isAncestorOf(f));
}
int Dialog::FocusRequests() const {
    return impl_->focusRequests;
}

bool Dialog::ContainsFocus() const {
    QWidget* f = QApplication::focusWidget();
    return f && impl_->widget->isAncestorOf(f);
}

// Walks the tab order from this dialog's widget and focuses the first control that takes input.
// Returns false if there is none, and the focus then stays where it was.
bool Dialog::FocusFirstInput() {
    QWidget* host = impl_->widget;
    auto takes = [host](QWidget* w) {
        // The focus chain runs through the whole window, so widgets outside this dialog are passed
        // over. Visibility is judged relative to the host, which makes the search work before the
        // window is shown.
        return w && host->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(host) &&
               (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QPushButton*>(w) &&
               !qobject_cast<QTableWidget*>(w) &&  // buttons act, tables are read
               !(qobject_cast<QLineEdit*>(w) && static_cast<QLineEdit*>(w)->isReadOnly());
    };
    for (QWidget* w = host->nextInFocusChain(); w && w != host; w = w->nextInFocusChain()) {
        if (!takes(w))
            continue;
        // Tabbing into a radio group should land on the checked choice. If that one cannot take
        // the focus, the first radio found keeps it.
        if (auto* r = qobject_cast<QRadioButton*>(w); r && !r->isChecked() && impl_->radios) {
            if (auto* checked = impl_->radios->checkedButton(); takes(checked))
                w = checked;
        }
        w->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

void Dialog::SetFont(int id, double points, bool bold, bool underline) {
    Control& c = impl_->Get(id);
    if (!c.widget)
        return;
    // For radios, checks and pictures the text is in the label, so the font is set there and not
    // on the box around it. FontPoints and FontBold must choose their widget in the same way to
    // read back what was set here.
    QWidget* target = c.label && c.kind != Kind::Static ? static_cast<QWidget*>(c.label) : c.widget;
    QFont f = target->font();
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    target->setFont(f);
}
double Dialog::FontPoints(int id) const {
    const Control* c = impl_->Find(id);
    if (!c)
        return 0;
    const QWidget* t =
        c->label && c->kind != Kind::Static ? static_cast<QWidget*>(c->label) : c->widget;
    return t->font().pointSizeF();
}
bool Dialog::FontBold(int id) const {
    const Control* c = impl_->Find(id);
    if (!c)
        return false;
    const QWidget* t =
        c->label && c->kind != Kind::Static ? static_cast<QWidget*>(c->label) : c->widget;
    return t->font().bold();
}

void Dialog::SetTextColour(int id, std::optional<Colour> colour) {
    Control& c = impl_->Get(id);
    if (!c.widget)
        return;
    // The colour is remembered in the entry so that TextColour can report it; an empty value
    // brings back the application's colour.
    c.colour = colour;
    impl_->ApplyColour(c);
}
std::optional<Colour> Dialog::TextColour(int id) const {
    const Control* c = impl_->Find(id);
    return c ? c->colour : std::nullopt;
}

Rect Dialog::ControlRect(int id) const {
    const Control* c = impl_->Find(id);
    return c ? RectIn(c->widget) : Rect{};
}

// Moves a control by hand to a rectangle in window coordinates. The first call takes it out of its
// layout row and leaves a placeholder of the same size there, so the other controls stay put. A
// later move to exactly the placeholder's position gives the control back to the layout.
void Dialog::MoveControl(int id, const Rect& r) {
    Control& c = impl_->Get(id);
    if (!c.widget)
        return;
    QWidget* w = c.widget;
    QWidget* parent = w->parentWidget();
    // setGeometry wants coordinates of the parent: with the parent at x = 100 in the window, a
    // left edge of 110 becomes 10.
    QPoint origin = parent->mapTo(parent->window(), QPoint(0, 0));
    QRect target(r.left - origin.x(), r.top - origin.y(), r.Width(), r.Height());
    // Hand placement: the layout keeps the slot through a placeholder.
    if (!c.placeholder) {
        for (QBoxLayout* box : parent->findChildren<QBoxLayout*>()) {
            int i = box->indexOf(w);
            if (i < 0)
                continue;
            auto* ph = new QWidget(parent);
            ph->setFixedSize(w->size());
            // The placeholder goes in before the control comes out, so that index i still points
            // at the control's slot.
            box->insertWidget(i, ph);
            box->removeWidget(w);
            c.placeholder = ph;
            break;
        }
    } else if (c.placeholder->geometry() == target) {
        // The control is back at its place, so it swaps with the placeholder again, and the next
        // move starts from the first case.
        for (QBoxLayout* box : parent->findChildren<QBoxLayout*>()) {
            int i = box->indexOf(c.placeholder);
            if (i < 0)
                continue;
            box->insertWidget(i, w);
            box->removeWidget(c.placeholder);
            delete c.placeholder;
            c.placeholder = nullptr;
            break;
        }
    }
    w->setGeometry(target);
    w->raise();
    w->update();
}

// Unlike MoveControl this leaves the layout alone, so a control that is also in a layout row would
// be put back at the next layout pass. lower() draws it beneath its siblings.
void Dialog::PlaceBehind(int id, const Rect& r) {
    Control& c = impl_->Get(id);
    if (!c.widget)
        return;
    QWidget* w = c.widget;
    QWidget* parent = w->parentWidget();
    const QPoint origin = parent->mapTo(parent->window(), QPoint(0, 0));
    w->setGeometry(r.left - origin.x(), r.top - origin.y(), r.Width(), r.Height());
    w->lower();
}

void Dialog::PutLastInTabOrder(int id) {
    Control& c = impl_->Get(id);
    if (!c.widget)
        return;
    // For radios and checks the inner button is the tab stop, not the box around it.
    QWidget* target = c.button ? static_cast<QWidget*>(c.button) : c.widget;
    // The last widget of the window's focus chain is the one before the window.
    QWidget* last = impl_->widget;
    while (last->nextInFocusChain() != impl_->widget)
        last = last->nextInFocusChain();
    // A control that is already last must not be chained to itself.
    if (last != target)
        QWidget::setTabOrder(last, target);
}

void Dialog::SetCheck(int id, bool checked) {
    Control& c = impl_->Get(id);
    if (!c.button)
        return;
    if (c.kind == Kind::Radio && !checked) {
        // An exclusive group does not let its checked button be cleared, so the rule is lifted for
        // the one call. Afterwards the dialog may have no radio checked at all.
        impl_->radios->setExclusive(false);
        c.button->setChecked(false);
        impl_->radios->setExclusive(true);
    } else {
        c.button->setChecked(checked);
    }
}
bool Dialog::IsChecked(int id) const {
    const Control* c = impl_->Find(id);
    return c && c->button && c->button->isChecked();
}

void Dialog::SetLimit(int id, int n) {
    if (Control& c = impl_->Get(id); c.edit)
        c.edit->setMaxLength(n > 0 ? n : 32767);
}
int Dialog::Limit(int id) const {
    const Control* c = impl_->Find(id);
    // The internal 32767 reads back as 0, so SetLimit(id, 0) is followed by Limit(id) == 0.
    return c && c->edit ? (c->edit->maxLength() == 32767 ? 0 : c->edit->maxLength()) : 0;
}
int Dialog::SelectionEnd(int id) const {
    const Control* c = impl_->Find(id);
    if (!c || !c->edit)
        return 0;
    // Without a selection the caret position is returned, so the result is the place where the
    // selection would end.
    return c->edit->hasSelectedText() ? c->edit->selectionEnd() : c->edit->cursorPosition();
}
void Dialog::SetCaret(int id, int pos) {
    // A negative position becomes 0; Qt itself stops at the end of the text.
    if (Control& c = impl_->Get(id); c.edit)
        c.edit->setCursorPosition(std::max(0, pos));
}

void Dialog::ListClear(int id) {
    Control& c = impl_->Get(id);
    if (c.combo)
        c.combo->clear();
    if (c.list) {
        // Clearing can change the selection, which would otherwise reach OnCommand as a choice of
        // the user. Drop lists need no blocker, because they are connected to activated alone.
        QSignalBlocker quiet(c.list);
        c.list->clear();
    }
}
void Dialog::ListAdd(int id, std::string_view t) {
    Control& c = impl_->Get(id);
    if (c.combo) {
        // Qt selects the first entry added to an empty drop list by itself. This notes the case
        // before the entry goes in, so that the selection can be undone below.
        const bool first = c.combo->count() == 0;
        c.combo->addItem(Q(t));
        // The open list shows every entry whole, however narrow the box.
        const int wide = c.combo->fontMetrics().horizontalAdvance(Q(t)) + 40;
        if (c.combo->view()->minimumWidth() < wide)
            c.combo->view()->setMinimumWidth(wide);
        if (first)
            c.combo->setCurrentIndex(-1);  // a new list has no selection
    } else if (c.list) {
        QSignalBlocker quiet(c.list);
        c.list->addItem(Q(t));
    }
}
int Dialog::ListCount(int id) const {
    const Control* c = impl_->Find(id);
    if (c && c->list)
        return c->list->count();
    return c && c->combo ? c->combo->count() : 0;
}
void Dialog::ListSelect(int id, int index) {
    Control& c = impl_->Get(id);
    if (c.combo)
        c.combo->setCurrentIndex(index);
    if (c.list) {
        QSignalBlocker quiet(c.list);
        c.list->setCurrentRow(index);
        // Setting the current row to -1 is followed by an explicit clear, so that no row stays
        // selected.
        if (index < 0)
            c.list->clearSelection();
    }
}
int Dialog::ListSelected(int id) const {
    const Control* c = impl_->Find(id);
    if (c && c->list) {
        // The selection is read and not the current row, since a list can have a current row that
        // is not selected. The result is -1 when nothing is selected.
        const auto picked = c->list->selectedItems();
        return picked.isEmpty() ? -1 : c->list->row(picked.front());
    }
    return c && c->combo ? c->combo->currentIndex() : -1;
}
std::string Dialog::ListText(int id, int index) const {
    const Control* c = impl_->Find(id);
    // An index outside the list has no item and gives an empty text; itemText does the same for a
    // drop list.
    if (c && c->list)
        return c->list->item(index) ? U(c->list->item(index)->text()) : std::string{};
    return c && c->combo ? U(c->combo->itemText(index)) : std::string{};
}
int Dialog::ListFindExact(int id, std::string_view t) const {
    const Control* c = impl_->Find(id);
    if (!c || (!c->combo && !c->list))
        return -1;
    const QString q = Q(t);
    for (int i = 0; i < ListCount(id); ++i) {
        // The whole text must match but case does not count: "abc" finds "ABC" and not "abcd".
        // With duplicates the first index wins.
        if (Q(ListText(id, i)).compare(q, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Dialog::ListRemove(int id, int index) {
    Control& c = impl_->Get(id);
    if (c.combo)
        c.combo->removeItem(index);
    if (c.list) {
        QSignalBlocker quiet(c.list);
        // takeItem hands the item over to the caller, so it has to be deleted here. For an index
        // outside the list it returns null and nothing happens.
        delete c.list->takeItem(index);
    }
}

void Dialog::TableSetColumns(int id, std::string_view first, std::string_view second) {
    if (Control& c = impl_->Get(id); c.table) {
        c.table->setHorizontalHeaderLabels({Q(first), Q(second)});
        c.table->setColumnWidth(0, 100);
        c.table->setColumnWidth(1, 150);
    }
}

void Dialog::TableClear(int id) {
    if (Control& c = impl_->Get(id); c.table) {
        // The merged heading cells go together with the rows, so rows added later start out with
        // two separate cells. The column headers stay.
        c.table->clearSpans();
        c.table->setRowCount(0);
    }
}

void Dialog::TableAdd(int id, TableRow kind, std::string_view first, std::string_view second) {
    Control& c = impl_->Get(id);
    if (!c.table)
        return;
    const int row = c.table->rowCount();
    c.table->insertRow(row);
    auto* a = new QTableWidgetItem(Q(first));
    auto* b = new QTableWidgetItem(Q(second));
    // The kind is stored with the first cell because TableFitColumns has to tell fields from the
    // other rows later.
    a->setData(Qt::UserRole, int(kind));
    if (kind != TableRow::Field) {
        // Rows other than fields spread their first text over both columns, centred, and bold only
        // for a heading. The second text is still stored and TableText can return it, but the
        // merged cell covers it.
        c.table->setSpan(row, 0, 1, 2);
        a->setTextAlignment(Qt::AlignCenter);
        QFont f = a->font();
        f.setBold(kind == TableRow::Heading);
        a->setFont(f);
    }
    // The table takes ownership of the items from here on.
    c.table->setItem(row, 0, a);
    c.table->setItem(row, 1, b);
}

int Dialog::TableRowCount(int id) const {
    const Control* c = impl_->Find(id);
    return c && c->table ? c->table->rowCount() : 0;
}

std::string Dialog::TableText(int id, int row, int column) const {
    const Control* c = impl_->Find(id);
    if (!c || !c->table || !c->table->item(row, column))
        return {};
    return U(c->table->item(row, column)->text());
}

void Dialog::TableFitColumns(int id) {
    Control& c = impl_->Get(id);
    if (!c.table)
        return;
    // Headings span both columns, so only field rows size column 0.
    const QFontMetrics fm(c.table->font());
    // The column title sets the least width, so it is not cut off even when the field names are
    // short or there are no rows.
    int widest = fm.horizontalAdvance(
        c.table->horizontalHeaderItem(0) ? c.table->horizontalHeaderItem(0)->text() : QString());
    for (int r = 0; r < c.table->rowCount(); ++r) {
        QTableWidgetItem* it = c.table->item(r, 0);
        if (it && it->data(Qt::UserRole).toInt() == int(TableRow::Field))
            widest = std::max(widest, fm.horizontalAdvance(it->text()));
    }
    // With a title of 40 pixels and a widest field of 90 the column becomes 106 pixels wide.
    c.table->setColumnWidth(0, widest + 16);
    c.table->resizeRowsToContents();
}

void Dialog::ProgressSetRange(int id, int lo, int hi) {
    if (Control& c = impl_->Get(id); c.progress)
        c.progress->setRange(lo, hi);
}
void Dialog::ProgressSetPos(int id, int pos) {
    if (Control& c = impl_->Get(id); c.progress)
        c.progress->setValue(pos);
}
int Dialog::ProgressPos(int id) const {
    const Control* c = impl_->Find(id);
    return c && c->progress ? c->progress->value() : 0;
}
void Dialog::ProgressDelta(int id, int d) {
    if (Control& c = impl_->Get(id); c.progress) {
        // Qt ignores a value beyond the maximum, so without the cap the bar could stop short of
        // its end: at 95 of 100, a step of 10 has to set 100. There is no such cap for a negative
        // step below the minimum.
        c.progress->setValue(std::min(c.progress->maximum(), c.progress->value() + d));
    }
}

bool Dialog::SetPictureFile(int id, const std::string& path, Colour background) {
    Control& c = impl_->Get(id);
    if (c.kind != Kind::Picture || !c.label)
        return false;
    QImage img;
    // The format is given outright, so only PNG data loads. On failure the picture shown before
    // stays.
    if (!img.load(QString::fromStdString(path), "PNG"))
        return false;
    QPixmap pm(img.size());
    // The image is drawn over a solid colour, so its transparent parts show that background.
    pm.fill(ToQColor(background));
    QPainter p(&pm);
    p.drawImage(0, 0, img);
    p.end();
    c.label->setPixmap(pm);
    return true;
}

bool Dialog::SetPictureIcon(int id, MbIcon icon) {
    Control& c = impl_->Get(id);
    if (c.kind != Kind::Picture || !c.label)
        return false;
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    if (icon == MbIcon::Warning)
        which = QStyle::SP_MessageBoxWarning;
    else if (icon == MbIcon::Error)
        which = QStyle::SP_MessageBoxCritical;
    else if (icon == MbIcon::None)
        return false;
    const QIcon i = c.label->style()->standardIcon(which, nullptr, c.label);
    c.label->setPixmap(i.pixmap(32, 32));
    return true;
}

// Draws the image at the label's present size, so the label should be laid out first, and a later
// change of size needs a new call.
bool Dialog::SetPictureSvg(int id, std::string_view svg, Colour background) {
    Control& c = impl_->Get(id);
    if (c.kind != Kind::Picture || !c.label)
        return false;
    QSvgRenderer renderer(QByteArray(svg.data(), qsizetype(svg.size())));
    if (!renderer.isValid() || c.label->width() <= 0 || c.label->height() <= 0)
        return false;
    const qreal scale = c.label->devicePixelRatioF();
    // The pixmap is sized in device pixels to stay sharp: a label of 100 by 50 at a ratio of 1.5
    // gets 150 by 75. Since the pixmap knows its ratio, the drawing below still uses the label's
    // own units.
    QPixmap pm(c.label->size() * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(ToQColor(background));
    QPainter p(&pm);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(c.label->size())));
    p.end();
    // The pixmap already fits the label exactly, so the scaling that AddPicture turned on would
    // only blur it.
    c.label->setScaledContents(false);
    c.label->setPixmap(pm);
    return true;
}

// Turns spec into Qt layouts, one horizontal box per row inside a vertical root. It can run again
// for the same controls, because deleting a layout does not delete the widgets in it.
void Dialog::Impl::Build() {
    // A widget can have only one layout, so the old one must go first. Its spacers go with it,
    // hence the clearing of pctSpacers.
    delete root;
    pctSpacers.clear();
    places.clear();
    root = new QVBoxLayout(widget);
    root->setContentsMargins(spec.margin, spec.margin, spec.margin, spec.margin);
    root->setSpacing(spec.spacing);
    // A menu bar is found by its object name among the direct children and gets its room above the
    // rows.
    if (auto* bar = widget->findChild<QMenuBar*>("lw_menubar", Qt::FindDirectChildrenOnly))
        root->setMenuBar(bar);
    bool anyGrow = false;
    for (const LayoutRow& row : spec.rows) {
        auto* h = new QHBoxLayout;
        h->setSpacing(spec.spacing);
        // Alignment is done with stretches: one behind the items for Left, one before them for
        // Right, and one on each side otherwise.
        if (row.align != Align::Left)
            h->addStretch(1);
        Qt::Alignment va = row.valign == VAlign::Top      ? Qt::AlignTop
                           : row.valign == VAlign::Bottom ? Qt::AlignBottom
                                                          : Qt::AlignVCenter;
        bool stretchy = false;
        for (const LayoutItem& it : row.items) {
            switch (it.kind) {
                case LayoutItem::Kind::Control: {
                    auto f = controls.find(it.id);
                    if (f == controls.end())
                        break;  // a place with no control stays empty
                    QWidget* w = f->second.widget;
                    const Kind k = f->second.kind;
                    // Only a control alone in its row may fill the width, and only kinds that gain
                    // from it, such as wrapping text. Its given width then serves as a minimum
                    // instead of a fixed size.
                    const bool fill = spec.fillWidth && row.items.size() == 1 &&
                                      (k == Kind::Static || k == Kind::Radio || k == Kind::Check ||
                                       k == Kind::Progress);
                    if (fill) {
                        w->setMinimumWidth(it.width.percent ? 0 : it.width.value);
                        w->setMaximumWidth(QWIDGETSIZE_MAX);
                    } else if (it.width.value > 0 && !it.width.percent) {
                        w->setFixedWidth(it.width.value);
                    }
                    if (it.height.value > 0 && !it.height.percent)
                        w->setFixedHeight(it.height.value);
                    h->addWidget(w, fill ? 1 : 0, va);
                    stretchy = stretchy || fill;
                    break;
                }
                case LayoutItem::Kind::Spacer: {
                    // A percentage cannot be worked out before the widget has its size, so such a
                    // spacer starts at 0 and is noted for UpdatePercentSpacers.
                    auto* s = new QSpacerItem(it.width.percent ? 0 : it.width.value,
                                              it.height.percent ? 0 : it.height.value,
                                              QSizePolicy::Fixed, QSizePolicy::Fixed);
                    h->addSpacerItem(s);
                    if (it.width.percent || it.height.percent)
                        pctSpacers.push_back({s, it.width, it.height});
                    break;
                }
                case LayoutItem::Kind::Stretch:
                    h->addStretch(1);
                    stretchy = true;
                    break;
                case LayoutItem::Kind::Embed: {
                    // An empty host widget takes the remaining width of the row and holds the grid
                    // that AttachTo fills.
                    auto* host = new QWidget(widget);
                    auto* grid = new QGridLayout(host);
                    grid->setContentsMargins(0, 0, 0, 0);
                    places[it.id] = grid;
                    h->addWidget(host, 1);
                    stretchy = true;
                    break;
                }
            }
        }
        // If an item already takes up the spare width, a further stretch would claim a share of
        // it.
        if (row.align != Align::Right && !stretchy)
            h->addStretch(1);
        root->addLayout(h, row.grow ? 1 : 0);
        anyGrow = anyGrow || row.grow;
    }
    // When no row grows, a final stretch takes the spare height and keeps the rows together at the
    // top.
    if (!anyGrow)
        root->addStretch(1);
}

void Dialog::Impl::UpdatePercentSpacers() {
    const int w = widget->width(), h = widget->height();
    for (auto& p : pctSpacers) {
        // The division drops fractions: 10 percent of 600 is 60, and 5 percent of 330 is 16.
        p.item->changeSize(p.w.percent ? w * p.w.value / 100 : p.w.value,
                           p.h.percent ? h * p.h.value / 100 : p.h.value, QSizePolicy::Fixed,
                           QSizePolicy::Fixed);
    }
    if (root)
        root->invalidate();
}

void Dialog::SetLayout(const LayoutSpec& spec) {
    // A copy is kept because AttachTo may have to build the same rows again.
    impl_->spec = spec;
    // An attached dialog fills its place even if its own layout does not ask for it.
    impl_->spec.fillWidth = spec.fillWidth || impl_->attached;
    impl_->Build();
}

// Spacers in percent keep the size worked out at the last call, so this has to run again after the
// dialog's size has changed. The spacers come first, as activate() places the controls by them.
void Dialog::PlaceLayout() {
    impl_->UpdatePercentSpacers();
    if (impl_->root)
        impl_->root->activate();
    impl_->widget->update();
}

// Puts this dialog into a place that the host's SetLayout made from an Embed item, so that call
// must come first; without any place nothing happens.
void Dialog::AttachTo(Dialog& host, int placeId) {
    auto& places = host.impl_->places;
    if (places.empty())
        return;
    auto it = places.find(placeId);
    // A layout the frame names no place for shares the first place.
    QGridLayout* grid = it != places.end() ? it->second : places.begin()->second;
    QWidget* w = impl_->widget;
    // setParent hides the widget, so its state is read before and put back after the move.
    const bool visible = !w->isHidden();
    w->setParent(grid->parentWidget());
    QSizePolicy p = w->sizePolicy();
    // Hidden dialogs still count towards the size of the place, so the frame keeps its size when
    // one is swapped for another.
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
    // Dialogs attached to one place share a single cell and lie on top of each other, so the
    // caller shows one at a time.
    grid->addWidget(w, 0, 0);
    w->setVisible(visible);
    impl_->attached = true;
    // Rows that were built before attaching did not fill the width and are built again; a later
    // SetLayout sees the attached flag itself.
    if (!impl_->spec.rows.empty() && !impl_->spec.fillWidth) {
        impl_->spec.fillWidth = true;
        impl_->Build();
    }
}

void Dialog::Post(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    // The message is queued and reaches OnMessage later, from the event loop, in the order of
    // posting.
    impl_->target->Post(msg, w, l);
}

platform::TargetHandle Dialog::Handle() const {
    return impl_->target->handle();
}

void Dialog::SetTimer(int id, int periodMs) {
    // The reference is to the map's own slot, so a timer made below is stored at once. A second
    // call for the same id restarts that timer with the new period.
    QTimer*& t = impl_->timers[id];
    if (!t) {
        t = new QTimer(impl_->widget);
        QObject::connect(t, &QTimer::timeout, impl_->widget, [this, id] { Impl::Timer(this, id); });
    }
    t->start(periodMs);
}
void Dialog::KillTimer(int id) {
    // The timer is only stopped; its object stays in the map for the next SetTimer.
    if (auto it = impl_->timers.find(id); it != impl_->timers.end() && it->second)
        it->second->stop();
}
bool Dialog::IsTimerRunning(int id) const {
    auto it = impl_->timers.find(id);
    return it != impl_->timers.end() && it->second && it->second->isActive();
}

void* Dialog::NativeHandle() const {
    // The dialog keeps ownership, so the pointer is good only as long as the dialog lives.
    return impl_->widget;
}

}  // namespace ui
