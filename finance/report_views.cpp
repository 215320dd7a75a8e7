// The report views of the reports screen: each draws one engine report into the report
// area and keeps its table for the CSV export.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QTableWidgetItem>

#include "report_print.h"
#include "reports.h"
#include "sort_table.h"

using theme::q;
using reports_ui::Export;
using reports_ui::Statement;

namespace {

// Tables of at most this many rows show every row; longer ones (a year's ledger) scroll.
constexpr int WHOLE_TABLE_ROWS = 150;

// A full-width row: label on the left, value on the right, one colour and font.
void line(QVBoxLayout* body, const QString& label, const QString& value, const QString& colour,
          const QFont& font, int indent = 0, int top = 0) {
    auto* row = new QWidget();
    row->setObjectName("report_line");
    auto* h = new QHBoxLayout(row);
    // top comes on top of the usual 2 pixels, so a row with top 0 still keeps a small gap to its
    // neighbours.
    h->setContentsMargins(0, top + 2, 0, 2);
    // Each indent step is four spaces put before the text, so indent 1 sets an account name four
    // spaces in from its section's total.
    auto* l = theme::label(row, QString(indent * 4, ' ') + label, font, colour);
    l->setObjectName("line_label");
    auto* v = theme::label(row, value, font, colour);
    v->setObjectName("line_value");
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label takes all the spare width, which pushes the value to the right edge, so the values
    // of separate rows line up although each row has its own layout.
    h->addWidget(l, 1);
    h->addWidget(v);
    body->addWidget(row);
}

void caption(QVBoxLayout* body, const QString& text, int top) {
    // Made without a parent: addWidget below gives the label to the widget that holds the body
    // layout, which then deletes it with the report.
    auto* c = theme::label(nullptr, text, theme::ui(10, true), theme::MUT);
    c->setObjectName("report_caption");
    c->setContentsMargins(0, top, 0, 2);
    body->addWidget(c);
}

// Draws a 2 pixel bar with the same space above and below, so the default of 8 takes 18 pixels in
// all and rule(body, 6) takes 14.
void rule(QVBoxLayout* body, int space = 8) {
    body->addSpacing(space);
    auto* r = new QFrame();
    r->setFixedHeight(2);
    r->setStyleSheet("background: #dde4e6;");
    body->addWidget(r);
    body->addSpacing(space);
}

QString tone_colour(core::Tone t) {
    switch (t) {
        case core::Tone::muted: return theme::MUT;
        case core::Tone::good: return theme::GREEN;
        case core::Tone::bad: return theme::RED;
        case core::Tone::key: return theme::TEAL;
        case core::Tone::dark: return theme::DARK;
        case core::Tone::plain: break;
    }
    return theme::INK;
}

QString cell(const core::Report& r, const core::ReportRow& row, std::size_t c) {
    return q(core::cell_text(r, row, c));
}

// A record with one figure per row (the statements): label and value lines.
bool is_statement(const core::Report& r) {
    int figures = 0;
    for (const auto& c : r.columns)
        if (c.shown && core::right_aligned(c.kind)) ++figures;
    return figures == 1 && r.columns.back().kind == core::CellKind::money;
}

// The row's label: its last non-empty shown text before the figure.
QString label_of(const core::Report& r, const core::ReportRow& row) {
    QString label;
    for (std::size_t c = 0; c + 1 < r.columns.size() && c < row.cells.size(); ++c)
        if (r.columns[c].shown && !core::right_aligned(r.columns[c].kind) && !row.cells[c].as_text().empty())
            label = cell(r, row, c);
    return label;
}

void statement_lines(QVBoxLayout* body, const core::Report& r) {
    std::size_t value = r.columns.size() - 1;
    auto draw_row = [&](const core::ReportRow& row, int indent) {
        QString label = label_of(r, row);
        bool strong = row.kind != core::RowKind::line;
        QFont font = theme::ui(row.large ? 14 : 12, strong);
        line(body, row.large ? label.toUpper() : label, cell(r, row, value), tone_colour(row.tone), font,
             strong ? 0 : indent);
    };
    int top = 0;
    for (const auto& s : r.sections) {
        if (!s.title.empty()) caption(body, q(s.title).toUpper(), top);
        for (const auto& row : s.rows) draw_row(row, s.title.empty() ? 0 : 1);
        top = 10;
    }
    if (!r.totals.empty()) rule(body);
    for (const auto& row : r.totals) draw_row(row, 0);
}

// Every other record: a table of its shown columns, each section under a caption row,
// subtotals and totals in bold; figures right-aligned and as wide as the widest one.
QTableWidget* report_table(const core::Report& r) {
    std::vector<std::size_t> cols;
    for (std::size_t c = 0; c < r.columns.size(); ++c)
        if (r.columns[c].shown) cols.push_back(c);
    QFontMetrics body(theme::ui(11)), bold(theme::ui(11, true)), head(theme::ui(10, true));
    std::vector<int> widths(cols.size());
    auto rows = core::all_rows(r);
    for (std::size_t k = 0; k < cols.size(); ++k) {
        int w = head.horizontalAdvance(q(r.columns[cols[k]].heading));
        for (const auto* row : rows)
            w = std::max(w, (row->kind == core::RowKind::line ? body : bold).horizontalAdvance(cell(r, *row, cols[k])));
        widths[k] = std::min(w + theme::CELL_ROOM, core::right_aligned(r.columns[cols[k]].kind) ? 10000 : 320);
    }
    std::vector<theme::Column> heads;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        core::CellKind kind = r.columns[cols[k]].kind;
        bool right = core::right_aligned(kind);
        heads.push_back({q(r.columns[cols[k]].heading), widths[k], right ? Qt::AlignRight : Qt::AlignLeft,
                         false, kind == core::CellKind::date});  // dates are never cut
    }
    auto* t = theme::table(nullptr, heads, 6, "report_table");  // grows with the area; fits 1024×600
    t->setRowCount(0);
    const int n = static_cast<int>(cols.size());
    auto add = [&](const core::ReportRow& row) {
        std::vector<QString> texts;
        for (std::size_t c : cols) texts.push_back(cell(r, row, c));
        theme::add_row(t, texts);
        int at = t->rowCount() - 1;
        QFont f = theme::ui(11, row.kind != core::RowKind::line);
        for (int c = 0; c < n; ++c)
            if (auto* item = t->item(at, c)) {
                item->setForeground(QColor(tone_colour(row.tone)));
                item->setFont(f);
            }
    };
    for (const auto& s : r.sections) {
        if (!s.title.empty()) {
            theme::add_row(t, {q(s.title).toUpper()});
            int at = t->rowCount() - 1;
            t->setSpan(at, 0, 1, n);
            t->item(at, 0)->setFont(theme::ui(10, true));
            t->item(at, 0)->setForeground(QColor(theme::MUT));
        }
        for (const auto& row : s.rows) add(row);
    }
    for (const auto& row : r.totals) add(row);
    return t;
}

