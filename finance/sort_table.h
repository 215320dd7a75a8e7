// Tables whose every column sorts by a click on its heading: money and numbers by value,
// texts as text. Rows are added with their sort values beside the texts shown.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "base/money.h"

class QTableWidget;

namespace sorted {

// One cell: the text shown and, for a number, the value it sorts by.
struct Cell {
    QString text;
    std::optional<double> value;
    Cell(const QString& t) : text(t) {}  // NOLINT: texts are the common case
    Cell(const char* t) : text(QString::fromUtf8(t)) {}  // NOLINT
    Cell(const QString& t, double v) : text(t), value(v) {}
    Cell(const QString& t, core::Money v) : text(t), value(v.to_double()) {}  // sorts only
};

// Filling: clear(), add_row() for each row, then enable(), which sorts once by the column the
// user chose (the rows keep their given order until a heading is clicked).
void clear(QTableWidget* t);
// Appends a row; the key sits in column 0's data.
void add_row(QTableWidget* t, const std::vector<Cell>& cells, qint64 key = 0);
void enable(QTableWidget* t);

}  // namespace sorted
