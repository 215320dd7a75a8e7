// The Staff & Payroll screen: the list and its figures, what a Viewer sees, the staff
// forms, the run of a chosen month, commissions, the payslip and the history windows.
#include <QComboBox>
#include <QTableWidget>

#include "gui_fixture.h"
#include "payroll.h"
#include "pdf_loader.h"
#include "pdf_text.h"
#include "quorvel.h"
#include "store/store.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {
QTableWidget* table() {
    return find<QTableWidget>("staff_table");
}
PayrollScreen* screen() {
    return find<PayrollScreen>("screen_payroll");
}
// Row and column count from 0, and the cell must hold an item, since item() gives null for an
// empty one and the result is used at once.
QString cell(QTableWidget* t, int r, int c) {
    return t->item(r, c)->text();
}
}  // namespace

class Payroll : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;
    // Both stay 0 until staff() fills them, so a test that uses them has to call it first.
    core::Id ruth_ = 0, moses_ = 0;

    // Tests that check rows straight after opening add their staff before this call, so the first
    // drawing already holds them.
    void open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        QVERIFY(gui::open_screen(*app_, "payroll"));
        QTRY_VERIFY(table());
    }
    // Ruth has every private detail filled in, which gives the Viewer test something to search
    // for. Moses has no role and none of those details.
    void staff() {
        ruth_ = core::add_employee("Ruth Nakato", "Store manager", 800000, 12.5, "0772", "TIN-1",
                                   "NSSF-1", "Stanbic 01");
        moses_ = core::add_employee("Moses Opio", "", 500000, 10);
    }

  private slots:
    // Qt Test runs this before each slot. The new book is why ids start at 1 and the audit log
    // holds nothing from an earlier test.
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        // The app goes before the book, so no window outlives the data it was opened on.
        app_.reset();
        book_.reset();
    }

    void list_shows_pay_figures() {
        staff();
        open();
        QCOMPARE(table()->rowCount(), 2);
        // Ruth was added first yet stands in row 1, so rows do not follow the order of entry.
        QCOMPARE(cell(table(), 1, 0), QString("Ruth Nakato"));
        QCOMPARE(cell(table(), 1, 2), QString("800,000"));
        QCOMPARE(cell(table(), 1, 3), QString("12.5"));
        QCOMPARE(cell(table(), 0, 3), QString("10"));
        QCOMPARE(cell(table(), 1, 5), QString("618,000"));
    }

    void a_viewer_sees_the_list_without_private_details_or_changes() {
        staff();
        open("Viewer");
        // The button's name is passed as the failure message, so a failing run tells which one was
        // found.
        for (const char* name : {"btn_add_staff", "btn_run_payroll", "btn_commission"})
            QVERIFY2(!find<QWidget>(name), name);
        QVERIFY(find<QWidget>("btn_history") && find<QWidget>("btn_payslip"));
        // Every cell is searched, not just certain columns, so a column added later is covered
        // too.
        for (int r = 0; r < table()->rowCount(); ++r)
            for (int c = 0; c < table()->columnCount(); ++c)
                for (const char* secret : {"TIN-1", "NSSF-1", "Stanbic"})
                    QVERIFY(!cell(table(), r, c).contains(secret));
        // Called directly because hiding a button is not enough: the method itself must open
        // nothing for this role.
        screen()->edit_employee(ruth_);  // no edit form for a Viewer
        QVERIFY(!find<FormDialog>("form_dialog"));
        QString warning;
        // Set up before the call that raises the box. The text is compared right after run_month()
        // returns, so the box has been answered by then.
        gui::answer_box(&warning);
        screen()->run_month("2026-06");
        QCOMPARE(warning, QString(core::VIEWER_REFUSAL));
        // The warning alone would not show that nothing was posted, so the stored history is
        // checked as well.
        QVERIFY(core::payroll_history().empty());
    }

    void add_and_edit_staff() {
        open();
        click("btn_add_staff");
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(text_of("field_gross_salary"), QString("0"));
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter a name."));
        gui::type_into("field_name", "Ruth Nakato");
        gui::type_into("field_gross_salary", "800,000");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(table()->rowCount(), 1);
        core::Id id = core::employees()[0].id;

        table()->selectRow(0);
        screen()->_dlg_edit_emp();
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        QCOMPARE(text_of("field_commission_pct"), QString(""));  // 0 shows as an empty field
        gui::type_into("field_name", "  ");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter a name."));
        QCOMPARE(core::employee(id)->name, "Ruth Nakato");
        gui::type_into("field_name", "Ruth N.");
        find<QComboBox>("field_active")->setCurrentText("No");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(core::employee(id)->active, 0);
        QCOMPARE(core::employee(id)->name, "Ruth N.");
    }

    void run_offers_the_month_and_states_the_date() {
        staff();
        open();
        click("btn_run_payroll");
        QTRY_VERIFY(find<QComboBox>("run_month"));
        auto* months = find<QComboBox>("run_month");
        QCOMPARE(months->currentText(), QString("2026-06"));
        QCOMPARE(months->itemText(1), QString("2026-05"));
        QCOMPARE(text_of("run_question"),
                 QString("Run and post payroll for 2026-06?\nThis records salaries, PAYE, NSSF and "
                         "net pay in your accounts, dated 2026-06-28."));
        // the month's totals, as the run will post them, before anything is posted
        const std::pair<const char*, QString> totals[] = {
            {"run_total_staff", "2"},
            {"run_total_gross", "UGX 1,300,000"},
            {"run_total_paye", "UGX 194,000"},
            {"run_total_nssf_employee", "UGX 65,000"},
            {"run_total_net", "UGX 1,041,000"},
            {"run_total_nssf_employer", "UGX 130,000"},
        };
        for (const auto& [name, figure] : totals) QCOMPARE(text_of(name), figure);
        QVERIFY(!find<QWidget>("run_total_lst"));  // no Local Service Tax deducted
        QVERIFY(!find<QWidget>("run_saved"));
        core::update_employee(moses_, "Moses Opio", "", 600000, 10, "", "", "", "");
        months->setCurrentText("2026-05");  // a missed month
        QVERIFY(text_of("run_question").contains("dated 2026-05-28."));
        QCOMPARE(text_of("run_total_gross"), QString("UGX 1,400,000"));  // read afresh
        QString info;
        gui::answer_box(&info);
        click("run_yes");
        QTRY_COMPARE(info, QString("Payroll posted for 2 staff (2026-05)."));
        auto log = core::audit_log(1).at(0);
        QCOMPARE(log.action, "Ran payroll");
        QCOMPARE(log.details, "2026-05 (2 paid)");
        QCOMPARE(core::recent_journals(5).at(0).entry.entry_date, "2026-05-28");

        QString warning;
        gui::answer_box(&warning);
        screen()->run_month("2026-05");
        QCOMPARE(warning, QString("Payroll for 2026-05 is already saved."));
        QCOMPARE(core::payroll_history().size(), std::size_t(2));
        QCOMPARE(core::audit_log(1).at(0).details, "2026-05 (2 paid)");

        click("btn_run_payroll");  // answering no runs nothing
        QTRY_VERIFY(find<QWidget>("run_cancel"));
        find<QComboBox>("run_month")->setCurrentText("2026-05");
        QCOMPARE(text_of("run_saved"), QString("Payroll for 2026-05 is already saved."));
        click("run_cancel");
        QCOMPARE(core::payroll_history().size(), std::size_t(2));
    }

    void staff_labels_tell_namesakes_apart() {
        core::add_employee("Ruth", "Driver", 1);
        core::add_employee("Ruth", "", 1);
        core::add_employee("Amos", "Clerk", 1);
        // A name used once stands alone, as Amos does. A shared name gets its role and id, or only
        // the id when the role is empty.
        auto labels = payroll::staff_labels(core::employees());
        QCOMPARE(labels, (std::vector<std::string>{"Amos", "Ruth — Driver (#1)", "Ruth (#2)"}));
    }

    void commission_goes_to_the_chosen_id() {
        QString info;
        open();
        gui::answer_box(&info);
        click("btn_commission");
        QTRY_COMPARE(info, QString("Add staff first."));
        core::add_employee("Ruth", "Driver", 1);
        core::Id second = core::add_employee("Ruth", "Cook", 1);
        screen()->_dlg_commission();
        QTRY_VERIFY(find<FormDialog>("form_dialog"));
        auto* who = find<QComboBox>("field_who");
        QCOMPARE(who->count(), 2);
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter an amount."));
        QCOMPARE(who->itemText(0), QString("Ruth — Driver (#1)"));
        who->setCurrentIndex(1);
        QCOMPARE(find<FormDialog>("form_dialog")->collect().id("who"), core::OptId(second));
        gui::type_into("field_amount", "50,000");
        click("form_save");
        QTRY_VERIFY(!find<FormDialog>("form_dialog"));
        auto entry = core::recent_journals(1).at(0);
        QCOMPARE(entry.entry.source, "Commission");
        QCOMPARE(entry.amount, 50000.0);
    }

    void nssf_schedule_and_paye_amendment_windows() {
        staff();
        core::run_payroll("2026-05", "admin");
        open("Viewer");
        click("btn_nssf");
        QTRY_VERIFY(find<QTableWidget>("nssf_table"));
        auto* t = find<QTableWidget>("nssf_table");
        QCOMPARE(text_of("nssf_due"), QString("Due by 2026-06-15"));
        QCOMPARE(t->rowCount(), 3);  // two staff and the total
        QCOMPARE(t->item(2, 5)->text(), QString("195,000"));
        find<QComboBox>("nssf_month")->setCurrentText("2026-06");
        QCOMPARE(text_of("nssf_due"), QString("Payroll for 2026-06 has not been run."));
        click("btn_amendment");
        QTRY_VERIFY(find<QTableWidget>("paye_amendment_table"));
        QCOMPARE(find<QTableWidget>("paye_amendment_table")->rowCount(), 0);
        QCOMPARE(text_of("paye_amendment_total"),
                 QString("Every month was worked by the table in force."));
    }

    void history_and_payslip_windows() {
        staff();
        core::run_payroll("2026-05", "admin");
        open("Viewer");
        click("btn_history");
        QTRY_VERIFY(find<QTableWidget>("history_table"));
        auto* h = find<QTableWidget>("history_table");
        QCOMPARE(h->rowCount(), 2);
        int ruth = cell(h, 0, 1) == "Ruth Nakato" ? 0 : 1;
        // gross less PAYE, the employee's NSSF and LST is the net; the employer's share apart
        QStringList headings;
        for (int c = 0; c < h->columnCount(); ++c) headings << h->horizontalHeaderItem(c)->text();
        QCOMPARE(headings, QStringList({"Period", "Staff", "Gross", "PAYE", "NSSF employee", "LST",
                                        "Net", "NSSF employer", "PAYE table"}));
        QStringList row;
        for (int c = 2; c < h->columnCount(); ++c) row << cell(h, ruth, c);
        QCOMPARE(row, QStringList({"800,000", "142,000", "40,000", "0", "618,000", "80,000",
                                   "paye-resident-opening"}));

        screen()->open_payslip(ruth_, "2026-05");
        QTRY_VERIFY(find<QTableWidget>("payslip_table"));
        QCOMPARE(text_of("payslip_state"), QString("Posted with the payroll of 2026-05, dated 2026-05-28."));
        QCOMPARE(text_of("payslip_paye_table"), QString("PAYE by: PAYE, resident individuals"));
        find<QComboBox>("payslip_month")->setCurrentText("2026-06");
        QCOMPARE(text_of("payslip_state"), QString("Estimate: payroll for 2026-06 has not been run."));
        QCOMPARE(cell(find<QTableWidget>("payslip_table"), 4, 1), QString("618,000"));
        QVERIFY(!find<QWidget>("payslip_print"));  // the printed one carries the TIN
    }

    // A month run under a table not in force is reworked from the amendment window, once asked.
    void the_amendment_window_recomputes_a_month() {
        staff();
        core::run_payroll("2026-07", "admin");
        // Moses's July as the program of the time saved it: PAYE by the old table
        core::ex("UPDATE payroll SET paye = paye + 137500000, net = net - 137500000, "
                 "paye_table = 'paye-resident-opening' WHERE employee_id = ?",
                 {moses_});
        open();
        click("btn_amendment");
        QTRY_VERIFY(find<QTableWidget>("paye_amendment_table"));
        QCOMPARE(find<QTableWidget>("paye_amendment_table")->rowCount(), 1);
        QCOMPARE(find<QComboBox>("recompute_month")->currentText(), QString("2026-07"));
        QString asked;
        gui::answer_box(&asked, QMessageBox::Yes);
        click("btn_recompute");
        QTRY_COMPARE(text_of("recompute_result"), QString("Recomputed 1 employee for 2026-07."));
        QVERIFY(asked.startsWith("Recompute the payroll of 2026-07 by the PAYE table in force?"));
        QCOMPARE(find<QTableWidget>("paye_amendment_table")->rowCount(), 0);
        QCOMPARE(text_of("paye_amendment_total"),
                 QString("Every month was worked by the table in force."));
        QCOMPARE(core::payroll_row(moses_, "2026-07")->paye, 36000.0);
    }

    // July 2026: the new PAYE table, and the first LST instalment by an unconfirmed band
    void a_payslip_flags_an_unconfirmed_lst_band() {
        staff();
        open("Viewer");
        screen()->open_payslip(ruth_, "2026-07");
        QTRY_VERIFY(find<QTableWidget>("payslip_table"));
        QCOMPARE(cell(find<QTableWidget>("payslip_table"), 3, 1), QString("17,500"));
        QCOMPARE(text_of("payslip_paye_table"),
                 QString("PAYE by: PAYE, resident individuals, from 1 July 2026\n"
                         "LST by: Local Service Tax, employees (annual, by monthly pay) "
                         "(indicative)"));
    }

    void the_payslip_prints_to_pdf() {
        pdfs::reload(PDF_MODULE);
        staff();
        core::run_payroll("2026-05", "admin", 5000);
        open();
        screen()->open_payslip(ruth_, "2026-05");
        QTRY_VERIFY(find<QWidget>("payslip_print"));
        book_->viewer_exits(0);
        click("payslip_print");
        QTRY_VERIFY(!book_->opened_in_viewer().empty());
        std::string text = testing_support::pdf_text(book_->opened_in_viewer());
        for (const char* part : {"Payslip", "Ruth Nakato", "TIN-1", "NSSF-1", "2026-05",
                                 "Posted with the payroll of 2026-05", "800,000", "140,500",
                                 "40,000", "5,000", "614,500", "80,000",
                                 "PAYE by: PAYE, resident individuals"})
            QVERIFY2(text.find(part) != std::string::npos, part);
        pdfs::reload("off");
    }
};

// Supplies main(), which runs the private slots as tests. The .moc include below is needed because
// a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(Payroll)
#include "test_payroll.moc"
