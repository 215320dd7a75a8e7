#include "taxes.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "flow.h"
#include "law_windows.h"
#include "report_print.h"
#include "reports.h"
#include "tool_windows.h"

using theme::q;

namespace taxes {

// Takes "6", "6%" or "6 %" and gives 6, the percentage itself; the caller divides by 100. Commas
// are dropped as thousands marks, so "1,200" reads as 1200, and one trailing percent sign is cut
// off. error is written only on failure.
std::optional<double> percent(const std::string& text, std::string& error) {
    std::string plain = core::trim(text);
    std::erase(plain, ',');
    if (!plain.empty() && plain.back() == '%') plain.pop_back();
    if (plain.empty()) {
        error = "Enter the rate.";
        return std::nullopt;
    }
    // Trimmed a second time because cutting the sign from "6 %" leaves a space at the end.
    auto v = core::parse_number(core::trim(plain));
    if (!v) error = "Enter the rate as a number: 6 for 6%.";
    return v;
}

QString wht_message(core::Money gross, core::Money wht) {
    return QString("WHT to withhold: %1\nNet to pay supplier: %2")
        .arg(theme::money(wht), theme::money(gross - wht));
}

QString paye_message(const core::PayeCalculation& c) {
    auto money = [](core::Money v) { return q(core::money(v)); };
    QString text = QString("PAYE (monthly): %1\nNSSF (employee 5%): %2\n")
                       .arg(money(c.paye), money(c.nssf_employee));
    if (c.lst > core::Money()) text += QString("Local Service Tax: %1\n").arg(money(c.lst));
    text += QString("Net pay: %1\nNSSF (employer 10%, on top of pay): %2\n%3")
                .arg(money(c.net), money(c.nssf_employer), q(c.paye_note));
    if (!c.lst_note.empty()) text += "\n" + q(c.lst_note);
    return text;
}

}  // namespace taxes

namespace {

// A message box shown once the form that asked for it has closed and the screen has redrawn.
void tell_after(QWidget* window, const QString& text) {
    QTimer::singleShot(0, window,
                       [window, text] { QMessageBox::information(window, core::APP_NAME, text); });
}

QLineEdit* period_entry(QWidget* parent, const std::string& text, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setText(q(text));
    e->setFont(theme::ui(11));
    // Measured after setFont(), since the width is 12 average characters of the entry's own font
    // plus 16 pixels: at 8 pixels a character, 112.
    e->setFixedWidth(QFontMetrics(e->font()).averageCharWidth() * 12 + 16);
    return e;
}

QLabel* cell(QWidget* parent, const QString& text, int points, bool bold, const QString& fg,
             const QString& name = QString()) {
    auto* l = theme::label(parent, text, theme::ui(points, bold), fg);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

}  // namespace

TaxesScreen::TaxesScreen(Desk& desk) : Screen(desk, "taxes") {
    _header("🧮  Taxes",
            "Indicative Ugandan taxes computed from your own records — for planning and "
            "provisioning.");
    bar();
    viewer_note();
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 8, 24, 8);
    area_ = new QWidget(wrap);
    area_->setObjectName("tax_area");
    area_->setAttribute(Qt::WA_StyledBackground);
    area_->setStyleSheet(QString("#tax_area { background: %1; border: 1px solid %2; }")
                             .arg(theme::WHITE, theme::CARD_BORDER));
    area_layout_ = new QVBoxLayout(area_);
    area_layout_->setContentsMargins(18, 14, 18, 14);
    area_layout_->setSpacing(6);
    wl->addWidget(area_);
    wl->addStretch(1);
    column()->addWidget(wrap, 1);
}

