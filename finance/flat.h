// The flat button every screen uses: a coloured button that runs its command on press.
#pragma once

#include <QAbstractButton>
#include <functional>

#include "theme.h"

// Runs `fn`; an engine refusal or failure that no dialog shows gets an error box instead of
// escaping the event loop (button presses, double-clicks, timers).
void guarded(const std::function<void()>& fn);

// A real button: it takes focus in Tab order and shows the theme's focus ring; the primary
// mouse button runs the command on press, Space, Return and Enter while it has focus.
class FlatButton : public QAbstractButton {
    Q_OBJECT
  public:
    FlatButton(QWidget* parent, const QString& text, std::function<void()> command,
               const QString& bg, const QString& fg, const QFont& font, int padx, int pady,
               const QString& hover);
    // Changes the resting colours (the navigation entries use this to show the selection).
    void set_colours(const QString& bg, const QString& fg);
    void set_hover(const QString& hover, const QString& hover_fg = QString());
    QString background() const { return bg_; }
    QString foreground() const { return fg_; }
    QString hover() const { return hover_; }
    void setAlignment(Qt::Alignment a);
    Qt::Alignment alignment() const { return align_; }
    // Runs the command as a press would (tests and keyboard bindings).
    void press();
    QSize sizeHint() const override;
    // In less room than its text needs it narrows its margins, then cuts the text with "…" and
    // shows it whole as its tooltip: a button never widens its window.
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    std::function<void()> command_;
    QString bg_, fg_, hover_, hover_fg_;
    int padx_, pady_;
    Qt::Alignment align_ = Qt::AlignCenter;
    bool own_tip_ = false;  // the tooltip is the cut text's, set here
    // The text as drawn in the button's width, its margins and font (up to 2 points smaller).
    QString shown_text(QRect* inner, QFont* font) const;
};

// A flat button in the program's usual colours: white on teal, darker when hovered.
inline FlatButton* flat(QWidget* parent, const QString& text, std::function<void()> command,
                        const QString& bg = theme::TEAL, const QString& fg = theme::WHITE,
                        const QFont& font = theme::ui(12, true), int padx = 14, int pady = 9,
                        const QString& hover = theme::DARK) {
    return new FlatButton(parent, text, std::move(command), bg, fg, font, padx, pady, hover);
}