void notes(QVBoxLayout* body, const core::Report& r) {
    for (const auto& n : r.notes) {
        QString mark = n.tone == core::Tone::good ? "✓ " : n.tone == core::Tone::bad ? "⚠ " : "";
        auto* l = theme::label(nullptr, mark + q(n.text), theme::ui(10, true), tone_colour(n.tone));
        l->setObjectName("report_note");
        l->setWordWrap(true);
        if (n.tone != core::Tone::muted) l->setAlignment(Qt::AlignRight);
        l->setContentsMargins(0, 6, 0, 6);
        body->addWidget(l);
    }
}

}  // namespace

QVBoxLayout* ReportsScreen::show_record(const core::Report& r, const core::ReportRequest& request,
                                        Statement kind) {
    auto* body = frame(q(r.title) + " · " + q(r.period), kind);
    printed_ = Printed{r.name, request};
    bool lines = is_statement(r);
    bool whole = lines;
    if (lines) {
        statement_lines(body, r);
    } else {
        QTableWidget* t = report_table(r);
        whole = t->rowCount() <= WHOLE_TABLE_ROWS;
        if (whole) {
            // every row shown: the report area is the one thing that scrolls
            t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            t->setFixedHeight(t->horizontalHeader()->sizeHint().height() + t->verticalHeader()->length() +
                              2 * t->frameWidth() + t->horizontalScrollBar()->sizeHint().height());
            body->addWidget(t);
        } else {
            body->addWidget(t, 1);  // a long table scrolls by itself and takes the height
        }
    }
    notes(body, r);
    if (whole) body->addStretch(1);
    set_export({r.export_name, core::csv_headings(r), core::csv_rows(r)});
    return body;
}

void ReportsScreen::draw_report(void (ReportsScreen::*which)(), const char* name, const QString& title,
                                Statement kind) {
    draw(which, std::nullopt, [this, name, title, kind] {
        auto p = read_period(title);
        if (!p) return;
        core::ReportRequest request{p->from, p->to, "", ""};
        show_record(core::make_report(name, request), request, kind);
    });
}

