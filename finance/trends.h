// The trends view of the reports screen: twelve months of income and expenses as bars with
// profit as a line, and the cash at each month's end, drawn with Qt Charts.
#pragma once

#include <QString>
#include <vector>

#include "quorvel.h"

class QWidget;

namespace trends {

// "YYYY-MM" of the month `back` months before `month`.
std::string months_before(const std::string& month, int back);
// An axis label of an amount: "20,000" below a million, then "1.2 M", then "3.5 B".
QString axis_text(double v);
// The two charts of the months given, in one widget.
QWidget* charts(const std::vector<core::MonthTotals>& months, QWidget* parent = nullptr);

}  // namespace trends
