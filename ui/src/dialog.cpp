#include "ui/dialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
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
#include <QTimer>
#include <map>
#include <vector>

#include "platform/messages.h"
#include "widgets.h"

namespace ui {

namespace detail {}  // namespace detail

namespace {

enum class Kind { Static, Picture, Button, Radio, Check, Edit, DropList, Progress, ListBox };

struct Control {
    Kind kind = Kind::Static;
    QWidget* widget = nullptr;          // what the layout places
    QAbstractButton* button = nullptr;  // radio, check, push button
    QLabel* label = nullptr;            // static, picture, or a choice's text
    detail::FilteredEdit* edit = nullptr;
    QComboBox* combo = nullptr;
    QListWidget* listbox = nullptr;
    QProgressBar* progress = nullptr;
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
        std::weak_ptr<platform::MessageQueue> weak = q;
        q->SetWakeHook([weak] {
            if (QCoreApplication* app = QCoreApplication::instance()) {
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

struct Dialog::Impl {
    Dialog* self;
    std::unique_ptr<platform::MessageTarget> target;
    detail::HostWidget* widget = nullptr;
    std::map<int, Control> controls;
    QButtonGroup* radios = nullptr;
    std::map<int, QTimer*> timers;
    LayoutSpec spec;
    QVBoxLayout* root = nullptr;
    struct PctSpacer {
        QSpacerItem* item;
        Size w, h;
    };
    std::vector<PctSpacer> pctSpacers;
    std::map<int, QGridLayout*> places;
    bool modal = false;

    // Calls from the widget into the dialog's handlers.
    static bool Message(Dialog* d, std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
        return d->OnMessage(m, w, l);
    }
    static void Command(Dialog* d, int id, Notify n) { d->OnCommand(id, n); }
    static void Timer(Dialog* d, int id) { d->OnTimer(id); }
    static void Close(Dialog* d) { d->OnClose(); }
    static bool Escape(Dialog* d) { return d->OnEscape(); }
    static void Shown(Dialog* d) { d->OnShowWindow(); }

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
    Control& Add(int id, Kind kind, QWidget* w) {
        Control& c = controls[id];
        if (c.widget)
            delete c.widget;
        c = Control{};
        c.kind = kind;
        c.widget = w;
        w->setObjectName(QString::number(id));
        w->setProperty("lw_id", id);
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
        return c;
    }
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

HostWidget::HostWidget(Dialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {
    if (parent)
        setWindowFlags(Qt::Widget);
}

bool HostWidget::event(QEvent* e) {
    if (e->type() == kMessageEventType) {
        auto* m = static_cast<MessageEvent*>(e);
        if (owner_)
            Dialog::Impl::Message(owner_, m->msg, m->wParam, m->lParam);
        return true;
    }
    return QDialog::event(e);
}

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
    if (child && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();  // Enter on a non-button control does nothing
        return;
    }
    QDialog::keyPressEvent(e);
}

void HostWidget::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (owner_)
        Dialog::Impl::Close(owner_);
}

void HostWidget::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (owner_ && isWindow())
        Dialog::Impl::Shown(owner_);
}

ChoiceBox::ChoiceBox(QAbstractButton* button, const QString& text, QWidget* parent)
    : QWidget(parent), button_(button), label_(new QLabel(text, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    button_->setParent(this);
    row->addWidget(button_, 0, Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setBuddy(button_);
    label_->installEventFilter(this);
    row->addWidget(label_, 1);
    setFocusProxy(button_);
}

void ChoiceBox::setText(const QString& text) {
    label_->setText(text);
}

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

FilteredEdit::FilteredEdit(const EditFilter* filter, QWidget* parent)
    : QLineEdit(parent), filter_(filter) {
    if (filter_) {
        // Paths that would insert text past the filter.
        setContextMenuPolicy(Qt::NoContextMenu);
        setDragEnabled(false);
        setAcceptDrops(false);
    }
}

bool FilteredEdit::TakesTyped(const QString& text) const {
    for (QChar c : text) {
        if (!filter_->OnChar(c.unicode()))
            return false;
    }
    return true;
}

bool FilteredEdit::TakesPasted(const QString& text) const {
    return filter_->OnPaste(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                std::size_t(text.size())));
}

void FilteredEdit::keyPressEvent(QKeyEvent* e) {
    if (!filter_)
        return QLineEdit::keyPressEvent(e);
    if (e->matches(QKeySequence::Paste)) {
        const QString clip = QApplication::clipboard()->text();
        if (!clip.isEmpty() && TakesPasted(clip))
            QLineEdit::keyPressEvent(e);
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

Dialog::Dialog(Dialog* parent) : parent_(parent), impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    QWidget* parentWidget = parent ? parent->impl_->widget : nullptr;
    impl_->widget = new detail::HostWidget(this, parentWidget);
    impl_->widget->setAutoFillBackground(false);
    if (parent)
        impl_->widget->hide();
    impl_->radios = new QButtonGroup(impl_->widget);
    impl_->radios->setExclusive(true);
    impl_->target = std::make_unique<platform::MessageTarget>(
        [this](const platform::Message& m) { Impl::Message(this, m.message, m.wParam, m.lParam); },
        UiQueue());
}

Dialog::~Dialog() {
    impl_->target.reset();  // messages still queued for this window are dropped
    for (auto& [id, t] : impl_->timers)
        t->stop();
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

void Dialog::BringToFront() {
    QWidget* w = impl_->widget->window();
    w->show();
    w->raise();
    w->activateWindow();
}

int Dialog::RunModal() {
    impl_->modal = true;
    impl_->widget->setModal(true);
    const int r = impl_->widget->exec();
    impl_->modal = false;
    return r;
}

void Dialog::EndDialog(int result) {
    impl_->widget->done(result);
    impl_->modal = false;
}

bool Dialog::IsModalRunning() const {
    return impl_->modal;
}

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
    impl_->radios->addButton(rb, id);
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
    e->setMaxLength(o.limit > 0 ? o.limit : 32767);
    Control& c = impl_->Add(id, Kind::Edit, e);
    c.edit = e;
    QObject::connect(e, &QLineEdit::textChanged, e,
                     [this, id] { Impl::Command(this, id, Notify::Changed); });
}

void Dialog::AddDropList(int id) {
    auto* cb = new QComboBox(impl_->widget);
    cb->setEditable(false);
    cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb->setMinimumContentsLength(20);
    Control& c = impl_->Add(id, Kind::DropList, cb);
    c.combo = cb;
}

void Dialog::AddListBox(int id) {
    auto* lb = new QListWidget(impl_->widget);
    lb->setSelectionMode(QAbstractItemView::SingleSelection);
    lb->setSortingEnabled(false);  // rows stay in the order they are added
    Control& c = impl_->Add(id, Kind::ListBox, lb);
    c.listbox = lb;
    QObject::connect(lb, &QListWidget::currentRowChanged, lb,
                     [this, id] { Impl::Command(this, id, Notify::Changed); });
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
    return c && c->widget->isEnabled();
}
void Dialog::ShowControl(int id, bool show) {
    if (Control& c = impl_->Get(id); c.widget)
        c.widget->setVisible(show);
}
bool Dialog::IsControlVisible(int id) const {
    const Control* c = impl_->Find(id);
    return c && !c->widget->isHidden();
}
void Dialog::SetFocus(int id) {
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
    return f && (f == c->widget || c->widget->isAncestorOf(f));
}

void Dialog::SetFont(int id, double points, bool bold, bool underline) {
    Control& c = impl_->Get(id);
    if (!c.widget)
        return;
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

void Dialog::MoveControl(int id, const Rect& r) {
    Control& c = impl_->Get(id);
    if (!c.widget)
        return;
    QWidget* w = c.widget;
    QWidget* parent = w->parentWidget();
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
            box->insertWidget(i, ph);
            box->removeWidget(w);
            c.placeholder = ph;
            break;
        }
    } else if (c.placeholder->geometry() == target) {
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

void Dialog::SetCheck(int id, bool checked) {
    Control& c = impl_->Get(id);
    if (!c.button)
        return;
    if (c.kind == Kind::Radio && !checked) {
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
    return c && c->edit ? (c->edit->maxLength() == 32767 ? 0 : c->edit->maxLength()) : 0;
}
int Dialog::SelectionEnd(int id) const {
    const Control* c = impl_->Find(id);
    if (!c || !c->edit)
        return 0;
    return c->edit->hasSelectedText() ? c->edit->selectionEnd() : c->edit->cursorPosition();
}
void Dialog::SetCaret(int id, int pos) {
    if (Control& c = impl_->Get(id); c.edit)
        c.edit->setCursorPosition(std::max(0, pos));
}

void Dialog::ListClear(int id) {
    Control& c = impl_->Get(id);
    if (c.combo)
        c.combo->clear();
    if (c.listbox)
        c.listbox->clear();
}
void Dialog::ListAdd(int id, std::string_view t) {
    Control& c = impl_->Get(id);
    if (c.combo) {
        const bool first = c.combo->count() == 0;
        c.combo->addItem(Q(t));
        if (first)
            c.combo->setCurrentIndex(-1);  // a new list has no selection
    }
    if (c.listbox) {
        const bool first = c.listbox->count() == 0;
        c.listbox->addItem(Q(t));
        if (first)
            c.listbox->setCurrentRow(-1);
    }
}
int Dialog::ListCount(int id) const {
    const Control* c = impl_->Find(id);
    if (c && c->listbox)
        return c->listbox->count();
    return c && c->combo ? c->combo->count() : 0;
}
void Dialog::ListSelect(int id, int index) {
    Control& c = impl_->Get(id);
    if (c.combo)
        c.combo->setCurrentIndex(index);
    if (c.listbox)
        c.listbox->setCurrentRow(index);
}
int Dialog::ListSelected(int id) const {
    const Control* c = impl_->Find(id);
    if (c && c->listbox)
        return c->listbox->currentRow();
    return c && c->combo ? c->combo->currentIndex() : -1;
}
std::string Dialog::ListText(int id, int index) const {
    const Control* c = impl_->Find(id);
    if (c && c->listbox) {
        const QListWidgetItem* item = c->listbox->item(index);
        return item ? U(item->text()) : std::string{};
    }
    return c && c->combo ? U(c->combo->itemText(index)) : std::string{};
}
int Dialog::ListFindExact(int id, std::string_view t) const {
    const Control* c = impl_->Find(id);
    if (!c)
        return -1;
    const QString q = Q(t);
    const int count = ListCount(id);
    for (int i = 0; i < count; ++i) {
        if (Q(ListText(id, i)).compare(q, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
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
        c.progress->setValue(std::min(c.progress->maximum(), c.progress->value() + d));
    }
}

bool Dialog::SetPictureFile(int id, const std::string& path, Colour background) {
    Control& c = impl_->Get(id);
    if (c.kind != Kind::Picture || !c.label)
        return false;
    QImage img;
    if (!img.load(QString::fromStdString(path), "PNG"))
        return false;
    QPixmap pm(img.size());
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

void Dialog::Impl::Build() {
    delete root;
    pctSpacers.clear();
    places.clear();
    root = new QVBoxLayout(widget);
    root->setContentsMargins(spec.margin, spec.margin, spec.margin, spec.margin);
    root->setSpacing(spec.spacing);
    if (auto* bar = widget->findChild<QMenuBar*>("lw_menubar", Qt::FindDirectChildrenOnly))
        root->setMenuBar(bar);
    bool anyGrow = false;
    for (const LayoutRow& row : spec.rows) {
        auto* h = new QHBoxLayout;
        h->setSpacing(spec.spacing);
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
                    if (it.width.value > 0 && !it.width.percent)
                        w->setFixedWidth(it.width.value);
                    if (it.height.value > 0 && !it.height.percent)
                        w->setFixedHeight(it.height.value);
                    h->addWidget(w, 0, va);
                    break;
                }
                case LayoutItem::Kind::Spacer: {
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
        if (row.align != Align::Right && !stretchy)
            h->addStretch(1);
        root->addLayout(h, row.grow ? 1 : 0);
        anyGrow = anyGrow || row.grow;
    }
    if (!anyGrow)
        root->addStretch(1);
}

void Dialog::Impl::UpdatePercentSpacers() {
    const int w = widget->width(), h = widget->height();
    for (auto& p : pctSpacers) {
        p.item->changeSize(p.w.percent ? w * p.w.value / 100 : p.w.value,
                           p.h.percent ? h * p.h.value / 100 : p.h.value, QSizePolicy::Fixed,
                           QSizePolicy::Fixed);
    }
    if (root)
        root->invalidate();
}

void Dialog::SetLayout(const LayoutSpec& spec) {
    impl_->spec = spec;
    impl_->Build();
}

void Dialog::PlaceLayout() {
    impl_->UpdatePercentSpacers();
    if (impl_->root)
        impl_->root->activate();
    impl_->widget->update();
}

void Dialog::AttachTo(Dialog& host, int placeId) {
    auto& places = host.impl_->places;
    if (places.empty())
        return;
    auto it = places.find(placeId);
    // A layout the frame names no place for shares the first place.
    QGridLayout* grid = it != places.end() ? it->second : places.begin()->second;
    QWidget* w = impl_->widget;
    const bool visible = !w->isHidden();
    w->setParent(grid->parentWidget());
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
    grid->addWidget(w, 0, 0);
    w->setVisible(visible);
}

void Dialog::Post(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    impl_->target->Post(msg, w, l);
}

platform::TargetHandle Dialog::Handle() const {
    return impl_->target->handle();
}

void Dialog::SetTimer(int id, int periodMs) {
    QTimer*& t = impl_->timers[id];
    if (!t) {
        t = new QTimer(impl_->widget);
        QObject::connect(t, &QTimer::timeout, impl_->widget, [this, id] { Impl::Timer(this, id); });
    }
    t->start(periodMs);
}
void Dialog::KillTimer(int id) {
    if (auto it = impl_->timers.find(id); it != impl_->timers.end() && it->second)
        it->second->stop();
}
bool Dialog::IsTimerRunning(int id) const {
    auto it = impl_->timers.find(id);
    return it != impl_->timers.end() && it->second && it->second->isActive();
}

void* Dialog::NativeHandle() const {
    return impl_->widget;
}

}  // namespace ui
