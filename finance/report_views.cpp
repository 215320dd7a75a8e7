// The report views of the reports screen: each draws one engine report into the report
// area and keeps its table for the CSV export.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "report_print.h"
#include "reports.h"
#include "sort_table.h"

using theme::q;
using reports_ui::Export;
using reports_ui::Statement;
using V = core::Value;

namespace {

QString plain(double v) {
    return theme::money(v, false);
}

// A full-width row: label on the left, value on the right, one colour and font.
void line(QVBoxLayout* body, const QString& label, const QString& value, const QString& colour,
          const QFont& font, int indent = 0, int top = 0) {
    auto* row = new QWidget();
    row->setObjectName("report_line");
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, top + 2, 0, 2);
    auto* l = theme::label(row, QString(indent * 4, ' ') + label, font, colour);
    l->setObjectName("line_label");
    auto* v = theme::label(row, value, font, colour);
    v->setObjectName("line_value");
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(l, 1);
    h->addWidget(v);
    body->addWidget(row);
}

void caption(QVBoxLayout* body, const QString& text, int top) {
    auto* c = theme::label(nullptr, text, theme::ui(10, true), theme::MUT);
    c->setObjectName("report_caption");
    c->setContentsMargins(0, top, 0, 2);
    body->addWidget(c);
}

void rule(QVBoxLayout* body, int space = 8) {
    body->addSpacing(space);
    auto* r = new QFrame();
    r->setFixedHeight(2);
    r->setStyleSheet("background: #dde4e6;");
    body->addWidget(r);
    body->addSpacing(space);
}

// "Account … Debit  Credit"-style heading above figures set in fixed-width columns.
void mono_heading(QVBoxLayout* body, const QString& left, const QString& right) {
    line(body, left, right, theme::MUT, theme::ui(10, true));
}

QString field12(const QString& s) {
    return s.rightJustified(12, ' ');
}

void mono_row(QVBoxLayout* body, const QString& left, const QString& figures, const QString& colour) {
    auto* row = new QWidget();
    row->setObjectName("report_line");
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 1, 0, 1);
    auto* l = theme::label(row, left, theme::ui(11), theme::INK);
    l->setObjectName("line_label");
    auto* v = theme::label(row, figures, theme::mono(11), colour);
    v->setObjectName("line_value");
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(l, 1);
    h->addWidget(v);
    body->addWidget(row);
}

QString title_period(const char* name, const reports_ui::Period& p) {
    return QString("%1 · %2 to %3").arg(name, q(p.from), q(p.to));
}

}  // namespace

void ReportsScreen::_rep_pl() {
    draw(&ReportsScreen::_rep_pl, std::nullopt, [this] {
        auto p = read_period("Income Statement");
        if (!p) return;
        auto st = core::income_statement(p->from, p->to);
        auto* body = frame(title_period("Income Statement", *p), Statement::income);
        Export e{"Income Statement", {"Section", "Account", "Amount"}, {}};
        caption(body, "INCOME", 4);
        for (const auto& l : st.income) {
            line(body, q(l.name), plain(l.amount), theme::INK, theme::ui(12), 1);
            e.rows.push_back({"Income", l.name, l.amount});
        }
        line(body, "Total income", plain(st.total_income), theme::GREEN, theme::ui(12, true));
        e.rows.push_back({"", "Total income", st.total_income});
        caption(body, "EXPENSES", 10);
        for (const auto& l : st.expense) {
            line(body, q(l.name), plain(l.amount), theme::INK, theme::ui(12), 1);
            e.rows.push_back({"Expense", l.name, l.amount});
        }
        line(body, "Total expenses", plain(st.total_expense), theme::RED, theme::ui(12, true));
        e.rows.push_back({"", "Total expenses", st.total_expense});
        rule(body);
        bool profit = st.net_profit >= 0;
        line(body, profit ? "NET PROFIT" : "NET LOSS", plain(st.net_profit),
             profit ? theme::GREEN : theme::RED, theme::ui(14, true));
        e.rows.push_back({"", "Net profit", st.net_profit});
        body->addStretch(1);
        set_export(std::move(e));
    });
}

