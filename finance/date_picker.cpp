#include "date_picker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "flat.h"
#include "keys.h"
#include "quorvel.h"

namespace picker {

namespace {
// Succeeds only if the entire part is a number that fits an int: "07" gives 7, while "7a", " 7"
// and an empty part fail. A minus sign would be accepted, but start_month() cuts at the hyphens,
// so none gets here.
bool whole(std::string_view part, int& out) {
    if (part.empty()) return false;
    auto r = std::from_chars(part.data(), part.data() + part.size(), out);
    return r.ec == std::errc() && r.ptr == part.data() + part.size();
}
}  // namespace

// "2026-3-15" gives {2026, 3}. The day must be a number but its range is not tested, so
// "2026-03-99" still opens March. `today` has to be well formed, since stoi throws on anything
// that is not a number.
std::pair<int, int> start_month(const std::string& text, const std::string& today) {
    std::string t = core::trim(text);
    auto a = t.find('-');
    auto b = a == std::string::npos ? a : t.find('-', a + 1);
    int y = 0, m = 0, d = 0;
    if (b != std::string::npos && t.find('-', b + 1) == std::string::npos &&
        whole(std::string_view(t).substr(0, a), y) &&
        whole(std::string_view(t).substr(a + 1, b - a - 1), m) &&
        whole(std::string_view(t).substr(b + 1), d) && m >= 1 && m <= 12 && y >= 1 && y <= 9999)
        return {y, m};
    return {std::stoi(today.substr(0, 4)), std::stoi(today.substr(5, 2))};
}

std::pair<int, int> shift(int year, int month, int delta) {
    // Years stay within 1..9999, the four digits a written date has.
    int index = std::clamp(year * 12 + (month - 1) + delta, 12, 9999 * 12 + 11);
    // Months are counted from year 0, which makes year ends plain arithmetic: December 2026 plus
    // one is 2026 * 12 + 11 + 1 = 24324, and that splits into year 2027 and remainder 0, January.
    // The clamp's lower end, 12, is January of year 1, so stepping back from there stays put.
    return {index / 12, index % 12 + 1};
}

// The zero padding matters: draw_grid() finds today's cell by comparing this text with today's
// date.
std::string iso(int year, int month, int day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

// The month indexes the array directly, so it must be within 1..12.
QString month_title(int year, int month) {
    static const char* names[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};
    return QString("%1 %2").arg(names[month - 1]).arg(year);
}

}  // namespace picker

DatePicker::DatePicker(QWidget* owner, QLineEdit* entry)
    : QDialog(owner), entry_(entry), previous_(QApplication::activeModalWidget()) {
    setObjectName("date_picker");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Pick a date");
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(QString("QDialog#date_picker { background: %1; }").arg(theme::WHITE));
    std::string typed = entry ? theme::s(entry->text()) : "";
    std::tie(year_, month_) = picker::start_month(typed, core::today());
    // The keyboard starts on the entry's day, else today, else the first of the month.
    QDate held = QDate::fromString(theme::q(core::trim(typed)), Qt::ISODate);
    QDate now = QDate::fromString(theme::q(core::today()), Qt::ISODate);
    if (held.isValid() && held.year() == year_ && held.month() == month_)
        day_ = held.day();
    else if (now.isValid() && now.year() == year_ && now.month() == month_)
        day_ = now.day();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(0);
    auto* head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 2);
    auto* prev = flat(
        this, "‹", [this] { step(-1); }, theme::TEAL, theme::WHITE, theme::ui(12, true), 10, 2);
    prev->setObjectName("picker_prev");
    auto* next = flat(
        this, "›", [this] { step(1); }, theme::TEAL, theme::WHITE, theme::ui(12, true), 10, 2);
    next->setObjectName("picker_next");
    title_ = theme::label(this, "", theme::ui(13, true), theme::INK);
    title_->setObjectName("picker_title");
    title_->setAlignment(Qt::AlignCenter);
    head->addWidget(prev);
    head->addWidget(title_, 1);
    head->addWidget(next);
    lay->addLayout(head);
    lay->addSpacing(4);
    grid_box_ = new QWidget(this);
    lay->addWidget(grid_box_);
    lay->addSpacing(4);
    auto* today = flat(
        this, "Today", [this] { choose_today(); }, theme::DARK, theme::WHITE, theme::ui(10, true),
        10, 4);
    today->setObjectName("picker_today");
    lay->addWidget(today, 0, Qt::AlignHCenter);
    draw_grid();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    keys::bind(this, {}, [this] { close(); });
}

