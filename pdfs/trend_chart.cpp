#include "trend_chart.h"

#include "render.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pdfs::detail {

namespace {

const QColor GREEN("#2e9c63"), RED("#c0392b"), TEAL("#10657a"), INK("#1c2a31"), MUT("#6b7d84"),
    GRID("#dde4e6");
const char* MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A round step for about five grid lines over `span`.
double nice_step(double span) {
    // For a span of 4300000, raw is 860000 and mag 100000; 5 * mag is too small, so the step is
    // 1000000. The step is at least a fifth of the span, which keeps the lines few.
    if (span <= 0) return 1;
    double raw = span / 5, mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * mag) return m * mag;
    return 10 * mag;
}

// Whole numbers go without decimals, others with one: 2500000 in millions reads 2.5, and 3000000
// reads 3.
QString axis_text(double v, double unit) {
    double shown = v / unit;
    return QString::fromStdString(core::grouped(shown, std::fabs(shown - std::round(shown)) < 1e-9 ? 0 : 1));
}

}  // namespace

std::vector<std::string> twelve_months_to(const std::string& period_end) {
    std::string end = core::trim(period_end);
    if (!core::is_iso_date(end)) end = core::today();
    int y = std::stoi(end.substr(0, 4)), m = std::stoi(end.substr(5, 2));
    std::vector<std::string> out(12);
    // Filled from the back while counting down: for 2026-03-31, out[11] is 2026-03, out[9] is
    // 2026-01, then the year drops and out[0] is 2025-04.
    for (int i = 11; i >= 0; --i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
        out[static_cast<std::size_t>(i)] = buf;
        if (--m == 0) m = 12, --y;
    }
    return out;
}

QImage trend_chart(const std::vector<core::MonthTotals>& months, const std::string& currency,
                   int width) {
    ensure_gui();  // fonts and painting need the application
    const int height = width * 9 / 20;
    const double px = width / 170.0;  // pixels per millimetre on the page
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("Noto Sans");
    font.setPixelSize(static_cast<int>(2.9 * px));
    p.setFont(font);
    const QFontMetricsF fm(font);

    double lo = 0, hi = 0;
    for (const auto& m : months)
        for (double v : {m.income.to_double(), m.expense.to_double(), m.profit.to_double()}) lo = std::min(lo, v), hi = std::max(hi, v);
    if (hi - lo < 1) hi = lo + 1;
    double step = nice_step(hi - lo);
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    const double unit = hi - lo >= 2e6 ? 1e6 : 1;

    // Plot area: left for the amounts, below for the months, above for the legend.
    QString unit_title = QString::fromStdString(currency) + (unit > 1 ? " millions" : "");
    double label_w = fm.horizontalAdvance(unit_title);
    for (double v = lo; v <= hi + step / 2; v += step)
        label_w = std::max(label_w, fm.horizontalAdvance(axis_text(v, unit)));
    const QRectF plot(label_w + 3 * px, 9 * px, width - label_w - 5 * px, height - 20 * px);
    auto y_of = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };

    // Grid lines and amounts.
    for (double v = lo; v <= hi + step / 2; v += step) {
        double y = y_of(v);
        p.setPen(QPen(std::fabs(v) < step / 2 ? MUT : GRID, std::fabs(v) < step / 2 ? 0.4 * px : 0.25 * px));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(INK);
        p.drawText(QRectF(0, y - fm.height() / 2, plot.left() - 1.5 * px, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, axis_text(v, unit));
    }
    p.setPen(MUT);
    p.drawText(QRectF(0, plot.top() - 7 * px, plot.left() + 20 * px, fm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, unit_title);

    // Bars: income and expenses side by side in each month's slot; the month below.
    const std::size_t n = std::max<std::size_t>(1, months.size());
    const double slot = plot.width() / static_cast<double>(n), bar = slot * 0.32;
    QPolygonF profit;
    for (std::size_t i = 0; i < months.size(); ++i) {
        const auto& m = months[i];
        double x = plot.left() + slot * static_cast<double>(i) + slot / 2;
        auto draw_bar = [&](double left, double v, const QColor& c) {
            QRectF r(QPointF(left, y_of(std::max(v, 0.0))), QPointF(left + bar, y_of(std::min(v, 0.0))));
            p.fillRect(r, c);
        };
        draw_bar(x - bar, m.income.to_double(), GREEN);
        draw_bar(x, m.expense.to_double(), RED);
        profit << QPointF(x, y_of(m.profit.to_double()));
        int mo = m.month.size() >= 7 ? std::atoi(m.month.c_str() + 5) : 0;
        QString label = mo >= 1 && mo <= 12 ? QString(MONTH_NAMES[mo - 1]) : QString();
        if (mo == 1 || i == 0) label += "\n" + QString::fromStdString(m.month.substr(0, 4));
        p.setPen(INK);
        p.drawText(QRectF(x - slot / 2, plot.bottom() + 1.2 * px, slot, 2.4 * fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
    // The profit line with its points.
    p.setPen(QPen(TEAL, 0.6 * px, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(profit);
    p.setBrush(TEAL);
    for (const auto& pt : profit) p.drawEllipse(pt, 0.9 * px, 0.9 * px);

    // Legend, top right.
    struct Key { QString name; QColor colour; bool line; };
    double x = plot.right();
    const double ly = plot.top() - 7 * px + fm.height() / 2;
    for (const Key& k : {Key{"Profit", TEAL, true}, Key{"Expenses", RED, false},
                         Key{"Income", GREEN, false}}) {
        double w = fm.horizontalAdvance(k.name);
        x -= w;
        p.setPen(INK);
        p.drawText(QPointF(x, ly + fm.ascent() / 2 - fm.descent() / 2), k.name);
        x -= 5 * px;
        if (k.line) {
            p.setPen(QPen(k.colour, 0.6 * px));
            p.drawLine(QPointF(x, ly), QPointF(x + 4 * px, ly));
        } else {
            p.fillRect(QRectF(x + 0.5 * px, ly - 1.5 * px, 3 * px, 3 * px), k.colour);
        }
        x -= 4 * px;
    }
    return img;
}

}  // namespace pdfs::detail