void TaxesScreen::bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("tax_bar");
    auto* h = new Flow(bar);  // wraps in a narrow window
    h->setContentsMargins(24, 6, 24, 6);
    h->setSpacing(6);
    h->addWidget(cell(bar, "From", 11, false, theme::INK));
    from_ = period_entry(bar, core::fy_start(), "tax_from");
    h->addWidget(from_);
    h->addWidget(_cal_btn(bar, from_));
    h->addWidget(cell(bar, "To", 11, false, theme::INK));
    to_ = period_entry(bar, core::today(), "tax_to");
    h->addWidget(to_);
    h->addWidget(_cal_btn(bar, to_));
    struct B {
        const char* name;
        const char* text;
        const QString* colour;
        void (TaxesScreen::*open)();
        bool records;
    };
    static const B buttons[] = {
        {"btn_compute", "Compute", &theme::TEAL, &TaxesScreen::_compute_taxes, false},
        {"btn_manage_taxes", "⚙ Manage taxes", &theme::GREEN, &TaxesScreen::_manage_taxes, false},
        {"btn_wht", "🧮 WHT", &theme::DARK, &TaxesScreen::_wht_calc, false},
        {"btn_vat_pay", "💸 Record VAT payment", &theme::RED, &TaxesScreen::_vat_pay, true},
        {"btn_paye", "🧾 PAYE", &theme::DARK, &TaxesScreen::_paye_calc, false},
    };
    for (const B& b : buttons) {
        if (b.records && !may_record()) continue;
        auto open = b.open;
        auto* btn = _flat(bar, b.text, [this, open] { (this->*open)(); }, *b.colour, theme::WHITE,
                          theme::ui(11, true), 10, 7);
        btn->setObjectName(b.name);
        h->addWidget(btn);
    }
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QString("#tax_bar { background: %1; }").arg(theme::BG));
    column()->addWidget(bar);
}

void TaxesScreen::_compute_taxes() {
    if (!area_) return;
    while (auto* item = area_layout_->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();  // gone at once; deleted once the event that redraws has finished
            w->deleteLater();
        }
        delete item;
    }
    auto* a = area_.data();
    std::string from = core::trim(theme::s(from_->text())), to = core::trim(theme::s(to_->text()));
    computed_from_ = from;
    computed_to_ = to;
    area_layout_->addWidget(cell(a, q("Taxes for this business · " + from + " to " + to), 13, true,
                                 theme::TEAL, "tax_title"));
    std::vector<core::ApplicableTax> rows;
    try {
        rows = core::applicable_taxes(from, to);
    } catch (const std::exception& e) {
        auto* err = cell(a, QString::fromUtf8(e.what()), 11, false, theme::RED, "tax_error");
        err->setWordWrap(true);
        area_layout_->addWidget(err);
        shown_total_ = core::Money();
        return;
    }
    auto* grid_box = new QWidget(a);
    auto* grid = new QGridLayout(grid_box);
    grid->setContentsMargins(0, 6, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    grid->addWidget(cell(grid_box, "Tax", 10, true, theme::MUT), 0, 0);
    grid->addWidget(cell(grid_box, "Authority", 10, true, theme::MUT), 0, 1);
    grid->addWidget(cell(grid_box, "Amount", 10, true, theme::MUT), 0, 2, Qt::AlignRight);
    int r = 1;
    for (const auto& t : rows) {
        QString n = QString::number(r);
        grid->addWidget(cell(grid_box, q(t.name + "  (" + t.basis + ")"), 11, false, theme::INK,
                             "tax_name_" + n),
                        r, 0);
        grid->addWidget(cell(grid_box, q(t.authority), 11, false, theme::INK, "tax_authority_" + n),
                        r, 1);
        grid->addWidget(t.manual ? cell(grid_box, "use calculator", 11, false, theme::MUT,
                                        "tax_amount_" + n)
                                 : cell(grid_box, money(t.amount, false), 11, false, theme::INK,
                                        "tax_amount_" + n),
                        r, 2, Qt::AlignRight);
        ++r;
    }
    area_layout_->addWidget(grid_box);
    auto* rule = new QFrame(a);
    rule->setFixedHeight(2);
    rule->setStyleSheet("background: #dde4e6; border: none;");
    area_layout_->addSpacing(8);
    area_layout_->addWidget(rule);
    area_layout_->addSpacing(8);
    shown_total_ = core::applicable_total(rows);
    auto* total = new QWidget(a);
    auto* th = new QHBoxLayout(total);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(cell(total, "Total indicative tax (auto-computed)", 13, true, theme::RED));
    th->addStretch(1);
    th->addWidget(cell(total, money(shown_total_, false), 13, true, theme::RED, "tax_total"));
    area_layout_->addWidget(total);
    auto* note = cell(a,
                      "Indicative, from your own records — confirm final liabilities with your "
                      "accountant / URA. Add or remove taxes with “Manage taxes”.",
                      9, false, theme::MUT, "tax_note");
    note->setWordWrap(true);
    note->setMaximumWidth(760);
    area_layout_->addWidget(note);
    add_dues(a);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* vat = _flat(a, "📄 VAT return (URA lines)",
                      [this, from, to] {
                          guarded([&] { law_windows::open_vat_return(owner(), user(), from, to); });
                      },
                      theme::TEAL, theme::WHITE, theme::ui(10, true), 10, 6);
    vat->setObjectName("btn_vat_return");
    buttons->addWidget(vat);
    auto* lst = _flat(a, "Local Service Tax",
                      [this] { guarded([&] { law_windows::open_lst(owner(), user(), session().role()); }); },
                      theme::DARK, theme::WHITE, theme::ui(10, true), 10, 6);
    lst->setObjectName("btn_lst");
    buttons->addWidget(lst);
    auto* csv = _flat(a, "⬇ Export CSV", [this] { _export_summary_csv(); }, theme::DARK,
                      theme::WHITE, theme::ui(10, true), 10, 6);
    csv->setObjectName("btn_tax_csv");
    buttons->addWidget(csv);
    if (report_print::available()) {
        auto* pdf = _flat(a, "🖨 Print tax summary (PDF)", [this] { _print_summary(); },
                          theme::GREEN, theme::WHITE, theme::ui(10, true), 10, 6);
        pdf->setObjectName("btn_tax_pdf");
        buttons->addWidget(pdf);
    }
    area_layout_->addLayout(buttons);
}

