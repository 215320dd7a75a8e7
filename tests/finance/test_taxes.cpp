// The taxes screen: the computed list and its total, the register window, the VAT payment
// and the calculators, a Viewer's screen, and the printed summary beside the screen.
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "gui_fixture.h"
#include "pdf_loader.h"
#include "pdf_text.h"
#include "quorvel.h"
#include "taxes.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {

core::Id acc(const char* code) {
    return core::account_by_code(code)->id;
}
TaxesScreen* screen() {
    return find<TaxesScreen>("screen_taxes");
}
QTableWidget* register_table() {
    return find<QTableWidget>("taxes_table");
}
QString cell(int row, int col) {
    auto* item = register_table()->item(row, col);
    return item ? item->text() : QString();
}
// The computed rows as "name (basis) | authority | amount".
QStringList shown_rows() {
    QStringList out;
    for (int n = 1; find<QLabel>(QString("tax_name_%1").arg(n)); ++n)
        out << QString("%1 | %2 | %3")
                   .arg(text_of(QString("tax_name_%1").arg(n)),
                        text_of(QString("tax_authority_%1").arg(n)),
                        text_of(QString("tax_amount_%1").arg(n)));
    return out;
}
void choose(const QString& combo, const QString& text) {
    auto* c = find<QComboBox>(combo);
    c->setCurrentIndex(c->findText(text));
}
std::size_t vat_payments() {
    std::size_t n = 0;
    for (const auto& j : core::recent_journals(1000)) n += j.entry.source == "VAT Payment";
    return n;
}
bool form_open() {
    return find<QWidget>("form_dialog") != nullptr;
}
// A credit sale of `net` with 18% VAT, as an invoice posts it.
void sale(const char* date, double net) {
    core::post_journal(date, "Sale", {{acc("1100"), testing_support::M(net * 1.18), 0, ""},
                                      {acc("4000"), 0, testing_support::M(net), ""},
                                      {acc("2100"), 0, testing_support::M(net * 0.18), ""}},
                       "", "Sale");
}

}  // namespace

