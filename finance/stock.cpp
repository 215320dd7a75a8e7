#include "stock.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "flow.h"

using theme::q;

namespace stock {

QString production_text(const std::string& from, const std::string& to) {
    QString text = q("Production · " + from + " to " + to + "\n\n");
    auto rows = core::production_report(from, to);
    if (rows.empty()) return text + "No production recorded yet.";
    QStringList lines;
    for (const auto& r : rows)
        lines << q("  " + r.item_name + " — " + core::quantity_text(r.produced, r.unit) +
                   " produced (" + std::to_string(r.batches) + " batches)");
    return text + lines.join("\n");
}

AccChoices item_choices() {
    AccChoices out;
    std::vector<core::Item> items = core::items(true);
    std::map<std::string, int> seen;
    for (const auto& r : items) ++seen[r.name];
    // Books from before names were unique may hold two active items of one name.
    for (const auto& r : items) {
        out.ids.push_back(r.id);
        out.labels.push_back(seen[r.name] > 1
                                 ? r.name + " (" + r.unit + ", no. " + std::to_string(r.id) + ")"
                                 : r.name);
    }
    return out;
}

}  // namespace stock

namespace {

const char* const MOVE_NOTE =
    "Records quantities only: record the money of a purchase or sale on the Transactions "
    "screen, or as a bill or an invoice.";

// The same kind string picks the title here and goes to core::record_stock_move(), so its spelling
// matters; whatever is neither Purchase nor Production gets the sale title.
QString move_title(const std::string& kind) {
    if (kind == "Purchase") return "Purchase / stock in";
    if (kind == "Production") return "Record production";
    return "Sale / stock out";
}

}  // namespace

StockScreen::StockScreen(Desk& desk) : Screen(desk, "stock") {
    _header("📦  Items & Stock",
            "Produce, inputs and merchandise — purchases, production and sales quantities.");
    auto* bar = new QWidget(this);
    bar->setObjectName("stock_bar");
    auto* h = new Flow(bar);  // wraps in a narrow window
    h->setContentsMargins(24, 6, 24, 6);
    h->setSpacing(3);
    struct B {
        const char* name;
        const char* text;
        const QString* colour;
        std::function<void(StockScreen*)> act;
        bool records;
    };
    const B buttons[] = {
        {"btn_add_item", "＋ Add item", &theme::GREEN, [](StockScreen* s) { s->_dlg_add_item(); }, true},
        {"btn_purchase", "📥 Purchase / stock in", &theme::TEAL,
         [](StockScreen* s) { s->_dlg_move("Purchase"); }, true},
        {"btn_production", "🏭 Record production", &theme::TEAL,
         [](StockScreen* s) { s->_dlg_move("Production"); }, true},
        {"btn_sale", "📤 Sale / stock out", &theme::DARK, [](StockScreen* s) { s->_dlg_move("Sale"); },
         true},
        {"btn_production_report", "🧾 Production report", &theme::MUT,
         [](StockScreen* s) { s->_production_report(); }, false},
    };
    for (const B& b : buttons) {
        if (b.records && !may_record()) continue;
        auto act = b.act;
        auto* btn = _flat(bar, b.text, [this, act] { act(this); }, *b.colour);
        btn->setObjectName(b.name);
        h->addWidget(btn);
    }
    column()->addWidget(bar);
    viewer_note();
    table_ = theme::table(this,
                          {{"Item", 220},
                           {"Unit", 70},
                           {"In stock", 100, Qt::AlignRight},
                           {"Unit cost", 110, Qt::AlignRight},
                           {"Stock value", 130, Qt::AlignRight},
                           {"", 60}},
                          14, "stock_table");
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 6, 24, 4);
    wl->addWidget(table_);
    column()->addWidget(wrap, 1);
    total_ = theme::label(this, "", theme::ui(13, true), theme::TEAL);
    total_->setObjectName("stock_total");
    total_->setContentsMargins(28, 0, 28, 8);
    column()->addWidget(total_, 0, Qt::AlignRight);
}

