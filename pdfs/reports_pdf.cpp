// The statements, the plain table, the credit-readiness summary and the tax summary.
#include <algorithm>
#include <cmath>

#include "pdf_parts.h"
#include "quorvel.h"
#include "render.h"
#include "trend_chart.h"

namespace pdfs::detail {

namespace {

// Kept as CSS text because the values are spliced into style attributes and handed to line_row as
// its colour argument.
const QString GREEN = "#2e9c63", RED = "#c0392b", TEAL = "#10657a", DARK = "#0e3d4d",
              INK = "#1c2a31", MUT = "#6b7d84";

// Spans two columns to match the label and amount of line_row; the trial balance and the tax table
// write their own rules with spans of 4 and 3.
QString rule() { return "<tr><td colspan='2'><hr></td></tr>"; }

// The name is escaped here because line_row takes its label as HTML, as the ready-made entities in
// other labels show. An empty list gives an empty string, so the caption is then followed directly
// by the total.
QString lines(const std::vector<core::StatementLine>& ls) {
    QString h;
    for (const auto& l : ls) h += line_row(esc(l.name), amt(l.amount), false, 1);
    return h;
}

// Blank ends of the period become words, so the name has no gap: from " 2026-01-01 " and an empty
// to, "Cash_Flow" becomes "Cash_Flow_2026-01-01_to_date", and with both blank it is
// "Cash_Flow_start_to_date".
std::string stem_for(const std::string& what, const std::string& from, const std::string& to) {
    std::string f = core::trim(from), t = core::trim(to);
    return what + "_" + (f.empty() ? "start" : f) + "_to_" + (t.empty() ? "date" : t);
}

// Serves the file name only; the reports pass as_at itself to core and to as_at_text. A blank date
// becomes today's, so the name still tells which day the figures stand for.
std::string as_at_date(const std::string& as_at) {
    std::string t = core::trim(as_at);
    return t.empty() ? core::today() : t;
}

// A paragraph, not a table row, so callers add it after the closing table tag.
QString balance_check(bool balances) {
    return balances ? "<p align='right' style='color:" + GREEN + "; font-weight:bold'>Balanced</p>"
                    : "<p align='right' style='color:" + RED +
                          "; font-weight:bold'>Not balanced — check entries</p>";
}

// Returns rows only: the caller must have a two-column table open and close it afterwards. The
// total comes from core and is not added up from the buckets here.
QString aging_block(const QString& heading, const core::Aging& a) {
    QString h = caption(heading);
    h += line_row("Current (0–30 days)", amt(a.buckets.current), false, 1);
    h += line_row("31–60 days", amt(a.buckets.d31_60), false, 1);
    h += line_row("61–90 days", amt(a.buckets.d61_90), false, 1);
    // Red only when something is that old; otherwise the empty QString is line_row's own default
    // colour, so a zero does not look like a warning.
    h += line_row("Over 90 days", amt(a.buckets.d90p), false, 1,
                  a.buckets.d90p > 0 ? RED : QString());
    h += line_row("Total outstanding", amt(a.total), true, 1);
    return h;
}

}  // namespace

// The other statements follow the same path: fetch the figures from core, start the HTML with
// report_head, append rows in reading order, close the table and hand the string to write_pdf,
// whose path is returned. Totals are printed as core gives them, so a new kind of line needs no
// sum here.
std::string income_statement_pdf(const std::string& from, const std::string& to) {
    auto is = core::income_statement(from, to);
    Business b = business();
    QString h = report_head(b, "Income Statement", period_text(from, to)) + open_table();
    h += caption("INCOME") + lines(is.income);
    h += line_row("Total income", amt(is.total_income), true, 0, GREEN);
    h += caption("EXPENSES") + lines(is.expense);
    h += line_row("Total expenses", amt(is.total_expense), true, 0, RED);
    h += rule();
    // Zero counts as a profit. The sign changes only the label and the colour: a net of -500 reads
    // NET LOSS in red, and amt still receives -500.
    bool profit = is.net_profit >= 0;
    h += line_row(profit ? "NET PROFIT" : "NET LOSS", amt(is.net_profit), true, 0,
                  profit ? GREEN : RED);
    h += "</table>";
    return write_pdf(stem_for("Income_Statement", from, to), "Income Statement", h);
}

std::string balance_sheet_pdf(const std::string& as_at) {
    auto bs = core::balance_sheet(as_at);
    Business b = business();
    QString h = report_head(b, "Balance Sheet", as_at_text(as_at)) + open_table();
    h += caption("ASSETS") + lines(bs.assets);
    h += line_row("Total assets", amt(bs.total_assets), true, 0, TEAL);
    h += caption("LIABILITIES") + lines(bs.liabilities);
    h += line_row("Total liabilities", amt(bs.total_liabilities), true, 0, RED);
    h += caption("EQUITY") + lines(bs.equity);
    h += line_row("Total equity", amt(bs.total_equity), true, 0, DARK);
    h += rule();
    // Added up for print, to be read against Total assets. The verdict under the table is core's
    // own flag, not a comparison of these two rows.
    h += line_row("Liabilities + Equity", amt(bs.total_liabilities + bs.total_equity), true, 0, INK);
    h += "</table>" + balance_check(bs.balances);
    return write_pdf("Balance_Sheet_" + as_at_date(as_at), "Balance Sheet", h);
}

std::string cash_flow_pdf(const std::string& from, const std::string& to) {
    auto cf = core::cash_flow(from, to);
    Business b = business();
    QString h = report_head(b, "Cash Flow", period_text(from, to)) + open_table();
    h += line_row("Opening cash &amp; bank", amt(cf.opening), false, 0, MUT);
    h += caption("CASH IN");
    for (const auto& l : cf.inflows) h += line_row(esc(l.name), amt(l.amount), false, 1, GREEN);
    h += caption("CASH OUT");
    // Parentheses mark money going out, as is usual in accounts; the amount inside is passed on as
    // core gives it, without changing its sign.
    for (const auto& l : cf.outflows)
        h += line_row(esc(l.name), "(" + amt(l.amount) + ")", false, 1, RED);
    h += rule();
    h += line_row("Net cash movement", amt(cf.net), true, 0, cf.net >= 0 ? GREEN : RED);
    h += line_row("Closing cash &amp; bank", amt(cf.closing), true, 0, TEAL);
    h += "</table>";
    return write_pdf(stem_for("Cash_Flow", from, to), "Cash Flow", h);
}

std::string trial_balance_pdf(const std::string& as_at) {
    auto tb = core::trial_balance(as_at);
    Business b = business();
    QString h = report_head(b, "Trial Balance", as_at_text(as_at));
    // Written out by hand because a row has four cells here, while open_table and line_row serve a
    // label and one amount.
    h += "<table width='100%' cellspacing='0' cellpadding='3'>";
    h += "<tr style='color:" + MUT + "; font-weight:bold'><td>Code</td><td>Account</td>"
         "<td align='right'>Debit</td><td align='right'>Credit</td></tr>";
    // A side smaller than 0.005 would round to zero at two decimals, so its cell is left empty: an
    // account with debit 1200 and credit 0 shows one amount and one blank.
    for (const auto& r : tb.rows) {
        h += "<tr><td>" + esc(r.code) + "</td><td>" + esc(r.name) + "</td><td align='right'>" +
             (std::fabs(r.debit) < 0.005 ? QString() : amt(r.debit)) + "</td><td align='right'>" +
             (std::fabs(r.credit) < 0.005 ? QString() : amt(r.credit)) + "</td></tr>";
    }
    // Sums of doubles can differ in their last digits, so the sides count as even when less than
    // 0.01 apart: 1500 against 1500.004 balances, against 1500.02 it does not. The one result sets
    // both the colour of the totals and the verdict below, so they cannot disagree.
    bool even = std::fabs(tb.total_debit - tb.total_credit) < 0.01;
    QString c = even ? GREEN : RED;
    h += "<tr><td colspan='4'><hr></td></tr>";
    h += "<tr style='font-weight:bold; color:" + c + "'><td></td><td>TOTALS</td><td align='right'>" +
         amt(tb.total_debit) + "</td><td align='right'>" + amt(tb.total_credit) + "</td></tr>";
    h += "</table>" + balance_check(even);
    return write_pdf("Trial_Balance_" + as_at_date(as_at), "Trial Balance", h);
}

// For callers that already hold their cells as text: values are escaped but not formatted or
// summed. The subtitle takes the place of the period line in the head. align_right_from is the
// zero-based first column set to the right, and a negative value keeps the whole table to the
// left.
std::string table_pdf(const std::string& title, const std::string& subtitle,
                      const std::vector<std::string>& headings,
                      const std::vector<std::vector<std::string>>& rows,
                      const std::string& file_name, int align_right_from) {
    Business b = business();
    QString h = report_head(b, title, subtitle);
    h += "<table width='100%' cellspacing='0' cellpadding='4' style='border-collapse:collapse'>";
    // With align_right_from 2, columns 0 and 1 go left and the rest right. The sign is tested
    // first, since any index would pass the comparison with -1. Headings and cells both ask here,
    // which keeps them in line.
    auto align = [&](std::size_t i) {
        return align_right_from >= 0 && static_cast<int>(i) >= align_right_from ? "right" : "left";
    };
    h += "<tr style='background-color:#0e3d4d; color:#ffffff'>";
    // The text is joined on after arg() has run, so a "%1" inside a heading or cell is not taken
    // for a placeholder.
    for (std::size_t i = 0; i < headings.size(); ++i)
        h += QString("<th align='%1'>").arg(align(i)) + esc(headings[i]) + "</th>";
    h += "</tr>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Odd indexes are shaded, so the first row under the dark heading stays plain.
        h += r % 2 ? "<tr style='background-color:#f3f6f7'>" : "<tr>";
        // Runs over the row's own length: a row shorter or longer than the headings is neither
        // padded nor cut.
        for (std::size_t i = 0; i < rows[r].size(); ++i)
            h += QString("<td align='%1'>").arg(align(i)) + esc(rows[r][i]) + "</td>";
        h += "</tr>";
    }
    // The headings may be empty too, so the span is held to at least one column.
    if (rows.empty())
        h += QString("<tr><td colspan='%1' style='color:#6b7d84'>Nothing to list.</td></tr>")
                 .arg(std::max<std::size_t>(1, headings.size()));
    h += "</table>";
    return write_pdf(file_name, title, h);
}

