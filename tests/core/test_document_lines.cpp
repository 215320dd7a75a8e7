// Documents of lines: each line worked to the cent, totals by VAT category, the entry a
// document posts, its stock, payment terms, quotations turned into invoices, and the books
// stored before documents had lines.
#include <filesystem>
#include <random>

#include "book_fixture.h"
#include "error_text.h"
#include "posted_lines.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;
using testing_support::Posted;
using testing_support::posted;

namespace {

Money m(const char* text) { return *Money::parse(text); }

DocumentLineInput line(const std::string& desc, double qty, const char* price,
                       const std::string& category = "standard") {
    DocumentLineInput l;
    l.description = desc;
    l.qty = qty;
    l.unit_price = m(price);
    l.vat_category = category;
    return l;
}

// (code, debit, credit) of an entry's lines in posting order.

Money balance_of(const std::string& code) {
    return _sum("SELECT SUM(l.debit) - SUM(l.credit) FROM journal_lines l "
                "JOIN journal j ON j.id = l.journal_id JOIN accounts a ON a.id = l.account_id "
                "WHERE j.voided = 0 AND a.code = ?",
                {code});
}

Money valuation() {
    Money total;
    for (const auto& r : stock_valuation().rows) total += r.value;
    return total;
}

}  // namespace

class DocumentLines : public BookTest {
protected:
    Id customer() { return add_contact("Kato Farm Supplies", "Customer", "", "", "1000123456"); }
    Id supplier() { return add_contact("AgroInputs Uganda Ltd", "Supplier"); }
    DocumentInput invoice(std::vector<DocumentLineInput> lines, bool inclusive = false) {
        DocumentInput in;
        in.doc_date = "2026-06-10";
        in.contact_id = customer_id ? customer_id : (customer_id = customer());
        in.lines = std::move(lines);
        in.prices_include_vat = inclusive;
        return in;
    }
    Id customer_id = 0;
};