// What payroll owes the authorities and when (NSSF by the 15th, LST by 15 November), and the
// VAT registration notice for a business that has crossed the threshold.
void TaxesScreen::add_dues(QWidget* a) {
    core::PayrollDues d = core::payroll_dues(core::today());
    QString text = QString("Local Service Tax %1: %2 deducted — remit by %3")
                       .arg(q(d.lst_year), money(d.lst_amount, false), q(d.lst_due));
    if (!d.nssf_month.empty())
        text = QString("NSSF for %1: %2 — due by %3\n")
                   .arg(q(d.nssf_month), money(d.nssf_amount, false), q(d.nssf_due)) +
               text;
    area_layout_->addWidget(cell(a, text, 10, false, theme::INK, "tax_payroll_dues"));
    core::VatThresholdCheck c = core::vat_threshold_check(core::today());
    if (c.crossed) {
        auto* notice = cell(a, q(c.notice), 10, true, theme::RED, "tax_vat_threshold");
        notice->setWordWrap(true);
        notice->setMaximumWidth(760);
        area_layout_->addWidget(notice);
    }
}

// The engine's tax-summary record, as the reports print theirs: on the worker thread.
void TaxesScreen::_print_summary() {
    report_print::report(owner(), "tax-summary", {computed_from_, computed_to_, "", ""});
}