void ReportsScreen::_rep_bs() {
    draw(&ReportsScreen::_rep_bs, std::nullopt, [this] {
        auto p = read_period("Balance Sheet");
        if (!p) return;
        auto bs = core::balance_sheet(p->to);
        auto* body = frame(QString("Balance Sheet · as at %1").arg(q(p->to)), Statement::balance);
        Export e{"Balance Sheet", {"Section", "Account", "Amount"}, {}};
        auto section = [&](const char* cap, int top, const std::vector<core::StatementLine>& lines,
                           const char* word) {
            caption(body, cap, top);
            for (const auto& l : lines) {
                line(body, q(l.name), plain(l.amount), theme::INK, theme::ui(12), 1);
                e.rows.push_back({word, l.name, l.amount});
            }
        };
        section("ASSETS", 0, bs.assets, "Asset");
        line(body, "Total assets", plain(bs.total_assets), theme::TEAL, theme::ui(12, true));
        section("LIABILITIES", 10, bs.liabilities, "Liability");
        line(body, "Total liabilities", plain(bs.total_liabilities), theme::RED, theme::ui(12, true));
        section("EQUITY", 10, bs.equity, "Equity");
        line(body, "Total equity", plain(bs.total_equity), theme::DARK, theme::ui(12, true));
        rule(body);
        line(body, "Liabilities + Equity", plain(core::round2(bs.total_liabilities + bs.total_equity)),
             theme::INK, theme::ui(13, true));
        auto* check = theme::label(nullptr, bs.balances ? "✓ Balanced" : "⚠ Not balanced — check entries",
                                   theme::ui(10, true), bs.balances ? theme::GREEN : theme::RED);
        check->setObjectName("balance_check");
        check->setAlignment(Qt::AlignRight);
        body->addWidget(check);
        body->addStretch(1);
        set_export(std::move(e));
    });
}

void ReportsScreen::_rep_cf() {
    draw(&ReportsScreen::_rep_cf, std::nullopt, [this] {
        auto p = read_period("Cash Flow");
        if (!p) return;
        auto cf = core::cash_flow(p->from, p->to);
        auto* body = frame(title_period("Cash Flow", *p), Statement::cash_flow);
        Export e{"Cash Flow", {"Direction", "Source", "Amount"}, {}};
        line(body, "Opening cash & bank", plain(cf.opening), theme::MUT, theme::ui(12));
        caption(body, "CASH IN", 8);
        for (const auto& l : cf.inflows) {
            line(body, q(l.name), plain(l.amount), theme::GREEN, theme::ui(12), 1);
            e.rows.push_back({"In", l.name, l.amount});
        }
        caption(body, "CASH OUT", 8);
        for (const auto& l : cf.outflows) {
            line(body, q(l.name), "(" + plain(l.amount) + ")", theme::RED, theme::ui(12), 1);
            e.rows.push_back({"Out", l.name, -l.amount});
        }
        rule(body);
        line(body, "Net cash movement", plain(cf.net), cf.net >= 0 ? theme::GREEN : theme::RED,
             theme::ui(12, true));
        line(body, "Closing cash & bank", plain(cf.closing), theme::TEAL, theme::ui(13, true));
        e.rows.push_back({"", "Net", cf.net});
        e.rows.push_back({"", "Closing", cf.closing});
        body->addStretch(1);
        set_export(std::move(e));
    });
}

void ReportsScreen::_rep_tb() {
    draw(&ReportsScreen::_rep_tb, std::nullopt, [this] {
        auto p = read_period("Trial Balance");
        if (!p) return;
        auto tb = core::trial_balance(p->to);
        auto* body = frame(QString("Trial Balance · as at %1").arg(q(p->to)), Statement::trial_balance);
        Export e{"Trial Balance", {"Code", "Account", "Debit", "Credit"}, {}};
        mono_heading(body, "Account", "Debit          Credit");
        auto side = [](double v) { return v == 0 ? QString() : plain(v); };
        for (const auto& r : tb.rows) {
            mono_row(body, q(r.code + "  " + r.name),
                     field12(side(r.debit)) + "  " + field12(side(r.credit)), theme::INK);
            e.rows.push_back({r.code, r.name, r.debit, r.credit});
        }
        rule(body);
        bool even = std::fabs(tb.total_debit - tb.total_credit) < 0.01;
        line(body, "TOTALS", plain(tb.total_debit) + "    " + plain(tb.total_credit),
             even ? theme::GREEN : theme::RED, theme::ui(12, true));
        body->addStretch(1);
        set_export(std::move(e));
    });
}

