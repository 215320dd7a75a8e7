// Renders every screen and dialog of the desktop program to PNG files in DIR, offscreen:
//   quorvel-finance-screenshots DIR            a new book, the demo and a viewer
//   quorvel-finance-screenshots DIR BOOK       every screen on a copy of a large book
//   quorvel-finance-screenshots DIR --walk     a new user's first session by keyboard alone
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "gui_fixture.h"
#include "quorvel.h"
#include "accounts.h"
#include "assets_window.h"
#include "contacts.h"
#include "reconcile_window.h"
#include "reports.h"
#include "layout_maker.h"
#include "statement_window.h"
#include "invoices.h"
#include "efris.h"
#include "stock.h"
#include "taxes.h"
#include "payroll.h"
#include "settings.h"
#include "transactions.h"
#include "users.h"

namespace {

QString out_dir;
// The main window's size: QUORVEL_SHOT_SIZE=WxH, else a small laptop's (1024x600) and a common
// desktop's (1366x768) in turn, each into a folder of DIR named after the size.
QSize base_size(1024, 600);

// A null widget is reported on stderr and skipped, so one window that fails to open costs one
// picture and not the whole run. The five event passes let layouts, queued calls and repaints
// settle before the widget is grabbed.
void shot(QWidget* w, const QString& name) {
    if (!w) {
        std::cerr << "missing window for " << name.toStdString() << "\n";
        return;
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    w->grab().save(out_dir + "/" + name + ".png");
}

// Waits for a dialog that opens through a queued call: up to 20 rounds of 10 ms, about 200 ms in
// all. Returns null when none appears, which shot accepts and reports.
QWidget* modal() {
    for (int i = 0; i < 20 && !QApplication::activeModalWidget(); ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    return QApplication::activeModalWidget();
}

// Closes only the modal window on top. Where one dialog is stacked on another it has to be called
// once for each, and with no modal window open it just runs the pending events.
void close_modal() {
    if (auto* w = QApplication::activeModalWidget()) w->close();
    QApplication::processEvents();
}

void fill_book() {
    auto id = [](const char* code) { return core::account_by_code(code)->id; };
    core::record_capital("2026-01-05", 5000000, id("1010"));
    core::record_income("2026-03-10", 1800000, id("4010"), id("1000"),
                        "Maize sales to Kampala traders");
    core::record_expense("2026-03-12", 250000, id("5010"), id("1000"), "Fertiliser");
    core::record_transfer("2026-04-01", 400000, id("1000"), id("1010"), "Banked takings");
    auto c = core::add_contact("Nakato Grains", "Customer");
    core::create_invoice("2026-05-02", c, 900000, id("4010"), 162000, "2026-06-01");
    core::add_recurring("Expense", "Office rent", 350000, id("5200"), id("1010"), 5);
}

// Shoots the next message box as soon as it shows, then closes it.
void shot_box(const QString& name) {
    // Call this before the step that opens the box: a blocking box does not return until it is
    // answered, and the 5 ms timer of when_modal goes on firing inside the box's own event loop.
    gui::when_modal<QMessageBox>([name](QMessageBox* box) {
        shot(box, name);
        box->reject();  // a question is answered No
    });
}

// The taxes, EFRIS and stock screens with their windows and dialogs.
void tax_efris_stock_screens(App& app) {
    core::add_tax("Turnover levy", 0.01, "Sales", "KCCA");
    core::set_tax_active(core::add_fixed_tax("Market dues", 50000, "KCCA"), false);
    app.nav().go("taxes");
    shot(&app, "40-taxes");
    auto* taxes = app.nav().screen<TaxesScreen>();
    taxes->_manage_taxes();
    shot(gui::find<QWidget>("taxes_window"), "41-taxes-register");
    gui::find<QTableWidget>("taxes_table")->selectRow(5);
    gui::click("btn_tax_edit");
    shot(modal(), "42-tax-edit");
    close_modal();
    gui::find<QWidget>("taxes_window")->close();
    gui::click("btn_vat_return");
    shot(gui::find<QWidget>("vat_return_window"), "41b-vat-return");
    gui::find<QWidget>("vat_return_window")->close();
    struct D {
        void (TaxesScreen::*open)();
        const char* name;
    };
    for (D d : {D{&TaxesScreen::_vat_pay, "43-vat-payment"}, D{&TaxesScreen::_wht_calc, "44-wht"},
                D{&TaxesScreen::_paye_calc, "45-paye"}}) {
        (taxes->*d.open)();
        shot(modal(), d.name);
        close_modal();
    }
    taxes->_wht_calc();
    gui::type_into("field_gross", "1,000,000");
    shot_box("46-wht-result");
    gui::click("form_save");
    QTest::qWait(300);

    core::add_item("Maize flour", "kg", 2000, 3500, 300, 50);
    core::add_item("Beans", "kg", 2500, 4000, 40, 50);
    core::add_item("Sunflower oil", "litre", core::Money::of(5200.5).value(), 7000, 1250000.5, 0);
    core::record_stock_move(core::items()[1].id, "Production", 120, 0, "Milling batch",
                            "2026-04-02");
    app.nav().go("stock");
    shot(&app, "60-stock");
    auto* stock = app.nav().screen<StockScreen>();
    stock->_dlg_add_item();
    shot(modal(), "61-stock-add-item");
    close_modal();
    stock->_dlg_move("Purchase");
    shot(modal(), "62-stock-purchase");
    close_modal();
    stock->_dlg_move("Sale");
    gui::type_into("field_qty", "5000");
    gui::click("form_save");
    shot(modal(), "63-stock-sale-refused");
    close_modal();
    shot_box("64-production-report");
    stock->_production_report();

    core::set_efris_config("1000123456", "DEV-77", "https://efris.example.ug/api", "token-1");
    auto buyer = core::add_contact("Gulu Millers Ltd", "Customer", "", "", "1000999888");
    core::create_invoice("2026-06-02", buyer, 1200000, core::account_by_code("4010")->id,
                         216000, "", "INV-0902");
    core::efris_mark_fiscalised(core::efris_queue_rows()[0].id, "FDN-40021", "8812");
    app.nav().go("efris");
    shot(&app, "50-efris");
    auto* efris = app.nav().screen<EfrisScreen>();
    gui::find<QTableWidget>("efris_table")->selectRow(1);
    efris->_efris_mark();
    shot(modal(), "51-efris-mark");
    close_modal();
    gui::find<QTableWidget>("efris_table")->selectRow(0);
    shot_box("52-efris-mark-replace");
    efris->_efris_mark();
    // the direct mode: URA's server, the key's state, URA's columns
    core::set_efris_direct(core::EFRIS_URA_TEST, "DEV-77", "1000123456");
    core::set_efris_mode("direct");
    app.nav().go("efris");
    shot(&app, "53-efris-direct");
    core::set_efris_mode("integrator");
}

void all_screens(App& app) {
    app.nav().go("dashboard");
    shot(&app, "03-dashboard");
    app.nav().go("transactions");
    shot(&app, "04-transactions");
    auto* txns = app.nav().screen<TransactionsScreen>();
    struct D {
        void (TransactionsScreen::*open)();
        const char* name;
    };
    using T = TransactionsScreen;
    for (D d : {D{&T::_dlg_income, "05-dlg-income"}, D{&T::_dlg_expense, "06-dlg-expense"},
                D{&T::_dlg_transfer, "07-dlg-transfer"}, D{&T::_dlg_capital, "08-dlg-capital"},
                D{&T::_dlg_drawings, "09-dlg-drawings"}, D{&T::_dlg_loan, "10-dlg-loan"},
                D{&T::_dlg_journal, "11-dlg-journal"}}) {
        (txns->*d.open)();
        shot(modal(), d.name);
        close_modal();
    }
    txns->_dlg_transfer();
    gui::click("form_save");
    shot(modal(), "12-dlg-error");
    gui::click("cal_date");
    shot(modal(), "13-date-picker");
    close_modal();
    close_modal();
    auto* t = gui::find<QTableWidget>("history_table");
    t->selectRow(0);
    txns->_view_journal();
    shot(gui::find<QWidget>("journal_view"), "14-entry-view");
    gui::find<QWidget>("journal_view")->close();
    txns->_manage_recurring();
    shot(gui::find<QWidget>("recurring_window"), "15-recurring");
    gui::click("rec_add_expense");
    shot(modal(), "16-recurring-add");
    close_modal();
    gui::click("rec_add_invoice");
    shot(modal(), "16b-recurring-add-invoice");
    close_modal();
    gui::find<QWidget>("recurring_window")->close();
    {
        // a mobile-money statement as its layout reads it, and the layout maker on a bank's CSV
        QTemporaryDir files;
        const QString airtel = files.path() + "/airtel-september.csv", bank = files.path() + "/stanbic.csv";
        std::ofstream(airtel.toStdString())
            << "Transaction ID,Transaction Date,Description,Status,Transaction Amount,Credit/Debit,Fee,Balance\n"
               "137133041958,31-08-25 11:14 PM,\"Sent Money to 752948722 , LUBEGA JOHN\",Success,\"30,880.00\","
               "Debit,500.00,\"34,479.50\"\n"
               "137133041959,01-09-25 08:02 AM,\"Received From 702833100 , NAKATO ANN\",Success,\"10,000.00\","
               "Credit,0.00,\"44,479.50\"\n"
               "137133041960,01-09-25 09:30 AM,\"Sent Money to 752948722 , LUBEGA JOHN\",Failed,\"5,000.00\","
               "Debit,0.00,\"44,479.50\"\n";
        std::ofstream(bank.toStdString()) << "Stanbic Bank Uganda;Account 9030001234\n"
                                             "Booking date;Narrative;Debit;Credit;Balance\n"
                                             "02.09.2025;POS KAMPALA;1.250.000,50;;8.749.999,50\n"
                                             "03.09.2025;Transfer in;;250.000,00;8.999.999,50\n";
        core::create_invoice("2025-08-20", core::add_contact("Nakato Ann", "Customer", "0702 833 100"), 10000,
                             core::account_by_code("4010")->id, 0, "",
                             "INV-" + std::to_string(base_size.width()));  // a number for each size's round
        txns->open_statement(airtel);
        shot(txns->statement_window(), "17-statement-window");
        txns->statement_window()->match_invoices();
        shot(gui::find<QWidget>("match_window"), "17a-invoices-paid");
        if (auto* w = gui::find<QWidget>("match_window")) w->close();
        txns->open_statement(bank);
        shot(txns->statement_window(), "17b-statement-window-unknown");
        txns->statement_window()->make_layout();
        auto* maker = txns->statement_window()->maker();
        maker->findChild<QSpinBox*>("lm_header_row")->setValue(2);
        shot(maker, "18-layout-maker");
        maker->close();
        txns->statement_window()->close();
    }
    tax_efris_stock_screens(app);
    for (const auto& e : nav_entries())
        if (std::string(e.key) != "dashboard" && std::string(e.key) != "transactions") {
            app.nav().go(e.key);
            shot(&app, QString("20-screen-%1").arg(e.key));
            break;
        }
}

// The chart of accounts with its windows, and every report view.
void accounts_and_reports(App& app, const QString& prefix) {
    app.nav().go("accounts");
    shot(&app, prefix + "30-accounts");
    auto* accounts = app.nav().screen<AccountsScreen>();
    accounts->_dlg_add_account();
    shot(modal(), prefix + "31-dlg-add-account");
    close_modal();
    accounts->_manage_assets();
    shot(accounts->assets_window(), prefix + "32-assets");
    gui::click("btn_add_asset");
    shot(modal(), prefix + "33-dlg-add-asset");
    close_modal();
    accounts->assets_window()->close();
    accounts->_reconcile();
    shot(accounts->reconcile_window(), prefix + "34-reconcile");
    accounts->reconcile_window()->close();

    app.nav().go("reports");
    shot(&app, prefix + "40-rep-income");
    auto* reports = app.nav().screen<ReportsScreen>();
    using R = ReportsScreen;
    struct V {
        void (R::*draw)();
        const char* name;
    };
    for (V v : {V{&R::_rep_bs, "41-rep-balance"}, V{&R::_rep_cf, "42-rep-cash-flow"},
                V{&R::_rep_tb, "43-rep-trial-balance"}, V{&R::_rep_budget, "46-rep-budget"},
                V{&R::_rep_aged, "48-rep-aged"}, V{&R::_rep_aged_creditors, "48b-rep-aged-creditors"},
                V{&R::_rep_ratios, "49-rep-ratios"}, V{&R::_rep_credit, "49b-rep-credit-readiness"},
                V{&R::_rep_trends, "50-rep-trends"}}) {
        (reports->*v.draw)();
        shot(&app, prefix + v.name);
    }
    reports->_rep_budget();
    reports->_dlg_budget();
    shot(modal(), prefix + "47-dlg-budget");
    close_modal();
    reports->_rep_gl();
    shot(reports->ledger_chooser(), prefix + "44-gl-chooser");
    reports->ledger_chooser()->close();
    reports->show_ledger(core::account_by_code("1010")->id);
    shot(&app, prefix + "45-rep-ledger");
    reports->_rep_statement();
    shot(reports->ledger_chooser(), prefix + "45b-statement-chooser");
    if (reports->ledger_chooser()) reports->ledger_chooser()->close();
    if (auto customers = core::contacts("Customer"); !customers.empty()) {
        reports->show_statement(customers.front().id);
        shot(&app, prefix + "45c-rep-statement");
    }
    // a small laptop's screen
    QSize was = app.size();
    app.resize(1024, 600);
    for (V v : {V{&R::_rep_pl, "52-rep-income-1024x600"}, V{&R::_rep_tb, "53-rep-trial-balance-1024x600"},
                V{&R::_rep_aged, "54-rep-aged-1024x600"}}) {
        (reports->*v.draw)();
        shot(&app, prefix + v.name);
    }
    app.resize(was);
    gui::type_into("rep_from", "31/12/2026");
    reports->_rep_pl();
    shot(&app, prefix + "51-rep-bad-date");
}

// A message box of the program, shot when it opens and then answered.
void shot_next_box(const QString& name) {
    // Works like shot_box but answers with accept() instead of reject(), which suits a box that
    // only informs.
    gui::when_modal<QMessageBox>([name](QMessageBox* box) {
        shot(box, name);
        box->accept();
    });
}

void small_window_and_big_figures(App& app) {
    app.resize(1000, 694);
    app.nav().go("dashboard");
    shot(&app, "40-dashboard-1000x694");
    app.nav().go("transactions");
    shot(&app, "41-transactions-1000x694");
    app.resize(base_size);
    auto id = [](const char* code) { return core::account_by_code(code)->id; };
    core::record_income("2026-06-01", 1234567890, id("4010"), id("1000"),
                        "Coffee export contract with the Kampala cooperative, first of four "
                        "deliveries this season");
    core::record_capital("2026-06-02", core::Money::of(98765432109.5).value(), id("1010"));
    app.nav().go("dashboard");
    shot(&app, "42-dashboard-big-figures");
    app.resize(1000, 694);
    shot(&app, "43-dashboard-big-figures-1000x694");
    app.resize(base_size);
    // the focus ring: a money-in dialog with the focus moved on to Save
    app.nav().go("transactions");
    app.nav().screen<TransactionsScreen>()->_dlg_income();
    gui::type_into("field_amount", "50k");
    gui::click("form_save");
    if (auto* save = gui::find<QWidget>("form_save")) save->setFocus();
    shot(modal(), "44-dlg-focus-and-number-error");
    close_modal();
}

void import_with_reasons(App& app, const std::string& dir) {
    std::string path = dir + "/history.csv";
    {
        std::ofstream out(path);
        out << "date,kind,amount,account_code,cash_code,memo\n"
               "2026-02-01,income,500000,4010,1000,Maize\n"
               "2026-02-02,gift,100,4010,1000,bad kind\n"
               "2026-02-03,expense,50k,5010,1000,bad amount\n"
               "2026-02-04,expense,100,9999,1000,no account\n";
    }
    app.nav().go("transactions");
    shot_next_box("45-import-reasons");
    app.nav().screen<TransactionsScreen>()->import_file(QString::fromStdString(path));
}

// The invoices screen with each tab, its dialogs and a refused save.
void invoices_screens(App& app) {
    auto id = [](const char* code) { return core::account_by_code(code)->id; };
    auto c = core::add_contact("Kampala Grain Millers", "Customer", "0414 555 111");
    auto s = core::add_contact("Jinja Seed Suppliers", "Supplier");
    core::create_quote("2026-06-10", c, 1000000, 180000, "Q-7", "Irrigation kit", "2026-06-30");
    core::create_invoice("2026-03-15", c, 3000000, id("4010"), 540000, "", "INV-0101",
                         "20 bags maize flour");
    auto paid = core::create_invoice("2026-06-01", c, 500000, id("4010"), 0, "", "INV-0102");
    core::pay_document(paid, 500000, id("1000"), "2026-06-05");
    core::create_bill("2026-06-02", s, 800000, id("5010"), 144000, "2026-07-02", "B/2026/101",
                      "Seed maize");
    app.nav().go("invoices");
    auto* screen = app.nav().screen<InvoicesScreen>();
    shot(&app, "30-invoices-quotations");
    screen->tabs()->setCurrentIndex(1);
    shot(&app, "31-invoices-invoices");
    screen->tabs()->setCurrentIndex(2);
    shot(&app, "32-invoices-bills");
    struct D {
        void (InvoicesScreen::*open)();
        const char* name;
    };
    for (D d : {D{&InvoicesScreen::_dlg_invoice, "33-dlg-invoice"},
                D{&InvoicesScreen::_dlg_bill, "34-dlg-bill"},
                D{&InvoicesScreen::_dlg_quote, "35-dlg-quote"}}) {
        (screen->*d.open)();
        shot(modal(), d.name);
        close_modal();
    }
    // an invoice of lines being typed: an item, a free line, a second item at a discount
    screen->_dlg_invoice();
    gui::type_into("line_0_description", "Maize flour");
    gui::type_into("line_0_qty", "20");
    gui::type_into("line_0_price", "45000");
    for (int i = 1; i < 3; ++i) gui::click("line_add");
    gui::type_into("line_1_description", "Delivery to Gulu");
    gui::type_into("line_1_price", "20000");
    gui::type_into("line_2_description", "Beans");
    gui::type_into("line_2_qty", "5");
    gui::type_into("line_2_price", "2500");
    gui::type_into("line_2_discount", "10%");
    if (auto* vat = gui::find<QComboBox>("line_2_vat")) vat->setCurrentIndex(2);
    shot(modal(), "35b-dlg-invoice-lines");
    close_modal();
    screen->_dlg_invoice();
    gui::click("form_save");
    shot(modal(), "36-dlg-invoice-error");
    close_modal();
    screen->tabs()->setCurrentIndex(1);
    gui::find<QTableWidget>("invoices_table")->selectRow(0);
    screen->_record_payment(1);
    shot(modal(), "37-dlg-payment");
    close_modal();
    screen->tabs()->setCurrentIndex(0);
    gui::find<QTableWidget>("quotes_table")->selectRow(0);
    screen->_convert_quote();
    shot(modal(), "38-dlg-convert");
    close_modal();
    // an invoice of lines with two bags credited: the next note's dialog and the document
    core::Id flour = 0;
    for (const auto& item : core::items())
        if (item.name == "Maize flour") flour = item.id;
    if (!flour) flour = core::add_item("Maize flour", "bag", 30000, 45000, 50);
    core::DocumentInput in;
    in.doc_date = "2026-06-10";
    in.contact_id = c;
    in.number = "INV-0103";
    core::DocumentLineInput bags, delivery;
    bags.item_id = flour;
    bags.qty = 20;
    bags.unit_price = 45000;
    delivery.description = "Delivery to Gulu";
    delivery.unit_price = 20000;
    delivery.discount_pct = 10;
    in.lines = {bags, delivery};
    core::Id inv = core::create_invoice(in);
    core::CreditNoteInput note;
    note.document_id = inv;
    note.doc_date = "2026-06-12";
    note.reason = "Return, expiry or damage";
    note.lines = {{core::document_lines(inv)[0].id, 2}};
    core::create_credit_note(note);
    screen->refresh();
    screen->tabs()->setCurrentIndex(1);
    gui::find<QTableWidget>("invoices_table")->selectRow(0);
    screen->_credit_note(1);
    shot(modal(), "39-dlg-credit-note");
    close_modal();
    screen->_view_document(1);
    if (auto* view = gui::find<QWidget>("document_view")) {
        shot(view, "39b-document-view");
        view->close();
    }
}

// Staff & payroll, contacts, users (as an Admin) and settings with their dialogs.
void people_screens(App& app) {
    auto id = [](const char* code) { return core::account_by_code(code)->id; };
    core::add_employee("Ruth Nakato", "Store manager", 800000, 12.5, "0772 410 220", "1002003004",
                       "NS-44511", "Stanbic 0140");
    core::add_employee("Moses Opio", "Driver", 500000, 0, "0701 300 400");
    core::add_employee("Grace Atim", "Field officer", 650000, 5);
    core::run_payroll("2026-05", "admin");
    core::record_commission("2026-06-10", core::employees()[0].id, 75000, id("1000"));
    app.nav().go("payroll");
    shot(&app, "40-payroll");
    auto* pay = app.nav().screen<PayrollScreen>();
    pay->_dlg_add_emp();
    shot(modal(), "41-dlg-add-staff");
    close_modal();
    pay->edit_employee(core::employees()[2].id);
    shot(modal(), "42-dlg-edit-staff");
    close_modal();
    pay->_run_payroll();
    shot(modal(), "43-run-payroll");
    close_modal();
    pay->_dlg_commission();
    shot(modal(), "44-dlg-commission");
    close_modal();
    pay->_payroll_history();
    shot(gui::find<QWidget>("payroll_history"), "45-payroll-history");
    gui::find<QWidget>("payroll_history")->close();
    pay->open_payslip(core::employees()[2].id, "2026-05");
    shot(gui::find<QWidget>("payslip_view"), "46-payslip");
    gui::find<QWidget>("payslip_view")->close();
    pay->_nssf_schedule();
    shot(gui::find<QWidget>("nssf_window"), "46b-nssf-schedule");
    gui::find<QWidget>("nssf_window")->close();
    pay->_paye_amendment();
    shot(gui::find<QWidget>("paye_amendment_window"), "46c-paye-amendment");
    gui::find<QWidget>("paye_amendment_window")->close();
    pay->_lst();
    shot(gui::find<QWidget>("lst_window"), "46d-lst");
    gui::find<QWidget>("lst_window")->close();

    app.nav().go("contacts");
    shot(&app, "50-contacts");
    app.nav().screen<ContactsScreen>()->_dlg_contact();
    shot(modal(), "51-dlg-contact");
    close_modal();

    core::add_user("amina", gui::USER_PASSWORD, "Amina Nantongo", "Accountant", "2468");
    core::add_user("viv", gui::USER_PASSWORD, "Vivian Akello", "Viewer");
    app.nav().go("users");
    shot(&app, "52-users-admin");
    auto* users = app.nav().screen<UsersScreen>();
    users->_dlg_add_user();
    shot(modal(), "53-dlg-add-user");
    close_modal();
    users->edit_user(core::get_user("amina")->id);
    shot(modal(), "54-dlg-edit-user");
    close_modal();

    core::set_online_config("https://online.example.com", "SME-1042", "token-1", true);
    app.nav().go("settings");
    auto* settings = app.nav().screen<SettingsScreen>();
    QString store = core::tokens_remembered() ? "with-credential-store" : "no-credential-store";
    shot(&app, "55-settings-" + store);
    gui::find<QScrollArea>("settings_scroll")->verticalScrollBar()->setValue(420);
    shot(&app, "55b-settings-lock-and-backups");
    gui::find<QScrollArea>("settings_scroll")->verticalScrollBar()->setValue(10000);
    shot(&app, "56-settings-bottom-" + store);
    settings->_erase_data();
    shot(modal(), "57-erase-dialog");
    gui::click("erase_now");
    shot(modal(), "58-erase-dialog-refused");
    close_modal();
}

// The dialogs that name what they act on, the payroll run, history and payslip, the
// calculators, a reversal, a viewer that fails and the demo's backup, at a laptop's size
// and a common desktop's: "b-WxH-" file names; each dialog's size goes to sizes.txt.
void bookkeeping_dialogs(QSize size) {
    gui::Book book;
    auto app = gui::signed_in_app();
    auto id = [](const char* code) { return core::account_by_code(code)->id; };
    auto c = core::add_contact("Nakato Grains Wholesalers (Kampala) Ltd", "Customer");
    auto inv = core::create_invoice("2026-05-02", c, 900000, id("4010"), 162000, "2026-06-01",
                                    "INV-0107");
    core::pay_document(inv, 300000, id("1000"), "2026-05-20");
    core::create_quote("2026-06-01", c, 2500000, 450000, "Q-0012", "Irrigation kit");
    core::add_employee("Ruth Nakato", "Store manager", 800000, 0, "", "1002003004", "NS-44511");
    core::add_employee("Moses Opio", "Driver", 500000);
    core::add_employee("Grace Atim", "Field officer", 650000);
    core::run_payroll("2026-05", "admin");
    auto later = core::record_expense("2026-07-31", 350000, id("5200"), id("1010"), "Rent, July");
    std::ofstream sizes((out_dir + "/sizes.txt").toStdString());
    auto dialog = [&sizes](QWidget* w, const QString& name) {
        if (w) sizes << name.toStdString() << " " << w->width() << "x" << w->height() << "\n";
        shot(w, name);
    };
    {
        App& a = *app;
        a.resize(size);
        const QString p = "b-";
        a.nav().go("invoices");
        shot(&a, p + "invoices");
        auto* inv_screen = a.nav().screen<InvoicesScreen>();
        gui::find<QTableWidget>("invoices_table")->selectRow(0);
        inv_screen->_record_payment(1);
        dialog(modal(), p + "dlg-payment");
        close_modal();
        inv_screen->tabs()->setCurrentIndex(0);
        gui::find<QTableWidget>("quotes_table")->selectRow(0);
        inv_screen->_convert_quote();
        dialog(modal(), p + "dlg-convert");
        close_modal();
        inv_screen->tabs()->setCurrentIndex(1);
        gui::find<QTableWidget>("invoices_table")->selectRow(0);
        shot_box(p + "box-viewer-failed");
        inv_screen->_print(1);
        QTest::qWait(500);

        a.nav().go("taxes");
        auto* taxes = a.nav().screen<TaxesScreen>();
        taxes->_wht_calc();
        dialog(modal(), p + "dlg-wht");
        close_modal();
        taxes->_paye_calc();
        gui::type_into("field_gross", "800,000");
        dialog(modal(), p + "dlg-paye");
        shot_box(p + "box-paye-result");
        gui::click("form_save");
        QTest::qWait(300);

        a.nav().go("payroll");
        shot(&a, p + "payroll");
        auto* pay = a.nav().screen<PayrollScreen>();
        pay->_run_payroll();
        dialog(modal(), p + "dlg-run-payroll");
        close_modal();
        pay->_payroll_history();
        dialog(gui::find<QWidget>("payroll_history"), p + "payroll-history");
        gui::find<QWidget>("payroll_history")->close();
        pay->open_payslip(core::employees()[2].id, "2026-05");
        dialog(gui::find<QWidget>("payslip_view"), p + "payslip");
        if (gui::find<QWidget>("payslip_print")) {  // the printed payslip, kept beside the shots
            book.viewer_exits(0);
            std::filesystem::remove(book.dir() + "/bin/opened");
            gui::click("payslip_print");
            if (!QTest::qWaitFor([&book] { return !book.opened_in_viewer().empty(); }, 5000))
                std::cerr << "the payslip was not printed\n";
            std::error_code ec;
            std::filesystem::copy_file(book.opened_in_viewer(),
                                       (out_dir + "/b-payslip.pdf").toStdString(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            QTest::qWait(200);  // the stand-in viewer has ended before it is changed back
            book.viewer_exits(3);
        }
        gui::find<QWidget>("payslip_view")->close();

        a.nav().go("transactions");
        a.nav().screen<TransactionsScreen>()->open_entry_view(later);
        gui::click("btn_reverse");
        dialog(modal(), p + "dlg-reverse");
        close_modal();
        gui::find<QWidget>("journal_view")->close();
    }
    app->open_demo();
    close_modal();
    app->resize(size);
    app->nav().go("settings");
    gui::find<QScrollArea>("settings_scroll")->verticalScrollBar()->setValue(10000);
    shot(app.get(), "b-settings-demo-backups");
    shot_box("b-box-backup-demo");
    gui::click("btn_local_backup");
    QTest::qWait(300);
}

}  // namespace

// The accounts and reports screens on a copy of a large book (a benchmark book): DIR BOOK.
void big_book(const std::string& source) {
    gui::Book book;
    core::close_db();
    std::filesystem::copy_file(source, book.dir() + "/finance.db",
                               std::filesystem::copy_options::overwrite_existing);
    book.set_now("2026-12-20T09:00:00");
    core::init_db();
    core::set_setting("company_name", "Big Book Farms Ltd");
    core::update_user(core::get_user("admin")->id, std::nullopt, std::nullopt, std::string(gui::USER_PASSWORD));
    App app;
    app.resize(base_size);
    app.show();
    gui::sign_in(app, "admin", gui::USER_PASSWORD);
    close_modal();
    accounts_and_reports(app, "big-");
    // every other screen with the book's largest figures, each tab of the invoices screen
    for (const auto& e : nav_entries()) {
        app.nav().go(e.key);
        shot(&app, QString("big-60-screen-%1").arg(e.key));
    }
    app.nav().go("invoices");
    auto* invoices = app.nav().screen<InvoicesScreen>();
    for (int tab = 0; tab < invoices->tabs()->count(); ++tab) {
        invoices->tabs()->setCurrentIndex(tab);
        shot(&app, QString("big-61-invoices-tab-%1").arg(tab));
    }
    app.nav().go("payroll");
    app.nav().screen<PayrollScreen>()->_payroll_history();
    shot(gui::find<QWidget>("payroll_history"), "big-62-payroll-history");
    gui::find<QWidget>("payroll_history")->close();
    app.nav().go("taxes");
    gui::click("btn_vat_return");
    shot(gui::find<QWidget>("vat_return_window"), "big-63-vat-return");
    gui::find<QWidget>("vat_return_window")->close();
}

// Every screen and dialog of a new book, the demo and a viewer, at base_size.
void every_screen() {
    gui::Book book(false);
    App app;
    app.resize(base_size);
    app.show();
    shot(modal(), "00-first-admin");
    close_modal();  // closed without a password: the sign-in screen explains
    shot(&app, "00b-signin-no-admin");
    gui::click("choose_admin");
    modal();
    gui::type_into("admin_pw1", gui::USER_PASSWORD);
    gui::type_into("admin_pw2", gui::USER_PASSWORD);
    gui::click("admin_save");
    shot(&app, "01-signin");
    gui::when_modal<QDialog>([](QDialog* dlg) {  // the dialog, then a server that is not there
        shot(dlg, "01b-shared-book");
        gui::type_into("shared_server", "/srv/no-server-here");
        gui::type_into("shared_database", "kigezi_farm");
        gui::type_into("shared_user", "clerk");
        gui::click("shared_open");
        shot(dlg, "01c-shared-book-refused");
        dlg->reject();
    });
    gui::click("open_shared_book");
    gui::sign_in(app, "admin", gui::USER_PASSWORD);
    shot(modal(), "02-first-run-setup");
    gui::type_into("setup_company_name", "Kigezi Highland Farms Ltd");
    gui::click("setup_start");
    fill_book();
    core::set_pin("admin", "4321");
    all_screens(app);
    invoices_screens(app);
    people_screens(app);
    import_with_reasons(app, book.dir());
    small_window_and_big_figures(app);
    app.sign_out();
    shot(&app, "17-signin-pin");
    app.open_demo();  // signed in at once
    close_modal();
    shot(&app, "19-shell-demo");
    accounts_and_reports(app, "demo-");
    app.sign_out();
    shot(&app, "18-signin-demo");
    core::add_user("clerk", "clerk-secret", "Clerk", "Viewer");
    gui::sign_in(app, "clerk", "clerk-secret");
    close_modal();
    app.nav().go("transactions");
    shot(&app, "21-transactions-viewer");
    app.nav().go("invoices");
    shot(&app, "39-invoices-viewer");
    app.nav().go("payroll");
    shot(&app, "47-payroll-viewer");
    app.nav().go("settings");
    shot(&app, "59-settings-viewer");
}

// ---- a new user's first session by keyboard alone: "w-" shots and, on standard output, each
// step with where the focus went and every control Tab could not reach.

int walk_step = 0;
QWidget* walk_main = nullptr;

// With no window manager on the display, closing a dialog leaves no window active: the main
// window is activated as a window manager would, and that is said.
void awake() {
    if (QApplication::activeWindow() || !walk_main) return;
    std::cout << "  (no active window: the main window activated)" << std::endl;
    gui::activate(walk_main);
}

void walk_shot(const QString& what) {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    awake();
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    std::cout << "step " << ++walk_step << " " << what.toStdString() << ": focus "
              << gui::focused().toStdString() << " in "
              << (w ? w->objectName().toStdString() : std::string("no window")) << std::endl;
    if (w) shot(w, QString("w-%1-%2").arg(walk_step, 2, 10, QChar('0')).arg(what));
}

// Tab until `name` has the focus; false (and said) when it is not reached.
bool tab_to(const QString& name, int most = 80) {
    awake();
    for (int i = 0; i < most && gui::focused() != name; ++i) gui::press_key(Qt::Key_Tab);
    if (gui::focused() == name) return true;
    std::cout << "  cannot reach " << name.toStdString() << " by Tab" << std::endl;
    return false;
}

void type(const QString& text) {
    awake();
    if (QWidget* w = QApplication::focusWidget()) QTest::keyClicks(w, text);
    QApplication::processEvents();
}

void press(const QString& name) {  // Tab to a button and press it with the space bar
    if (tab_to(name)) gui::press_key(Qt::Key_Space);
    QTest::qWait(100);
}

// Return, as often as it takes (it moves on through the fields, then presses the button that
// has the focus) for the window in front to change; says how many presses that took.
void enter(int most = 10) {
    awake();
    QWidget* before = QApplication::activeModalWidget();
    if (!before) before = QApplication::activeWindow();
    int n = 0;
    while (n < most) {
        ++n;
        gui::press_key(Qt::Key_Return);
        QTest::qWait(50);
        QWidget* now = QApplication::activeModalWidget();
        if (!now) now = QApplication::activeWindow();
        if (now != before) break;
    }
    std::cout << "  Return pressed " << n << " time(s)" << std::endl;
}

// Every message box of the walk: shot, its text said, answered with Return.
void answer_boxes() {
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("walked").toBool()) return;
        box->setProperty("walked", true);
        std::cout << "  box: " << box->text().toStdString() << std::endl;
        walk_shot("box");
        QTest::keyClick(box, Qt::Key_Return);
    });
    timer->start();
}

void walk() {
    gui::Book book(false);
    App app;
    walk_main = &app;
    answer_boxes();
    app.resize(base_size);
    app.show();
    gui::activate(&app);
    modal();
    walk_shot("first-admin");
    type(gui::USER_PASSWORD);
    gui::press_key(Qt::Key_Tab);
    type(gui::USER_PASSWORD);
    enter();
    walk_shot("signin");
    type("admin");
    gui::press_key(Qt::Key_Tab);
    type(gui::USER_PASSWORD);
    enter();
    modal();
    walk_shot("setup");
    type("Kigezi Highland Farms Ltd");
    enter();
    walk_shot("dashboard");

    press("nav_transactions");
    walk_shot("transactions");
    press("btn_income");
    walk_shot("money-in");
    tab_to("field_amount");
    type("1,500,000");
    tab_to("field_memo");
    type("Maize to Kampala traders");
    walk_shot("money-in-typed");
    enter();
    walk_shot("money-in-saved");

    core::add_contact("Nakato Grains", "Customer");
    press("nav_invoices");
    walk_shot("invoices");
    press("inv_new_invoice");
    walk_shot("new-invoice");
    gui::press_key(Qt::Key_Escape);
    walk_shot("new-invoice-escaped");
    core::create_invoice("2026-06-01", core::contacts()[0].id, 900000,
                         core::account_by_code("4010")->id, 0, "2026-07-01", "INV-0001");
    press("nav_dashboard");
    press("nav_invoices");
    tab_to("invoices_table");
    gui::press_key(Qt::Key_Down);
    walk_shot("invoice-row");
    gui::press_key(Qt::Key_Return);
    walk_shot("invoice-opened");
    gui::press_key(Qt::Key_Escape);
    walk_shot("invoice-closed");
    tab_to("invoices_table");
    press("invoices_pay");
    walk_shot("payment");
    enter();
    walk_shot("payment-saved");

    press("nav_reports");
    walk_shot("reports");
    press("rep_print");
    QTest::qWait(3000);
    walk_shot("after-print");
    press("nav_settings");
    walk_shot("settings");
    press("nav_taxes");
    walk_shot("taxes");
    press("btn_vat_return");
    walk_shot("vat-return");
    gui::press_key(Qt::Key_Escape);
    walk_shot("vat-return-escaped");
    press("nav_payroll");
    walk_shot("payroll");
    press("btn_nssf");
    walk_shot("nssf");
    gui::press_key(Qt::Key_Escape);
    walk_shot("nssf-escaped");
    std::cout << "problems on the screens reached:" << std::endl;
    for (const char* key : {"dashboard", "transactions", "invoices", "reports", "settings", "taxes", "payroll"}) {
        app.nav().go(key);
        gui::activate(&app);
        if (Screen* s = app.nav().current_screen())
            for (const QString& p : gui::keyboard_problems(s))
                std::cout << "  " << key << ": " << p.toStdString() << std::endl;
    }
}

// Without QUORVEL_SHOT_SIZE, runs itself once per size on an offscreen screen of that size, so
// that windows kept inside the screen are kept inside a laptop's, not the platform's 800x600.
int each_size(const QStringList& args) {
    const QString root = args.value(1, "screenshots");
    for (QSize size : {QSize(1024, 600), QSize(1366, 768)}) {
        const QString name = QString("%1x%2").arg(size.width()).arg(size.height());
        QDir().mkpath(root + "/" + name);
        const QString config = root + "/" + name + "/screen.json";
        std::ofstream(config.toStdString())
            << "{\"screens\": [{\"name\": \"shots\", \"x\": 0, \"y\": 0, \"width\": "
            << size.width() << ", \"height\": " << size.height()
            << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_SHOT_SIZE", name);
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(args[0], args.mid(1));
        if (!child.waitForFinished(-1) || child.exitCode() != 0) return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
#ifdef PDF_MODULE
    if (!qEnvironmentVariableIsSet("QUORVEL_PDF_MODULE")) qputenv("QUORVEL_PDF_MODULE", PDF_MODULE);
#endif
    QApplication qt(argc, argv);
    const char* size = std::getenv("QUORVEL_SHOT_SIZE");
    if (!size) return each_size(qt.arguments());
    QStringList wh = QString(size).split('x');
    if (wh.size() == 2) base_size = QSize(wh[0].toInt(), wh[1].toInt());
    out_dir = QString("%1/%2x%3")
                  .arg(argc > 1 ? argv[1] : "screenshots")
                  .arg(base_size.width())
                  .arg(base_size.height());
    QDir().mkpath(out_dir);
    if (argc > 2 && std::string(argv[2]) == "--walk") {
        walk();
        return 0;
    }
    if (argc > 2) {
        big_book(argv[2]);
        return 0;
    }
    every_screen();
    bookkeeping_dialogs(base_size);
    return 0;
}