void ReportsScreen::_rep_pl() {
    draw_report(&ReportsScreen::_rep_pl, "income-statement", "Income Statement", Statement::income);
}
void ReportsScreen::_rep_bs() {
    draw_report(&ReportsScreen::_rep_bs, "balance-sheet", "Balance Sheet", Statement::balance);
}
void ReportsScreen::_rep_cf() {
    draw_report(&ReportsScreen::_rep_cf, "cash-flow", "Cash Flow", Statement::cash_flow);
}
void ReportsScreen::_rep_tb() {
    draw_report(&ReportsScreen::_rep_tb, "trial-balance", "Trial Balance", Statement::trial_balance);
}

void ReportsScreen::show_ledger(core::Id account_id) {
    draw(nullptr, account_id, [this, account_id] {
        auto p = read_period("General Ledger");
        if (!p) return;
        std::string code;
        for (const auto& a : core::accounts(false))
            if (a.id == account_id) code = a.code;
        if (code.empty()) throw core::Error("That account no longer exists.");
        core::ReportRequest request{p->from, p->to, code, ""};
        show_record(core::make_report("ledger", request), request, Statement::none);
    });
}

void ReportsScreen::_rep_budget() {
    draw(&ReportsScreen::_rep_budget, std::nullopt, [this] {
        auto p = read_period("Budget vs Actual");
        if (!p) return;
        core::ReportRequest request{p->from, p->to, "", p->to.substr(0, 4)};
        auto r = core::make_report("budget", request);
        auto* body = show_record(r, request, Statement::none);
        if (may_record()) {
            auto* set = _flat(nullptr, "✎ Set a budget…", [this] { _dlg_budget(); }, theme::GREEN,
                              theme::WHITE, theme::ui(10, true), 10, 5);
            set->setObjectName("rep_set_budget");
            body->insertWidget(0, set, 0, Qt::AlignLeft);
        }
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
        auto amount = core::parse_amount(v.text("amount"));
        if (!amount || *amount < 0) return std::string("Enter an amount.");
        auto account = v.id("account");
        if (!account) return std::string("Pick an account.");
        core::set_budget(*account, year, *amount);
        return std::string();
    });
}

void ReportsScreen::_rep_aged() {
    draw(&ReportsScreen::_rep_aged, std::nullopt, [this] {
        // as at today, whatever the To field says
        std::string day = core::today();
        period_ = {"", day};
        core::ReportRequest request{"", day, "", ""};
        auto* body = show_record(core::make_report("aged-debtors", request), request, Statement::none);
        if (report_print::available()) {
            auto* pdf = _flat(nullptr, "🖨 Print aged debtors (PDF)", [this] { _print(); }, theme::GREEN,
                              theme::WHITE, theme::ui(10, true), 10, 5);
            pdf->setObjectName("rep_aged_pdf");
            body->addWidget(pdf, 0, Qt::AlignRight);
        }
    });
}

void ReportsScreen::_rep_aged_creditors() {
    draw(&ReportsScreen::_rep_aged_creditors, std::nullopt, [this] {
        std::string day = core::today();
        period_ = {"", day};
        core::ReportRequest request{"", day, "", ""};
        show_record(core::make_report("aged-creditors", request), request, Statement::none);
    });
}

void ReportsScreen::show_statement(core::Id contact) {
    statement_contact_ = contact;
    statement_view();
}

void ReportsScreen::statement_view() {
    draw(&ReportsScreen::statement_view, std::nullopt, [this] {
        auto p = read_period("Statement of account");
        if (!p) return;
        core::ReportRequest request{p->from, p->to, "", "", statement_contact_};
        show_record(core::make_report("customer-statement", request), request, Statement::none);
    });
}

void ReportsScreen::_rep_ratios() {
    draw(&ReportsScreen::_rep_ratios, std::nullopt, [this] {
        auto p = read_period("Financial Health & Ratios");
        if (!p) return;
        core::ReportRequest request{p->from, p->to, "", ""};
        auto* body = show_record(core::make_report("ratios", request), request, Statement::none);
        if (report_print::available()) {
            auto* pdf = _flat(nullptr, "🖨 Credit-readiness summary (PDF for your bank)",
                              [this, request] { report_print::report(owner(), "credit-readiness", request); },
                              theme::GREEN, theme::WHITE, theme::ui(10, true), 10, 5);
            pdf->setObjectName("rep_bank_pdf");
            body->addSpacing(10);
            body->addWidget(pdf, 0, Qt::AlignRight);
        }
        auto* show = _flat(nullptr, "Show the credit-readiness summary", [this] { _rep_credit(); },
                           theme::TEAL, theme::WHITE, theme::ui(10, true), 10, 5);
        show->setObjectName("rep_bank_view");
        body->addWidget(show, 0, Qt::AlignRight);
    });
}

void ReportsScreen::_rep_credit() {
    draw_report(&ReportsScreen::_rep_credit, "credit-readiness", "Credit-Readiness Summary", Statement::none);
}