void ReportsScreen::show_ledger(core::Id account_id) {
    draw(nullptr, account_id, [this, account_id] {
        auto p = read_period("General Ledger");
        if (!p) return;
        auto gl = core::general_ledger(account_id, p->from, p->to);
        std::string code = gl.account.code;
        auto* body = frame(QString("General Ledger · %1 %2").arg(q(code), q(gl.account.name)),
                           Statement::none);
        Export e{"General Ledger " + code, {"Date", "Description", "Debit", "Credit", "Balance"}, {}};
        line(body, "Opening balance", plain(gl.opening), theme::MUT, theme::ui(12));
        auto* t = theme::table(nullptr,
                               {{"Date", 90},
                                {"Description", 240},
                                {"Debit", 100, Qt::AlignRight},
                                {"Credit", 100, Qt::AlignRight},
                                {"Balance", 110, Qt::AlignRight}},
                               12, "ledger_table");
        t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        auto side = [](double v) { return sorted::Cell(v == 0 ? QString() : plain(v), v); };
        sorted::clear(t);
        for (const auto& r : gl.rows) {
            sorted::add_row(t, {q(r.date), q(r.memo), side(r.debit), side(r.credit),
                                {plain(r.balance), r.balance}});
            e.rows.push_back({r.date, r.memo, r.debit, r.credit, r.balance});
        }
        sorted::enable(t);
        body->addWidget(t, 1);
        line(body, "Closing balance", plain(gl.closing), theme::TEAL, theme::ui(12, true));
        set_export(std::move(e));
    });
}

void ReportsScreen::_rep_budget() {
    draw(&ReportsScreen::_rep_budget, std::nullopt, [this] {
        auto p = read_period("Budget vs Actual");
        if (!p) return;
        std::string year = p->to.substr(0, 4);
        auto rows = core::budget_vs_actual(year);
        auto* body = frame(QString("Budget vs Actual · %1").arg(q(year)), Statement::none);
        if (may_record()) {
            auto* set = _flat(nullptr, "✎ Set a budget…", [this] { _dlg_budget(); }, theme::GREEN,
                              theme::WHITE, theme::ui(10, true), 10, 5);
            set->setObjectName("rep_set_budget");
            body->addWidget(set, 0, Qt::AlignLeft);
        }
        Export e{"Budget vs Actual " + year, {"Code", "Account", "Budget", "Actual", "Variance"}, {}};
        mono_heading(body, "Account", "Budget        Actual      Variance");
        for (const auto& r : rows) {
            mono_row(body, q(r.code + "  " + r.name),
                     field12(plain(r.budget)) + "  " + field12(plain(r.actual)) + "  " +
                         field12(plain(r.variance)),
                     r.variance >= 0 ? theme::GREEN : theme::RED);
            e.rows.push_back({r.code, r.name, r.budget, r.actual, r.variance});
        }
        if (rows.empty()) {
            auto* none = theme::label(nullptr, "No budgets set yet — click “Set a budget…”.",
                                      theme::ui(11), theme::MUT);
            none->setObjectName("budget_none");
            none->setContentsMargins(0, 16, 0, 16);
            body->addWidget(none);
        }
        body->addStretch(1);
        set_export(std::move(e));
    });
}

void ReportsScreen::_dlg_budget() {
    std::string year = drawn_period().to.substr(0, 4);
    std::vector<Field> fields = {
        {"account", "Account", FieldKind::account, _acc_choices({"Income", "Expense"})},
        {"amount", "Budget for the year (0 clears it)", FieldKind::text, std::string()},
    };
    Session& session = this->session();
    // after the save the screen redraws its view: the budget with the new amount
    _form(QString("Set budget for %1").arg(q(year)), fields, [&session, year](const FormValues& v) {
        core::require_record(session.role());
        std::string typed = v.text("amount");
        typed.erase(std::remove(typed.begin(), typed.end(), ','), typed.end());
        auto amount = core::parse_number(typed);
        if (!amount || *amount < 0) return std::string("Enter an amount.");
        auto account = v.id("account");
        if (!account) return std::string("Pick an account.");
        core::set_budget(*account, year, *amount);
        return std::string();
    });
}

