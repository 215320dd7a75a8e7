#include "trends.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report_print.h"
#include "reports.h"
#include "theme.h"

using theme::q;

namespace trends {

// Counts months from year 0, so that crossing a year is plain subtraction: "2026-02" is 2026 * 12
// + 1 = 24313, less 11 is 24302, which splits into year 2025 and remainder 2, giving "2025-03".
// The text must begin as YYYY-MM, since the parts are cut out by position.
std::string months_before(const std::string& month, int back) {
    int n = std::stoi(month.substr(0, 4)) * 12 + std::stoi(month.substr(5, 2)) - 1 - back;
    if (n < 12) n = 12;  // never before year 0001
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", n / 12, n % 12 + 1);
    return buf;
}

namespace {

// "Jul 25" for the first month and each January, "Aug" for the others: twelve fit a narrow chart.
QString short_month(const std::string& month, bool with_year) {
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int m = std::stoi(month.substr(5, 2));
    if (!with_year && m != 1) return names[(m - 1) % 12];
    return QString("%1 %2").arg(names[(m - 1) % 12], q(month.substr(2, 2)));
}

// A value axis over every value and zero in round steps (1, 2 or 5 times a power of ten,
// about four of them: each label needs its height), labelled in money text.
QCategoryAxis* money_axis(double lo, double hi) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    if (hi - lo < 1) hi = lo + 1;
    double raw = (hi - lo) / 4, power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * (raw <= power ? 1 : raw <= 2 * power ? 2 : raw <= 5 * power ? 5 : 10);
    double first = std::floor(lo / step) * step, last = std::ceil(hi / step) * step;
    auto* axis = new QCategoryAxis();
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(first - step);  // each label stands at the value it names
    for (int k = 0; first + k * step <= last + step / 2; ++k)
        axis->append(trends::axis_text(first + k * step), first + k * step);
    axis->setRange(first, last);
    axis->setTitleText(q(core::base_currency()));
    axis->setTitleFont(theme::ui(8));
    axis->setLabelsFont(theme::ui(8));
    axis->setGridLineColor(QColor("#e6ecee"));
    return axis;
}

QChartView* view_of(QChart* chart, const char* name) {
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(theme::ui(9));
    chart->setTitleFont(theme::ui(10, true));
    chart->setTitleBrush(QColor(theme::INK));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* v = new QChartView(chart);
    v->setObjectName(name);
    v->setRenderHint(QPainter::Antialiasing);
    v->setFrameShape(QFrame::NoFrame);
    v->setStyleSheet(QString("background: %1;").arg(theme::WHITE));
    v->setMinimumHeight(240);
    return v;
}

}  // namespace

QString axis_text(double v) {
    double a = std::fabs(v);
    auto scaled = [v](double unit, const char* mark) {
        double x = std::round(v / unit * 10) / 10;
        return QString::number(x, 'f', x == std::round(x) ? 0 : 1) + " " + mark;
    };
    if (a >= 1e9) return scaled(1e9, "B");
    if (a >= 1e6) return scaled(1e6, "M");
    return theme::money(std::round(v), false);
}

QWidget* charts(const std::vector<core::MonthTotals>& months, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName("trend_charts");
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    QStringList categories;
    for (const auto& m : months) categories << short_month(m.month, categories.isEmpty());

    auto* income = new QBarSet("Income");
    auto* expense = new QBarSet("Expenses");
    income->setColor(QColor(theme::GREEN));
    expense->setColor(QColor(theme::RED));
    income->setBorderColor(QColor(theme::GREEN));
    expense->setBorderColor(QColor(theme::RED));
    auto* profit = new QLineSeries();
    profit->setName("Profit");
    profit->setPen(QPen(QColor(theme::TEAL), 2.5));
    profit->setPointsVisible(true);
    auto* cash = new QLineSeries();
    cash->setName("Cash & bank at month end");
    cash->setPen(QPen(QColor(theme::DARK), 2.5));
    cash->setPointsVisible(true);
    double lo = 0, hi = 0, cash_lo = 0, cash_hi = 0;
    for (const auto& m : months) {
        // a chart's scale: the nearest doubles are all it needs
        double in = m.income.to_double(), out = m.expense.to_double(), net = m.profit.to_double();
        lo = std::min({lo, in, out, net});
        hi = std::max({hi, in, out, net});
        cash_lo = std::min(cash_lo, m.closing_cash.to_double());
        cash_hi = std::max(cash_hi, m.closing_cash.to_double());
    }
    for (std::size_t i = 0; i < months.size(); ++i) {
        const auto& m = months[i];
        *income << m.income.to_double();
        *expense << m.expense.to_double();
        profit->append(static_cast<double>(i), m.profit.to_double());
        cash->append(static_cast<double>(i), m.closing_cash.to_double());
    }

    auto* flow = new QChart();
    flow->setTitle("Income and expenses each month, with the profit");
    auto* bars = new QBarSeries();
    bars->append(income);
    bars->append(expense);
    flow->addSeries(bars);
    flow->addSeries(profit);
    auto* x = new QBarCategoryAxis();
    x->append(categories);
    x->setLabelsFont(theme::ui(8));
    auto* y = money_axis(lo, hi);
    flow->addAxis(x, Qt::AlignBottom);
    flow->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bars), static_cast<QAbstractSeries*>(profit)}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    v->addWidget(view_of(flow, "trend_flow_chart"), 1);

    auto* position = new QChart();
    position->setTitle("Cash and bank at each month's end");
    position->addSeries(cash);
    auto* x2 = new QBarCategoryAxis();
    x2->append(categories);
    x2->setLabelsFont(theme::ui(8));
    auto* y2 = money_axis(cash_lo, cash_hi);
    position->addAxis(x2, Qt::AlignBottom);
    position->addAxis(y2, Qt::AlignLeft);
    cash->attachAxis(x2);
    cash->attachAxis(y2);
    v->addWidget(view_of(position, "trend_cash_chart"), 1);
    return box;
}

}  // namespace trends

void ReportsScreen::_rep_trends() {
    draw(&ReportsScreen::_rep_trends, std::nullopt, [this] {
        auto p = read_period("Trends");
        if (!p) return;
        core::ReportRequest request{p->from, p->to, "", ""};
        auto r = core::make_report("trends", request);
        std::vector<core::MonthTotals> months;
        for (const auto& row : r.sections.at(0).rows)
            months.push_back({row.cells[0].as_text(), row.cells[1].as_money(), row.cells[2].as_money(),
                              row.cells[3].as_money(), row.cells[4].as_money()});
        auto* body = frame(q(r.title) + " · " + q(r.period), reports_ui::Statement::none);
        body->addWidget(trends::charts(months), 1);
        set_export({r.export_name, core::csv_headings(r), core::csv_rows(r)});
        set_printed({r.name, request});
    });
}
