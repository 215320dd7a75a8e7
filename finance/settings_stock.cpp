// The settings screen's block of switches for documents and stock: whether documents may take
// an item below zero, and whether the stock's value is kept in the ledger.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "settings.h"

using theme::q;

void SettingsScreen::stock_block(QVBoxLayout* body) {
    auto* g = group(body, "  📦  Documents && stock  ", theme::INK, "stock_group");
    auto* v = new QVBoxLayout(g);
    struct Switch {
        const char* key;
        const char* label;
    };
    for (const Switch& sw : {Switch{"allow_negative_stock",
                                    "Allow invoices to sell more than is in stock"},
                             Switch{"stock_in_ledger",
                                    "Keep stock in the ledger (1200 Inventory, 5000 Cost of Goods Sold)"}}) {
        auto* box = new QCheckBox(sw.label, g);
        box->setObjectName(q(std::string("switch_") + sw.key));
        box->setFont(theme::ui(10));
        box->setChecked(core::book_switch(sw.key));
        box->setEnabled(may_record());
        const std::string key = sw.key;
        connect(box, &QCheckBox::clicked, this, [this, key](bool on) { set_switch(key, on); });
        switches_[key] = box;
        v->addWidget(box);
    }
}

void SettingsScreen::set_switch(const std::string& key, bool on) {
    if (key == "stock_in_ledger" && on && !core::book_switch(key)) {
        auto answer = QMessageBox::question(
            this, core::APP_NAME,
            QString("Keep stock in the ledger? The stock's value today (%1) is brought into "
                    "1200 Inventory against 3100 Retained Earnings, and from now on sales and "
                    "purchases of items post their cost.")
                .arg(theme::money(core::stock_valuation().total)));
        if (answer != QMessageBox::Yes) on = false;
    }
    guarded([&] { core::set_book_switch(key, on ? "on" : "off", user()); });
    if (auto box = switches_[key]) box->setChecked(core::book_switch(key));
}
