// The month calendar that fills a date entry.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>
#include <utility>

class FlatButton;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace picker {
// The month to show first: the entry's YYYY-MM when it reads as three whole numbers with a
// month 1..12 and a year 1..9999, otherwise the month of `today` (YYYY-MM-DD).
std::pair<int, int> start_month(const std::string& text, const std::string& today);
std::pair<int, int> shift(int year, int month, int delta);  // across year ends, 0001..9999
std::string iso(int year, int month, int day);
QString month_title(int year, int month);  // "March 2026"
// Opens the calendar over the main window `owner`; a chosen day fills `entry`.
void open(QWidget* owner, QLineEdit* entry);
// The small "📅" button beside a date entry that opens it.
FlatButton* button(QWidget* parent, QWidget* owner, QLineEdit* entry);
}  // namespace picker

class DatePicker : public QDialog {
    Q_OBJECT
  public:
    DatePicker(QWidget* owner, QLineEdit* entry);
    int year() const { return year_; }
    int month() const { return month_; }
    void step(int delta);
    void choose(int day);
    void choose_today();

    int day() const { return day_; }  // the day the keyboard is on
    // Moves the keyboard's day by `days` (arrows), across month ends.
    void move_day(int days);

  protected:
    void closeEvent(QCloseEvent* e) override;
    // Arrows move the day, Page Up/Down the month, Return takes the day, Escape closes.
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void draw_grid();
    void focus_day();
    QPointer<QLineEdit> entry_;
    QPointer<QWidget> previous_;  // the window that held the input grab before
    QLabel* title_ = nullptr;
    QWidget* grid_box_ = nullptr;
    int year_ = 2000, month_ = 1, day_ = 1;
};