std::string bankability_pdf(const std::string& from, const std::string& to) {
    auto is = core::income_statement(from, to);
    auto bs = core::balance_sheet(to);
    auto cf = core::cash_flow(from, to);
    auto ratios = core::financial_ratios(from, to);
    // No date goes in, so the aging does not follow the report's period; its captions print
    // today's date to make that plain.
    auto debtors = core::aged_documents("Invoice");
    auto creditors = core::aged_documents("Bill");
    Business b = business();
    QString h = report_head(b, "Credit-Readiness Summary", period_text(from, to));
    h += "<p>A summary of the financial position of <b>" + esc(b.name) +
         "</b> prepared for a bank or a lender.</p>";
    h += open_table();
    h += caption("INCOME STATEMENT (" + esc(period_text(from, to)) + ")");
    h += line_row("Total income", amt(is.total_income), false, 1);
    h += line_row("Total expenses", amt(is.total_expense), false, 1);
    h += line_row(is.net_profit >= 0 ? "Net profit" : "Net loss", amt(is.net_profit), true, 1,
                  is.net_profit >= 0 ? GREEN : RED);
    h += caption("BALANCE SHEET (" + esc(as_at_text(to)) + ")");
    h += line_row("Total assets", amt(bs.total_assets), false, 1);
    h += line_row("Total liabilities", amt(bs.total_liabilities), false, 1);
    h += line_row("Total equity", amt(bs.total_equity), false, 1);
    h += line_row("Liabilities + Equity", amt(bs.total_liabilities + bs.total_equity), true, 1);
    h += line_row("Balance check", bs.balances ? "Balanced" : "Not balanced — check entries",
                  true, 1, bs.balances ? GREEN : RED);
    // core gives separate cash lines, while this page shows one sum for each direction. Rounding
    // once after adding keeps small errors of single lines from piling up.
    double in = 0, out = 0;
    for (const auto& l : cf.inflows) in += l.amount;
    for (const auto& l : cf.outflows) out += l.amount;
    h += caption("CASH POSITION AND CASH FLOW");
    h += line_row("Opening cash &amp; bank", amt(cf.opening), false, 1);
    h += line_row("Cash in", amt(core::round2(in)), false, 1);
    h += line_row("Cash out", "(" + amt(core::round2(out)) + ")", false, 1);
    h += line_row("Net cash movement", amt(cf.net), false, 1);
    h += line_row("Closing cash &amp; bank", amt(cf.closing), true, 1, TEAL);
    h += "</table>";

    h += "<p style='color:#6b7d84; font-weight:bold; font-size:9pt'>FINANCIAL RATIOS</p>";
    h += "<table width='100%' cellspacing='0' cellpadding='3'>";
    // A ratio's value is already text, so it is escaped and not sent through amt.
    for (const auto& r : ratios) {
        h += "<tr><td style='padding-left:18px'><b>" + esc(r.name) + "</b></td><td style='color:" +
             MUT + "; font-size:8pt'>" + esc(r.note) + "</td><td align='right'><b>" +
             esc(r.value) + "</b></td></tr>";
    }
    h += "</table>";
    // The trends chart: the twelve months up to the period's end, its caption below it (a
    // picture never splits across pages, so the caption cannot be left behind).
    auto span = twelve_months_to(to);
    // The span has twelve entries whatever `to` holds, so front() and back() are valid. It may
    // begin before `from`: a report for 2026-01-01 to 2026-03-31 charts 2025-04 to 2026-03.
    auto months = core::monthly_totals(span.front(), span.back());
    // Widths in the page's layout count 96 to the inch: 640 is about 17 cm.
    h += "<p align='center'><img src='trend-chart' width='640'></p>";
    h += "<p align='center' style='color:#6b7d84; font-weight:bold; font-size:9pt'>"
         "Income and expenses by month (" + esc(span.front()) + " to " + esc(span.back()) + ")</p>";
    // The name must equal the src of the img tag above, or the picture is not found. At the
    // default 2400 pixels shown 640 wide, the print has 3.75 pixels to a layout unit, about 360 to
    // the inch.
    std::vector<NamedImage> images = {{"trend-chart", trend_chart(months, b.currency)}};
    h += open_table();
    h += aging_block("RECEIVABLES AGING (money owed to the business, as at " +
                         esc(core::today()) + ")",
                     debtors);
    h += aging_block("PAYABLES AGING (money the business owes, as at " + esc(core::today()) + ")",
                     creditors);
    h += "</table>";
    h += "<p style='color:#6b7d84'>These figures come from the business's own records, kept in " +
         QString(core::APP_NAME) + "; they have not been audited.</p>";
    return write_pdf(stem_for("Credit_Readiness", from, to), "Credit-Readiness Summary", h,
                     images);
}

