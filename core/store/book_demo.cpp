// The sample company of the demo book, entered through the ordinary engine operations.
// Each step commits by itself; an error stops the seeding where it happens.
#include <chrono>
#include <cstdio>

#include "store/store.h"

namespace core {

namespace {

Id code(const char* c) { return required_account(c).id; }

// The sample's three months: from January of this year, or, early in the year, from the
// month three months back, so that every record lies before today and in the demo's
// financial year (which then starts with the first of those months).
class DemoMonths {
public:
    DemoMonths() {
        const std::string t = today();
        std::chrono::year_month now{std::chrono::year(std::stoi(t.substr(0, 4))),
                                    std::chrono::month(static_cast<unsigned>(std::stoi(t.substr(5, 2))))};
        std::chrono::year_month january{now.year(), std::chrono::January};
        first_ = now - std::chrono::months(3);
        if (first_ > january) first_ = january;
    }
    // Day `day` of the sample's month `month` (1 to 3).
    std::string date(int month, int day) const {
        auto ym = first_ + std::chrono::months(month - 1);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02u-%02d", static_cast<int>(ym.year()),
                      static_cast<unsigned>(ym.month()), day);
        return text;
    }

private:
    std::chrono::year_month first_;
};

void demo_settings(const DemoMonths& at) {
    set_setting("company_name", "Demo — Green Valley Agribusiness Ltd");
    set_setting("tin", "1000123456");
    set_setting("phone", "0700 000 000");
    set_setting("fy_start", at.date(1, 1));
}

void demo_entries(const DemoMonths& at) {
    record_capital(at.date(1, 5), 8000000_m, code("1010"), "Owner starting capital");
    record_expense(at.date(1, 10), 1200000_m, code("5010"), code("1010"), "Seeds & fertilizer");
    record_expense(at.date(2, 1), 400000_m, code("5200"), code("1010"), "Store rent Q1");
    record_income(at.date(2, 20), 2600000_m, code("4010"), code("1000"), "Maize sales — market day");
    record_income(at.date(3, 5), 1900000_m, code("4010"), code("1020"), "Beans sales via MoMo");
    record_expense(at.date(3, 6), 250000_m, code("5300"), code("1000"), "Transport to Kampala");
}

// "INV-0001" taken through the numbering when the counter would give it, so that the
// next invoice of the demo does not repeat the number.
std::string first_invoice_number() {
    const std::string wanted = "INV-0001";
    if (get_setting("invoice_prefix", "INV-") == "INV-" &&
        trim(get_setting("next_invoice_no", "1")) == "1")
        return next_invoice_number();
    return wanted;
}

void demo_documents(const DemoMonths& at) {
    Id buyer = add_contact("Kampala Grain Millers", "Customer", "0772 111 222", "", "1000567890");
    Id seller = add_contact("AgroInputs Uganda Ltd", "Supplier", "0752 333 444");
    create_invoice(at.date(3, 15), buyer, 3000000, code("4010"), 540000, "", first_invoice_number(),
                   "20 bags maize flour");
    create_bill(at.date(3, 18), seller, 800000, code("5010"), 0, "", "B-101", "Fertilizer restock");
    auto open = open_documents("Invoice");
    if (open.empty()) throw Error("The demo invoice is missing.");
    pay_document(open.front().id, 2000000, code("1010"), at.date(3, 25));
}

void demo_staff() {
    add_employee("Ruth Nakato", "Store manager", 800000_m, 0, "0701 222 333", "", "NSSF-4451");
    add_employee("Moses Opio", "Field officer", 500000_m);
}

// An item kept by an erasure (quantity 0) takes the opening stock instead of a second
// item of the same name.
Id demo_item(const std::string& name, Money cost, Money price, double qty, double reorder) {
    for (const auto& it : items())
        if (it.name == name) {
            record_stock_move(it.id, "Purchase", qty, cost, "Opening stock");
            return it.id;
        }
    return add_item(name, "kg", cost, price, qty, reorder);
}

void demo_stock() {
    Id maize = demo_item("Maize flour", 2000_m, 3500_m, 300, 50);
    record_stock_move(maize, "Production", 120, Money(), "Milling batch");
    record_stock_move(maize, "Sale", 180);
    demo_item("Beans", 2500_m, 4000_m, 150, 30);
}

}  // namespace

bool seed_demo_company() {
    if (q1("SELECT 1 FROM journal LIMIT 1")) return false;
    const DemoMonths at;
    demo_settings(at);
    demo_entries(at);
    demo_documents(at);
    demo_staff();
    demo_stock();
    add_asset("Milling machine", at.date(1, 5), 12000000_m, 5, Money());
    return true;
}

}  // namespace core
