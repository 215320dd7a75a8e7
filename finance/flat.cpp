#include "flat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include "quorvel.h"
#include "theme.h"

FlatButton::FlatButton(QWidget* parent, const QString& text, std::function<void()> command,
                       const QString& bg, const QString& fg, const QFont& font, int padx, int pady,
                       const QString& hover)
    : QAbstractButton(parent),
      command_(std::move(command)),
      bg_(bg),
      fg_(fg),
      hover_(hover),
      padx_(padx),
      pady_(pady) {
    setText(text);
    setShortcut(QKeySequence());  // an "&" in the text is a character, not a shortcut key
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FlatButton::set_colours(const QString& bg, const QString& fg) {
    bg_ = bg;
    fg_ = fg;
    update();
}

void FlatButton::set_hover(const QString& hover, const QString& hover_fg) {
    hover_ = hover;
    hover_fg_ = hover_fg;
    update();
}

void FlatButton::setAlignment(Qt::Alignment a) {
    align_ = a;
    update();
}

QSize FlatButton::sizeHint() const {
    QFontMetrics fm(font());
    QSize text = fm.size(Qt::TextSingleLine, this->text());
    return {text.width() + 2 * padx_, text.height() + 2 * pady_};
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    bool hovering = underMouse() && !hover_.isEmpty();
    p.fillRect(rect(), QColor(hovering ? hover_ : bg_));
    p.setPen(QColor(hovering && !hover_fg_.isEmpty() ? hover_fg_ : fg_));
    p.setFont(font());
    QRect inner = rect().adjusted(padx_, 0, -padx_, 0);
    QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, inner.width());
    p.drawText(inner, static_cast<int>(align_ | Qt::TextSingleLine), shown);
    if (hasFocus()) {  // two pixels inside the edge, so the button keeps its size
        QPen ring(QColor(theme::FOCUS), 2);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        QMessageBox::critical(QApplication::activeWindow(), core::APP_NAME,
                              QString::fromUtf8(e.what()));
    }
}

void FlatButton::press() {
    if (!command_) return;
    auto command = command_;  // the command may delete this button
    guarded(command);
}

void FlatButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    e->accept();
    press();
}

void FlatButton::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();  // the press ran the command already
}

void FlatButton::keyPressEvent(QKeyEvent* e) {
    bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return ||
                  e->key() == Qt::Key_Enter)) {
        e->accept();
        if (!e->isAutoRepeat()) press();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void FlatButton::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return e->accept();
    QAbstractButton::keyReleaseEvent(e);
}

void FlatButton::enterEvent(QEnterEvent*) {
    update();
}

void FlatButton::leaveEvent(QEvent*) {
    update();
}
