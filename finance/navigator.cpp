#include "navigator.h"

#include <QApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "flat.h"
#include "screen.h"
#include "session.h"

namespace {
// The scroll area a screen is shown in: the screen takes the whole area and, where the area is
// too small for it, the least room it needs at that width (wrapped texts and button rows
// included); the rest scrolls.
class ScreenFrame : public QScrollArea {
  public:
    ScreenFrame() {
        setObjectName("screen_frame");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(false);
        setStyleSheet(QString("QScrollArea#screen_frame { background: %1; }").arg(theme::BG));
    }
    void show_screen(QWidget* screen) {
        setWidget(screen);
        screen->installEventFilter(this);
        fit();
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        fit();
    }
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (obj == widget() && e->type() == QEvent::LayoutRequest) fit();
        return QScrollArea::eventFilter(obj, e);
    }

  private:
    int least_height(QWidget* w, int width) const {
        QLayout* lay = w->layout();
        if (!lay) return w->minimumSizeHint().height();
        return lay->hasHeightForWidth() ? lay->totalMinimumHeightForWidth(width)
                                        : lay->totalMinimumSize().height();
    }
    void fit() {
        QWidget* w = widget();
        if (!w || fitting_) return;
        fitting_ = true;
        QSize room = maximumViewportSize();
        int least_width = w->layout() ? w->layout()->totalMinimumSize().width() : 0;
        int width = std::max(room.width(), least_width);
        int height = least_height(w, width);
        if (height > room.height()) {  // the vertical scroll bar takes its width
            width = std::max(room.width() - verticalScrollBar()->sizeHint().width(), least_width);
            height = least_height(w, width);
        }
        w->resize(width,
                  std::max(height, room.height() - (width > room.width()
                                                        ? horizontalScrollBar()->sizeHint().height()
                                                        : 0)));
        fitting_ = false;
    }
    bool fitting_ = false;
};
}  // namespace

void Navigator::attach(QStackedWidget* content, std::map<std::string, FlatButton*> entries) {
    stack_ = content;
    nav_ = std::move(entries);
    shown_ = nullptr;
    frame_ = nullptr;
    cur_.reset();
}

void Navigator::detach() {
    stack_ = nullptr;
    shown_ = nullptr;
    frame_ = nullptr;
    nav_.clear();
    cur_.reset();
}

FlatButton* Navigator::entry(const std::string& key) const {
    auto it = nav_.find(key);
    return it == nav_.end() ? nullptr : it->second;
}

Screen* Navigator::current_screen() const {
    return qobject_cast<Screen*>(shown_.data());
}

void Navigator::clear() {
    if (!stack_ || !frame_) return;
    QWidget* old = frame_;
    shown_ = nullptr;
    frame_ = nullptr;
    stack_->removeWidget(old);
    old->hide();
    old->deleteLater();  // a press inside it may be what replaces it
}

void Navigator::mark(const std::string& key) {
    for (auto& [k, entry] : nav_) {
        entry->set_hover(k == key ? QString() : theme::TEAL);  // the selection keeps its colours
        if (k == key)
            entry->set_colours(theme::TEAL, theme::WHITE);
        else
            entry->set_colours(theme::DARK, theme::NAV_TEXT);
    }
    cur_ = key;
}

void Navigator::go(const std::string& key) {
    const NavEntry* listed = nav_entry(key);
    if (!listed || !stack_) return;
    if (listed->admin_only && !desk_.session->is_admin()) return;
    ScreenFactory make = screens::factory(key);
    // Built before the old one goes: a failure leaves it shown.
    Screen* next = make ? make(desk_) : make_placeholder(desk_, key);
    next->setObjectName(QString("screen_%1").arg(QString::fromStdString(key)));
    auto* frame = new ScreenFrame();
    frame->show_screen(next);
    clear();
    stack_->addWidget(frame);
    stack_->setCurrentWidget(frame);
    shown_ = next;
    frame_ = frame;
    mark(key);
    next->refresh();
    // A keyboard user goes on from the entry just chosen, not from nowhere.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != desk_.window || !focus->isVisible())
        if (FlatButton* e = entry(key)) e->setFocus();
}

void Navigator::refresh() {
    if (Screen* s = current_screen()) s->refresh();
}
