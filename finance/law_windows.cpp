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
#include "pdf_loader.h"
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
    if (r.categories_inferred) v->addWidget(note(win, q(r.note), "vat_return_note"));
    tool_windows::show(win, user);
}

void open_paye_amendment(QWidget* owner, const std::string& user) {
    core::PayeAmendment a = core::paye_amendment("", "");
    QWidget* win =
        tool_windows::make(owner, "paye_amendment_window", "PAYE amendment", {900, 460});
    auto* v = new QVBoxLayout(win);
    v->setContentsMargins(14, 12, 14, 12);
    v->addWidget(note(win,
                      "Months already run under a PAYE table that was not in force for them: "
                      "what was charged, what was due, and the difference owed back.",
                      "paye_amendment_intro", theme::INK));
    auto* t = theme::table(win,
                           {{"Month", 70}, {"Staff", 150}, {"Table used", 150}, {"Table due", 150},
                            {"Charged", 90, Qt::AlignRight}, {"Due", 90, Qt::AlignRight},
                            {"Difference", 90, Qt::AlignRight}, {"Refunded in", 80}},
                           12, "paye_amendment_table");
    for (const auto& l : a.lines)
        theme::add_row(t, {q(l.period), q(l.employee_name), q(l.table_used), q(l.table_due),
                           plain(l.paye_charged), plain(l.paye_due), plain(l.difference),
                           q(l.refunded_in)});
    v->addWidget(t, 1);
    QString outstanding =
        a.lines.empty() ? QString("Every month was worked by the table in force.")
                        : QString("Total difference %1 · outstanding %2%3")
                              .arg(plain(a.total_difference), plain(a.outstanding),
                                   a.outstanding > 0
                                       ? " — the next payroll run offers to refund it."
                                       : "");
    v->addWidget(theme::label(win, outstanding, theme::ui(11, true), theme::INK));
    win->findChildren<QLabel*>().back()->setObjectName("paye_amendment_total");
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
    if (pdfs::loaded()) {
        auto* pdf = flat(win, "🖨 PDF", [win, current] {
            core::NssfSchedule s = core::nssf_schedule(current());
            std::vector<std::vector<std::string>> rows;
            for (const auto& r : s.rows)
                rows.push_back({r.member_no, r.name, core::money(r.gross, false),
                                core::money(r.employee, false), core::money(r.employer, false),
                                core::money(r.total, false)});
            rows.push_back({"", "Total", core::money(s.gross, false), core::money(s.employee, false),
                            core::money(s.employer, false), core::money(s.total, false)});
            pdfs::produce_and_open(win, [&](pdfs::PdfModule& m) {
                return m.table_pdf("NSSF schedule " + s.month, "due by " + s.due_date,
                                   {"Member number", "Name", "Gross", "Employee 5%",
                                    "Employer 10%", "Total"},
                                   rows, "NSSF_" + s.month + ".pdf", 2);
            });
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

}  // namespace law_windows