void DatePicker::draw_grid() {
    title_->setText(picker::month_title(year_, month_));
    // The day cells are never the widget being pressed when the grid is redrawn.
    qDeleteAll(grid_box_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete grid_box_->layout();
    auto* grid = new QGridLayout(grid_box_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    static const char* days[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    for (int c = 0; c < 7; ++c) {
        auto* l = theme::label(grid_box_, days[c], theme::ui(9, true), theme::MUT);
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, 0, c);
    }
    QDate first(year_, month_, 1);
    int offset = first.dayOfWeek() - 1;  // Monday first
    QString today = theme::q(core::today());
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        bool is_today = theme::q(picker::iso(year_, month_, d)) == today;
        auto* cell = flat(
            grid_box_, QString::number(d), [this, d] { choose(d); },
            is_today ? theme::TEAL : theme::DAY_CELL, is_today ? theme::WHITE : theme::INK,
            theme::ui(10, is_today), 0, 4, theme::DARK);
        cell->set_hover(theme::DARK, theme::WHITE);
        cell->setObjectName(QString("day_%1").arg(d));
        cell->setMinimumWidth(QFontMetrics(cell->font()).averageCharWidth() * 3 + 12);
        int pos = offset + d - 1;
        grid->addWidget(cell, 1 + pos / 7, pos % 7);
    }
    focus_day();
}

void DatePicker::focus_day() {
    if (auto* cell = grid_box_->findChild<QWidget*>(QString("day_%1").arg(day_))) cell->setFocus();
}

// 31 January plus 7 gives 7 February and a redraw; within the same month only the focus moves. A
// move out of the years 1..9999 is ignored.
void DatePicker::move_day(int days) {
    QDate to = QDate(year_, month_, day_).addDays(days);
    if (!to.isValid() || to.year() < 1 || to.year() > 9999) return;
    day_ = to.day();
    if (to.year() != year_ || to.month() != month_) {
        year_ = to.year();
        month_ = to.month();
        draw_grid();
    } else
        focus_day();
}

void DatePicker::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left: return move_day(-1);
        case Qt::Key_Right: return move_day(1);
        case Qt::Key_Up: return move_day(-7);
        case Qt::Key_Down: return move_day(7);
        case Qt::Key_PageUp: return step(-1);
        case Qt::Key_PageDown: return step(1);
        // Handled before QDialog sees them, which would click a default button instead. Other keys
        // do go on to QDialog, whose own handling includes Escape.
        case Qt::Key_Return:
        case Qt::Key_Enter: return choose(day_);
        default: QDialog::keyPressEvent(e);
    }
}

void DatePicker::step(int delta) {
    std::tie(year_, month_) = picker::shift(year_, month_, delta);
    // Shortens the day to the new month before the redraw looks for its cell. From 31 January, one
    // step gives 28 February in a common year, and a second step gives 28 March: the 31 is not
    // remembered.
    day_ = std::min(day_, QDate(year_, month_, 1).daysInMonth());
    draw_grid();
}

void DatePicker::choose(int day) {
    // The entry may have been destroyed while the calendar was open; then the dialog just closes.
    if (entry_) entry_->setText(theme::q(picker::iso(year_, month_, day)));
    close();
}

void DatePicker::choose_today() {
    if (entry_) entry_->setText(theme::q(core::today()));
    close();
}

// Brings back the window that was modal before, if it still exists, so that typing continues
// there.
void DatePicker::closeEvent(QCloseEvent* e) {
    QDialog::closeEvent(e);
    if (previous_) {
        previous_->raise();
        previous_->activateWindow();
    }
}

namespace picker {

void open(QWidget* owner, QLineEdit* entry) {
    auto* p = new DatePicker(owner, entry);
    p->show();
}

FlatButton* button(QWidget* parent, QWidget* owner, QLineEdit* entry) {
    QPointer<QLineEdit> target(entry);
    auto* b = flat(
        parent, "📅",
        [owner, target] {
            if (target) open(owner, target);
        },
        theme::TEAL, theme::WHITE, theme::ui(10, true), 6, 2);
    b->setAccessibleName("Pick a date");
    b->setToolTip("Pick a date");
    return b;
}

}  // namespace picker