class Taxes : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    // Goes before book_, both in cleanup() and in member destruction, which runs in reverse order
    // of declaration.
    std::unique_ptr<App> app_;

    void open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        app_->nav().go("taxes");
        QTRY_VERIFY(screen());
    }
    void manage() {
        screen()->_manage_taxes();
        QTRY_VERIFY(register_table());
    }

  private slots:
    void init() {
        book_ = std::make_unique<gui::Book>();
        pdfs::reload("off");
    }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void payroll_dues_and_the_vat_return_by_ura_lines() {
        core::add_employee("Achieng", "", 500000, 0, "", "", "NS-1");
        core::run_payroll("2026-05", "admin");
        core::create_invoice("2026-06-03", std::nullopt, 10000000, acc("4000"), 1800000);
        core::create_invoice("2026-06-04", std::nullopt, 30000000, acc("4000"));  // exempt
        core::create_bill("2026-06-05", std::nullopt, 5000000, acc("5020"), 900000);
        open();
        QCOMPARE(text_of("tax_payroll_dues"),
                 QString("NSSF for 2026-05: 75,000 — due by 2026-06-15\n"
                         "Local Service Tax 2025/2026: 0 deducted — remit by 2025-11-15"));
        click("btn_vat_return");
        QTRY_VERIFY(find<QTableWidget>("vat_return_table"));
        auto* t = find<QTableWidget>("vat_return_table");
        QCOMPARE(t->rowCount(), 28);
        QCOMPARE(t->item(24, 0)->text(), QString("F31"));
        QCOMPARE(t->item(24, 3)->text(), QString("225,000"));
        QCOMPARE(text_of("vat_return_total"),
                 QString("Output tax 1,800,000 · input tax allowed 225,000 · VAT payable 1,575,000"));
    }

    // Five taxes come with a new book. With nothing posted, the computed rows show 0, and the
    // Manual rows show a hint in place of an amount and add nothing to the total.
    void seed_register_on_an_empty_period() {
        open();
        QCOMPARE(text_of("tax_from"), QString("2026-01-01"));
        QCOMPARE(text_of("tax_to"), QString("2026-06-15"));
        QCOMPARE(text_of("tax_title"), QString("Taxes for this business · 2026-01-01 to 2026-06-15"));
        QCOMPARE(shown_rows(), (QStringList{"VAT  (VAT-net) | URA | 0",
                                            "Income Tax (Corporation)  (Profit) | URA | 0",
                                            "Withholding Tax (WHT)  (Manual) | URA | use calculator",
                                            "Local Service Tax (LST)  (Fixed) | Local Government | 0",
                                            "PAYE  (Manual) | URA | use calculator"}));
        QCOMPARE(text_of("tax_total"), QString("0"));
        QVERIFY(!find<QWidget>("btn_tax_pdf"));  // no PDF module, no button
    }

    void total_counts_every_non_manual_row_and_follows_the_period() {
        sale("2026-02-10", 1000000);
        core::post_journal("2026-02-12", "Fuel", {{acc("5300"), 1400000, 0, ""}, {acc("1000"), 0, 1400000, ""}});
        core::add_tax("Turnover levy", 0.01, "Sales", "KCCA");
        core::add_fixed_tax("Market dues", 50000, "KCCA");
        open();
        // A loss: the profit row shows 0 while the sales row still takes its share.
        QCOMPARE(shown_rows().mid(5), (QStringList{"Turnover levy  (Sales) | KCCA | 10,000",
                                                   "Market dues  (Fixed) | KCCA | 50,000"}));
        QCOMPARE(text_of("tax_total"), QString("240,000"));  // 180,000 VAT + 10,000 + 50,000
        gui::type_into("tax_from", "2026-03-01");
        click("btn_compute");
        QCOMPARE(text_of("tax_title"), QString("Taxes for this business · 2026-03-01 to 2026-06-15"));
        QCOMPARE(text_of("tax_total"), QString("50,000"));
        QCOMPARE(screen()->shown_total(), 50000.0);
    }

    void register_lists_rates_and_switched_off_rows() {
        core::add_fixed_tax("Market dues", 50000, "KCCA");
        core::set_tax_active(core::add_tax("Levy", 0.175, "Sales"), false);
        open();
        manage();
        QCOMPARE(register_table()->rowCount(), 7);
        QCOMPARE(cell(0, 1), QString("18%"));
        QCOMPARE(cell(5, 0), QString("Market dues"));
        QCOMPARE(cell(5, 1), QString("50,000"));
        QCOMPARE(cell(6, 0), QString("Levy  (off)"));
        QCOMPARE(cell(6, 1), QString("17.5%"));
        QCOMPARE(shown_rows().size(), 6);  // the switched-off row is not computed
    }

    // Qt Test runs the function of the same name without _data once for each row here. An empty
    // error means that the form must accept the rate.
    void rates_are_fractions_except_a_fixed_amount_data() {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("error");
        const QString fraction = core::RATE_AS_FRACTION;
        QTest::newRow("18 as profit") << "Profit" << "18" << fraction;
        QTest::newRow("1.5 as sales") << "Sales" << "1.5" << fraction;
        QTest::newRow("6 as manual") << "Manual" << "6" << fraction;
        QTest::newRow("fraction") << "Payroll" << "0.02" << "";
        // The one basis where a number above 1 is accepted, typed with its thousands separator.
        QTest::newRow("fixed amount") << "Fixed" << "50,000" << "";
    }
    // init() and cleanup() run around each data row too, so each one starts from the five taxes of
    // a new book: a refusal must leave five and a success makes six.
    void rates_are_fractions_except_a_fixed_amount() {
        QFETCH(QString, basis);
        QFETCH(QString, rate);
        QFETCH(QString, error);
        open();
        manage();
        click("btn_tax_add");
        QTRY_VERIFY(form_open());
        gui::type_into("field_name", "New tax");
        gui::type_into("field_rate", rate);
        choose("field_basis", basis);
        click("form_save");
        if (!error.isEmpty()) {
            QCOMPARE(text_of("form_error"), error);
            click("form_cancel");
            QCOMPARE(core::list_taxes().size(), std::size_t(5));
            return;
        }
        QTRY_VERIFY(!form_open());
        // The register and the screen's list are polled rather than read once, so the redraw may
        // come after the form has closed.
        QTRY_COMPARE(register_table()->rowCount(), 6);
        QTRY_COMPARE(shown_rows().size(), 6);  // the screen's list redrew as well
    }

    void a_switched_off_tax_is_switched_on_again() {
        open();
        manage();
        register_table()->selectRow(3);  // Local Service Tax
        click("btn_tax_edit");
        QTRY_VERIFY(form_open());
        QCOMPARE(find<QComboBox>("field_active")->currentText(), QString("Yes"));
        choose("field_active", "No");
        click("form_save");
        QTRY_COMPARE(cell(3, 0), QString("Local Service Tax (LST)  (off)"));
        QTRY_COMPARE(shown_rows().size(), 4);
        register_table()->selectRow(3);
        click("btn_tax_edit");
        QTRY_VERIFY(form_open());
        choose("field_active", "Yes");
        click("form_save");
        QTRY_COMPARE(cell(3, 0), QString("Local Service Tax (LST)"));
        QTRY_COMPARE(shown_rows().size(), 5);
        QCOMPARE(core::get_tax(core::list_taxes()[3].id)->active, 1);
    }

    void removing_names_the_tax_and_asks_first() {
        core::add_tax("Turnover levy", 0.01, "Sales");
        open();
        manage();
        // The added tax follows the five of the new book, so it is row 5.
        register_table()->selectRow(5);
        QString question;
        gui::answer_box(&question, QMessageBox::No);
        click("btn_tax_remove");
        QCOMPARE(question, QString("Remove the tax “Turnover levy”? This cannot be undone."));
        QCOMPARE(core::list_taxes().size(), std::size_t(6));
        // The question was checked the first time, so its text is not collected again. The row is
        // not selected anew either: answering No must leave the selection as it was.
        gui::answer_box(nullptr, QMessageBox::Yes);
        click("btn_tax_remove");
        QTRY_COMPARE(register_table()->rowCount(), 5);
        QTRY_COMPARE(shown_rows().size(), 5);
    }

    void vat_payment_posts_once_closes_then_tells() {
        sale("2026-02-10", 1000000);
        open();
        QCOMPARE(text_of("tax_amount_1"), QString("180,000"));
        screen()->_vat_pay();
        QTRY_VERIFY(form_open());
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter the amount paid."));
        gui::type_into("field_amount", "180,000");
        QString told;
        bool form_gone_when_told = false;
        std::size_t posted_when_told = 0;
        // The callback runs while the message box is open, which is the one moment to see whether
        // the form has already gone and the journal is already posted. It writes to the locals
        // above by reference, so they have to outlive the box.
        gui::when_modal<QMessageBox>([&](QMessageBox* box) {
            told = box->text();
            form_gone_when_told = !form_open();
            posted_when_told = vat_payments();
            box->accept();
        });
        click("form_save");
        QTRY_COMPARE(told, QString("VAT payment recorded — it will not distort future VAT returns."));
        QVERIFY(form_gone_when_told);  // closed before anything else could fail and invite a retry
        QCOMPARE(posted_when_told, std::size_t(1));
        // Counted again after the box has closed, to show that closing it posts nothing more.
        QCOMPARE(vat_payments(), std::size_t(1));
        QCOMPARE(text_of("tax_amount_1"), QString("180,000"));  // the VAT row is unchanged
        // The sale put 180,000 on this account and the payment cleared it, yet the row above still
        // shows 180,000: a payment settles the debt without lowering the VAT computed for the
        // period.
        QCOMPARE(core::account_balance(acc("2100")), 0.0);
    }

    void calculators_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("rate");  // empty: the field as it opens
        QTest::addColumn<QString>("result");  // a box's text, or the form's error
        QTest::newRow("wht at the setting") << "wht" << "1,000,000" << "" << "WHT to withhold: UGX 60,000\nNet to pay supplier: UGX 940,000";
        QTest::newRow("wht at 15") << "wht" << "1000000" << "15" << "WHT to withhold: UGX 150,000\nNet to pay supplier: UGX 850,000";
        QTest::newRow("wht without a rate") << "wht" << "1000000" << " " << "Enter the rate.";
        QTest::newRow("wht above 100") << "wht" << "1000000" << "150" << "The WHT rate must lie between 0% and 100%.";
        QTest::newRow("wht without an amount") << "wht" << "0" << "" << "Enter an amount.";
        // the payslip's figures: the net is the net a payroll run pays (NSSF deducted)
        QTest::newRow("paye") << "paye" << "1,000,000" << ""
                              << "PAYE (monthly): UGX 202,000\nNSSF (employee 5%): UGX 50,000\n"
                                 "Net pay: UGX 748,000\nNSSF (employer 10%, on top of pay): UGX 100,000\n"
                                 "PAYE by: PAYE, resident individuals";
        QTest::newRow("paye on the payslip's example")
            << "paye" << "800000" << ""
            << "PAYE (monthly): UGX 142,000\nNSSF (employee 5%): UGX 40,000\n"
               "Net pay: UGX 618,000\nNSSF (employer 10%, on top of pay): UGX 80,000\n"
               "PAYE by: PAYE, resident individuals";
        QTest::newRow("paye without an amount") << "paye" << "" << "" << "Enter an amount.";
    }
    void calculators() {
        QFETCH(QString, which);
        QFETCH(QString, gross);
        QFETCH(QString, rate);
        QFETCH(QString, result);
        open("Viewer");  // a Viewer uses the calculators too
        QVERIFY(find<QWidget>(which == "wht" ? "btn_wht" : "btn_paye"));
        click(which == "wht" ? "btn_wht" : "btn_paye");
        QTRY_VERIFY(form_open());
        QCOMPARE(text_of("form_save"), QString("Calculate"));  // a calculator records nothing
        gui::type_into("field_gross", gross);
        if (!rate.isEmpty()) gui::type_into("field_rate", rate);
        if (result.startsWith("Enter") || result.startsWith("The WHT")) {
            // refused in the form: no box, so none is waited for (a later one would be taken)
            click("form_save");
            QCOMPARE(text_of("form_error"), result);
            click("form_cancel");
            QTest::qWait(20);
            return;
        }
        QString told;
        gui::answer_box(&told);
        click("form_save");
        QTRY_COMPARE(told, result);
    }

    // The pay month picks the tables; the standing picks resident, non-resident or secondary.
    void paye_calculator_by_month_and_standing_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("residency");
        QTest::addColumn<QString>("employment");
        QTest::addColumn<QString>("result");
        QTest::newRow("july 2026, LST before PAYE")
            << "2026-07" << "resident" << "primary"
            << "PAYE (monthly): UGX 36,000\nNSSF (employee 5%): UGX 25,000\n"
               "Local Service Tax: UGX 7,500\nNet pay: UGX 431,500\n"
               "NSSF (employer 10%, on top of pay): UGX 50,000\n"
               "PAYE by: PAYE, resident individuals, from 1 July 2026\n"
               "LST by: Local Service Tax, employees (annual, by monthly pay)";
        QTest::newRow("non-resident, unconfirmed after july 2026")
            << "2026-11" << "non-resident" << "primary"
            << "PAYE (monthly): UGX 75,500\nNSSF (employee 5%): UGX 25,000\n"
               "Net pay: UGX 399,500\nNSSF (employer 10%, on top of pay): UGX 50,000\n"
               "PAYE by: PAYE, non-resident individuals, from 1 July 2026 (indicative)";
        QTest::newRow("secondary employment")
            << "2026-11" << "resident" << "secondary"
            << "PAYE (monthly): UGX 150,000\nNSSF (employee 5%): UGX 25,000\n"
               "Net pay: UGX 325,000\nNSSF (employer 10%, on top of pay): UGX 50,000\n"
               "PAYE by: PAYE, secondary employment (30 %, 40 % above 10,000,000)";
        QTest::newRow("not a month") << "2026-7" << "resident" << "primary"
                                     << "The period must be a month as YYYY-MM: 2026-7";
    }
    void paye_calculator_by_month_and_standing() {
        QFETCH(QString, month);
        QFETCH(QString, residency);
        QFETCH(QString, employment);
        QFETCH(QString, result);
        open();
        click("btn_paye");
        QTRY_VERIFY(form_open());
        QCOMPARE(text_of("field_month"), QString("2026-06"));  // this month to begin with
        gui::type_into("field_gross", "500000");
        gui::type_into("field_month", month);
        find<QComboBox>("field_residency")->setCurrentText(residency);
        find<QComboBox>("field_employment")->setCurrentText(employment);
        if (result.startsWith("The period")) {  // refused in the form: no box to answer
            click("form_save");
            QCOMPARE(text_of("form_error"), result);
            click("form_cancel");
            QTest::qWait(20);
            return;
        }
        QString told;
        gui::answer_box(&told);
        click("form_save");
        QTRY_COMPARE(told, result);
    }

    void wht_starts_from_the_setting() {
        // Written before the form opens, since the field takes its starting value from it. The
        // setting is a fraction and the field a percentage: 0.1 shows as 10.
        core::set_setting("wht_rate", "0.1");
        open();
        click("btn_wht");
        QTRY_VERIFY(form_open());
        QCOMPARE(text_of("field_rate"), QString("10"));
    }

    // The payment button and the three editing buttons are absent, while the list, the register
    // and the report of its five rows remain.
    void a_viewer_sees_the_list_and_register_but_changes_nothing() {
        open("Viewer");
        QCOMPARE(shown_rows().size(), 5);
        QVERIFY(!find<QWidget>("btn_vat_pay"));
        QVERIFY(find<QWidget>("viewer_note"));
        manage();
        QCOMPARE(register_table()->rowCount(), 5);
        for (const char* name : {"btn_tax_add", "btn_tax_edit", "btn_tax_remove"})
            QVERIFY2(!find<QWidget>(name), name);
        // reached some other way, the engine still refuses
        screen()->_vat_pay();
        QTRY_VERIFY(form_open());
        gui::type_into("field_amount", "1000");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString(core::VIEWER_REFUSAL));
        click("form_cancel");
        // The refusal must also leave the books untouched, not just show its message.
        QCOMPARE(vat_payments(), std::size_t(0));
    }

    // How LST is taken is set here (the engine checks it); the year's LST by council beside.
    void lst_window_sets_the_rules_and_lists_the_year_by_council() {
        core::Id a = core::add_employee("Achieng", "", 500000);
        core::set_employee_tax(a, {core::RESIDENT, core::PRIMARY_EMPLOYMENT, "", "KCCA"});
        core::run_payroll("2025-07", "admin");
        core::run_payroll("2025-08", "admin");
        open();
        click("btn_lst");
        QTRY_VERIFY(find<QTableWidget>("lst_council_table"));
        auto* t = find<QTableWidget>("lst_council_table");
        QCOMPARE(text_of("lst_council_title"),
                 QString("Local Service Tax by Council · 2025/2026 · remit by 2025-11-15"));
        QCOMPARE(t->rowCount(), 2);  // KCCA and the total
        QCOMPARE(t->item(0, 0)->text() + " " + t->item(0, 2)->text(), QString("KCCA 15,000"));
        QCOMPARE(t->item(1, 2)->text(), QString("15,000"));
        QCOMPARE(text_of("lst_rules"), QString("Local Service Tax: four instalments, July to "
                                               "October, on gross pay; remitted by 15 November."));
        find<QComboBox>("lst_collection")->setCurrentText("lump");
        find<QComboBox>("lst_lump_month")->setCurrentText("09");
        find<QComboBox>("lst_base")->setCurrentText("take-home");
        click("btn_lst_save");
        QCOMPARE(core::lst_collection(), std::string(core::LST_LUMP));
        QCOMPARE(core::lst_lump_month(), std::string("09"));
        QCOMPARE(core::lst_base(), std::string(core::LST_ON_TAKE_HOME));
        QCOMPARE(text_of("lst_rules"), QString("Local Service Tax: one deduction in month 09, on "
                                               "pay after PAYE; remitted by 15 November."));
        // an earlier year is the engine's record of that year
        find<QComboBox>("lst_year")->setCurrentIndex(1);
        QCOMPARE(text_of("lst_council_title"),
                 QString("Local Service Tax by Council · 2024/2025 · remit by 2024-11-15"));
        QCOMPARE(t->rowCount(), 1);  // the total alone
    }

    void a_viewer_sees_the_lst_rules_but_cannot_change_them() {
        open("Viewer");
        click("btn_lst");
        QTRY_VERIFY(find<QTableWidget>("lst_council_table"));
        QVERIFY(!find<QWidget>("btn_lst_save"));
        QVERIFY(!find<QComboBox>("lst_collection")->isEnabled());
    }

    void tax_summary_exports_csv_and_prints_on_the_worker_thread() {
        setenv(pdfs::PDF_MODULE_ENV, PDF_MODULE, 1);
        pdfs::reload();
        sale("2026-02-10", 1000000);
        open();
        gui::type_into("tax_from", "2026-02-01");
        click("btn_compute");
        QString path = QString::fromStdString(book_->dir()) + "/summary.csv";
        QString told;
        gui::answer_box(&told);
        screen()->export_summary_to(path);
        QTRY_COMPARE(told, "Saved:\n" + path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        std::string csv = file.readAll().toStdString();
        QVERIFY2(csv.rfind("Tax,Authority,Amount\r\nVAT  (VAT-net),URA,180000.0\r\n", 0) == 0,
                 csv.c_str());
        QVERIFY2(csv.find("Total indicative tax (auto-computed),,") != std::string::npos, csv.c_str());
        book_->viewer_exits(0);
        click("btn_tax_pdf");
        QTRY_VERIFY(!book_->opened_in_viewer().empty());
        std::string text = testing_support::pdf_text(book_->opened_in_viewer());
        QVERIFY2(text.find("2026-02-01 to 2026-06-15") != std::string::npos, text.c_str());
        QVERIFY2(text.find("Total indicative tax (auto-computed)") != std::string::npos, text.c_str());
    }

    void printed_summary_has_the_screens_rows_and_total() {
        pdfs::reload(PDF_MODULE);
        QVERIFY(pdfs::loaded());
        sale("2026-02-10", 1000000);
        core::add_tax("Turnover levy", 0.01, "Sales", "KCCA");
        open();
        gui::type_into("tax_from", "2026-02-01");
        click("btn_compute");
        QVERIFY(find<QWidget>("btn_tax_pdf"));
        QString total = text_of("tax_total");
        QCOMPARE(total, QString("490,000"));
        std::string path = pdfs::loaded()->tax_summary_pdf("2026-02-01", "2026-06-15");
        std::string text = testing_support::pdf_text(path);
        QVERIFY2(text.find("Total indicative tax (auto-computed)") != std::string::npos, text.c_str());
        QVERIFY2(text.find(total.toStdString()) != std::string::npos, text.c_str());
        for (const char* row : {"Turnover levy", "Local Service Tax (LST)", "use calculator"})
            QVERIFY2(text.find(row) != std::string::npos, row);
    }
};

QTEST_MAIN(Taxes)
#include "test_taxes.moc"
