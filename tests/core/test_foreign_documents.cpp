// Invoices and bills in US dollars: their lines in dollars, the entry in shillings at the
// document's rate with the receivable (payable) kept in dollars, payments in dollars at their
// own rate with the exchange gain or loss realised, part payments, credit notes in the
// document's currency, and a revaluation of what is still open that a payment does not repeat.
#include <algorithm>
#include <functional>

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

DocumentLineInput line(const char* price, double qty = 1, const char* category = "exempt") {
    DocumentLineInput l;
    l.description = "Green coffee";
    l.unit_price = m(price);
    l.qty = qty;
    l.vat_category = category;
    return l;
}
}  // namespace

class ForeignDocuments : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        usd_bank = add_account("1030", "Dollar Account", "Asset", "Current Asset", true);
        set_account_currency(usd_bank, "USD", "admin");
        buyer = add_contact("Hamburg Coffee Importers");
    }
    DocumentInput usd(std::vector<DocumentLineInput> lines, std::optional<double> rate = 3700,
                      const char* date = "2026-06-10") {
        DocumentInput in;
        in.doc_date = date;
        in.contact_id = buyer;
        in.lines = std::move(lines);
        in.currency = "usd";
        in.fx_rate = rate;
        return in;
    }
    Document doc(Id id) { return document_for_print(id)->document; }
    Id journal_of(Id id) { return *doc(id).journal_id; }
    // (foreign, base) of an account, normal direction
    ForeignBalance held(const char* code) { return foreign_balance(acc(code)); }
    Money gains() {
        return _sum("SELECT SUM(l.credit) - SUM(l.debit) FROM journal_lines l JOIN journal j "
                    "ON j.id = l.journal_id JOIN accounts a ON a.id = l.account_id "
                    "WHERE a.code = '4300' AND j.voided = 0");
    }
    Id usd_bank = 0, buyer = 0;
};

// Each line converted once at the document's rate; the receivable (payable) and the VAT are
// the whole's amounts at the rate, and the cent their parts' rounding leaves falls on the
// largest line.
TEST_F(ForeignDocuments, TheEntryIsInShillingsAtTheDocumentsRate) {
    struct Case {
        const char* name;
        bool bill;
        std::vector<DocumentLineInput> lines;
        double rate;
        Money total;  // in dollars
        Posted entry;
    } cases[] = {
        {"one standard line", false, {line("1000", 1, "standard")}, 3700, m("1180"),
         {{"1101", "4366000.00", "0.00"}, {"4000", "0.00", "3700000.00"}, {"2100", "0.00", "666000.00"}}},
        // 370.35 and 19.99 at 3,712.5 are 1,374,924.38 and 74,212.88, a cent more than the
        // whole net 390.34's 1,449,137.25: the larger line gives it back
        {"a cent of rounding", false, {line("123.45", 3, "standard"), line("19.99")}, 3712.5, m("457"),
         {{"1101", "1696612.50", "0.00"}, {"4000", "0.00", "1449137.25"}, {"2100", "0.00", "247475.25"}}},
        {"a bill", true, {line("200", 1, "standard")}, 3650.5, m("236"),
         {{"5000", "730100.00", "0.00"}, {"2100", "131418.00", "0.00"}, {"2001", "0.00", "861518.00"}}},
    };
    for (auto& c : cases) {
        DocumentInput in = usd(c.lines, c.rate);
        if (c.bill) in.account_id = acc("5000");
        Id id = c.bill ? create_bill(in) : create_invoice(in);
        Document d = doc(id);
        EXPECT_EQ(d.currency, "USD") << c.name;
        EXPECT_EQ(d.fx_rate, c.rate) << c.name;
        EXPECT_EQ(d.total, c.total) << c.name;  // the document speaks dollars
        EXPECT_EQ(posted(*d.journal_id), c.entry) << c.name;
        EXPECT_EQ(d.base_total, d.base_open) << c.name;
        // the lines stay in dollars
        EXPECT_EQ(document_lines(id).front().unit_price, c.lines.front().unit_price) << c.name;
    }
    // the receivable and the payable are kept in dollars on accounts of their own
    EXPECT_EQ(account_currency(acc("1101")), "USD");
    EXPECT_EQ(account(acc("1101"))->name, "Accounts Receivable USD");
    EXPECT_EQ(account_currency(acc("2001")), "USD");
    EXPECT_EQ(held("1101"), (ForeignBalance{m("1637"), m("6062612.50")}));
    EXPECT_EQ(held("2001"), (ForeignBalance{m("236"), m("861518")}));
    // the VAT return counts each line's shillings as posted
    auto vat = ura_vat_return("2026-06-01", "2026-06-30");
    auto line_of = [&](const char* code) {
        return *std::find_if(vat.lines.begin(), vat.lines.end(), [&](const VatReturnLine& l) { return l.line == code; });
    };
    EXPECT_EQ(vat.output_tax, m("913475.25"));
    EXPECT_EQ(line_of("C3").amount, m("74212.88"));                  // 19.99 dollars, exempt
    EXPECT_EQ(line_of("C4").amount, m("3700000") + m("1374924.37"));  // the cent given back
    EXPECT_EQ(line_of("D13").vat, m("131418"));

    // with no rate given the book's rate for the day; the dollar receivable made is used again
    set_exchange_rate("USD", "2026-06-01", 3690);
    Id again = create_invoice(usd({line("10")}, std::nullopt));
    EXPECT_EQ(doc(again).fx_rate, 3690);
    EXPECT_EQ(posted(journal_of(again)).front(), std::make_tuple("1101", "36900.00", "0.00"));
}

