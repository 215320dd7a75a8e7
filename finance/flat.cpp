/*
 * Draws and drives a flat coloured button by hand, using QAbstractButton mainly for its text, font
 * and focus. A left click or an activating key goes through press(), which hands a copy of the
 * command to guarded(), so a thrown error ends in a message box. Painting and the tooltip decision
 * on resize both ask shown_text() for margins, font and cut text, so they agree on what fits.
 * Colours are kept as strings and turned into QColor at each paint, so the setters only store them
 * and ask for a repaint.
 */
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

QSize FlatButton::minimumSizeHint() const {
    QSize full = sizeHint();
    // Room for six average characters plus at most 4 pixels of margin a side: with 7-pixel
    // characters and padx 14 that is 8 + 42 = 50. A text that needs less keeps its full width as
    // the minimum.
    int narrow = 2 * std::min(padx_, 4) + fontMetrics().averageCharWidth() * 6;
    return {std::min(full.width(), narrow), full.height()};
}

QString FlatButton::shown_text(QRect* inner, QFont* f) const {
    *f = font();
    int room = width() - 2 * std::min(padx_, 4);
    // The font shrinks only when the text would not fit even with slim margins.
    for (int step = 0; step < 2 && QFontMetrics(*f).horizontalAdvance(text()) > room; ++step)
        f->setPointSize(f->pointSize() - 1);
    int needed = QFontMetrics(*f).horizontalAdvance(text());
    int pad = padx_;
    // Margins give way just as far as needed, down to 2 pixels: at width 100, padx 14 and a text
    // of 80, the pad becomes 10 and nothing is cut.
    if (needed > width() - 2 * pad) pad = std::max(2, std::min(pad, (width() - needed) / 2));
    *inner = rect().adjusted(pad, 0, -pad, 0);
    return QFontMetrics(*f).elidedText(text(), Qt::ElideRight, inner->width());
}

void FlatButton::resizeEvent(QResizeEvent* e) {
    QAbstractButton::resizeEvent(e);
    QRect inner;
    QFont f;
    bool cut = shown_text(&inner, &f) != text();
    // A tooltip set by the caller is left alone; only one made here is replaced or removed.
    if (cut && (toolTip().isEmpty() || own_tip_)) {
        setToolTip(text());
        own_tip_ = true;
    } else if (!cut && own_tip_) {
        setToolTip(QString());
        own_tip_ = false;
    }
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Without a hover colour the button keeps its resting look, text colour included.
    bool hovering = underMouse() && !hover_.isEmpty();
    p.fillRect(rect(), QColor(hovering ? hover_ : bg_));
    p.setPen(QColor(hovering && !hover_fg_.isEmpty() ? hover_fg_ : fg_));
    QRect inner;
    QFont f;
    QString shown = shown_text(&inner, &f);
    p.setFont(f);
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
        theme::box(QApplication::activeWindow(), QMessageBox::Critical,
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
    // Accepted first, because the command may delete this button and no member may be touched
    // after press().
    e->accept();
    press();
}

void FlatButton::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();  // the press ran the command already
}

void FlatButton::keyPressEvent(QKeyEvent* e) {
    // The keypad's Enter carries KeypadModifier, so that one is masked out before asking for no
    // modifiers.
    bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return ||
                  e->key() == Qt::Key_Enter)) {
        e->accept();
        // A held key runs the command once; its repeats are swallowed.
        if (!e->isAutoRepeat()) press();
        return;
    }
    switch (e->key()) {  // left to the window (the date picker moves its day by them)
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: return e->ignore();
        default: QAbstractButton::keyPressEvent(e);
    }
}

// The same keys are swallowed on release, so the base class makes no click of its own out of them.
void FlatButton::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return e->accept();
    QAbstractButton::keyReleaseEvent(e);
}

// paintEvent() picks its colours by underMouse(), so entering and leaving each need a repaint.
void FlatButton::enterEvent(QEnterEvent*) {
    update();
}

void FlatButton::leaveEvent(QEvent*) {
    update();
}
