// The trends chart drawn for a printed report: monthly income and expenses as bars and the
// profit as a line, drawn with QPainter (the module carries no charting library).
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "quorvel.h"

namespace pdfs::detail {

// The twelve months (YYYY-MM) ending with the month of `period_end` (YYYY-MM-DD; empty or
// not a date: today), oldest first.
std::vector<std::string> twelve_months_to(const std::string& period_end);
// The chart as an image `width` pixels wide, sized for a page width of about 17 cm.
QImage trend_chart(const std::vector<core::MonthTotals>& months, const std::string& currency,
                   int width = 2400);

}  // namespace pdfs::detail