TEST_F(ForeignDocuments, WhatIsRefused) {
    struct Case {
        std::function<void()> run;
        std::string error;
    } cases[] = {
        {[&] { create_invoice(usd({line("10")}, std::nullopt)); }, "The exchange rate of USD on 2026-06-10 is missing."},
        {[&] {
             DocumentInput in = usd({line("10")});
             in.currency = "";
             create_invoice(in);
         },
         "An exchange rate needs the currency it is for."},
        {[&] {
             DocumentInput in = usd({line("10")});
             in.currency = "dollars";
             create_invoice(in);
         },
         "A currency is a three-letter code, e.g. USD: dollars"},
        {[&] { create_invoice(usd({line("10")}, -2)); }, "The exchange rate must be greater than zero: -2"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.run), c.error);
    EXPECT_TRUE(open_documents("Invoice").empty());

    Id inv = create_invoice(usd({line("1000")}));
    Id eur = add_account("1040", "Euro Account", "Asset", "Current Asset", true);
    set_account_currency(eur, "EUR", "admin");
    EXPECT_EQ(error_of([&] { pay_document(inv, 1200, usd_bank, "2026-06-20", "", 3700); }),
              "Payment (USD 1,200) exceeds the balance owed (USD 1,000).");
    EXPECT_EQ(error_of([&] { pay_document(inv, 100, eur, "2026-06-20", "", 3700); }),
              "Account 1040 is kept in EUR; " + doc(inv).number + " is in USD.");
    EXPECT_EQ(error_of([&] { pay_document(inv, 100, usd_bank, "2026-06-20"); }),
              "The exchange rate of USD on 2026-06-20 is missing.");
    Id ugx = create_invoice("2026-06-10", buyer, 1000, acc("4000"), 0, "", "INV-0100");
    EXPECT_EQ(error_of([&] { pay_document(ugx, 100, acc("1010"), "2026-06-20", "", 3700); }),
              doc(ugx).number + " is in UGX: a payment on it takes no exchange rate.");
    EXPECT_EQ(error_of([&] { pay_document(ugx, 100, usd_bank, "2026-06-20"); }),
              "Account 1030 is kept in USD; " + doc(ugx).number + " is in UGX.");
    EXPECT_EQ(doc(inv).paid, 0);
}

// Paid at a higher rate the dollars bring more shillings than were booked: a gain; at a lower
// one a loss; on a bill the other way round.
TEST_F(ForeignDocuments, APaymentRealisesTheGainOrLossOfItsRate) {
    struct Case {
        bool bill;
        double pay_rate;
        Posted entry;
        const char* gain;
    } cases[] = {
        {false, 3750, {{"1030", "3750000.00", "0.00"}, {"1101", "0.00", "3700000.00"}, {"4300", "0.00", "50000.00"}}, "50000"},
        {false, 3650, {{"1030", "3650000.00", "0.00"}, {"1101", "0.00", "3700000.00"}, {"4300", "50000.00", "0.00"}}, "-50000"},
        {true, 3750, {{"2001", "3700000.00", "0.00"}, {"1030", "0.00", "3750000.00"}, {"4300", "50000.00", "0.00"}}, "-50000"},
        {false, 3700, {{"1030", "3700000.00", "0.00"}, {"1101", "0.00", "3700000.00"}}, "0"},
    };
    Money total_gain;
    for (const auto& c : cases) {
        DocumentInput in = usd({line("1000")});
        if (c.bill) in.account_id = acc("5000");
        Id id = c.bill ? create_bill(in) : create_invoice(in);
        pay_document(id, 1000, usd_bank, "2026-06-20", "", c.pay_rate);
        Id pay = q1("SELECT MAX(id) AS id FROM journal")->i("id");
        EXPECT_EQ(posted(pay), c.entry) << c.pay_rate;
        total_gain += m(c.gain);
        EXPECT_EQ(gains(), total_gain) << c.pay_rate;
        EXPECT_EQ(doc(id).status, "Paid");
        EXPECT_EQ(doc(id).base_open, Money());
    }
    // nothing is left on the dollar receivable and payable, in either currency
    EXPECT_EQ(held("1101"), ForeignBalance{});
    EXPECT_EQ(held("2001"), ForeignBalance{});
    EXPECT_EQ(held("1030"), (ForeignBalance{m("2000"), m("7350000")}));
    // the payment's entry names its dollars and rate
    EXPECT_EQ(q1("SELECT memo FROM journal ORDER BY id DESC LIMIT 1")->s("memo"),
              "Payment for " + doc(q1("SELECT MAX(id) AS id FROM documents")->i("id")).number +
                  " (USD 1,000.00 @ 3,700)");
}

