// The items and stock screen: the stock table with its value, adding items, purchases,
// production and sales of stock, and the production report.
#pragma once

#include <QPointer>
#include <QString>
#include <string>

#include "screen.h"

class QLabel;
class QTableWidget;

namespace stock {
// The production report's box text for the period.
QString production_text(const std::string& from, const std::string& to);
// The movement form's choice of items: one label per active item, its id behind it.
AccChoices item_choices();
}  // namespace stock

class StockScreen : public Screen {
    Q_OBJECT
  public:
    explicit StockScreen(Desk& desk);
    void refresh() override;  // the stock table and total from the book
    void _dlg_add_item();
    void _dlg_move(const std::string& kind);  // "Purchase", "Production" or "Sale"
    void _production_report();

  private:
    QPointer<QTableWidget> table_;
    QPointer<QLabel> total_;
};
