// Colours, fonts and the table style shared by every screen of the desktop program.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <Qt>
#include <string>
#include <utility>
#include <vector>

#include "base/money.h"

class QTableWidget;
class QWidget;

namespace theme {

inline const QString BG = "#f4f6f7";
inline const QString DARK = "#0e3d4d";
inline const QString TEAL = "#10657a";
inline const QString GREEN = "#237a4b";  // dark enough for white text (4.5:1 and more)
inline const QString RED = "#c0392b";
inline const QString INK = "#1c2a31";
inline const QString MUT = "#5c6d74";
inline const QString WHITE = "#ffffff";
inline const QString CARD = "#ffffff";
inline const QString BRAND2 = "#9fc4cf";  // second brand line, signed-in line
inline const QString NAV_TEXT = "#dfeaee";
inline const QString VERSION_TEXT = "#86adb9";
inline const QString DEMO_BADGE = "#a05a00";  // badge background, banner text
inline const QString DEMO_BANNER = "#fdf0e0";
inline const QString DAY_CELL = "#eef3f4";
inline const QString CARD_BORDER = "#e2e8ea";
inline const QString HEADING = "#e9eef0";  // table headings
inline const QString FOCUS = "#f0b429";  // the ring of the button that has keyboard focus

// The contrast ratio of two colours (1 to 21): text needs 4.5 or more.
double contrast(const QColor& a, const QColor& b);
// Every (text, background) pair of theme colours the program draws text in.
const std::vector<std::pair<QString, QString>>& text_pairs();

// "Segoe UI" where installed, else the system's sans-serif; sizes in points.
QFont ui(int points, bool bold = false);
// Consolas where installed, else a monospace font.
QFont mono(int points);

// Application-wide: flat light theme, 26-pixel rows, cell and heading fonts, entry margins.
void apply_style();

// A table view with headings only; columns are (heading, width, alignment, stretch, fixed).
// The stretching column (the one marked, else the one headed "Description", else the widest)
// takes the spare width and gives way first in a narrow window; then the other left-aligned
// columns give way, the widest first, down to their heading's width, unless marked fixed
// (dates). A right-aligned column (figures, under a right-aligned heading) widens to the widest
// figure put in it and never gives way: figures are never cut. A text cell cut short shows its
// whole text as a tooltip. The table takes the keyboard focus: arrows move the row, Return
// opens the row as a double-click does. It asks for `rows_high` rows and makes do with three.
// The room a cell's text needs beside it in a table: the item view's margins and a little air.
inline constexpr int CELL_ROOM = 16;
struct Column {
    QString heading;
    int width;
    Qt::Alignment align = Qt::AlignLeft;
    bool stretch = false;
    bool fixed = false;
};
QTableWidget* table(QWidget* parent, const std::vector<Column>& columns, int rows_high,
                    const QString& object_name);
// Appends one row of texts; the row's key (a journal or template id) sits in column 0's data.
void add_row(QTableWidget* t, const std::vector<QString>& cells, qint64 key = 0);
qint64 row_key(QTableWidget* t, int row);

// The front end's money text: the engine's, with the same arguments.
QString money(double v, bool symbol = true);
QString money(core::Money v, bool symbol = true);

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
              const QString& bg = QString());

// A label that never widens its window: in less room than its text needs, the font steps down
// to `smallest_points`, then the text is cut with "…" and shown whole as its tooltip.
QLabel* fit_label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
                  int smallest_points);
// Fit labels that share one font size: the size the longest of them needs (the dashboard's
// six figures stay alike).
void fit_together(const std::vector<QLabel*>& labels);

// The width a window needs for the application name to show whole in its title bar.
int title_room();
// A message box titled with the application name, wide enough for the title to show whole;
// returns the button pressed.
QMessageBox::StandardButton box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok);
inline bool ask(QWidget* parent, const QString& text) {  // a yes/no question
    return box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Places a secondary window centred over the main window, inside the screen that shows it.
void place_over(QWidget* window, const QWidget* main);

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string s(const QString& t) {
    return t.toStdString();
}

}  // namespace theme
