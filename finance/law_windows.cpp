#include "law_windows.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "flat.h"
#include "quorvel.h"
#include "report_print.h"
#include "reports.h"
#include "theme.h"
#include "tool_windows.h"

using theme::q;

namespace law_windows {

namespace {

QString plain(core::Money v) { return theme::money(v, false); }

QLabel* note(QWidget* parent, const QString& text, const char* name, const QString& fg = theme::MUT) {
    auto* l = theme::label(parent, text, theme::ui(9), fg);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// The months a schedule can be shown for: this month and the 23 before it.
std::vector<std::string> recent_months() {
    std::string today = core::today();
    int y = std::stoi(today.substr(0, 4)), m = std::stoi(today.substr(5, 2));
    std::vector<std::string> out;
    for (int n = 0; n < 24; ++n) {
        out.push_back(std::to_string(y) + (m < 10 ? "-0" : "-") + std::to_string(m));
        if (--m == 0) {
            m = 12;
            --y;
        }
    }
    return out;
}

// A report record's rows and totals into a table, as the engine writes each cell.
void fill_report(QTableWidget* t, const core::Report& r) {
    t->setRowCount(0);
    for (const core::ReportRow* row : core::all_rows(r)) {
        std::vector<QString> cells;
        for (std::size_t c = 0; c < r.columns.size(); ++c) cells.push_back(q(core::cell_text(r, *row, c)));
        theme::add_row(t, cells);
    }
}

QComboBox* choices(QWidget* parent, const char* name, const QStringList& items, const QString& current) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentText(current);
    return c;
}

}  // namespace

void open_vat_return(QWidget* owner, const std::string& user, const std::string& from,
                     const std::string& to) {
    core::UraVatReturn r = core::ura_vat_return(from, to);
    QWidget* win =
        tool_windows::make(owner, "vat_return_window", "VAT return (URA lines)", {720, 560});
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(14, 12, 14, 12);
    v->addWidget(theme::label(win, q("VAT return · " + from + " to " + to + " · due " + r.due_date),
                              theme::ui(12, true), theme::TEAL));
    auto* t = theme::table(win,
                           {{"Line", 50}, {"Description", 380}, {"Amount", 120, Qt::AlignRight},
                            {"VAT", 120, Qt::AlignRight}},
                           12, "vat_return_table");
    for (const auto& l : r.lines)
        theme::add_row(t, {q(l.line), q(l.label), l.tax_only ? QString() : plain(l.amount),
                           plain(l.vat)});
    v->addWidget(t, 1);
    auto* sum = theme::label(
        win,
        QString("Output tax %1 · input tax allowed %2 · %3 %4")
            .arg(plain(r.output_tax), plain(r.input_tax_allowed),
                 r.net_payable >= 0 ? "VAT payable" : "VAT credit", plain(r.net_payable)),
        theme::ui(11, true), theme::RED);
    sum->setObjectName("vat_return_total");
    v->addWidget(sum);
    if (!r.note.empty()) v->addWidget(note(win, q(r.note), "vat_return_note"));
    tool_windows::show(win, user);
}

void open_paye_amendment(QWidget* owner, const std::string& user, const std::string& role) {
    QWidget* win =
        tool_windows::make(owner, "paye_amendment_window", "PAYE amendment", {900, 460});
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(14, 12, 14, 12);
    v->addWidget(note(win,
                      "Months already run under a PAYE table that was not in force for them: "
                      "what was charged, what was due, and the difference owed back. Refund it "
                      "through the next payroll run, or recompute the month by the table in force.",
                      "paye_amendment_intro", theme::INK));
    auto* t = theme::table(win,
                           {{"Month", 70}, {"Staff", 150}, {"Table used", 150}, {"Table due", 150},
                            {"Charged", 90, Qt::AlignRight}, {"Due", 90, Qt::AlignRight},
                            {"Difference", 90, Qt::AlignRight}, {"Refunded in", 80}},
                           12, "paye_amendment_table");
    v->addWidget(t, 1);
    auto* total = theme::label(win, "", theme::ui(11, true), theme::INK);
    total->setObjectName("paye_amendment_total");
    v->addWidget(total);
    // a month to recompute: shown while one is outstanding, to those who may record
    auto* controls = new QWidget(win);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    auto* months = new QComboBox(controls);
    months->setObjectName("recompute_month");
    auto* said = note(win, "", "recompute_result");
    bool records = core::can_record(role);
    auto fill = [t, total, months, controls, records] {
        core::PayeAmendment a = core::paye_amendment("", "");
        t->setRowCount(0);
        months->clear();
        for (const auto& l : a.lines) {
            theme::add_row(t, {q(l.period), q(l.employee_name), q(l.table_used), q(l.table_due),
                               plain(l.paye_charged), plain(l.paye_due), plain(l.difference),
                               q(l.refunded_in)});
            if (l.refunded_in.empty() && months->findText(q(l.period)) < 0) months->addItem(q(l.period));
        }
        total->setText(a.lines.empty()
                           ? QString("Every month was worked by the table in force.")
                           : QString("Total difference %1 · outstanding %2%3")
                                 .arg(plain(a.total_difference), plain(a.outstanding),
                                      a.outstanding > 0
                                          ? " — the next payroll run offers to refund it."
                                          : ""));
        controls->setVisible(records && months->count() > 0);
    };
    if (records) {
        row->addWidget(theme::label(controls, "Month", theme::ui(10), theme::MUT));
        row->addWidget(months);
        auto* go = flat(controls, "Recompute the month", [=] {
            std::string m = theme::s(months->currentText());
            if (m.empty()) return;
            QString ask = QString("Recompute the payroll of %1 by the PAYE table in force? An "
                                  "adjusting entry is posted for each employee whose PAYE changes.")
                              .arg(q(m));
            if (QMessageBox::question(win, core::APP_NAME, ask, QMessageBox::Yes | QMessageBox::No) !=
                QMessageBox::Yes)
                return;
            guarded([&] {
                core::require_record(role);
                int n = core::recompute_payroll(m, user);
                said->setText(QString("Recomputed %1 for %2.")
                                  .arg(n == 1 ? QString("1 employee") : QString("%1 employees").arg(n), q(m)));
                fill();
            });
        }, theme::TEAL, theme::WHITE, theme::ui(10, true), 10, 6);
        go->setObjectName("btn_recompute");
        row->addWidget(go);
    }
    row->addStretch(1);
    v->addWidget(controls);
    v->addWidget(said);
    fill();
    tool_windows::show(win, user);
}

void open_nssf_schedule(QWidget* owner, const std::string& user,
                        const std::string& month) {
    QWidget* win = tool_windows::make(owner, "nssf_window", "NSSF schedule", {760, 460});
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(14, 12, 14, 12);
    auto* row = new QHBoxLayout();
    row->addWidget(theme::label(win, "Month", theme::ui(10), theme::MUT));
    auto* months = new QComboBox(win);
    months->setObjectName("nssf_month");
    for (const auto& m : recent_months()) months->addItem(q(m));
    months->setCurrentText(q(month));
    row->addWidget(months);
    auto* due = theme::label(win, "", theme::ui(10, true), theme::RED);
    due->setObjectName("nssf_due");
    row->addWidget(due);
    row->addStretch(1);
    auto current = [months] { return theme::s(months->currentText()); };
    auto* csv = flat(win, "Save CSV", [win, current] {
        guarded([&] {
            QString path = QFileDialog::getSaveFileName(
                win, "Save the NSSF schedule", q("NSSF_" + current() + ".csv"), "CSV (*.csv)",
                nullptr, QFileDialog::DontUseNativeDialog);
            if (path.isEmpty()) return;
            if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
            core::nssf_schedule_csv(current(), theme::s(path));
            QMessageBox::information(win, core::APP_NAME, "Saved:\n" + path);
        });
    }, theme::GREEN, theme::WHITE, theme::ui(10, true), 10, 6);
    csv->setObjectName("btn_nssf_csv");
    row->addWidget(csv);
    if (report_print::available()) {
        // the engine's record of the schedule, written on the worker thread
        auto* pdf = flat(win, "🖨 PDF", [win, current] {
            report_print::report(win, "nssf-schedule", {"", current(), "", ""});
        }, theme::TEAL, theme::WHITE, theme::ui(10, true), 10, 6);
        pdf->setObjectName("btn_nssf_pdf");
        row->addWidget(pdf);
    }
    v->addLayout(row);
    auto* t = theme::table(win,
                           {{"Member number", 130}, {"Name", 180}, {"Gross", 100, Qt::AlignRight},
                            {"Employee 5%", 100, Qt::AlignRight},
                            {"Employer 10%", 100, Qt::AlignRight}, {"Total", 100, Qt::AlignRight}},
                           12, "nssf_table");
    v->addWidget(t, 1);
    auto* missing = note(win, "", "nssf_missing", theme::RED);
    v->addWidget(missing);
    auto fill = [t, due, missing](const std::string& m) {
        core::NssfSchedule s = core::nssf_schedule(m);
        t->setRowCount(0);
        for (const auto& r : s.rows)
            theme::add_row(t, {q(r.member_no), q(r.name), plain(r.gross), plain(r.employee),
                               plain(r.employer), plain(r.total)});
        if (!s.rows.empty())
            theme::add_row(t, {"", "Total", plain(s.gross), plain(s.employee), plain(s.employer),
                               plain(s.total)});
        due->setText(s.rows.empty() ? QString("Payroll for %1 has not been run.").arg(q(m))
                                    : QString("Due by %1").arg(q(s.due_date)));
        missing->setText(s.missing_numbers > 0
                             ? QString("%1 without an NSSF member number: add it on the staff form.")
                                   .arg(s.missing_numbers)
                             : QString());
    };
    fill(month);
    QObject::connect(months, &QComboBox::currentTextChanged, t,
                     [fill](const QString& m) { guarded([&] { fill(theme::s(m)); }); });
    tool_windows::show(win, user);
}

void open_lst(QWidget* owner, const std::string& user, const std::string& role) {
    QWidget* win = tool_windows::make(owner, "lst_window", "Local Service Tax", {640, 460});
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(14, 12, 14, 12);
    auto* rules = note(win, q(core::lst_rules_note()), "lst_rules", theme::INK);
    v->addWidget(rules);
    // the rules: changed here by those who may record, refused by the engine otherwise
    auto* row = new QHBoxLayout();
    QStringList months;
    for (int m = 1; m <= 12; ++m) months << QString("%1").arg(m, 2, 10, QChar('0'));
    auto* collection = choices(win, "lst_collection", {core::LST_INSTALMENTS, core::LST_LUMP},
                               q(core::lst_collection()));
    auto* lump = choices(win, "lst_lump_month", months, q(core::lst_lump_month()));
    auto* base = choices(win, "lst_base", {core::LST_ON_GROSS, core::LST_ON_TAKE_HOME},
                         q(core::lst_base()));
    for (auto [label, box] : {std::pair{"Taken in", collection}, {"lump month", lump},
                              {"worked on", base}}) {
        row->addWidget(theme::label(win, label, theme::ui(10), theme::MUT));
        row->addWidget(box);
    }
    row->addStretch(1);
    bool records = core::can_record(role);
    for (auto* box : {collection, lump, base}) box->setEnabled(records);
    auto* error = note(win, "", "lst_error", theme::RED);
    if (records) {
        auto* save = flat(win, "Save", [=] {
            try {
                core::require_record(role);
                core::set_lst_rules(theme::s(collection->currentText()),
                                    theme::s(lump->currentText()), theme::s(base->currentText()));
                error->clear();
                rules->setText(q(core::lst_rules_note()));
            } catch (const std::exception& e) {
                error->setText(QString::fromUtf8(e.what()));
            }
        }, theme::GREEN, theme::WHITE, theme::ui(10, true), 10, 6);
        save->setObjectName("btn_lst_save");
        row->addWidget(save);
    }
    v->addLayout(row);
    v->addWidget(error);
    // the year's deductions by council: the engine's record, as CSV and PDF too
    auto* top = new QHBoxLayout();
    top->addWidget(theme::label(win, "Year", theme::ui(10), theme::MUT));
    auto* years = new QComboBox(win);
    years->setObjectName("lst_year");
    std::string this_month = core::today().substr(0, 7);
    int y = std::stoi(this_month.substr(0, 4)) - (this_month.substr(5) < "07" ? 1 : 0);
    for (int n = 0; n < 3; ++n, --y)
        years->addItem(QString("%1/%2").arg(y).arg(y + 1), QString("%1-07").arg(y));
    top->addWidget(years);
    top->addStretch(1);
    auto month = [years] { return theme::s(years->currentData().toString()); };
    auto* csv = flat(win, "Save CSV", [win, month] {
        guarded([&] {
            core::Report r = core::make_report("lst-councils", {"", month(), "", ""});
            QString path = QFileDialog::getSaveFileName(
                win, "Save LST by council", reports_ui::csv_file_name(r.export_name + " " + r.period.substr(0, 9)), "CSV (*.csv)");
            if (!path.isEmpty()) core::export_csv(theme::s(path), core::csv_headings(r), core::csv_rows(r));
        });
    }, theme::GREEN, theme::WHITE, theme::ui(10, true), 10, 6);
    csv->setObjectName("btn_lst_csv");
    top->addWidget(csv);
    if (report_print::available()) {
        auto* pdf = flat(win, "🖨 PDF", [win, month] {
            report_print::report(win, "lst-councils", {"", month(), "", ""});
        }, theme::TEAL, theme::WHITE, theme::ui(10, true), 10, 6);
        pdf->setObjectName("btn_lst_pdf");
        top->addWidget(pdf);
    }
    v->addLayout(top);
    auto* title = theme::label(win, "", theme::ui(11, true), theme::TEAL);
    title->setObjectName("lst_council_title");
    v->addWidget(title);
    auto* t = theme::table(win, {{"Council", 300}, {"Staff", 80, Qt::AlignRight},
                                 {"LST deducted", 140, Qt::AlignRight}},
                           8, "lst_council_table");
    v->addWidget(t, 1);
    auto* notes = note(win, "", "lst_council_notes");
    v->addWidget(notes);
    auto fill = [t, title, notes](const std::string& m) {
        core::Report r = core::make_report("lst-councils", {"", m, "", ""});
        title->setText(q(r.title + " · " + r.period));
        fill_report(t, r);
        QStringList lines;
        for (const auto& n : r.notes) lines << q(n.text);
        notes->setText(lines.join("\n"));
    };
    fill(month());
    QObject::connect(years, &QComboBox::currentIndexChanged, t,
                     [fill, month] { guarded([&] { fill(month()); }); });
    tool_windows::show(win, user);
}

}  // namespace law_windows
