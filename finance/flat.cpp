#include "flat.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>

#include "quorvel.h"

FlatButton::FlatButton(QWidget* parent, const QString& text, std::function<void()> command,
                       const QString& bg, const QString& fg, const QFont& font, int padx, int pady,
                       const QString& hover)
    : QLabel(text, parent),
      command_(std::move(command)),
      bg_(bg),
      fg_(fg),
      hover_(hover),
      padx_(padx),
      pady_(pady) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignCenter);
    paint_with(bg_, fg_);
}

void FlatButton::set_colours(const QString& bg, const QString& fg) {
    bg_ = bg;
    fg_ = fg;
    if (underMouse() && !hover_.isEmpty())
        paint_with(hover_, hover_fg_.isEmpty() ? fg_ : hover_fg_);
    else
        paint_with(bg_, fg_);
}

void FlatButton::paint_with(const QString& bg, const QString& fg) {
    setStyleSheet(QString("QLabel { background: %1; color: %2; padding: %3px %4px; }")
                      .arg(bg, fg)
                      .arg(pady_)
                      .arg(padx_));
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
    if (e->button() == Qt::LeftButton) press();
}

void FlatButton::enterEvent(QEnterEvent*) {
    if (!hover_.isEmpty()) paint_with(hover_, hover_fg_.isEmpty() ? fg_ : hover_fg_);
}

void FlatButton::leaveEvent(QEvent*) {
    paint_with(bg_, fg_);
}
