// The trends view of the reports screen: twelve months of income and expenses as bars with
// profit as a line, and the cash at each month's end, drawn with Qt Charts.
#pragma once

#include <vector>

#include "quorvel.h"

class QWidget;

namespace trends {

// "YYYY-MM" of the month `back` months before `month`.
std::string months_before(const std::string& month, int back);
// The two charts of the months given, in one widget.
QWidget* charts(const std::vector<core::MonthTotals>& months, QWidget* parent = nullptr);

}  // namespace trends
