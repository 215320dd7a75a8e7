// The flat button every screen uses: a label that runs its command on press.
#pragma once

#include <QLabel>
#include <functional>

// Runs `fn`; an engine refusal or failure that no dialog shows gets an error box instead of
// escaping the event loop (button presses, double-clicks, timers).
void guarded(const std::function<void()>& fn);

class FlatButton : public QLabel {
    Q_OBJECT
  public:
    FlatButton(QWidget* parent, const QString& text, std::function<void()> command,
               const QString& bg, const QString& fg, const QFont& font, int padx, int pady,
               const QString& hover);
    // Changes the resting colours (the navigation entries use this to show the selection).
    void set_colours(const QString& bg, const QString& fg);
    void set_hover(const QString& hover, const QString& hover_fg = QString()) {
        hover_ = hover;
        hover_fg_ = hover_fg;
    }
    QString background() const { return bg_; }
    QString foreground() const { return fg_; }
    // Runs the command as a press would (tests and keyboard bindings).
    void press();

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    void paint_with(const QString& bg, const QString& fg);
    std::function<void()> command_;
    QString bg_, fg_, hover_, hover_fg_;
    int padx_, pady_;
};