// The register's taxes supply the rows and, through applicable_total, the total; the separate
// tax_summary result feeds only the supporting figures.
std::string tax_summary_pdf(const std::string& from, const std::string& to) {
    auto taxes = core::applicable_taxes(from, to);
    auto sum = core::tax_summary(from, to);
    Business b = business();
    QString h = report_head(b, "Tax Summary", period_text(from, to));
    h += "<table width='100%' cellspacing='0' cellpadding='4' style='border-collapse:collapse'>";
    h += "<tr style='background-color:#0e3d4d; color:#ffffff'><th align='left'>Tax</th>"
         "<th align='left'>Authority</th><th align='right'>Amount</th></tr>";
    for (const auto& t : taxes) {
        h += "<tr><td>" + esc(t.name) + "  (" + esc(t.basis) + ")</td><td>" + esc(t.authority) +
             "</td><td align='right'>";
        // A manual tax keeps its row, but its amount is not printed, so that the reader does not
        // take it for a computed figure.
        if (t.manual) {
            h += "<span style='color:#6b7d84'>use calculator</span>";
        } else {
            h += amt(t.amount);
        }
        h += "</td></tr>";
    }
    h += "<tr><td colspan='3'><hr></td></tr>";
    h += "<tr style='font-weight:bold; color:" + RED +
         "'><td colspan='2'>Total indicative tax (auto-computed)</td><td align='right'>" +
         amt(core::applicable_total(taxes)) + "</td></tr></table>";
    // The VAT return and the income-tax estimate back the rows above; they are not added to
    // the total (income tax is already a row when the register has a profit tax).
    h += open_table();
    h += caption("Supporting figures: VAT return");
    h += line_row("Output VAT (on sales)", amt(sum.vat.output_vat), false, 1);
    h += line_row("Input VAT (on purchases)", amt(sum.vat.input_vat), false, 1);
    // Zero counts as payable. A net of -200 is labelled refundable and still goes to amt with its
    // sign.
    h += line_row(sum.vat.net_payable >= 0 ? "Net VAT payable" : "Net VAT refundable",
                  amt(sum.vat.net_payable), true, 1);
    h += caption("Supporting figures: income-tax estimate");
    h += line_row("Net profit", amt(sum.income_tax.net_profit), false, 1);
    // The rate is held as a fraction, so 0.3 is multiplied up to 30 before the percent sign is
    // added.
    h += line_row("Rate", QString::fromStdString(core::grouped(sum.income_tax.rate * 100, 1)) + "%",
                  false, 1);
    h += line_row("Estimated income tax", amt(sum.income_tax.tax), true, 1);
    h += "</table>";
    h += "<p style='color:#6b7d84'>Indicative, from your own records — confirm final liabilities "
         "with your accountant / URA.</p>";
    return write_pdf(stem_for("Tax_Summary", from, to), "Tax Summary", h);
}

}  // namespace pdfs::detail