// Part payments settle the base in proportion and the last the rest; voiding one puts its
// dollars and shillings back on the invoice; the aging shows both currencies.
TEST_F(ForeignDocuments, PartPaymentsAndTheirVoid) {
    Id inv = create_invoice(usd({line("1000")}));
    pay_document(inv, 400, usd_bank, "2026-06-20", "", 3720);
    Id first = q1("SELECT MAX(id) AS id FROM journal")->i("id");
    EXPECT_EQ(posted(first), (Posted{{"1030", "1488000.00", "0.00"}, {"1101", "0.00", "1480000.00"},
                                     {"4300", "0.00", "8000.00"}}));
    EXPECT_EQ(doc(inv).status, "Part");
    EXPECT_EQ(doc(inv).base_open, m("2220000"));

    Aging aging = aged_documents("Invoice", "2026-06-25");
    ASSERT_EQ(aging.rows.size(), 1u);
    EXPECT_EQ(aging.rows[0].currency, "USD");
    EXPECT_EQ(aging.rows[0].owed_foreign, m("600"));
    EXPECT_EQ(aging.rows[0].owed, 2220000);
    EXPECT_EQ(aging.total, 2220000);

    pay_document(inv, 600, usd_bank, "2026-06-28", "", 3690);
    Id second = q1("SELECT MAX(id) AS id FROM journal")->i("id");
    EXPECT_EQ(posted(second), (Posted{{"1030", "2214000.00", "0.00"}, {"1101", "0.00", "2220000.00"},
                                      {"4300", "6000.00", "0.00"}}));
    EXPECT_EQ(held("1101"), ForeignBalance{});
    EXPECT_EQ(gains(), m("2000"));

    void_journal(second);
    EXPECT_EQ(doc(inv).paid, 400);
    EXPECT_EQ(doc(inv).status, "Part");
    EXPECT_EQ(doc(inv).base_open, m("2220000"));
    EXPECT_EQ(held("1101"), (ForeignBalance{m("600"), m("2220000")}));
    pay_document(inv, 600, usd_bank, "2026-06-29", "", 3700);
    EXPECT_EQ(held("1101"), ForeignBalance{});
    EXPECT_EQ(gains(), m("8000"));
}

// A credit note is in its invoice's currency at its rate: it takes its dollars and their
// booked shillings off the invoice; what it credits beyond what is owed is refunded in dollars
// at the refund's rate.
TEST_F(ForeignDocuments, ACreditNoteIsInTheInvoicesCurrency) {
    Id inv = create_invoice(usd({line("600", 1, "standard"), line("400")}));  // 708 + 400
    auto lines = document_lines(inv);
    CreditNoteInput n;
    n.document_id = inv;
    n.doc_date = "2026-06-15";
    n.reason = "Return, expiry or damage";
    n.lines = {{lines[1].id, 1}};
    Id cn = create_credit_note(n);
    Document note = doc(cn);
    EXPECT_EQ(note.currency, "USD");
    EXPECT_EQ(note.fx_rate, 3700);
    EXPECT_EQ(note.total, 400);
    EXPECT_EQ(posted(*note.journal_id), (Posted{{"4000", "1480000.00", "0.00"}, {"1101", "0.00", "1480000.00"}}));
    EXPECT_EQ(doc(inv).base_open, m("2619600"));  // 708 dollars at 3,700

    pay_document(inv, 708, usd_bank, "2026-06-20", "", 3710);
    EXPECT_EQ(doc(inv).status, "Paid");
    EXPECT_EQ(held("1101"), ForeignBalance{});
    EXPECT_EQ(gains(), m("7080"));

    // after payment the whole of the rest is credited and refunded at a lower rate: a gain
    n.lines = {};
    n.doc_date = "2026-06-21";
    Id rest = create_credit_note(n);
    EXPECT_EQ(doc(rest).total, 708);
    EXPECT_EQ(doc(rest).base_open, m("2619600"));
    EXPECT_EQ(held("1101"), (ForeignBalance{m("-708"), m("-2619600")}));
    pay_document(rest, 708, usd_bank, "2026-06-25", "", 3690);
    EXPECT_EQ(doc(rest).status, "Paid");
    EXPECT_EQ(held("1101"), ForeignBalance{});
    EXPECT_EQ(gains(), m("14160"));
    // voiding the first note puts its dollars and shillings back on the invoice
    void_journal(*note.journal_id);
    EXPECT_EQ(doc(inv).status, "Part");
    EXPECT_EQ(doc(inv).base_open, m("1480000"));
    EXPECT_EQ(held("1101"), (ForeignBalance{m("400"), m("1480000")}));
}