void TaxesScreen::_export_summary_csv() {
    QString path = QFileDialog::getSaveFileName(owner(), "Export CSV",
                                                reports_ui::csv_file_name("Tax Summary"),
                                                "CSV (*.csv)", nullptr,
                                                QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    if (!path.endsWith(".csv", Qt::CaseInsensitive)) path += ".csv";
    export_summary_to(path);
}

void TaxesScreen::export_summary_to(const QString& path) {
    try {
        core::Report r = core::make_report("tax-summary", {computed_from_, computed_to_, "", ""});
        core::export_csv(theme::s(path), core::csv_headings(r), core::csv_rows(r));
    } catch (const std::exception& e) {
        QMessageBox::critical(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    QMessageBox::information(owner(), core::APP_NAME, "Saved:\n" + path);
}

void TaxesScreen::_manage_taxes() {
    tool_windows::show(new TaxRegisterWindow(desk()), user());
}

void TaxesScreen::_vat_pay() {
    Session& session = this->session();
    QWidget* window = owner();
    std::vector<Field> fields = {
        {"date", "Date paid", FieldKind::date, core::today()},
        {"amount", "Amount paid", FieldKind::money, std::string()},
        {"paid", "Paid from", FieldKind::account, _acc_choices({}, true)},
    };
    _form("Record VAT payment to URA", fields, [&session, window](const FormValues& v) {
        core::require_record(session.role());
        if (!(v.money("amount") > 0)) return std::string("Enter the amount paid.");
        if (!v.id("paid")) return std::string("Choose the account paid from.");
        core::record_vat_payment(v.text("date"), v.money("amount"), *v.id("paid"), session.name());
        // Posted: the form closes and the screen redraws before the box, so nothing that
        // happens while redrawing can lead to a second posting.
        tell_after(window, "VAT payment recorded — it will not distort future VAT returns.");
        return std::string();
    });
}

void TaxesScreen::_wht_calc() {
    QWidget* window = owner();
    std::string rate = core::shortest(core::round_to(core::wht_rate() * 100, 6));
    std::vector<Field> fields = {
        {"gross", "Gross payment", FieldKind::money, std::string()},
        {"rate", "Rate % (default " + rate + ")", FieldKind::text, rate},
    };
    FormDialog* dlg =
        _form("Withholding tax (WHT) calculator", fields, [window](const FormValues& v) {
            core::Money gross = v.money("gross");
            if (!(gross > 0)) return std::string("Enter an amount.");
            std::string error;
            auto pct = taxes::percent(v.text("rate"), error);
            if (!pct) return error;
            core::Money wht = core::wht_amount(gross, *pct / 100);
            tell_after(window, taxes::wht_message(gross, wht));
            return std::string();
        });
    dlg->set_save_text("Calculate");  // it records nothing
}

void TaxesScreen::_paye_calc() {
    QWidget* window = owner();
    std::vector<Field> fields = {
        {"gross", "Gross monthly salary", FieldKind::money, std::string()},
        {"month", "Pay month (YYYY-MM)", FieldKind::text, core::today().substr(0, 7)},
        {"residency", "Residency", FieldKind::combo,
         ComboChoice{{core::RESIDENT, core::NON_RESIDENT}, core::RESIDENT}},
        {"employment", "Employment", FieldKind::combo,
         ComboChoice{{core::PRIMARY_EMPLOYMENT, core::SECONDARY_EMPLOYMENT},
                     core::PRIMARY_EMPLOYMENT}},
    };
    FormDialog* dlg = _form("PAYE calculator (monthly)", fields, [window](const FormValues& v) {
        core::Money gross = v.money("gross");
        if (!(gross > 0)) return std::string("Enter an amount.");
        // The payslip's own figures, so the net here is the net a payroll run pays.
        auto c = core::paye_calculation(core::trim(v.text("month")), gross, v.text("residency"),
                                        v.text("employment"));
        tell_after(window, taxes::paye_message(c));
        return std::string();
    });
    dlg->set_save_text("Calculate");
}

// ---- the register window

TaxRegisterWindow::TaxRegisterWindow(Desk& desk) : QWidget(desk.window, Qt::Window), desk_(desk) {
    tool_windows::setup(this, "taxes_window", "Manage taxes", {640, 420});
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->addWidget(cell(this, "Taxes this business is subject to", 14, true, theme::INK));
    table_ = theme::table(this,
                          {{"Tax", 220}, {"Rate", 90, Qt::AlignRight}, {"Basis", 110},
                           {"Authority", 150}},
                          10, "taxes_table");
    v->addWidget(table_, 1);
    if (desk_.session->may_record()) {
        QObject::connect(table_, &QTableWidget::cellDoubleClicked, this,
                         [this] { guarded([this] { edit_selected(); }); });
        auto* bar = new QWidget(this);
        auto* h = new QHBoxLayout(bar);
        h->setContentsMargins(0, 6, 0, 0);
        h->setSpacing(6);
        struct B {
            const char* name;
            const char* text;
            const QString* colour;
            void (TaxRegisterWindow::*act)();
        };
        for (const B& b : {B{"btn_tax_add", "＋ Add tax", &theme::GREEN, &TaxRegisterWindow::add},
                           B{"btn_tax_edit", "Edit selected", &theme::TEAL,
                             &TaxRegisterWindow::edit_selected},
                           B{"btn_tax_remove", "Remove", &theme::RED,
                             &TaxRegisterWindow::remove_selected}}) {
            auto act = b.act;
            auto* btn = flat(
                bar, b.text, [this, act] { (this->*act)(); }, *b.colour, theme::WHITE,
                theme::ui(10, true), 10, 6);
            btn->setObjectName(b.name);
            h->addWidget(btn);
        }
        h->addStretch(1);
        v->addWidget(bar);
    }
    fill();
}

void TaxRegisterWindow::fill() {
    table_->setRowCount(0);
    for (const auto& r : core::list_taxes())
        theme::add_row(table_,
                       {q(r.name + (r.active ? "" : "  (off)")),
                        q(core::tax_rate_text(r)), q(r.basis),
                        q(r.authority)},
                       r.id);
}

void TaxRegisterWindow::after_change() {
    QPointer<TaxRegisterWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        guarded([self] {
            self->fill();
            if (auto* s = self->desk_.nav->screen<TaxesScreen>()) s->_compute_taxes();
        });
    });
}

void TaxRegisterWindow::add() { open_form(std::nullopt); }

void TaxRegisterWindow::edit_selected() {
    auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // Read afresh by the key in the row, so the form starts from what the book holds now; an empty
    // result opens no form.
    auto row = core::get_tax(theme::row_key(table_, rows.first().row()));
    if (row) open_form(row);
}

void TaxRegisterWindow::open_form(std::optional<core::RegisteredTax> row) {
    std::vector<Field> fields = {
        {"name", "Tax name", FieldKind::text, row ? row->name : std::string()},
        {"rate", "Rate (e.g. 0.18 for 18%, or amount if Fixed)", FieldKind::num,
         !row                    ? std::string("0")
         : row->basis == "Fixed" ? (row->amount.is_zero() ? std::string() : row->amount.exact_text())
         : row->rate == 0        ? std::string()
                                 : core::shortest(row->rate)},
        {"basis", "Basis", FieldKind::combo,
         ComboChoice{core::TAX_BASES, row ? row->basis : core::TAX_BASES.front()}},
        {"authority", "Authority", FieldKind::text, row ? row->authority : std::string("URA")},
    };
    if (row)
        fields.push_back({"active", "Active", FieldKind::combo,
                          ComboChoice{{"Yes", "No"}, row->active ? "Yes" : "No"}});
    std::optional<core::Id> id;
    if (row) id = row->id;
    QPointer<TaxRegisterWindow> self(this);
    Navigator* nav = desk_.nav;
    form::open(
        desk_.window, row ? "Edit tax" : "New tax", fields,
        [self, id, this](const FormValues& v) {
            core::require_record(desk_.session->role());
            if (v.text("name").empty()) return std::string("Enter a name.");
            bool active = v.text("active") != "No";
            if (v.text("basis") == "Fixed") {
                // a fixed row's figure is its amount, as typed
                auto amount = core::Money::of(v.num("rate"));
                if (!amount) return std::string("Type the amount as a number, e.g. 50000.");
                if (id)
                    core::update_fixed_tax(*id, v.text("name"), *amount, v.text("authority"), active);
                else
                    core::add_fixed_tax(v.text("name"), *amount, v.text("authority"));
            } else if (id) {
                core::update_tax(*id, v.text("name"), v.num("rate"), v.text("basis"),
                                 v.text("authority"), active);
            } else {
                core::add_tax(v.text("name"), v.num("rate"), v.text("basis"), v.text("authority"));
            }
            if (self) self->after_change();
            return std::string();
        },
        [nav] { nav->refresh(); });
}

void TaxRegisterWindow::remove_selected() {
    auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    auto row = core::get_tax(theme::row_key(table_, rows.first().row()));
    if (!row) return;
    QString ask = QString("Remove the tax “%1”? This cannot be undone.").arg(q(row->name));
    if (QMessageBox::question(this, core::APP_NAME, ask, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    core::require_record(desk_.session->role());
    core::delete_tax(row->id);
    after_change();
}

QUORVEL_SCREEN("taxes", TaxesScreen);