// Each line's figures worked by hand: net, VAT and gross to the cent, once per line.
TEST_F(DocumentLines, EachLineIsWorkedOnceToTheCent) {
    auto pct = [](DocumentLineInput l, double p) { l.discount_pct = p; return l; };
    auto off = [](DocumentLineInput l, const char* a) { l.discount = m(a); return l; };
    struct Case {
        const char* what;
        DocumentLineInput in;
        bool inclusive;
        const char *net, *vat, *gross;
    } cases[] = {
        {"20 bags at 45,000", line("Maize flour 50 kg", 20, "45000"), false, "900000.00", "162000.00", "1062000.00"},
        {"2.5 kg at 1,333.33", line("Beans", 2.5, "1333.33"), false, "3333.33", "600.00", "3933.33"},
        {"VAT-inclusive round", line("Sprayer", 1, "118000"), true, "100000.00", "18000.00", "118000.00"},
        {"VAT-inclusive odd", line("Seed", 3, "999.99"), true, "2542.35", "457.62", "2999.97"},
        {"10 % off, exempt", pct(line("Beans", 5, "2500", "exempt"), 10), false, "11250.00", "0.00", "11250.00"},
        {"500 off, zero-rated", off(line("Export maize", 4, "1000", "zero-rated"), "500"), false, "3500.00", "0.00", "3500.00"},
        {"deemed: shown, not charged", line("Project supply", 10, "10000", "deemed"), false, "100000.00", "18000.00", "100000.00"},
        {"inclusive, exempt", line("Milk", 3, "1500", "exempt"), true, "4500.00", "0.00", "4500.00"},
        {"a third of a shilling", line("Grain", 1, "0.3333"), false, "0.33", "0.06", "0.39"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentTotals t = document_totals(invoice({c.in}, c.inclusive));
        ASSERT_EQ(t.lines.size(), 1u);
        EXPECT_EQ(t.lines[0].net.fixed2(), c.net);
        EXPECT_EQ(t.lines[0].vat.fixed2(), c.vat);
        EXPECT_EQ(t.lines[0].gross.fixed2(), c.gross);
    }
}

TEST_F(DocumentLines, TotalsByCategoryAndTheEntryAreWhatTheLinesSay) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 50);
    Id beans = add_item("Beans", "kg", 1500, 2500, 40);
    auto l1 = line("", 20, "45000");
    l1.item_id = flour;
    auto l2 = line("", 5, "2500", "exempt");
    l2.item_id = beans;
    l2.account_id = acc("4010");
    auto l3 = line("Delivery", 1, "20000");
    l3.account_id = acc("4020");
    auto l4 = line("Project bags", 2, "45000", "deemed");
    DocumentInput in = invoice({l1, l2, l3, l4});
    DocumentTotals t = document_totals(in);
    EXPECT_EQ(t.net.fixed2(), "1022500.00");
    EXPECT_EQ(t.vat.fixed2(), "165600.00");
    EXPECT_EQ(t.deemed_vat.fixed2(), "16200.00");
    EXPECT_EQ(t.total.fixed2(), "1188100.00");
    ASSERT_EQ(t.by_category.size(), 3u);
    EXPECT_EQ(t.by_category[0], (VatCategoryTotal{"standard", 0.18, m("920000"), m("165600")}));
    EXPECT_EQ(t.by_category[1], (VatCategoryTotal{"exempt", 0, m("12500"), Money()}));
    EXPECT_EQ(t.by_category[2], (VatCategoryTotal{"deemed", 0.18, m("90000"), m("16200")}));

    Id id = create_invoice(in);
    auto doc = document_for_print(id);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->document.number, "INV-0001");
    EXPECT_EQ(doc->document.total, 1188100.0);
    EXPECT_EQ(doc->document.vat, 165600.0);
    EXPECT_EQ(doc->lines.size(), 4u);
    EXPECT_EQ(doc->lines[0].description, "Maize flour");
    EXPECT_EQ(doc->lines[0].unit, "bag");
    // receivable for the total, each income account for its lines' net, VAT for what is charged
    EXPECT_EQ(posted(*doc->document.journal_id),
              (Posted{{"1100", "1188100.00", "0.00"},
                      {"4000", "0.00", "990000.00"},
                      {"4010", "0.00", "12500.00"},
                      {"4020", "0.00", "20000.00"},
                      {"2100", "0.00", "165600.00"}}));
    // the stock fell by the items sold
    EXPECT_EQ(items()[1].name, "Maize flour");
    EXPECT_EQ(items()[1].qty, 30);
    EXPECT_EQ(items()[0].qty, 35);
    EXPECT_EQ(q1("SELECT note FROM stock_moves WHERE kind = 'Sale' LIMIT 1")->s("note"), "INV-0001");
}

TEST_F(DocumentLines, LinesAreRefusedWithTheirNumber) {
    Id item = add_item("Maize flour", "bag");
    auto both = line("Seed", 1, "100");
    both.discount = m("1");
    both.discount_pct = 5;
    auto too_much = line("Seed", 1, "100");
    too_much.discount = m("101");
    auto over = line("Seed", 1, "100");
    over.discount_pct = 101;
    auto ghost = line("", 1, "100");
    ghost.item_id = item + 100;
    auto wrong_account = line("Seed", 1, "100");
    wrong_account.account_id = acc("1000");
    struct Case {
        std::vector<DocumentLineInput> lines;
        std::string message;
    } cases[] = {
        {{}, "A document needs at least one line."},
        {{line("Seed", 1, "100"), line("", 1, "100")}, "Line 2: Give the line a description or an item."},
        {{line("Seed", 0, "100")}, "Line 1: The quantity must be greater than zero: 0"},
        {{line("Seed", 1, "-5")}, "Line 1: The unit price must not be negative: -5"},
        {{line("Seed", 1, "100", "reduced")}, "Line 1: The VAT category is standard, zero-rated, exempt or deemed, not reduced."},
        {{both}, "Line 1: Give the discount as an amount or as a percentage, not both."},
        {{too_much}, "Line 1: The discount is more than the line's amount."},
        {{over}, "Line 1: A discount cannot be more than 100 %."},
        {{ghost}, "Line 1: Item " + std::to_string(item + 100) + " does not exist."},
        {{wrong_account}, "Line 1: Account 1000 is not an account of type Income."},
        {{line("Seed", 1, "0")}, "The amount must be greater than zero: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string got = error_of([&] { create_invoice(invoice(c.lines)); });
        EXPECT_EQ(got, c.message);
    }
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM documents")->i("n"), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal")->i("n"), 0);
}

