// The VAT return by URA's lines, presumptive tax and the VAT registration threshold.
#include <map>

#include "book_fixture.h"
#include "error_text.h"
#include "store/store.h"

using namespace core;
using testing_support::M;
using testing_support::BookTest;
using testing_support::error_of;

class TaxReturns : public BookTest {
protected:
    std::map<std::string, VatReturnLine> by_line(const UraVatReturn& r) {
        std::map<std::string, VatReturnLine> out;
        for (const auto& l : r.lines) out[l.line] = l;
        return out;
    }
};

// A mixed farm: processed goods sold with VAT, unprocessed maize sold exempt, one bill with
// VAT for inputs used by both. Worked by hand: taxable share 10 m of 40 m, so F31 allows a
// quarter of the 900,000 input tax.
TEST_F(TaxReturns, MixedExemptAndStandardSalesApportionInputTax) {
    Id c = add_contact("Buyer");
    create_invoice("2026-07-03", c, 10000000, acc("4000"), 1800000);
    create_invoice("2026-07-10", c, 30000000, acc("4000"));  // maize: no VAT
    create_bill("2026-07-12", std::nullopt, 5000000, acc("5020"), 900000);
    create_bill("2026-07-14", std::nullopt, 2000000, acc("5020"));
    Id late = create_invoice("2026-07-20", c, 1000000, acc("4000"), 180000);
    void_journal(q1("SELECT journal_id FROM documents WHERE id = ?", {late})->i("journal_id"));
    create_invoice("2026-08-01", c, 1000000, acc("4000"), 180000);  // next month

    auto r = ura_vat_return("2026-07-01", "2026-07-31");
    auto l = by_line(r);
    EXPECT_EQ(l["C3"].amount, 30000000);
    EXPECT_EQ(l["C4"].amount, 10000000);
    EXPECT_EQ(l["C4"].vat, 1800000);
    EXPECT_EQ(l["C8"].vat, 1800000);
    EXPECT_EQ(l["C10"].vat, 1800000);
    EXPECT_EQ(l["D13"].amount, 5000000);
    EXPECT_EQ(l["D13"].vat, 900000);
    EXPECT_EQ(l["D20"].vat, 900000);
    EXPECT_EQ(l["D22"].vat, 900000);
    EXPECT_EQ(l["F30"].vat, 0);
    EXPECT_EQ(l["F31"].vat, 225000);
    EXPECT_EQ(l["F32"].vat, 225000);
    EXPECT_EQ(l["F34"].vat, 225000);
    EXPECT_EQ(r.input_tax_allowed, 225000);
    EXPECT_EQ(r.input_tax_disallowed, 675000);
    EXPECT_EQ(r.net_payable, 1575000);
    EXPECT_EQ(r.due_date, "2026-08-15");
    EXPECT_EQ(r.lines.size(), 28u);
    EXPECT_EQ(r.lines.front().line, "C1");
    EXPECT_EQ(r.lines.back().line, "F34");
}

