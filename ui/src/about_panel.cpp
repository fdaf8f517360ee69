/*
 * Shows a modal frameless panel and draws all of it in one paint handler. The constructor copies
 * the content, loads at most one picture and fixes size, shape and place; paintEvent then draws
 * the background and the text lines over it, and a click ends the modal loop that RunAboutPanel is
 * waiting in.
 */
#include "ui/about_panel.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QSvgRenderer>

namespace ui {

namespace {

class AboutWidget : public QDialog {
public:
    explicit AboutWidget(const AboutContent& c) : content_(c) {
        setObjectName("lw_about_panel");
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setFixedSize(c.width, c.height);
        // Only one source is loaded: with SVG text given, picturePath is not tried, and a drawing
        // that fails to load leaves the gradient.
        if (!c.pictureSvg.empty())
            svg_.load(QByteArray(c.pictureSvg.data(), qsizetype(c.pictureSvg.size())));
        else if (!c.picturePath.empty())
            picture_.load(QString::fromStdString(c.picturePath));
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, c.width, c.height), 6, 6);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        if (QScreen* s = QApplication::primaryScreen()) {
            move(s->geometry().center() - QPoint(c.width / 2, c.height / 2));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (svg_.isValid()) {
            svg_.render(&p, QRectF(rect()));
        } else if (!picture_.isNull()) {
            p.drawImage(0, 0, picture_);
        } else {
            QLinearGradient g(0, 0, width(), height());
            g.setColorAt(0, QColor(0x1E, 0x3C, 0x64));
            g.setColorAt(1, QColor(0x0A, 0x14, 0x28));
            p.fillRect(rect(), g);
        }
        p.setPen(Qt::white);
        for (const AboutLine& l : content_.lines) {
            QFont f("Arial");
            f.setPixelSize(l.pixelHeight);
            p.setFont(f);
            const QString t = QString::fromStdString(l.text);
            QFontMetrics fm(f);
            const int cx = fm.horizontalAdvance(t), cy = fm.height();
            // With width 600, rightMargin 20 and baseline 300, a text 100 wide and 12 high gets
            // left 480 and top 288, so it ends at 580, 20 from the edge.
            QRect r = l.rightMargin > 0
                          ? QRect(width() - cx - l.rightMargin, l.baseline - cy, cx, cy)
                          : QRect(l.left, l.top, cx, cy);
            p.drawText(r, Qt::TextSingleLine, t);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            done(0);
    }

private:
    AboutContent content_;
    QImage picture_;
    QSvgRenderer svg_;
};

}  // namespace

// Blocks until the panel closes; a click and Escape both give 0. The application object must exist
// before this is called.
int RunAboutPanel(const AboutContent& content) {
    AboutWidget w(content);
    return w.exec();
}

}  // namespace ui
