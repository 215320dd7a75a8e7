// The stock screen: the table with its value and low flags, items chosen by id in the
// movement forms, the engine's refusals in the form, the production report, a Viewer.
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "gui_fixture.h"
#include "quorvel.h"
#include "stock.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {

StockScreen* screen() {
    return find<StockScreen>("screen_stock");
}
QTableWidget* table() {
    return find<QTableWidget>("stock_table");
}
// A cell that was not set, or lies outside the table, reads as an empty string, so a wrong row or
// column shows up as a failed comparison and not as a null dereference.
QString cell(int row, int col) {
    auto* item = table()->item(row, col);
    return item ? item->text() : QString();
}
// Tests wait on this both ways: for the dialog to appear before they type into its fields, and for
// it to go before they trust the table or open the next form.
bool form_open() {
    return find<QWidget>("form_dialog") != nullptr;
}

}  // namespace

class Stock : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    // Declared after book_, so it would also be destroyed before it; cleanup() keeps the same
    // order by hand.
    std::unique_ptr<App> app_;

    void open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        app_->nav().go("stock");
        QTRY_VERIFY(screen());
    }

  private slots:
    // Qt Test runs this before each test function, so the exact row counts and row positions below
    // start from a new book.
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        app_.reset();
        book_.reset();
    }

    void table_shows_quantities_values_and_low_flags() {
        core::add_item("Maize flour", "kg", 2000, 3500, 300, 50);
        core::add_item("Beans", "kg", 2500, 4000, 50, 50);
        core::add_item("Sunflower oil", "litre", core::Money::of(5200.5).value(), 7000, 1250000.5, 0);
        open();
        QCOMPARE(table()->rowCount(), 3);
        QCOMPARE(cell(0, 0), QString("Beans"));
        QCOMPARE(cell(0, 5), QString("🔴 low"));  // 50 in stock at an alert level of 50
        QCOMPARE(cell(1, 2), QString("300"));
        QCOMPARE(cell(1, 5), QString(""));
        QCOMPARE(cell(2, 2), QString("1,250,000.5"));  // grouped, never 1.25e+06
        QCOMPARE(cell(2, 3), QString("5,200.50"));
        QCOMPARE(text_of("stock_total"),
                 QString("Total stock value:  UGX %1")
                     .arg(theme::q(core::money(core::stock_valuation().total, false))));
    }

    // Starts at 300, adds 120 by production and takes off 180 by sale: 300 + 120 - 180 = 240. The
    // refusals after that must leave the 240 alone.
    void production_and_sale_through_the_forms() {
        core::add_item("Maize flour", "kg", 2000, 3500, 300, 50);
        open();
        for (auto [kind, qty] : {std::pair{"Production", "120"}, std::pair{"Sale", "180"}}) {
            screen()->_dlg_move(kind);
            QTRY_VERIFY(form_open());
            QVERIFY(!find<QWidget>("field_cost"));  // only a purchase carries a unit cost
            gui::type_into("field_qty", qty);
            click("form_save");
            // The first dialog has to be gone before the loop opens the second; otherwise
            // form_open() would be true for the old one.
            QTRY_VERIFY(!form_open());
        }
        QCOMPARE(cell(0, 2), QString("240"));
        screen()->_dlg_move("Sale");
        QTRY_VERIFY(form_open());
        // 500 is more than the 240 left. A refusal keeps the form open with its message, so the
        // next attempt types into the same field.
        gui::type_into("field_qty", "500");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Only 240 kg in stock."));
        gui::type_into("field_qty", "0");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter a quantity."));
        click("form_cancel");
        QCOMPARE(cell(0, 2), QString("240"));
    }

    void purchase_re_averages_the_chosen_item_by_id() {
        core::add_item("Maize flour", "kg", 2000, 0, 300);
        core::Id second = core::add_item("Maize", "bag", 1000, 0, 10);
        open();
        screen()->_dlg_move("Purchase");
        QTRY_VERIFY(form_open());
        auto* item = find<QComboBox>("field_item");
        QCOMPARE(item->count(), 2);
        QCOMPARE(item->itemText(0), QString("Maize"));
        QVERIFY(find<QWidget>("field_cost"));
        gui::type_into("field_qty", "10");
        gui::type_into("field_cost", "3000");
        click("form_save");
        QTRY_VERIFY(!form_open());
        auto rows = core::items();
        for (const auto& r : rows)
            if (r.id == second) {
                QCOMPARE(r.qty, 20.0);
                QCOMPARE(r.cost_price, 2000.0);
            }
    }

    void adding_an_item_refuses_a_name_in_use() {
        core::add_item("Maize flour");
        open();
        screen()->_dlg_add_item();
        QTRY_VERIFY(form_open());
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter a name."));
        // The spaces and the small letters differ from the stored name, yet it counts as the same
        // item; the message quotes the name as stored.
        gui::type_into("field_name", " maize flour ");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("An item named “Maize flour” already exists."));
        gui::type_into("field_name", "Beans");
        gui::type_into("field_qty", "150");
        click("form_save");
        QTRY_VERIFY(!form_open());
        QCOMPARE(table()->rowCount(), 2);
        // Beans sorts ahead of Maize flour, so the new item is row 0.
        QCOMPARE(cell(0, 2), QString("150"));
    }

    void movement_without_items_and_the_production_report() {
        open();
        QString told;
        gui::answer_box(&told);
        screen()->_dlg_move("Sale");
        QCOMPARE(told, QString("Add an item first."));
        gui::answer_box(&told);
        click("btn_production_report");
        QCOMPARE(told, QString("Production · 2026-01-01 to 2026-06-15\n\nNo production recorded yet."));
        core::Id id = core::add_item("Maize flour");
        core::record_stock_move(id, "Production", 60, 0, "", "2026-02-01");
        core::record_stock_move(id, "Production", 40.5, 0, "", "2026-05-01");
        core::record_stock_move(id, "Production", 10, 0, "", "2025-12-31");
        gui::answer_box(&told);
        click("btn_production_report");
        QCOMPARE(told, QString("Production · 2026-01-01 to 2026-06-15\n\n"
                               "  Maize flour — 100.5 kg produced (2 batches)"));
    }

    void a_viewer_sees_the_table_and_records_nothing() {
        core::add_item("Maize flour", "kg", 2000, 0, 300);
        open("Viewer");
        QCOMPARE(table()->rowCount(), 1);
        for (const char* name : {"btn_add_item", "btn_purchase", "btn_production", "btn_sale"})
            QVERIFY2(!find<QWidget>(name), name);
        QVERIFY(find<QWidget>("btn_production_report"));
        screen()->_dlg_move("Sale");
        QTRY_VERIFY(form_open());
        gui::type_into("field_qty", "5");
        click("form_save");
        QCOMPARE(text_of("form_error"), QString(core::VIEWER_REFUSAL));
        click("form_cancel");
        QCOMPARE(core::items()[0].qty, 300.0);
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in this .cpp and not in a header.
QTEST_MAIN(Stock)
#include "test_stock.moc"
