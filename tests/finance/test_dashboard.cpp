// The dashboard's six figures, their colours and the list of recent entries.
#include <QTableWidget>

#include "gui_fixture.h"
#include "quorvel.h"

using gui::find;
using gui::text_of;

namespace {
core::Id acc(const char* code) {
    return core::account_by_code(code)->id;
}
QString style_of(const QString& name) {
    return find<QLabel>(name)->styleSheet();
}
}  // namespace

class DashboardScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;

  private slots:
    void init() {
        book_ = std::make_unique<gui::Book>();
        app_ = gui::signed_in_app();
    }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void a_new_book_shows_zeros_and_an_empty_list() {
        core::set_setting("company_name", "");
        app_->nav().go("dashboard");
        for (const char* key : {"cash", "income", "expense", "profit", "receivable", "payable"})
            QCOMPARE(text_of(QString("card_value_%1").arg(key)), QString("UGX 0"));
        QCOMPARE(find<QTableWidget>("recent_table")->rowCount(), 0);
        QCOMPARE(text_of("header_title"), QString("📊  Your business"));
        QCOMPARE(text_of("header_subtitle"),
                 QString("Financial position · year to date (from 2026-01-01)"));
    }

    void big_figures_never_widen_the_window() {
        // a billion shillings, a long business name, and the smallest window
        core::set_setting("company_name",
                          "Kigezi Highland Farms and Cooperative Produce Marketing Society Ltd");
        core::record_capital("2026-01-05", 1234567890, acc("1010"));
        core::record_income("2026-03-10", core::Money::of(98765432109.5).value(), acc("4010"), acc("1000"),
                            "A very long description of the season's maize, beans and coffee "
                            "sales to the traders of Kampala, Mbarara and Kabale");
        for (QSize size : {QSize(1180, 740), QSize(1000, 694)}) {
            app_->resize(size);
            app_->nav().go("dashboard");
            QTRY_COMPARE(app_->width(), size.width());
            QVERIFY(app_->minimumSizeHint().width() <= 1000);
            int width = find<QWidget>("card_cash")->width();
            for (const char* key : {"income", "expense", "profit", "receivable", "payable"})
                QVERIFY(qAbs(find<QWidget>(QString("card_%1").arg(key))->width() - width) <= 1);
            // a figure that does not fit is cut, its whole text in the tooltip
            auto* income = find<QLabel>("card_value_income");
            QVERIFY(income->toolTip().isEmpty() ||
                    income->toolTip() == QString("UGX 98,765,432,109.50"));
            QVERIFY(QFontMetrics(income->font()).horizontalAdvance(income->text()) <=
                    income->width());
            // the description column takes the spare width; Amount stays in view, never cut
            auto* t = find<QTableWidget>("recent_table");
            QVERIFY(t->columnWidth(3) >= 140);
            for (int r = 0; r < t->rowCount(); ++r)
                QVERIFY(QFontMetrics(t->font()).horizontalAdvance(t->item(r, 3)->text()) <
                        t->columnWidth(3));
            QVERIFY(t->columnWidth(1) > 0);
            int used = 0;
            for (int c = 0; c < 4; ++c) used += t->columnWidth(c);
            QVERIFY2(used <= t->viewport()->width(), qPrintable(QString::number(used)));
        }
    }

    void six_figures_with_their_colours() {
        core::record_capital("2026-01-05", 5000000, acc("1010"));
        core::record_income("2026-03-10", 1800000, acc("4010"), acc("1000"), "Maize");
        core::record_expense("2026-03-12", 250000, acc("5010"), acc("1000"), "Fertiliser");
        auto voided =
            core::record_income("2026-03-13", 999999, acc("4010"), acc("1000"), "Mistake");
        core::void_journal(voided);
        auto c = core::add_contact("Nakato Grains", "Both");
        core::create_invoice("2026-05-02", c, 900000, acc("4010"), 162000);
        core::create_bill("2026-05-03", c, 400000, acc("5200"));
        app_->nav().go("dashboard");
        struct Case {
            const char* key;
            const char* text;
            const QString& colour;
        };
        for (Case k : {Case{"cash", "UGX 6,550,000", theme::TEAL},
                       Case{"income", "UGX 2,700,000", theme::GREEN},
                       Case{"expense", "UGX 650,000", theme::RED},
                       Case{"profit", "UGX 2,050,000", theme::DARK},
                       Case{"receivable", "UGX 1,062,000", theme::TEAL},
                       Case{"payable", "UGX 400,000", theme::RED}}) {
            QCOMPARE(text_of(QString("card_value_%1").arg(k.key)), QString(k.text));
            QVERIFY(style_of(QString("card_value_%1").arg(k.key)).contains(k.colour));
        }
        auto* t = find<QTableWidget>("recent_table");
        QCOMPARE(t->rowCount(), 5);  // the voided entry is left out
        QCOMPARE(t->item(0, 0)->text(), QString("2026-05-03"));
        QCOMPARE(t->item(0, 2)->text(), QString("Bill"));
        QCOMPARE(t->item(0, 3)->text(), QString("400,000"));
        QCOMPARE(t->item(4, 1)->text(), QString("Owner investment"));
        QCOMPARE(text_of("header_title"), QString("📊  Test Farm Ltd"));
    }

    void a_name_with_markup_shows_as_typed() {
        core::set_setting("company_name", "<b>Kigezi</b> <img src=\"x.png\"> Farms");
        app_->nav().go("dashboard");
        auto* title = find<QLabel>("header_title");
        QCOMPARE(title->text(), QString("📊  <b>Kigezi</b> <img src=\"x.png\"> Farms"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
    }

    void a_loss_keeps_the_dark_colour() {
        core::record_expense("2026-02-01", 150000, acc("5200"), acc("1000"));
        app_->nav().go("dashboard");
        QCOMPARE(text_of("card_value_profit"), theme::money(-150000));
        QVERIFY(text_of("card_value_profit").contains("-150,000"));
        QVERIFY(style_of("card_value_profit").contains(theme::DARK));
    }

    void only_the_forty_newest_are_listed() {
        core::tx([] {
            for (int i = 1; i <= 45; ++i)
                core::record_income(
                    QString("2026-03-%1").arg(i % 28 + 1, 2, 10, QChar('0')).toStdString(),
                    1000 + i, acc("4010"), acc("1000"), "Sale " + std::to_string(i));
        });
        app_->nav().go("dashboard");
        auto* t = find<QTableWidget>("recent_table");
        QCOMPARE(t->rowCount(), 40);
        auto newest = core::recent_journals(1).front();
        QCOMPARE(t->item(0, 1)->text(), QString::fromStdString(newest.entry.memo));
        QCOMPARE(t->item(0, 3)->textAlignment() & Qt::AlignRight, int(Qt::AlignRight));
    }

    void a_saved_form_redraws_the_dashboard() {
        app_->nav().go("dashboard");
        app_->nav().current_screen()->_form("Post", {}, [](const FormValues&) {
            core::record_capital("2026-06-01", 700000, acc("1000"));
            return std::string();
        });
        gui::click("form_save");
        QTRY_COMPARE(text_of("card_value_cash"), QString("UGX 700,000"));
    }
};

QTEST_MAIN(DashboardScreen)
#include "test_dashboard.moc"
