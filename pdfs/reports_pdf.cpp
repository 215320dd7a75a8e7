// Every report of the engine as a PDF, drawn from its record; the plain table of a caller's
// rows; the tax summary.
#include "pdf_parts.h"
#include "quorvel.h"
#include "render.h"
#include "trend_chart.h"

namespace pdfs::detail {

namespace {

// The trends record's months, as the chart draws them.
std::vector<core::MonthTotals> months_of(const core::Report& trends) {
    std::vector<core::MonthTotals> out;
    for (const auto& row : trends.sections.at(0).rows)
        out.push_back({row.cells[0].as_text(), row.cells[1].as_money(), row.cells[2].as_money(),
                       row.cells[3].as_money(), row.cells[4].as_money()});
    return out;
}

ReportImage chart_of(const core::Report& trends, int after_section) {
    auto months = months_of(trends);
    QString caption = "Income and expenses by month";
    if (!months.empty())
        caption += QString(" (%1 to %2)").arg(QString::fromStdString(months.front().month),
                                               QString::fromStdString(months.back().month));
    return {trend_chart(months, core::base_currency()), caption, after_section};
}

int section_titled(const core::Report& r, const std::string& title) {
    for (std::size_t i = 0; i < r.sections.size(); ++i)
        if (r.sections[i].title == title) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::string report_pdf(const std::string& name, const core::ReportRequest& request,
                       const std::function<bool(double)>& progress) {
    core::Report r = core::make_report(name, request);
    ReportExtras extras;
    if (name == "credit-readiness") {
        extras.intro = "A summary of the financial position of " +
                       QString::fromStdString(without_emoji(business().name)) +
                       " prepared for a bank or a lender.";
        extras.images.push_back(chart_of(core::make_report("trends", request),
                                         section_titled(r, "Financial ratios")));
    } else if (name == "trends") {
        extras.images.push_back(chart_of(r, 0));
    }
    auto bytes = render_report(r, extras, progress);
    if (!bytes) return "";
    return save_pdf(report_file_name(r), *bytes);
}

std::string table_pdf(const std::string& title, const std::string& subtitle,
                      const std::vector<std::string>& headings,
                      const std::vector<std::vector<std::string>>& rows,
                      const std::string& file_name, int align_right_from) {
    core::Report r;
    r.title = title;
    r.period = subtitle;
    for (std::size_t i = 0; i < headings.size(); ++i)
        r.columns.push_back({headings[i], align_right_from >= 0 && static_cast<int>(i) >= align_right_from
                                              ? core::CellKind::figure
                                              : core::CellKind::text});
    core::ReportSection s;
    for (const auto& row : rows) {
        core::ReportRow x;
        x.cells.assign(row.begin(), row.end());
        s.rows.push_back(std::move(x));
    }
    r.sections.push_back(std::move(s));
    if (rows.empty()) r.notes.push_back({"Nothing to list.", core::Tone::muted});
    auto bytes = render_report(r, {}, {});
    return save_pdf(file_name, *bytes);
}

std::string tax_summary_pdf(const std::string& from, const std::string& to) {
    return report_pdf("tax-summary", {from, to, "", ""}, {});
}

}  // namespace pdfs::detail
