#include "ui/menu.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidget>

#include "ui/dialog.h"
#include "widgets.h"

namespace ui {

void KeyboardCues::Selected(std::int64_t nowMs, bool leftButtonDown) {
    if (lastDeselected_ && nowMs - *lastDeselected_ <= 200)
        flag_ = saved_;
    else
        flag_ = !leftButtonDown;
}

void KeyboardCues::Deselected(std::int64_t nowMs) {
    lastDeselected_ = nowMs;
    saved_ = flag_;
    flag_ = false;
}

namespace {

QColor Q(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

std::pair<Colour, Colour> PlainColours(bool, bool, bool) {
    return {0x000000, 0xF0F0F0};
}

std::int64_t NowMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Draws the bar and its popups itself: sizes, ground, text, separators and
// submenu arrows, with the underlines only while the keyboard cues are shown.
class MenuStyle : public QProxyStyle {
public:
    MenuStyle(const MenuColours& colours, QObject* owner)
        : QProxyStyle(QStyleFactory::create("Fusion")), colours_(colours) {
        if (!colours_.itemColours)
            colours_.itemColours = &PlainColours;
        setParent(owner);
    }
    KeyboardCues& Cues() { return cues_; }

    static const QFont& MenuFont() {
        // Taken once, the first time a menu is made, and kept for the run.
        static const QFont font = QApplication::font("QMenu");
        return font;
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item || (type != CT_MenuItem && type != CT_MenuBarItem))
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const bool bar = type == CT_MenuBarItem;
        if (!bar && item->menuItemType == QStyleOptionMenuItem::Separator)
            return {1, 2};
        if (item->text.isEmpty())
            return bar ? QSize(10, 2) : QSize(26, 2);
        const QSize text =
            QFontMetrics(MenuFont())
                .size(Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic, item->text);
        return bar ? text : QSize(text.width() + 36, text.height() + 8);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_MenuHMargin:
            case PM_MenuVMargin:
            case PM_MenuBarVMargin:
            case PM_MenuBarPanelWidth:
            case PM_MenuDesktopFrameWidth:
                return 0;
            case PM_MenuPanelWidth:
                return 1;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_UnderlineShortcut)
            return cues_.Shown();
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override {
        switch (element) {
            case PE_PanelMenuBar:
            case PE_PanelMenu:
                p->fillRect(option->rect, Q(colours_.background));
                return;
            case PE_FrameMenu:
                p->save();
                p->setPen(Q(colours_.separatorLight));
                p->setBrush(Qt::NoBrush);
                p->drawRect(option->rect.adjusted(0, 0, -1, -1));
                p->restore();
                return;
            default:
                QProxyStyle::drawPrimitive(element, option, p, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
        switch (element) {
            case CE_MenuBarEmptyArea:
            case CE_MenuEmptyArea:
                p->fillRect(option->rect, Q(colours_.background));
                return;
            case CE_MenuBarItem:
            case CE_MenuItem:
                if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                    p->save();
                    if (element == CE_MenuBarItem)
                        DrawBarItem(*item, p);
                    else
                        DrawPopupItem(*item, p);
                    p->restore();
                    return;
                }
                break;
            default:
                break;
        }
        QProxyStyle::drawControl(element, option, p, widget);
    }

private:
    int Mnemonic() const { return cues_.Shown() ? Qt::TextShowMnemonic : Qt::TextHideMnemonic; }

    void DrawBarItem(const QStyleOptionMenuItem& item, QPainter* p) const {
        // Selected with its popup open; under the mouse (hot) without it.
        const bool open = (item.state & State_Sunken) != 0;
        const bool hot = (item.state & State_Selected) && !open;
        const bool grayed = !(item.state & State_Enabled);
        auto [text, ground] = colours_.itemColours(true, grayed, open);
        if (hot)
            text = colours_.hot;
        p->fillRect(item.rect, Q(ground));
        p->setFont(MenuFont());
        p->setPen(Q(text));
        p->drawText(item.rect,
                    Qt::AlignCenter | Qt::TextSingleLine | Qt::TextExpandTabs | Mnemonic(),
                    item.text);
    }

    void DrawPopupItem(const QStyleOptionMenuItem& item, QPainter* p) const {
        const QRect r = item.rect;
        const bool grayed = !(item.state & State_Enabled);
        const bool selected = (item.state & State_Selected) != 0;
        const auto [text, ground] = colours_.itemColours(false, grayed, selected);
        p->fillRect(r, Q(ground));
        if (item.menuItemType == QStyleOptionMenuItem::Separator) {
            p->fillRect(QRect(r.left(), r.top(), r.width(), 1), Q(colours_.separatorDark));
            p->fillRect(QRect(r.left(), r.top() + 1, r.width(), 1), Q(colours_.separatorLight));
            return;
        }
        if (!item.text.isEmpty()) {
            p->setFont(MenuFont());
            p->setPen(Q(text));
            const int tab = item.text.indexOf(QLatin1Char('\t'));
            const QString label = tab < 0 ? item.text : item.text.left(tab);
            const QString shortcut = tab < 0 ? QString() : item.text.mid(tab + 1);
            const QRect area = r.adjusted(16, 0, 0, 0);
            const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;
            if (!label.isEmpty())
                p->drawText(area, Qt::AlignLeft | flags | Mnemonic(), label);
            if (!shortcut.isEmpty())
                p->drawText(area.adjusted(0, 0, -12, 0),
                            Qt::AlignRight | flags | Qt::TextShowMnemonic, shortcut);
        }
        if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
            const int right = r.left() + r.width(), m = r.top() + r.height() / 2;
            const QPoint corners[] = {{right - 4, m - 2}, {right - 7, m - 5}, {right - 7, m + 1}};
            p->setPen(QPen(Q(text), 1));
            p->setBrush(Q(text));
            p->drawPolygon(corners, 3);
        }
    }

    MenuColours colours_;
    KeyboardCues cues_;
};

QMenuBar* FindBar(Dialog& window) {
    auto* w = static_cast<QWidget*>(window.NativeHandle());
    return w->findChild<QMenuBar*>("lw_menubar", Qt::FindDirectChildrenOnly);
}

}  // namespace

void MenuBar::Set(Dialog& window, const std::vector<MenuPopup>& popups,
                  const MenuColours& colours) {
    auto* w = static_cast<QWidget*>(window.NativeHandle());
    QMenuBar* bar = FindBar(window);
    if (!bar) {
        bar = new QMenuBar(w);
        bar->setObjectName("lw_menubar");
        bar->setNativeMenuBar(false);
    }
    bar->clear();
    delete bar->findChild<MenuStyle*>("lw_menustyle", Qt::FindDirectChildrenOnly);
    auto* style = new MenuStyle(colours, bar);
    style->setObjectName("lw_menustyle");
    bar->setStyle(style);
    bar->setFont(MenuStyle::MenuFont());
    // Selecting a bar item by keyboard (Alt, F10) shows the underlines; by a click, not.
    auto repaint = [bar] {
        bar->update();
        for (QMenu* m : bar->findChildren<QMenu*>())
            m->update();
    };
    QObject::connect(bar, &QMenuBar::hovered, bar, [bar, style, repaint](QAction* a) {
        if (a && bar->hasFocus() && !(a->menu() && a->menu()->isVisible())) {
            style->Cues().Selected(NowMs(), QGuiApplication::mouseButtons() & Qt::LeftButton);
            repaint();
        }
    });
    for (const MenuPopup& p : popups) {
        QMenu* menu = bar->addMenu(QString::fromStdString(p.label));
        menu->setStyle(style);
        menu->setFont(MenuStyle::MenuFont());
        QObject::connect(menu, &QMenu::aboutToShow, bar, [style, repaint] {
            style->Cues().Selected(NowMs(), QGuiApplication::mouseButtons() & Qt::LeftButton);
            repaint();
        });
        QObject::connect(menu, &QMenu::aboutToHide, bar, [style, repaint] {
            style->Cues().Deselected(NowMs());
            repaint();
        });
        for (const MenuItem& item : p.items) {
            if (item.separator) {
                menu->addSeparator();
                continue;
            }
            QString text = QString::fromStdString(item.label);
            if (!item.shortcut.empty())
                text += "\t" + QString::fromStdString(item.shortcut);
            QAction* a = menu->addAction(text);
            a->setData(item.id);
            a->setEnabled(item.enabled);
            const int id = item.id;
            Dialog* target = &window;
            QObject::connect(a, &QAction::triggered, bar,
                             [target, id] { target->DispatchCommand(id, Notify::Clicked); });
        }
    }
    if (auto* box = qobject_cast<QBoxLayout*>(w->layout()))
        box->setMenuBar(bar);
}

bool MenuBar::Trigger(Dialog& window, int id) {
    QMenuBar* bar = FindBar(window);
    if (!bar)
        return false;
    for (QAction* a : bar->findChildren<QAction*>()) {
        if (a->data().toInt() == id && a->isEnabled() && !a->menu()) {
            a->trigger();
            return true;
        }
    }
    return false;
}

std::vector<std::string> MenuBar::PopupLabels(Dialog& window) {
    std::vector<std::string> out;
    if (QMenuBar* bar = FindBar(window)) {
        for (QAction* a : bar->actions())
            out.push_back(a->text().toStdString());
    }
    return out;
}

}  // namespace ui
