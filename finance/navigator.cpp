#include "navigator.h"

#include <QApplication>

#include "flat.h"
#include "screen.h"
#include "session.h"

void Navigator::attach(QStackedWidget* content, std::map<std::string, FlatButton*> entries) {
    stack_ = content;
    nav_ = std::move(entries);
    shown_ = nullptr;
    cur_.reset();
}

void Navigator::detach() {
    stack_ = nullptr;
    shown_ = nullptr;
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
    if (!stack_ || !shown_) return;
    QWidget* old = shown_;
    shown_ = nullptr;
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
    clear();
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    shown_ = next;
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
