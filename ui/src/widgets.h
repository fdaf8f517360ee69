// Qt widgets behind ui::Dialog. Private to the ui layer.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstdint>

namespace ui {
class Dialog;

namespace detail {

constexpr QEvent::Type kMessageEventType = QEvent::Type(QEvent::User + 0x31);

struct MessageEvent : QEvent {
    MessageEvent(std::uint32_t m, std::uintptr_t w, std::intptr_t l)
        : QEvent(kMessageEventType), msg(m), wParam(w), lParam(l) {}
    std::uint32_t msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// The window of a ui::Dialog; hands events to the dialog's handlers.
class HostWidget : public QDialog {
public:
    HostWidget(Dialog* owner, QWidget* parent);
    Dialog* owner() const { return owner_; }
    void detachOwner() { owner_ = nullptr; }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    Dialog* owner_;
};

// A radio button or check box whose text wraps over several lines.
class ChoiceBox : public QWidget {
public:
    ChoiceBox(QAbstractButton* button, const QString& text, QWidget* parent);
    QAbstractButton* button() const { return button_; }
    QLabel* label() const { return label_; }
    void setText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QAbstractButton* button_;
    QLabel* label_;
};

// An edit box whose typed and pasted text passes its filter first.
class FilteredEdit : public QLineEdit {
public:
    FilteredEdit(const EditFilter* filter, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool TakesTyped(const QString& text) const;
    bool TakesPasted(const QString& text) const;

    const EditFilter* filter_;
};

}  // namespace detail
}  // namespace ui