void StockScreen::refresh() {
    if (!table_) return;
    table_->setRowCount(0);
    auto v = core::stock_valuation();
    for (const auto& r : v.rows)
        theme::add_row(table_, {q(r.name), q(r.unit), q(core::quantity_text(r.qty)), money(r.cost, false),
                                money(r.value, false), r.low ? "🔴 low" : ""});
    total_->setText("Total stock value:  " + money(v.total));
}

void StockScreen::_dlg_add_item() {
    Session& session = this->session();
    std::vector<Field> fields = {
        {"name", "Item name", FieldKind::text, std::string()},
        {"unit", "Unit (kg, bag, litre…)", FieldKind::text, std::string("kg")},
        {"cost", "Cost per unit", FieldKind::money, std::string("0")},
        {"price", "Selling price per unit", FieldKind::money, std::string("0")},
        {"qty", "Opening quantity", FieldKind::num, std::string("0")},
        {"reorder", "Low-stock alert level", FieldKind::num, std::string("0")},
        {"income", "Sales post to", FieldKind::account,
         form::with_none(form::acc_choices({"Income"}), "(the customer's or the invoice's)")},
        {"expense", "Purchases post to", FieldKind::account,
         form::with_none(form::acc_choices({"Expense"}), "(the supplier's or the bill's)")},
    };
    _form("Add item", fields, [&session](const FormValues& v) {
        core::require_record(session.role());
        if (v.text("name").empty()) return std::string("Enter a name.");
        core::OptId income = form::chosen_account(v, "income"), expense = form::chosen_account(v, "expense");
        core::tx([&] {
            core::Id id = core::add_item(v.text("name"), v.text("unit"), v.money("cost"), v.money("price"),
                                         v.num("qty"), v.num("reorder"));
            if (income || expense) core::set_item_accounts(id, income, expense);
        });
        return std::string();
    });
}

void StockScreen::_dlg_move(const std::string& kind) {
    AccChoices choices = stock::item_choices();
    if (choices.ids.empty()) {
        QMessageBox::information(owner(), core::APP_NAME, "Add an item first.");
        return;
    }
    Session& session = this->session();
    std::vector<Field> fields = {
        {"item", "Item", FieldKind::account, choices},
        {"qty", "Quantity", FieldKind::num, std::string()},
        {"date", "Date", FieldKind::date, core::today()},
    };
    bool purchase = kind == "Purchase";
    if (purchase)
        fields.push_back({"cost", "Unit cost (updates average cost)", FieldKind::money, std::string("0")});
    fields.push_back({"note", "Note", FieldKind::text, std::string()});
    QString title = move_title(kind);
    auto* dlg = _form(title, fields, [&session, kind, purchase](const FormValues& v) {
        core::require_record(session.role());
        if (!(v.num("qty") > 0)) return std::string("Enter a quantity.");
        if (!v.id("item")) return std::string("Choose an item.");
        core::record_stock_move(*v.id("item"), kind, v.num("qty"), purchase ? v.money("cost") : 0,
                                v.text("note"), v.text("date"), session.name());
        return std::string();
    });
    if (auto* heading = dlg->findChild<QLabel*>("form_heading")) {
        heading->setTextFormat(Qt::RichText);
        heading->setWordWrap(true);
        heading->setMaximumWidth(460);
        heading->setText(QString("%1<br><span style='font-size:10pt; font-weight:normal; color:%2'>%3</span>")
                             .arg(title.toHtmlEscaped(), theme::MUT, QString(MOVE_NOTE)));
        dlg->adjustSize();
    }
}

void StockScreen::_production_report() {
    QMessageBox::information(owner(), core::APP_NAME,
                             stock::production_text(core::fy_start(), core::today()));
}

QUORVEL_SCREEN("stock", StockScreen);