TEST_F(DocumentLines, AShortfallRefusesTheWholeDocument) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 5);
    auto l1 = line("Delivery", 1, "20000");
    auto l2 = line("", 8, "45000");
    l2.item_id = flour;
    EXPECT_EQ(error_of([&] { create_invoice(invoice({l1, l2})); }),
              "Line 2: Only 5 bag in stock.");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM documents")->i("n"), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM journal")->i("n"), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_moves")->i("n"), 1);  // the opening stock
    EXPECT_EQ(get_setting("next_invoice_no", "1"), "1");
    EXPECT_EQ(items()[0].qty, 5);

    set_setting("allow_negative_stock", "1");
    create_invoice(invoice({l1, l2}));
    EXPECT_EQ(items()[0].qty, -3);
}

TEST_F(DocumentLines, ABillBuysItemsAtTheirNetUnitCost) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 10);
    DocumentInput in;
    in.doc_date = "2026-06-10";
    in.contact_id = supplier();
    in.number = "B-77";
    auto l = line("", 10, "36000");
    l.item_id = flour;
    auto fuel = line("Transport", 1, "50000", "exempt");
    fuel.account_id = acc("5300");
    in.lines = {l, fuel};
    Id id = create_bill(in);
    EXPECT_EQ(items()[0].qty, 20);
    EXPECT_EQ(items()[0].cost_price, 33000);  // (10 x 30,000 + 10 x 36,000) / 20
    auto doc = document_for_print(id);
    EXPECT_EQ(posted(*doc->document.journal_id),
              (Posted{{"5000", "360000.00", "0.00"},
                      {"5300", "50000.00", "0.00"},
                      {"2100", "64800.00", "0.00"},
                      {"2000", "0.00", "474800.00"}}));
    // the supplier's number again asks first
    EXPECT_THROW(create_bill(in), NeedsConfirmation);
}

TEST_F(DocumentLines, DueDateFromTheTermsAndAgingUsesIt) {
    Id c = customer();
    customer_id = c;
    set_contact_terms(c, 30);
    struct Case {
        std::optional<int> terms;
        std::string due, expected;
    } cases[] = {
        {std::nullopt, "", "2026-07-10"},  // the contact's 30 days
        {14, "", "2026-06-24"},            // the document's own terms
        {14, "2026-06-30", "2026-06-30"},  // a due date given wins
        {0, "", "2026-06-10"},
    };
    for (const auto& k : cases) {
        DocumentInput in = invoice({line("Seed", 1, "1000")});
        in.terms_days = k.terms;
        in.due_date = k.due;
        Id id = create_invoice(in);
        EXPECT_EQ(document_for_print(id)->document.due_date, k.expected);
    }
    EXPECT_EQ(error_of([&] { set_contact_terms(c, 4000); }),
              "Payment terms are a number of days from 0 to 3650.");
    DocumentInput early = invoice({line("Seed", 1, "1000")});
    early.due_date = "2026-06-01";
    EXPECT_EQ(error_of([&] { create_invoice(early); }), "The due date is before the document's date.");
    // due 2026-07-10, aged on 2026-08-20: 41 days past due
    Aging a = aged_documents("Invoice", "2026-08-20");
    bool found = false;
    for (const auto& r : a.rows)
        if (r.number == "INV-0001") {
            found = true;
            EXPECT_EQ(r.days, 41);
            EXPECT_EQ(r.bucket, "d31_60");
        }
    EXPECT_TRUE(found);
}