void ReportsScreen::_rep_aged() {
    draw(&ReportsScreen::_rep_aged, std::nullopt, [this] {
        std::string day = core::today();
        auto aged = core::aged_documents("Invoice");
        auto* body = frame(QString("Aged Debtors (money owed to you) · as at %1").arg(q(day)),
                           Statement::none);
        period_ = {"", day};
        const auto& b = aged.buckets;
        line(body, "Current (0–30 days)", plain(b.current), theme::INK, theme::ui(12), 1);
        line(body, "31–60 days", plain(b.d31_60), theme::INK, theme::ui(12), 1);
        line(body, "61–90 days", plain(b.d61_90), theme::INK, theme::ui(12), 1);
        line(body, "Over 90 days  ⚠", plain(b.d90p), b.d90p > 0 ? theme::RED : theme::INK,
             theme::ui(12), 1);
        rule(body, 6);
        line(body, "Total outstanding", plain(aged.total), theme::TEAL, theme::ui(13, true));
        caption(body, "Oldest first:", 8);
        Export e{"Aged Debtors", {"Number", "Customer", "Date", "Days", "Owed"}, {}};
        std::vector<std::vector<std::string>> printed;
        for (std::size_t i = 0; i < aged.rows.size(); ++i) {
            const auto& r = aged.rows[i];
            if (i < 12)
                line(body, QString("%1  %2  (%3 days)").arg(q(r.number), q(r.name)).arg(r.days),
                     plain(r.owed), r.days > 90 ? theme::RED : theme::INK, theme::ui(10), 1);
            e.rows.push_back({r.number, r.name, r.date, r.days, r.owed});
            printed.push_back({r.number, r.name, r.date, std::to_string(r.days),
                               core::money(V(r.owed), false)});
        }
        if (report_print::available()) {
            auto* pdf = _flat(
                nullptr, "🖨 Print aged debtors (PDF)",
                [this, day, printed] { report_print::aged_debtors(owner(), day, printed); },
                theme::GREEN, theme::WHITE, theme::ui(10, true), 10, 5);
            pdf->setObjectName("rep_aged_pdf");
            body->addWidget(pdf, 0, Qt::AlignRight);
        }
        body->addStretch(1);
        set_export(std::move(e));
    });
}

void ReportsScreen::_rep_ratios() {
    draw(&ReportsScreen::_rep_ratios, std::nullopt, [this] {
        auto p = read_period("Financial Health & Ratios");
        if (!p) return;
        auto ratios = core::financial_ratios(p->from, p->to);
        auto* body = frame(title_period("Financial Health & Ratios", *p), Statement::none);
        Export e{"Financial Ratios", {"Ratio", "Value", "Meaning"}, {}};
        for (const auto& r : ratios) {
            auto* row = new QWidget();
            row->setObjectName("report_line");
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 6, 0, 0);
            auto* l = theme::label(row, q(r.name), theme::ui(12, true), theme::INK);
            l->setObjectName("line_label");
            auto* v = theme::label(row, q(r.value), theme::mono(13), theme::TEAL);
            v->setObjectName("line_value");
            QFont bold = theme::mono(13);
            bold.setBold(true);
            v->setFont(bold);
            h->addWidget(l, 1);
            h->addWidget(v);
            body->addWidget(row);
            body->addWidget(theme::label(nullptr, "   " + q(r.note), theme::ui(9), theme::MUT));
            e.rows.push_back({r.name, r.value, r.note});
        }
        if (report_print::available()) {
            reports_ui::Period drawn = *p;
            auto* pdf = _flat(
                nullptr, "🖨 Credit-readiness summary (PDF for your bank)",
                [this, drawn] { report_print::credit_readiness(owner(), drawn); }, theme::GREEN,
                theme::WHITE, theme::ui(10, true), 10, 5);
            pdf->setObjectName("rep_bank_pdf");
            body->addSpacing(10);
            body->addWidget(pdf, 0, Qt::AlignRight);
        }
        body->addStretch(1);
        set_export(std::move(e));
    });
}
