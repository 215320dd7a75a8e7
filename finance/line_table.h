// The lines of an invoice, quotation, bill or credit note as the user types them: one row
// of entries per line (item or description, quantity, unit price, discount as an amount or a
// percentage, VAT category),
// the totals worked by the engine as the user types, all by keyboard alone: Tab and Return
// move between the cells, Insert adds a line, Alt+Delete removes the line being typed in
// (an entry keeps Ctrl+Insert and Ctrl+Delete for copying and deleting words), typing an
// item's name offers it (and its price) from the stock list.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "quorvel.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

class LineTable : public QWidget {
  public:
    // `doctype` "Invoice", "Quote" or "Bill": which side's VAT and prices apply.
    LineTable(QWidget* parent, const std::string& doctype);
    // The lines typed so far (blank rows left out); "" in `error` or what is wrong, naming the
    // line ("Line 2: the quantity is not a number.").
    std::vector<core::DocumentLineInput> lines(std::string& error) const;
    void set_prices_include_vat(bool on);
    int row_count() const { return static_cast<int>(rows_.size()); }
    void add_row();
    void remove_row(int index);
    // The row whose entry has the focus, or -1.
    int focused_row() const;
    QLineEdit* description(int row) const;
    QLineEdit* qty(int row) const;
    QLineEdit* price(int row) const;
    QLineEdit* discount(int row) const;
    QComboBox* category(int row) const;
    QString totals_text() const;
    // Called whenever the totals change (the dialog may want to know).
    std::function<void()> on_change;

  private:
    struct Row {
        QLineEdit* description;
        QLineEdit* qty;
        QLineEdit* price;
        QLineEdit* discount;
        QComboBox* category;
        QLabel* amount;
    };
    void relayout();
    void update_totals();
    void item_chosen(int row);
    std::string doctype_;
    bool inclusive_ = false;
    std::vector<core::Item> items_;
    std::vector<Row> rows_;
    QGridLayout* grid_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* totals_ = nullptr;
};