TEST_F(DocumentLines, AConvertedQuotationKeepsItsLines) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 50);
    auto l1 = line("", 4, "45000");
    l1.item_id = flour;
    auto l2 = line("Delivery", 1, "11800");
    DocumentInput in = invoice({l1, l2}, true);
    in.due_date = "2026-07-01";
    Id quote = create_quote(in);
    EXPECT_EQ(document_for_print(quote)->document.number, "Q-0001");
    EXPECT_EQ(items()[0].qty, 50);  // a quotation moves no stock
    Id inv = convert_quote(quote, acc("4010"));
    auto q_lines = document_lines(quote), i_lines = document_lines(inv);
    ASSERT_EQ(i_lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(i_lines[i].net, q_lines[i].net);
        EXPECT_EQ(i_lines[i].vat, q_lines[i].vat);
        EXPECT_EQ(i_lines[i].item_id, q_lines[i].item_id);
        EXPECT_EQ(i_lines[i].account_id, acc("4010"));
    }
    EXPECT_TRUE(document_for_print(inv)->document.prices_include_vat);
    EXPECT_EQ(items()[0].qty, 46);
}

// Whatever documents move stock, the inventory account shows what the stock is worth.
TEST_F(DocumentLines, StockInTheLedgerKeepsInventoryEqualToTheValuation) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 12);
    Id beans = add_item("Beans", "kg", m("1333.33"), m("2500"), 7.5);
    set_stock_in_ledger(true);
    EXPECT_TRUE(stock_in_ledger());
    EXPECT_EQ(balance_of("1200"), valuation());
    EXPECT_EQ(balance_of("1200").fixed2(), "369999.98");
    Id cust = customer(), supp = supplier();
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_real_distribution<double> amount(0.5, 9.5);
    std::vector<Id> invoices, bills;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        Id item = step % 2 ? flour : beans;
        double qty = std::round(amount(rng) * 4) / 4;  // quarters
        DocumentInput in;
        in.doc_date = "2026-06-10";
        auto l = line("", qty, step % 3 ? "1333.33" : "36999.99");
        l.item_id = item;
        in.lines = {l};
        switch (pick(rng)) {
        case 0:
        case 1:
            in.contact_id = supp;
            bills.push_back(create_bill(in));
            break;
        case 2:
            in.contact_id = cust;
            try {
                invoices.push_back(create_invoice(in));
            } catch (const Error&) {
                // short of stock: nothing written
            }
            break;
        case 4: {
            // a movement made by hand: an adjustment either way, production, a sale
            static const char* kinds[] = {"Adjustment", "Production", "Sale", "Purchase"};
            const char* kind = kinds[step % 4];
            double q = std::string(kind) == "Adjustment" && step % 3 ? -qty / 2 : qty;
            try {
                record_stock_move(item, kind, q, std::string(kind) == "Purchase" ? m("1250.5") : Money(),
                                  "by hand", "2026-06-10");
            } catch (const Error&) {
                // short of stock: nothing written
            }
            if (step == 30) add_item("Sunflower oil", "litre", m("8333.33"), m("9000"), 3);
            break;
        }
        default: {
            auto& from = step % 2 || bills.empty() ? invoices : bills;
            if (from.empty()) break;
            CreditNoteInput note;
            note.document_id = from[static_cast<std::size_t>(step) % from.size()];
            note.doc_date = "2026-06-11";
            note.reason = "Return, expiry or damage";
            auto ls = document_lines(note.document_id);
            note.lines = {{ls[0].id, ls[0].qty / 2}};
            try {
                create_credit_note(note);
            } catch (const Error&) {
                // already credited, or the stock to return is gone
            }
        }
        }
        ASSERT_EQ(balance_of("1200"), valuation());
    }
    EXPECT_GT(invoices.size(), 5u);
    EXPECT_GT(q1("SELECT COUNT(*) AS n FROM journal WHERE source = 'Stock'")->i("n"), 5);
    auto tb = trial_balance();
    EXPECT_EQ(tb.total_debit, tb.total_credit);
}

