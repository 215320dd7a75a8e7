// The reports screen: each view against the engine's figures for the same period, the CSV
// export and its file names, the period kept with the view, bad periods, budgets, aging,
// the ledger chooser, the trends view and what a Viewer may do.
#include <QCategoryAxis>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <fstream>
#include <sstream>

#include "gui_fixture.h"
#include "pdf_loader.h"
#include "quorvel.h"
#include "report_print.h"
#include "reports.h"
#include "trends.h"

using gui::click;
using gui::find;
using gui::text_of;
using reports_ui::Statement;
using V = core::Value;
using Rows = std::vector<std::vector<V>>;

namespace {
core::Id acc(const char* code) {
    return core::account_by_code(code)->id;
}
// The report lines shown, as "label|value".
QStringList lines() {
    QStringList out;
    auto* body = find<QWidget>("report_body");
    if (!body) return out;
    for (auto* row : body->findChildren<QWidget*>("report_line"))
        out << row->findChild<QLabel*>("line_label")->text() + "|" +
                   row->findChild<QLabel*>("line_value")->text();
    return out;
}
// The rows of the report's table, cells joined by "|".
QStringList table_rows() {
    QStringList out;
    auto* t = find<QTableWidget>("report_table");
    if (!t) return out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c) cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        out << cells.join("|");
    }
    return out;
}
// The colour of the first table row whose cells joined start with `start`.
QColor row_colour(const QString& start) {
    auto* t = find<QTableWidget>("report_table");
    auto rows = table_rows();
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].startsWith(start)) return t->item(r, t->columnCount() - 1)->foreground().color();
    return QColor();
}
QString colour_of(const QString& label_start) {
    for (auto* row : find<QWidget>("report_body")->findChildren<QWidget*>("report_line")) {
        auto* l = row->findChild<QLabel*>("line_label");
        if (l->text().startsWith(label_start)) return l->styleSheet();
    }
    return "(absent)";
}
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void a_small_business() {
    core::record_capital("2026-01-05", 5000000, acc("1010"));
    core::record_income("2026-02-10", core::Money::of(1800000.25).value(), acc("4010"), acc("1000"), "Maize");
    core::record_expense("2026-02-12", 250000, acc("5010"), acc("1000"), "Fertiliser");
    core::record_expense("2026-03-01", 400000, acc("5200"), acc("1010"), "Rent");
    core::record_transfer("2026-03-02", 300000, acc("1000"), acc("1020"));
    auto c = core::add_contact("Nakato Grains", "Customer");
    core::create_invoice("2026-04-02", c, 900000, acc("4010"), 162000, "2026-05-01");
    core::record_income("2025-12-20", 70000, acc("4020"), acc("1000"), "Last year");
}
}  // namespace

