/*
 * Fills a table so that a click on a heading sorts by number where cells have one and by text
 * otherwise. Rows go in with sorting off and enable() turns it on; the header keeps the chosen
 * column, so a refill comes back in the same order.
 */
#include "sort_table.h"

#include <QHeaderView>
#include <QTableWidget>

namespace sorted {

namespace {

constexpr int SORT_ROLE = Qt::UserRole + 1;

class Item : public QTableWidgetItem {
  public:
    using QTableWidgetItem::QTableWidgetItem;
    // By value 9 comes before 10, which as text would be the other way round; two blanks compare
    // by text in the user's locale.
    bool operator<(const QTableWidgetItem& other) const override {
        QVariant a = data(SORT_ROLE), b = other.data(SORT_ROLE);
        if (a.isValid() && b.isValid()) return a.toDouble() < b.toDouble();
        if (a.isValid() != b.isValid()) return a.isValid();  // numbers before blanks
        return text().localeAwareCompare(other.text()) < 0;
    }
};

}  // namespace

void add_row(QTableWidget* t, const std::vector<Cell>& cells, qint64 key) {
    // With sorting on, setItem() in the sorted column could move the row, and the remaining cells
    // would land in another one.
    t->setSortingEnabled(false);  // enable() sorts once the rows are in
    int r = t->rowCount();
    t->insertRow(r);
    QVariantList aligns = t->property("aligns").toList();
    for (int c = 0; c < static_cast<int>(cells.size()) && c < t->columnCount(); ++c) {
        auto* item = new Item(cells[c].text);
        int a = c < aligns.size() ? aligns[c].toInt() : static_cast<int>(Qt::AlignLeft);
        item->setTextAlignment(Qt::Alignment(a) | Qt::AlignVCenter);
        item->setToolTip(cells[c].text);
        if (cells[c].value) item->setData(SORT_ROLE, *cells[c].value);
        if (c == 0) item->setData(Qt::UserRole, key);
        t->setItem(r, c, item);
    }
}

void enable(QTableWidget* t) {
    if (!t->property("sort_ready").toBool()) {  // no column chosen yet: keep the given order
        t->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        t->setProperty("sort_ready", true);
    }
    t->setSortingEnabled(true);
    t->horizontalHeader()->setSortIndicatorShown(true);
}

void clear(QTableWidget* t) {
    t->setSortingEnabled(false);
    t->setRowCount(0);
}

}  // namespace sorted