// A book stored when a document was one amount reads as one line; its figures stay.
TEST_F(DocumentLines, OlderDocumentsReadAsOneLineWithTheirFigures) {
    close_db();
    std::filesystem::copy_file(std::string(QUORVEL_FIXTURES) + "/book_v3.db", book(),
                               std::filesystem::copy_options::overwrite_existing);
    init_db();
    struct Case {
        const char* number;
        const char *net, *vat, *total, *category, *account;
    } cases[] = {
        {"INV-0001", "12345.26", "2222.15", "14567.40", "standard", "4010"},
        {"INV-0002", "1000000.33", "180000.06", "1180000.39", "standard", "4010"},
        {"B-7", "800000.50", "144000.09", "944000.59", "standard", "5010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto d = q1("SELECT id, total FROM documents WHERE number = ?", {c.number});
        ASSERT_TRUE(d);
        auto lines = document_lines(d->i("id"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].net + lines[0].vat, lines[0].gross);
        EXPECT_EQ(lines[0].gross, d->m("total"));
        EXPECT_EQ(lines[0].gross.fixed2(), c.total);
        EXPECT_EQ(lines[0].vat.fixed2(), c.vat);
        EXPECT_EQ(lines[0].net.fixed2(), c.net);
        EXPECT_EQ(lines[0].vat_category, c.category);
        ASSERT_TRUE(lines[0].account_id);
        EXPECT_EQ(account(*lines[0].account_id)->code, c.account);
        EXPECT_EQ(lines[0].qty, 1);
    }
    EXPECT_EQ(q1("PRAGMA foreign_key_check"), std::nullopt);
}

TEST_F(DocumentLines, AmountsInWords) {
    struct Case {
        const char *amount, *words;
    } cases[] = {
        {"1098100", "One million ninety-eight thousand one hundred Uganda shillings only"},
        {"0", "Zero Uganda shillings only"},
        {"15", "Fifteen Uganda shillings only"},
        {"100000000", "One hundred million Uganda shillings only"},
        {"2000013.5", "Two million thirteen Uganda shillings and fifty cents only"},
        {"999999.999", "One million Uganda shillings only"},
        {"-42", "Minus forty-two Uganda shillings only"},
    };
    for (const auto& c : cases) EXPECT_EQ(amount_in_words(m(c.amount)), c.words) << c.amount;
    // another book currency is named in words when the program knows them, else by its code
    set_setting("currency", "KES");
    EXPECT_EQ(amount_in_words(m("21.07")), "Twenty-one Kenya shillings and seven cents only");
    set_setting("currency", "XAF");
    EXPECT_EQ(amount_in_words(m("21.07")), "Twenty-one XAF and 07/100 only");
}

// A discount as typed: a percentage with "%", else an amount; the line's figures follow it.
TEST_F(DocumentLines, ADiscountIsTypedAsAnAmountOrAPercentage) {
    struct Case {
        const char* typed;
        bool read;
        const char* amount;  // the discount the worked line takes off 3 x 1,000
    } cases[] = {{"10%", true, "300.00"}, {" 12.5 % ", true, "375.00"},
                 {"250", true, "250.00"}, {"1,000.50", true, "1000.50"}, {"", true, "0.00"},
                 {"ten", false, ""}, {"%", false, ""}, {"10%%", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DocumentLineInput l = line("Milling", 3, "1000");
        EXPECT_EQ(parse_discount(c.typed, l), c.read);
        if (!c.read) continue;
        EXPECT_EQ(document_totals(invoice({l})).lines[0].discount.fixed2(), c.amount);
    }
}

// By hand, a movement posts only with the stock in the ledger: opening stock against retained
// earnings, the rest against cost of goods sold; a movement the ledger refuses is not made.
TEST_F(DocumentLines, HandMadeMovementsPostTheirValueWithTheStockInTheLedger) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 10);
    record_stock_move(flour, "Adjustment", -1, {}, "torn bag", "2026-06-01");
    EXPECT_FALSE(q1("SELECT 1 FROM journal"));
    set_stock_in_ledger(true);
    Id beans = add_item("Beans", "kg", m("1333.33"), m("2500"), 7.5);
    EXPECT_EQ(posted(q1("SELECT MAX(id) AS id FROM journal")->i("id")),
              (Posted{{"1200", "9999.98", "0.00"}, {"3100", "0.00", "9999.98"}}));
    record_stock_move(beans, "Adjustment", -2.5, {}, "spilt", "2026-06-02");
    EXPECT_EQ(posted(q1("SELECT MAX(id) AS id FROM journal")->i("id")),
              (Posted{{"5000", "3333.33", "0.00"}, {"1200", "0.00", "3333.33"}}));
    record_stock_move(flour, "Purchase", 5, m("36000"), "", "2026-06-03");
    EXPECT_EQ(posted(q1("SELECT MAX(id) AS id FROM journal")->i("id")),
              (Posted{{"1200", "180000.00", "0.00"}, {"5000", "0.00", "180000.00"}}));
    EXPECT_EQ(balance_of("1200"), valuation());
    // nothing of a movement dated in a closed period
    set_lock_date("2026-06-30", "admin");
    const double before = items()[1].qty;
    EXPECT_EQ(error_of([&] { record_stock_move(flour, "Sale", 2, {}, "", "2026-06-15"); }),
              "The books are closed up to 2026-06-30.");
    EXPECT_EQ(items()[1].qty, before);
    EXPECT_EQ(balance_of("1200"), valuation());
}