// A revaluation at the month's end books the unrealised gain on what is still owed and undoes
// it the next day; the payment then realises the whole gain once, from the invoice's rate.
TEST_F(ForeignDocuments, ARevaluedReceivableIsNotCountedTwiceWhenPaid) {
    Id inv = create_invoice(usd({line("1000")}));
    Revaluation r = revalue("2026-06-30", "USD", 3800, "admin");
    auto line_of = std::find_if(r.lines.begin(), r.lines.end(),
                                [](const RevaluedAccount& a) { return a.code == "1101"; });
    ASSERT_NE(line_of, r.lines.end());
    EXPECT_EQ(line_of->difference, m("100000"));
    EXPECT_EQ(gains(), m("100000") - m("100000"));  // the reversal on 1 July
    EXPECT_EQ(foreign_balance(acc("1101"), "2026-06-30").base, m("3800000"));
    EXPECT_EQ(held("1101").base, m("3700000"));

    pay_document(inv, 1000, usd_bank, "2026-07-15", "", 3800);
    EXPECT_EQ(gains(), m("100000"));
    EXPECT_EQ(held("1101"), ForeignBalance{});
    EXPECT_EQ(doc(inv).base_open, Money());
}

// The customer's statement and the mail of a dollar invoice speak its currency.
TEST_F(ForeignDocuments, TheStatementAndTheMailShowEachCurrency) {
    set_setting("company_name", "Mbale Coffee Co-operative");
    Id inv = create_invoice(usd({line("1250.5")}));
    create_invoice("2026-06-11", buyer, 500000, acc("4000"));
    CustomerStatement s = customer_statement(buyer, "2026-06-30");
    EXPECT_EQ(s.owed, m("500000"));
    EXPECT_EQ(s.owed_foreign, (std::vector<std::pair<std::string, Money>>{{"USD", m("1250.5")}}));
    EXPECT_EQ(statement_mail(s, "s.pdf").subject,
              "Statement of account from Mbale Coffee Co-operative, UGX 500,000 and USD 1,250.50 owed on 30 June 2026");
    PrintedTable t = statement_table(s);
    EXPECT_EQ(t.rows[0][3], "USD 1,250.50");
    EXPECT_EQ(t.rows[2], (std::vector<std::string>{"Owed in USD", "", "", "", "", "", "USD 1,250.50"}));
    EXPECT_EQ(t.rows.back().back(), "UGX 500,000");
    EXPECT_NE(document_mail(inv, "x.pdf").subject.find("USD 1,250.50"), std::string::npos);
    EXPECT_EQ(amount_in_words(m("1250.5"), "USD"),
              "One thousand two hundred fifty US dollars and fifty cents only");
}

// A debit note against a dollar bill is in dollars at the bill's rate; a dollar quotation
// becomes a dollar invoice at the rate of the invoice's own date.
TEST_F(ForeignDocuments, DebitNotesAndQuotationsKeepTheCurrency) {
    DocumentInput in = usd({line("1000")});
    in.account_id = acc("5000");
    Id bill = create_bill(in);
    CreditNoteInput n;
    n.document_id = bill;
    n.doc_date = "2026-06-12";
    n.reason = "Cancellation";
    Id dn = create_credit_note(n);
    EXPECT_EQ(doc(dn).currency, "USD");
    EXPECT_EQ(posted(journal_of(dn)), (Posted{{"2001", "3700000.00", "0.00"}, {"5000", "0.00", "3700000.00"}}));
    EXPECT_EQ(doc(bill).status, "Credited");
    EXPECT_EQ(doc(bill).base_open, Money());
    EXPECT_EQ(held("2001"), ForeignBalance{});

    set_exchange_rate("USD", "2026-01-01", 3690);
    Id quote = create_quote(usd({line("250")}, std::nullopt, "2026-01-05"));
    EXPECT_EQ(doc(quote).currency, "USD");
    Id inv = convert_quote(quote, acc("4000"));
    EXPECT_EQ(doc(inv).currency, "USD");
    EXPECT_EQ(doc(inv).fx_rate, *rate_on("USD", today()));
    EXPECT_EQ(doc(inv).total, 250);
}
