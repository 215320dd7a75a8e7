// The report records of budgets, aging, ratios, trends, the credit-readiness summary, taxes,
// the dashboard and stock.
#include <cmath>
#include <cstdio>

#include "reports/report_internal.h"
#include "reports/report_model_parts.h"

namespace core::report_parts {

namespace {

ReportColumn col(std::string heading, CellKind kind = CellKind::text) {
    return {std::move(heading), kind};
}
ReportColumn money_col(std::string heading) { return col(std::move(heading), CellKind::money); }
std::string year_of(const ReportRequest& q) {
    return !trim(q.year).empty() ? trim(q.year) : as_at(q.to).substr(0, 4);
}

// "YYYY-MM" of the month `back` months before `month`.
std::string months_before(const std::string& month, int back) {
    int n = std::stoi(month.substr(0, 4)) * 12 + std::stoi(month.substr(5, 2)) - 1 - back;
    if (n < 12) n = 12;  // never before year 0001
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", n / 12, n % 12 + 1);
    return buf;
}

// Every cash account's balance (active or not) at the end of `day`: the figure the cash
// flow's opening is made of, so the two read alike.
Money cash_at(const std::string& day) {
    Rows cash = q("SELECT id, type FROM accounts WHERE is_cash = 1 ORDER BY code");
    if (cash.empty()) return Money();
    std::vector<Id> ids;
    for (const auto& a : cash) ids.push_back(a.i("id"));
    auto sums = reports::grouped_sums("", day, ids);
    Exact total;
    for (const auto& a : cash)
        total += reports::normal_amount(a.s("type"), reports::sums_of(sums, a.i("id")));
    return total.cents();
}

struct Bucket {
    const char* key;
    const char* title;
    const char* total;
    Money AgingBuckets::*amount;
};
// Oldest first, as the rows come.
const Bucket BUCKETS[] = {
    {"d90p", "Over 90 days", "Total over 90 days", &AgingBuckets::d90p},
    {"d61_90", "61–90 days", "Total 61–90 days", &AgingBuckets::d61_90},
    {"d31_60", "31–60 days", "Total 31–60 days", &AgingBuckets::d31_60},
    {"current", "Current (0–30 days)", "Total current (0–30 days)", &AgingBuckets::current},
};

}  // namespace

Report budget_report(const ReportRequest& q) {
    std::string year = year_of(q);
    auto rows = budget_vs_actual(year);
    Report r{"budget", "Budget vs Actual", "year " + year, "Budget vs Actual " + year,
             {col("Code"), col("Account"), money_col("Budget"), money_col("Actual"),
              money_col("Variance")},
             {}, {}, {}};
    ReportSection s;
    for (const auto& x : rows)
        s.rows.push_back(row({x.code, x.name, x.budget, x.actual, x.variance}, RowKind::line,
                             x.variance >= Money() ? Tone::good : Tone::bad));
    r.sections.push_back(std::move(s));
    if (rows.empty()) r.notes.push_back({"No budgets set yet.", Tone::muted});
    return r;
}

Report aged_report(const std::string& doctype, const ReportRequest& q) {
    bool invoices = doctype == "Invoice";
    std::string day = as_at(q.to);
    auto ag = aged_documents(doctype, day);
    Report r{invoices ? "aged-debtors" : "aged-creditors",
             invoices ? "Aged Debtors (money owed to you)" : "Aged Creditors (money you owe)",
             "as at " + day, invoices ? "Aged Debtors" : "Aged Creditors",
             {col("Number"), col(invoices ? "Customer" : "Supplier"), col("Date", CellKind::date),
              col("Days", CellKind::count), money_col("Owed")},
             {}, {}, {}};
    // documents in a foreign currency add what is owed in theirs beside the base amount
    const bool foreign = std::any_of(ag.rows.begin(), ag.rows.end(),
                                     [](const AgingRow& x) { return !x.currency.empty(); });
    if (foreign) r.columns.push_back(col("In currency"));
    auto cells = [&](std::vector<Value> v, const AgingRow* x) {
        if (foreign) v.push_back(x && !x->currency.empty() ? Value(money_in(x->owed_foreign, x->currency)) : Value(""));
        return v;
    };
    for (const auto& b : BUCKETS) {
        ReportSection s{b.title, {}};
        for (const auto& x : ag.rows)
            if (x.bucket == b.key)
                s.rows.push_back(row(cells({x.number, x.name, x.date, x.days, x.owed}, &x), RowKind::line,
                                     x.days > 90 ? Tone::bad : Tone::plain));
        Money amount = ag.buckets.*b.amount;
        bool late = b.amount == &AgingBuckets::d90p && amount > Money();
        s.rows.push_back(unexported(row(cells({"", b.total, "", Value(), amount}, nullptr),
                                        RowKind::subtotal, late ? Tone::bad : Tone::plain)));
        r.sections.push_back(std::move(s));
    }
    r.totals.push_back(unexported(
        row(cells({"", "Total outstanding", "", Value(), ag.total}, nullptr), RowKind::total, Tone::key)));
    return r;
}

Report ratios_report(const ReportRequest& q) {
    auto rs = financial_ratios(q.from, q.to);
    Report r{"ratios", "Financial Health & Ratios", period_text(q.from, q.to), "Financial Ratios",
             {col("Ratio"), col("Value", CellKind::figure), col("Meaning")}, {}, {}, {}};
    ReportSection s;
    for (const auto& x : rs) s.rows.push_back(row({x.name, x.value, x.note}));
    r.sections.push_back(std::move(s));
    return r;
}

Report trends_report(const ReportRequest& q) {
    std::string last = as_at(q.to).substr(0, 7);
    auto months = monthly_totals(months_before(last, 11), last);
    Report r{"trends", "Trends", "twelve months to " + last, "Trends " + last,
             {col("Month"), money_col("Income"), money_col("Expenses"), money_col("Profit"),
              money_col("Closing cash")},
             {}, {}, {}};
    ReportSection s;
    for (const auto& m : months)
        s.rows.push_back(row({m.month, m.income, m.expense, m.profit, m.closing_cash}));
    r.sections.push_back(std::move(s));
    return r;
}

namespace {

ReportSection aging_section(const std::string& title, const Aging& a) {
    ReportSection s{title, {}};
    for (auto it = std::rbegin(BUCKETS); it != std::rend(BUCKETS); ++it) {
        Money amount = a.buckets.*(it->amount);
        bool late = it->amount == &AgingBuckets::d90p && amount > Money();
        s.rows.push_back(row({it->title, amount, ""}, RowKind::line, late ? Tone::bad : Tone::plain));
    }
    s.rows.push_back(row({"Total outstanding", a.total, ""}, RowKind::subtotal));
    return s;
}

}  // namespace

// Every figure at one date: the period's income and cash movements end at `to`, the balance
// sheet, the cash held and both agings are as at `to`.
Report credit_readiness_report(const ReportRequest& q) {
    std::string day = as_at(q.to);
    std::string period = period_text(q.from, q.to);
    auto is = income_statement(q.from, day);
    auto bs = balance_sheet(day);
    auto cf = cash_flow(q.from, day);
    auto ratios = financial_ratios(q.from, day);
    auto debtors = aged_documents("Invoice", day);
    auto creditors = aged_documents("Bill", day);
    Money held = cash_at(day);
    Report r{"credit-readiness", "Credit-Readiness Summary", period + " · as at " + day,
             "Credit-Readiness Summary",
             {col("Figure"), money_col("Amount"), col("Meaning")}, {}, {}, {}};

    ReportSection income{"Income statement (" + period + ")", {}};
    income.rows.push_back(row({"Total income", is.total_income, ""}));
    income.rows.push_back(row({"Total expenses", is.total_expense, ""}));
    bool profit = is.net_profit >= Money();
    income.rows.push_back(row({profit ? "Net profit" : "Net loss", is.net_profit, ""},
                              RowKind::subtotal, profit ? Tone::good : Tone::bad));
    r.sections.push_back(std::move(income));

    ReportSection sheet{"Balance sheet (as at " + day + ")", {}};
    sheet.rows.push_back(row({"Total assets", bs.total_assets, ""}));
    sheet.rows.push_back(row({"Total liabilities", bs.total_liabilities, ""}));
    sheet.rows.push_back(row({"Total equity", bs.total_equity, ""}));
    sheet.rows.push_back(row({"Liabilities + Equity", bs.total_liabilities + bs.total_equity, ""},
                             RowKind::subtotal));
    sheet.rows.push_back(row({"Balance check", bs.balances ? "Balanced" : "Not balanced — check entries", ""},
                             RowKind::line, bs.balances ? Tone::good : Tone::bad));
    r.sections.push_back(std::move(sheet));

    // The cash held is the cash accounts' balance at the date; what the simplified cash flow
    // does not classify (entries with cash on both sides of other accounts) is its own line,
    // so the section adds up to the one figure held.
    Money in, out;
    for (const auto& l : cf.inflows) in += l.amount;
    for (const auto& l : cf.outflows) out += l.amount;
    ReportSection cash{"Cash (" + period + ")", {}};
    cash.rows.push_back(row({"Opening cash & bank", cf.opening, ""}));
    cash.rows.push_back(row({"Cash in", in.cents(), ""}));
    auto paid = row({"Cash out", -out.cents(), ""});
    paid.brackets = true;
    cash.rows.push_back(std::move(paid));
    cash.rows.push_back(row({"Net cash movement", cf.net, ""}));
    Money other = (held - cf.opening - cf.net).cents();
    if (!other.is_zero()) cash.rows.push_back(row({"Other cash movements", other, ""}));
    cash.rows.push_back(row({"Cash & bank at " + day, held, ""}, RowKind::subtotal, Tone::key));
    r.sections.push_back(std::move(cash));

    ReportSection health{"Financial ratios", {}};
    for (const auto& x : ratios)
        if (x.name != "Cash on hand")  // the cash held, above
            health.rows.push_back(row({x.name, x.value, x.note}));
    r.sections.push_back(std::move(health));

    r.sections.push_back(aging_section("Receivables aging (money owed to the business, as at " + day + ")", debtors));
    r.sections.push_back(aging_section("Payables aging (money the business owes, as at " + day + ")", creditors));
    r.notes.push_back({std::string("These figures come from the business's own records, kept in ") +
                           APP_NAME + "; they have not been audited.",
                       Tone::muted});
    return r;
}

Report taxes_report(const ReportRequest& q) {
    auto list = applicable_taxes(q.from, q.to);
    ReportColumn rate{"Rate", CellKind::figure};
    rate.shown = false;
    Report r{"taxes", "Taxes for this business", period_text(q.from, q.to), "Taxes",
             {col("Tax"), col("Basis"), rate, col("Authority"), money_col("Amount")}, {}, {}, {}};
    ReportSection s;
    for (const auto& t : list) {
        if (!t.manual) {
            s.rows.push_back(row({t.name, t.basis, t.rate, t.authority, t.amount}));
            continue;
        }
        auto x = row({t.name, t.basis, t.rate, t.authority, "per payment"});
        x.export_cells = {t.name, t.basis, t.rate, t.authority, Value()};
        s.rows.push_back(std::move(x));
    }
    r.sections.push_back(std::move(s));
    r.totals.push_back(unexported(
        row({"Total indicative", "", Value(), "", applicable_total(list)}, RowKind::total)));
    return r;
}

Report tax_summary_report(const ReportRequest& q) {
    auto taxes = applicable_taxes(q.from, q.to);
    auto sum = tax_summary(q.from, q.to);
    Report r{"tax-summary", "Tax Summary", period_text(q.from, q.to), "Tax Summary",
             {col("Tax"), col("Authority"), money_col("Amount")}, {}, {}, {}};
    ReportSection s;
    for (const auto& t : taxes)
        s.rows.push_back(row({t.name + "  (" + t.basis + ")", t.authority,
                              t.manual ? Value("use calculator") : Value(t.amount)}));
    s.rows.push_back(row({"Total indicative tax (auto-computed)", "", applicable_total(taxes)},
                         RowKind::subtotal, Tone::bad));
    r.sections.push_back(std::move(s));
    // The VAT return and the income-tax estimate back the rows above; they are not added to
    // the total (income tax is already a row when the register has a profit tax).
    ReportSection vat{"Supporting figures: VAT return", {}};
    vat.rows.push_back(row({"Output VAT (on sales)", "", sum.vat.output_vat}));
    vat.rows.push_back(row({"Input VAT (on purchases)", "", sum.vat.input_vat}));
    vat.rows.push_back(row({sum.vat.net_payable >= Money() ? "Net VAT payable" : "Net VAT refundable", "",
                            sum.vat.net_payable},
                           RowKind::subtotal));
    r.sections.push_back(std::move(vat));
    ReportSection tax{"Supporting figures: income-tax estimate", {}};
    tax.rows.push_back(row({"Net profit", "", sum.income_tax.net_profit}));
    tax.rows.push_back(row({"Rate", "", grouped(sum.income_tax.rate * 100, 1) + "%"}));
    tax.rows.push_back(row({"Estimated income tax", "", sum.income_tax.tax}, RowKind::subtotal));
    r.sections.push_back(std::move(tax));
    r.notes.push_back({"Indicative, from your own records — confirm final liabilities with your "
                       "accountant / URA.",
                       Tone::muted});
    return r;
}

Report vat_report(const ReportRequest& q) {
    auto v = vat_return(q.from, q.to);
    Report r{"vat", "VAT return", period_text(q.from, q.to), "VAT Return",
             {col("Figure"), money_col("Amount")}, {}, {}, {}};
    ReportSection s;
    s.rows.push_back(row({"Output VAT (on sales)", v.output_vat}));
    s.rows.push_back(row({"Input VAT (on purchases)", v.input_vat}));
    r.sections.push_back(std::move(s));
    r.totals.push_back(row({v.net_payable >= Money() ? "Net VAT payable" : "Net VAT refundable", v.net_payable},
                           RowKind::total));
    return r;
}

Report dashboard_report(const ReportRequest&) {
    auto d = dashboard();
    Report r{"dashboard", "Dashboard", "year to date " + fy_start() + " to " + today(), "Dashboard",
             {col("Figure"), money_col("Amount")}, {}, {}, {}};
    ReportSection s;
    for (const auto& [k, v] : std::vector<std::pair<const char*, Money>>{
             {"Cash & bank", d.cash}, {"Income", d.income}, {"Expenses", d.expense},
             {"Profit", d.profit}, {"Receivable", d.receivable}, {"Payable", d.payable}})
        s.rows.push_back(row({k, v}));
    r.sections.push_back(std::move(s));
    return r;
}

Report stock_report(const ReportRequest& q) {
    auto sv = stock_valuation();
    Report r{"stock", "Stock valuation", "as at " + as_at(q.to), "Stock Valuation",
             {col("Item"), col("Unit"), col("Quantity", CellKind::figure), money_col("Unit cost"),
              money_col("Value"), col("Low")},
             {}, {}, {}};
    ReportSection s;
    for (const auto& x : sv.rows) {
        auto line = row({x.name, x.unit, quantity_text(x.qty), x.cost, x.value, x.low ? "low" : ""});
        line.export_cells = {x.name, x.unit, x.qty, x.cost, x.value, x.low ? "low" : ""};
        s.rows.push_back(std::move(line));
    }
    r.sections.push_back(std::move(s));
    r.totals.push_back(unexported(
        row({"Total stock value", "", "", Value(), sv.total, ""}, RowKind::total)));
    return r;
}

Report production_report(const ReportRequest& q) {
    auto rows = core::production_report(q.from, q.to);
    Report r{"production", "Production", period_text(q.from, q.to), "Production",
             {col("Item"), col("Produced", CellKind::figure), col("Batches", CellKind::count)},
             {}, {}, {}};
    ReportSection s;
    for (const auto& x : rows) {
        auto line = row({x.item_name, quantity_text(x.produced, x.unit), x.batches});
        line.export_cells = {x.item_name, x.produced, x.batches};
        s.rows.push_back(std::move(line));
    }
    r.sections.push_back(std::move(s));
    if (rows.empty()) r.notes.push_back({"No production recorded yet.", Tone::muted});
    return r;
}

}  // namespace core::report_parts