// A line's account: its own, else its item's of the document's side, else the contact's of
// that side, else the document's, else the side's default.
TEST_F(DocumentLines, ALineTakesItsAccountFromTheItemThenTheContactThenTheDocument) {
    Id flour = add_item("Maize flour", "bag", 30000, 45000, 50);
    Id seed = add_item("Seed", "kg", 100, 200, 0);
    set_item_accounts(flour, acc("4010"), acc("5010"));
    Id shop = add_contact("Gulu shop");
    set_contact_account(shop, acc("4020"));
    Id plain = add_contact("Walk-in");
    struct Case {
        const char* doctype;
        Id item;  // 0: a free line
        Id contact;
        const char* line_account;  // "": none
        const char* doc_account;
        const char* want;
    } cases[] = {
        {"Invoice", flour, shop, "4000", "", "4000"},    // its own first
        {"Invoice", flour, shop, "", "4000", "4010"},    // then its item's
        {"Invoice", seed, shop, "", "4000", "4020"},     // an item without: the contact's
        {"Invoice", 0, shop, "", "4000", "4020"},
        {"Invoice", 0, plain, "", "4010", "4010"},       // then the document's
        {"Invoice", 0, plain, "", "", "4000"},           // then the side's
        {"Bill", flour, shop, "", "5200", "5010"},       // a bill takes the item's expense account
        {"Bill", seed, shop, "", "5200", "5200"},        // the contact's is an income account
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doctype) + " " + c.want);
        DocumentInput in = invoice({line("Goods", 1, "1000")});
        in.contact_id = c.contact;
        if (c.item) in.lines[0].item_id = c.item;
        if (*c.line_account) in.lines[0].account_id = acc(c.line_account);
        if (*c.doc_account) in.account_id = acc(c.doc_account);
        auto t = document_totals(in, c.doctype);
        EXPECT_EQ(account(*t.lines[0].account_id)->code, c.want);
    }
    EXPECT_EQ(items()[0].income_account_id, acc("4010"));
    EXPECT_EQ(contacts()[0].account_id, acc("4020"));
    EXPECT_EQ(error_of([&] { set_item_accounts(flour, acc("5010"), std::nullopt); }),
              "Account 5010 is not an account of type Income.");
    EXPECT_EQ(error_of([&] { set_contact_account(shop, acc("1000")); }),
              "Account 1000 is not an account of type Income or Expense.");
    EXPECT_EQ(error_of([] { set_item_accounts(4242, std::nullopt, std::nullopt); }), "Item 4242 does not exist.");
    set_contact_account(shop, std::nullopt);
    EXPECT_EQ(contacts()[0].account_id, std::nullopt);
}