// Lines count by their VAT category and account: one document of each kind with lines of
// several categories, a credit note and a debit note taking lines back, a void invoice.
// Every figure worked by hand below.
TEST_F(TaxReturns, DocumentLinesCountByCategoryAndAccount) {
    Id c = add_contact("Buyer");
    auto line = [this](const char* text, Money price, const char* category, const char* account) {
        DocumentLineInput l;
        l.description = text;
        l.unit_price = price;
        l.vat_category = category;
        l.account_id = acc(account);
        return l;
    };
    auto doc = [&](const char* date, std::vector<DocumentLineInput> lines) {
        DocumentInput in;
        in.doc_date = date;
        in.contact_id = c;
        in.lines = std::move(lines);
        return in;
    };
    Id sale = create_invoice(doc("2026-07-02", {line("Maize flour", 1000000, "standard", "4000"),
                                                line("Seed for export", 400000, "zero-rated", "4000"),
                                                line("Unprocessed maize", 600000, "exempt", "4010"),
                                                line("Relief supplies", 500000, "deemed", "4000")}));
    Id bill = create_bill(doc("2026-07-06", {line("Flour for resale", 800000, "standard", "5020"),
                                             line("Power", 100000, "standard", "5400"),
                                             line("Maize sheller", 3000000, "standard", "1500"),
                                             line("Seed", 200000, "zero-rated", "5010"),
                                             line("Donated fertiliser", 300000, "deemed", "5010"),
                                             line("Unprocessed maize", 700000, "exempt", "5020")}));
    Id gone = create_invoice(doc("2026-07-08", {line("Void", 9000000, "standard", "4000")}));
    void_journal(q1("SELECT journal_id FROM documents WHERE id = ?", {gone})->i("journal_id"));
    auto first_line = [](Id d) { return document_lines(d).front().id; };
    CreditNoteInput cn;
    cn.document_id = sale;
    cn.doc_date = "2026-07-20";
    cn.reason = "Wrong amount";
    cn.lines = {{first_line(sale), 0.5}};
    create_credit_note(cn);
    CreditNoteInput dn = cn;
    dn.document_id = bill;
    dn.lines = {{first_line(bill), 0.25}};
    create_credit_note(dn);

    const std::map<std::string, std::pair<Money, Money>> want = {
        {"C1", {400000, 0}},       {"C2", {0, 0}},           {"C3", {600000, 0}},
        {"C4", {500000, 90000}},   {"C5", {500000, 90000}},  {"C6", {0, 0}},
        {"C7", {0, 0}},            {"C8", {0, 90000}},       {"C10", {0, 90000}},
        {"D11", {200000, 0}},      {"D13", {600000, 108000}}, {"D14", {300000, 54000}},
        {"D17", {100000, 18000}},  {"D18", {3000000, 540000}}, {"D19", {0, 0}},
        {"D20", {0, 666000}},      {"D22", {0, 666000}},
        // taxable sales 1,400,000 of 2,000,000: (666,000 × 1.4 m) ÷ 2 m
        {"F31", {0, 466200}},      {"F34", {0, 466200}},
    };
    auto l = by_line(ura_vat_return("2026-07-01", "2026-07-31"));
    for (const auto& [code, figures] : want) {
        SCOPED_TRACE(code);
        EXPECT_EQ(l[code].amount, figures.first);
        EXPECT_EQ(l[code].vat, figures.second);
    }
}

TEST_F(TaxReturns, OnlyTaxableSalesOrNoSalesAllowAllInputTax) {
    create_bill("2026-07-12", std::nullopt, 1000000, acc("5020"), 180000);
    EXPECT_EQ(ura_vat_return("2026-07-01", "2026-07-31").input_tax_allowed, 180000);
    create_invoice("2026-07-13", std::nullopt, 2000000, acc("4000"), 360000);
    auto r = ura_vat_return("2026-07-01", "2026-07-31");
    EXPECT_EQ(r.input_tax_allowed, 180000);
    EXPECT_EQ(r.net_payable, 180000);
    EXPECT_EQ(error_of([] { ura_vat_return("2026-07-31", "2026-07-01"); }),
              "The period ends before it starts.");
}

TEST(Presumptive, WithAndWithoutRecordsUpToTheCeiling) {
    const std::tuple<double, double, double> cases[] = {
        {10000000, 0, 0},          {20000000, 40000, 80000},   {40000000, 130000, 200000},
        {100000000, 500000, 900000}, {150000000, 850000, 900000},
    };
    for (const auto& [turnover, records, none] : cases) {
        auto e = presumptive_tax(M(turnover), "2026-07-01");
        SCOPED_TRACE(turnover);
        EXPECT_TRUE(e.eligible);
        EXPECT_EQ(e.with_records, records);
        EXPECT_EQ(e.without_records, none);
        EXPECT_TRUE(e.indicative);
    }
    auto big = presumptive_tax(150000001, "2026-07-01");
    EXPECT_FALSE(big.eligible);
    EXPECT_EQ(big.with_records, 0);
    EXPECT_EQ(error_of([] { presumptive_tax(-1, "2026-07-01"); }),
              "The turnover must not be negative: -1");
}

TEST_F(TaxReturns, ThresholdNoticeForABusinessNotRegistered) {
    Id c = add_contact("Buyer");
    create_invoice("2026-05-10", c, 40000000, acc("4000"));
    auto june = vat_threshold_check("2026-06-30");  // 40 m in 3 months: above 37.5 m
    EXPECT_FALSE(june.registered);
    EXPECT_EQ(june.threshold_3_months, 37500000);
    EXPECT_TRUE(june.crossed);
    EXPECT_EQ(june.notice,
              "Sales of UGX 40,000,000 over 12 months and UGX 40,000,000 over 3 months are "
              "above the VAT registration threshold (UGX 150,000,000 a year, UGX 37,500,000 "
              "in 3 months): register for VAT with URA.");
    auto july = vat_threshold_check("2026-07-31");  // the new 75 m threshold
    EXPECT_EQ(july.threshold_year, 300000000);
    EXPECT_FALSE(july.crossed);
    set_setting("vat_registered", "1");
    EXPECT_FALSE(vat_threshold_check("2026-06-30").crossed);
}
