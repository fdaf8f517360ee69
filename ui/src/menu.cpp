#include "ui/menu.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "ui/dialog.h"
#include "widgets.h"

namespace ui {

namespace {

QString Css(Colour c) {
    return QString("#%1%2%3")
        .arg(RedOf(c), 2, 16, QChar('0'))
        .arg(GreenOf(c), 2, 16, QChar('0'))
        .arg(BlueOf(c), 2, 16, QChar('0'));
}

QString StyleSheet(const MenuColours& c) {
    return QString(
               "QMenuBar { background: %1; color: %2; }"
               "QMenuBar::item { background: %1; color: %2; padding: 2px 8px; }"
               "QMenuBar::item:selected { background: %1; color: %4; }"
               "QMenu { background: %1; color: %2; border: 1px solid %6; }"
               "QMenu::item { background: %1; color: %2; padding: 4px 12px 4px 16px; }"
               "QMenu::item:selected { background: %1; color: %4; }"
               "QMenu::item:disabled { color: %3; }"
               "QMenu::separator { height: 0px; border-top: 1px solid %5; "
               "border-bottom: 1px solid %6; margin: 2px 0px; }")
        .arg(Css(c.background), Css(c.text), Css(c.disabled), Css(c.selected), Css(c.separatorDark),
             Css(c.separatorLight));
}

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
    bar->setStyleSheet(StyleSheet(colours));
    for (const MenuPopup& p : popups) {
        QMenu* menu = bar->addMenu(QString::fromStdString(p.label));
        menu->setStyleSheet(StyleSheet(colours));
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