class Reports : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

    ReportsScreen* open(const std::string& role = "") {
        app_ = role.empty() ? gui::signed_in_app() : gui::signed_in_as(role);
        app_->nav().go("reports");
        if (!QTest::qWaitFor([] { return find<QWidget>("report_body") != nullptr; }, 5000)) return nullptr;
        return app_->nav().screen<ReportsScreen>();
    }
    void period(const char* from, const char* to) {
        gui::type_into("rep_from", from);
        gui::type_into("rep_to", to);
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        // The screen goes before the book it reads from.
        app_.reset();
        book_.reset();
    }

    void opens_on_the_income_statement_of_the_year_to_date() {
        core::set_setting("fy_start", "2026-02-01");
        a_small_business();
        auto* screen = open();
        QCOMPARE(text_of("rep_from"), QString("2026-02-01"));
        QCOMPARE(text_of("rep_to"), QString("2026-06-15"));
        QCOMPARE(text_of("report_title"), QString("Income Statement · 2026-02-01 to 2026-06-15"));
        QCOMPARE(text_of("report_company"), QString("Test Farm Ltd"));
        QCOMPARE(screen->statement(), Statement::income);
        auto st = core::income_statement("2026-02-01", "2026-06-15");
        QCOMPARE(lines(), (QStringList{"    Produce Sales|2,700,000.25", "Total income|2,700,000.25",
                                      "    Farm Inputs (seed, fertilizer)|250,000", "    Rent|400,000",
                                      "Total expenses|650,000", "NET PROFIT|2,050,000.25"}));
        QCOMPARE(screen->current_export()->rows,
                 (Rows{{"Income", "Produce Sales", st.income[0].amount},
                       {"", "Total income", st.total_income},
                       {"Expense", "Farm Inputs (seed, fertilizer)", core::Money(250000)},
                       {"Expense", "Rent", core::Money(400000)},
                       {"", "Total expenses", st.total_expense},
                       {"", "Net profit", st.net_profit}}));
    }

    void a_loss_is_red_and_negative() {
        // With no income at all the result is 0 - 1,200, so the label changes to NET LOSS and the
        // sign stays on the figure.
        core::record_expense("2026-03-01", 1200, acc("5200"), acc("1000"));
        open();
        QVERIFY(lines().contains("NET LOSS|-1,200"));
        QVERIFY(colour_of("NET LOSS").contains(theme::RED));
    }

    // Every view's lines and totals are the engine's for the same period, and its export
    // holds the same figures.
    void each_view_shows_the_engines_figures() {
        a_small_business();
        auto* screen = open();
        period("2026-01-01", "2026-03-31");

        screen->_rep_bs();
        auto bs = core::balance_sheet("2026-03-31");
        QCOMPARE(text_of("report_title"), QString("Balance Sheet · as at 2026-03-31"));
        QVERIFY(lines().contains("Total assets|" + theme::money(bs.total_assets, false)));
        QVERIFY(lines().contains("Liabilities + Equity|" +
                                 theme::money(bs.total_liabilities + bs.total_equity, false)));
        QCOMPARE(text_of("report_note"), QString("✓ Balanced"));
        Rows want;
        for (const auto& l : bs.assets) want.push_back({"Asset", l.name, l.amount});
        for (const auto& l : bs.liabilities) want.push_back({"Liability", l.name, l.amount});
        for (const auto& l : bs.equity) want.push_back({"Equity", l.name, l.amount});
        QCOMPARE(screen->current_export()->rows, want);
        QCOMPARE(want.back()[1].as_text(), std::string("Current earnings"));

        screen->_rep_cf();
        auto cf = core::cash_flow("2026-01-01", "2026-03-31");
        QVERIFY(lines().contains("Opening cash & bank|" + theme::money(cf.opening, false)));
        QVERIFY(lines().contains("    Rent|(400,000)"));
        QVERIFY(lines().contains("Closing cash & bank|" + theme::money(cf.closing, false)));
        want.clear();
        for (const auto& l : cf.inflows) want.push_back({"In", l.name, l.amount});
        for (const auto& l : cf.outflows) want.push_back({"Out", l.name, -l.amount});
        want.push_back({"", "Net", cf.net});
        want.push_back({"", "Closing", cf.closing});
        QCOMPARE(screen->current_export()->rows, want);  // outflows negative, no opening row

        screen->_rep_tb();
        auto tb = core::trial_balance("2026-03-31");
        want.clear();
        for (const auto& r : tb.rows) want.push_back({r.code, r.name, r.debit, r.credit});
        QCOMPARE(screen->current_export()->rows, want);
        QVERIFY(table_rows().contains("|Totals|" + theme::money(tb.total_debit, false) + "|" +
                                      theme::money(tb.total_credit, false)));
        QCOMPARE(row_colour("|Totals|"), QColor(theme::GREEN));
        QVERIFY(table_rows().contains("1010|Bank Account|4,600,000|"));

        screen->show_ledger(acc("1000"));
        auto gl = core::general_ledger(acc("1000"), "2026-01-01", "2026-03-31");
        QCOMPARE(text_of("report_title"),
                 QString("General Ledger 1000 Cash on Hand · 2026-01-01 to 2026-03-31"));
        auto rows = table_rows();
        QCOMPARE(rows.size(), static_cast<int>(gl.rows.size()) + 2);
        QCOMPARE(rows.front(), QString("|Opening balance|||||70,000"));
        QCOMPARE(rows.back(), "|Closing balance|||||" + theme::money(gl.closing, false));
        QVERIFY2(rows[1].startsWith("2026-02-10|Maize|"), qPrintable(rows[1]));
        QVERIFY2(rows[1].contains("|1,800,000.25||"), qPrintable(rows[1]));  // no credit: blank
        QCOMPARE(screen->current_export()->title, std::string("General Ledger 1000"));
        QCOMPARE(screen->current_export()->rows.size(), gl.rows.size());
        QCOMPARE(screen->statement(), Statement::none);

        screen->_rep_ratios();
        auto ratios = core::financial_ratios("2026-01-01", "2026-03-31");
        want.clear();
        for (const auto& r : ratios) want.push_back({r.name, r.value, r.note});
        QCOMPARE(screen->current_export()->rows, want);
        QVERIFY(table_rows().contains("Current ratio|" + theme::q(ratios[0].value) + "|" +
                                      theme::q(ratios[0].note)));
    }

    void csv_export_writes_the_view_and_names_its_file() {
        a_small_business();
        auto* screen = open();
        // Spaces become underscores, and characters such as / : * are dropped. The last case shows
        // that a title cannot lead out of the folder: "../x" becomes just x.csv.
        for (auto [title, name] : {std::pair{"Income Statement", "Income_Statement.csv"},
                                   {"General Ledger 1000", "General_Ledger_1000.csv"},
                                   {"Budget vs Actual 2026", "Budget_vs_Actual_2026.csv"},
                                   {"General Ledger 10/20:A*", "General_Ledger_1020A.csv"},
                                   {"../x", "x.csv"}})
            QCOMPARE(reports_ui::csv_file_name(title), QString(name));
        screen->_rep_cf();
        std::string path = book_->dir() + "/flow.csv";
        QString text;
        // Set up before the export, because the box that reports the saved path needs an answer.
        gui::answer_box(&text);
        screen->export_to(QString::fromStdString(path));
        QTRY_COMPARE(text, "Saved:\n" + QString::fromStdString(path));
        const auto& e = *screen->current_export();
        std::string mine = slurp(path);
        // The engine writes the same headings and rows to a second file, and the two must match
        // byte for byte.
        core::export_csv(book_->dir() + "/engine.csv", e.headings, e.rows);
        QCOMPARE(mine, slurp(book_->dir() + "/engine.csv"));
        // rfind with position 0 tests only the start of the text, so this checks the heading line
        // and its \r\n ending.
        QVERIFY(mine.rfind("Direction,Source,Amount\r\n", 0) == 0);
        // a failure to write is said in an error box
        text.clear();
        gui::answer_box(&text);
        // The folder does not exist, so the file cannot be opened for writing.
        screen->export_to(QString::fromStdString(book_->dir() + "/missing/x.csv"));
        QTRY_VERIFY(!text.isEmpty());
        QVERIFY(!text.startsWith("Saved:"));
    }

    void the_period_drawn_stays_with_the_view() {
        a_small_business();
        auto* screen = open();
        period("2026-02-01", "2026-02-28");
        screen->_rep_pl();
        period("2026-01-01", "2026-12-31");  // typed later, not drawn
        QCOMPARE(screen->drawn_period().from, std::string("2026-02-01"));
        QCOMPARE(screen->drawn_period().to, std::string("2026-02-28"));
        QCOMPARE(screen->current_export()->rows.back()[2].as_double(),
                 core::income_statement("2026-02-01", "2026-02-28").net_profit);
        // every view keeps what prints it: its report and the period drawn
        struct View {
            void (ReportsScreen::*draw)();
            const char* name;
        };
        for (auto v : {View{&ReportsScreen::_rep_pl, "income-statement"}, View{&ReportsScreen::_rep_budget, "budget"},
                       View{&ReportsScreen::_rep_aged, "aged-debtors"},
                       View{&ReportsScreen::_rep_aged_creditors, "aged-creditors"},
                       View{&ReportsScreen::_rep_ratios, "ratios"}, View{&ReportsScreen::_rep_trends, "trends"},
                       View{&ReportsScreen::_rep_credit, "credit-readiness"}}) {
            period("2026-02-01", "2026-02-28");
            (screen->*v.draw)();
            QVERIFY(screen->printed());
            QCOMPARE(screen->printed()->name, std::string(v.name));
            QCOMPARE(screen->printed()->request.to, screen->drawn_period().to);
        }
        QVERIFY(!find<QWidget>("rep_print"));  // this program runs without the PDF module
    }

    void a_bad_period_is_said_instead_of_an_empty_statement() {
        auto* screen = open();
        // The first date is written in another form, the second has the right form but is no day
        // of the calendar, and the third pair is valid but reversed.
        struct Case {
            const char *from, *to, *message;
        } cases[] = {
            {"21/12/2026", "2026-06-15", "The date must be written YYYY-MM-DD: 21/12/2026"},
            {"2026-01-01", "2026-02-30", "The date must be written YYYY-MM-DD: 2026-02-30"},
            {"2026-07-01", "2026-06-30", "From (2026-07-01) is after To (2026-06-30): nothing to show."},
        };
        // Each case goes through three views, among them the balance sheet, which shows only To
        // but must still refuse a bad From.
        for (const auto& c : cases)
            for (auto view : {&ReportsScreen::_rep_pl, &ReportsScreen::_rep_bs, &ReportsScreen::_rep_trends}) {
                period(c.from, c.to);
                (screen->*view)();
                QCOMPARE(text_of("report_message"), QString(c.message));
                // Nothing may be left to export, or the file would hold the previous report under
                // dates that were refused.
                QVERIFY(!screen->current_export());
                QVERIFY(!find<QWidget>("rep_export"));
            }
        period("", "2026-06-15");  // an empty From is the beginning of the book
        screen->_rep_pl();
        QVERIFY(!find<QWidget>("report_message"));
    }

    void budgets_are_set_and_cleared_for_the_year_of_to() {
        core::record_expense("2025-05-01", 300000, acc("5200"), acc("1010"));
        auto* screen = open();
        period("2025-01-01", "2025-12-31");
        screen->_rep_budget();
        QCOMPARE(text_of("report_title"), QString("Budget vs Actual · year 2025"));
        QVERIFY(table_rows().contains("5200|Rent|0|300,000|-300,000"));
        click("rep_set_budget");
        QTRY_VERIFY(find<QWidget>("form_dialog"));
        QCOMPARE(text_of("form_heading"), QString("Set budget for 2025"));
        auto* account = find<QComboBox>("field_account");
        account->setCurrentIndex(account->findText("5200  Rent"));
        for (const char* bad : {"", "lots", "-5"}) {
            gui::type_into("field_amount", bad);
            click("form_save");
            QCOMPARE(text_of("form_error"), QString("Enter an amount."));
        }
        gui::type_into("field_amount", "1,000,000");
        click("form_save");
        QTRY_VERIFY(!find<QWidget>("form_dialog"));
        QVERIFY(table_rows().contains("5200|Rent|1,000,000|300,000|700,000"));
        QCOMPARE(screen->current_export()->title, std::string("Budget vs Actual 2025"));
        // 0 clears it: the account is listed again without a budget
        click("rep_set_budget");
        QTRY_VERIFY(find<QWidget>("form_dialog"));
        account = find<QComboBox>("field_account");
        account->setCurrentIndex(account->findText("5200  Rent"));
        gui::type_into("field_amount", "0");
        click("form_save");
        QTRY_VERIFY(!find<QWidget>("form_dialog"));
        QVERIFY(table_rows().contains("5200|Rent|0|300,000|-300,000"));
        period("2026-01-01", "2026-06-15");
        screen->_rep_budget();
        QCOMPARE(text_of("report_note"), QString("No budgets set yet."));
    }

    // Every invoice on screen and in the CSV, under its bucket with the bucket's subtotal.
    void aged_debtors_list_every_invoice_by_bucket() {
        auto c = core::add_contact("Okello Traders", "Customer");
        for (int i = 1; i <= 14; ++i)
            core::create_invoice("2026-0" + std::to_string(1 + i % 5) + "-1" + std::to_string(i % 10), c,
                                 core::Money(1000 * i), acc("4010"));
        auto* screen = open();
        screen->_rep_aged();
        QCOMPARE(text_of("report_title"), QString("Aged Debtors (money owed to you) · as at 2026-06-15"));
        auto aged = core::aged_documents("Invoice");
        auto rows = table_rows();
        QCOMPARE(rows.back(), "|Total outstanding|||" + theme::money(aged.total, false));
        QVERIFY(rows.contains("|Total over 90 days|||" + theme::money(aged.buckets.d90p, false)));
        QVERIFY(rows.contains("|Total current (0–30 days)|||" + theme::money(aged.buckets.current, false)));
        int listed = 0;
        for (const auto& r : rows) listed += r.contains("|Okello Traders|");
        QCOMPARE(listed, 14);
        QCOMPARE(screen->current_export()->rows.size(), std::size_t(14));
        QCOMPARE(row_colour("|Total over 90 days"), QColor(aged.buckets.d90p > 0 ? theme::RED : theme::INK));
    }

    // On a laptop's screen: a year's ledger scrolls in its table and shows its largest balance
    // whole beside long descriptions; a short report shows every row and scrolls as one.
    void at_1024_by_600_figures_show_whole_and_one_thing_scrolls() {
        core::record_capital("2026-01-02", *core::Money::parse("98765432109.50"), acc("1010"));
        for (int i = 0; i < 160; ++i)
            core::record_expense("2026-02-01", *core::Money::parse("1234567.89") + core::Money(i), acc("5010"), acc("1010"),
                                 "Fertiliser and seed for the Kigezi cooperative's highland farms, lot " +
                                     std::to_string(i));
        auto* screen = open();
        app_->resize(1024, 600);
        screen->show_ledger(acc("1010"));
        QApplication::processEvents();
        auto* t = find<QTableWidget>("report_table");
        QVERIFY(t->rowCount() > 160);
        QVERIFY(t->verticalScrollBar()->maximum() > 0);
        int used = 0;
        for (int c = 0; c < t->columnCount(); ++c) used += t->columnWidth(c);
        QVERIFY2(used <= t->viewport()->width(), qPrintable(QString("%1 > %2").arg(used).arg(t->viewport()->width())));
        for (int c = 0; c < t->columnCount(); ++c) {
            if (!(t->horizontalHeaderItem(c)->textAlignment() & Qt::AlignRight)) continue;
            for (int r = 0; r < t->rowCount(); ++r)
                if (auto* item = t->item(r, c))
                    QVERIFY2(QFontMetrics(item->font()).horizontalAdvance(item->text()) < t->columnWidth(c),
                             qPrintable(item->text()));
        }
        screen->_rep_credit();
        QApplication::processEvents();
        t = find<QTableWidget>("report_table");
        QCOMPARE(t->verticalScrollBar()->maximum(), 0);  // no scroll bar of its own
        QVERIFY(t->height() >= t->verticalHeader()->length() + t->horizontalHeader()->height());
        QVERIFY(find<QScrollArea>("report_scroll")->verticalScrollBar()->maximum() > 0);
    }

    void an_unbalanced_trial_balance_shows_red_totals() {
        core::post_journal("2026-02-01", "odd", {{acc("1000"), testing_support::M(100.01), 0, ""}, {acc("4010"), 0, 100, ""}}, "",
                           "Manual", std::nullopt, "", true);
        auto* screen = open();
        screen->_rep_tb();
        QCOMPARE(row_colour("|Totals|"), QColor(theme::RED));
        QCOMPARE(text_of("report_note"), QString("⚠ Not balanced — check entries"));
    }

    void the_ledger_chooser_draws_the_chosen_account_and_dies_with_the_screen() {
        a_small_business();
        auto* screen = open();
        screen->_rep_gl();
        QTRY_VERIFY(find<QComboBox>("gl_account"));
        auto* combo = find<QComboBox>("gl_account");
        QCOMPARE(combo->count(), static_cast<int>(core::accounts(false).size()));
        QCOMPARE(combo->currentText(), QString("1000  Cash on Hand"));
        combo->setCurrentIndex(combo->findText("1010  Bank Account"));
        click("gl_show");
        QTRY_VERIFY(!find<QWidget>("gl_chooser"));
        QVERIFY(text_of("report_title").startsWith("General Ledger 1010 Bank Account · "));
        // left open while the screen goes: it goes too, and can draw nowhere
        screen->_rep_gl();
        QPointer<QWidget> chooser(screen->ledger_chooser());
        QTRY_VERIFY(chooser && chooser->isVisible());
        app_->nav().go("dashboard");
        QTRY_VERIFY(!chooser);
    }

    // The statement's chooser lists the customers; the statement shows their account over
    // the period, a payment among its credits.
    void the_statement_of_the_chosen_customer() {
        a_small_business();
        core::Id inv = core::open_documents("Invoice")[0].id;
        core::pay_document(inv, 62000, acc("1000"), "2026-04-20");
        auto* screen = open();
        gui::type_into("rep_from", "2026-01-01");
        gui::type_into("rep_to", "2026-06-30");
        screen->_rep_statement();
        QTRY_VERIFY(find<QComboBox>("statement_customer"));
        QCOMPARE(find<QComboBox>("statement_customer")->currentText(), QString("Nakato Grains"));
        click("statement_show");
        QTRY_VERIFY(!find<QWidget>("statement_chooser"));
        QCOMPARE(text_of("report_title"), QString("Statement of account · Nakato Grains · 2026-01-01 to 2026-06-30"));
        auto* t = find<QTableWidget>("report_table");
        QVERIFY(t);
        QStringList last;
        for (int c = 0; c < t->columnCount(); ++c) last << (t->item(t->rowCount() - 1, c) ? t->item(t->rowCount() - 1, c)->text() : "");
        QCOMPARE(last.join("|"), QString("2026-06-30||Amount due|1,062,000|62,000|1,000,000"));
        // the period's change draws the same customer again
        screen->refresh();
        QVERIFY(text_of("report_title").startsWith("Statement of account · Nakato Grains"));
        QVERIFY(screen->printed());
        QCOMPARE(screen->printed()->request.contact_id, core::open_documents("Invoice")[0].contact_id);
    }

    void trends_are_the_engines_twelve_months() {
        a_small_business();
        auto* screen = open();
        period("2026-01-01", "2026-04-30");
        screen->_rep_trends();
        QCOMPARE(text_of("report_title"), QString("Trends · twelve months to 2026-04"));
        QVERIFY(find<QWidget>("trend_flow_chart") && find<QWidget>("trend_cash_chart"));
        Rows want;
        for (const auto& m : core::monthly_totals("2025-05", "2026-04"))
            want.push_back({m.month, m.income, m.expense, m.profit, m.closing_cash});
        QCOMPARE(screen->current_export()->rows, want);
        QCOMPARE(want.size(), std::size_t(12));
        QCOMPARE(want.back()[4].as_money(), (core::account_balance(acc("1000"), "2026-04-30") +
                                             core::account_balance(acc("1010"), "2026-04-30") +
                                             core::account_balance(acc("1020"), "2026-04-30"))
                                                .cents());
        QCOMPARE(reports_ui::trend_last_month(""), std::string("2026-06"));
        // the value axes read in money text, zero among their labels
        for (const char* name : {"trend_flow_chart", "trend_cash_chart"}) {
            auto* axis = qobject_cast<QCategoryAxis*>(
                find<QChartView>(name)->chart()->axes(Qt::Vertical).value(0));
            QVERIFY2(axis && axis->categoriesLabels().contains("0"), name);
        }
    }

    void chart_axes_read_as_money() {
        struct Case {
            double value;
            const char* text;
        };
        for (Case c : {Case{0, "0"}, Case{20000, "20,000"}, Case{-500000, "-500,000"},
                       Case{1200000, "1.2 M"}, Case{2000000, "2 M"}, Case{-2500000, "-2.5 M"},
                       Case{3.5e9, "3.5 B"}})
            QCOMPARE(trends::axis_text(c.value), QString(c.text));
    }

    void a_viewer_reads_every_report_but_sets_no_budget() {
        // This expense makes the account appear for 2026 even without a budget, so that at(0) at
        // the end has a row to read.
        core::record_expense("2026-05-01", 300000, acc("5200"), acc("1010"));
        auto* screen = open("Viewer");
        screen->_rep_budget();
        QVERIFY(!find<QWidget>("rep_set_budget"));
        QVERIFY(find<QWidget>("rep_export"));
        // Opened directly to show that the refusal also comes on saving, not only from the missing
        // button.
        screen->_dlg_budget();
        QTRY_VERIFY(find<QWidget>("form_dialog"));
        gui::type_into("field_amount", "5000");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString(core::VIEWER_REFUSAL));
        click("form_cancel");
        // The form's message is not proof enough; the stored budget must still be 0.
        QVERIFY(core::budget_vs_actual("2026").at(0).budget == 0);
    }

    // Last: a box saying where the file is may or may not come, and its answer waits for it.
    void prints_the_period_drawn_through_the_module() {
#ifdef PDF_MODULE
        pdfs::reload(PDF_MODULE);
        a_small_business();
        auto* screen = open();
        QVERIFY(find<QWidget>("rep_print"));
        // every view prints its own record, the same pages as the command line's (written
        // only: no viewer is started before the last step below)
        struct View {
            void (ReportsScreen::*draw)();
            const char* title;
        };
        for (auto v : {View{&ReportsScreen::_rep_bs, "Balance Sheet"}, View{&ReportsScreen::_rep_cf, "Cash Flow"},
                       View{&ReportsScreen::_rep_tb, "Trial Balance"}, View{&ReportsScreen::_rep_budget, "Budget vs Actual"},
                       View{&ReportsScreen::_rep_aged, "Aged Debtors"},
                       View{&ReportsScreen::_rep_aged_creditors, "Aged Creditors"},
                       View{&ReportsScreen::_rep_ratios, "Financial Health & Ratios"},
                       View{&ReportsScreen::_rep_trends, "Trends"},
                       View{&ReportsScreen::_rep_credit, "Credit-Readiness Summary"}}) {
            (screen->*v.draw)();
            std::string path = report_print::write(app_.get(), screen->printed()->name, screen->printed()->request);
            QVERIFY2(!path.empty(), v.title);
            QProcess read;
            read.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
            QVERIFY(read.waitForFinished(20000));
            QVERIFY2(QString::fromUtf8(read.readAllStandardOutput()).contains(v.title), v.title);
            std::string csv = book_->dir() + "/view.csv";
            gui::answer_box(nullptr);
            screen->export_to(QString::fromStdString(csv));
            auto r = core::make_report(screen->printed()->name, screen->printed()->request);
            core::export_csv(book_->dir() + "/record.csv", core::csv_headings(r), core::csv_rows(r));
            QVERIFY2(slurp(csv) == slurp(book_->dir() + "/record.csv"), v.title);
        }
        screen->show_ledger(acc("1000"));
        QVERIFY(!report_print::write(app_.get(), "ledger", screen->printed()->request).empty());
        period("2026-02-01", "2026-02-28");
        screen->_rep_pl();
        period("2026-01-01", "2026-12-31");  // typed after drawing: not what is printed
        gui::answer_box(nullptr);
        screen->_print();
        QDir folder(QString::fromStdString(core::data_dir() + "/pdf"));
        auto files = folder.entryInfoList({"*.pdf"}, QDir::Files, QDir::Time);
        QVERIFY(!files.isEmpty());
        QProcess text;
        text.start("pdftotext", {"-layout", files.first().absoluteFilePath(), "-"});
        QVERIFY(text.waitForFinished(20000));
        QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(out.contains("2026-02-28") && !out.contains("2026-12-31"), qPrintable(out));
        screen->_rep_aged();
        QVERIFY(find<QWidget>("rep_aged_pdf"));
        screen->_rep_ratios();
        QVERIFY(find<QWidget>("rep_bank_pdf"));
        pdfs::reload("off");
#else
        QSKIP("built without the PDF module");
#endif
    }
};

QTEST_MAIN(Reports)
#include "test_reports.moc"
