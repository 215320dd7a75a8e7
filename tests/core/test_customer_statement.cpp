// A customer's statement of account: invoices, payments, credit notes and refunds in date
// order with the running balance, the balance before the period brought forward, and the
// closing balance equal to what the customer owes.
#include "book_fixture.h"
#include "error_text.h"
#include "report_model.h"
#include "store/store.h"

using namespace core;
using testing_support::BookTest;
using testing_support::error_of;

namespace {

Money m(const char* text) { return *Money::parse(text); }

// Each row as (date, document, details, charge, credit, balance) texts.
using Cells = std::vector<std::vector<std::string>>;
Cells rows_of(const Report& r) {
    Cells out;
    auto add = [&](const ReportRow& row) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < r.columns.size(); ++i) cells.push_back(cell_text(r, row, i));
        out.push_back(cells);
    };
    for (const auto& s : r.sections)
        for (const auto& row : s.rows) add(row);
    for (const auto& row : r.totals) add(row);
    return out;
}

}  // namespace

class CustomerStatementReport : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        customer = add_contact("Kato Farm Supplies");
        other = add_contact("Other buyer");
        Id sales = acc("4000");
        inv1 = create_invoice("2026-04-02", customer, 1000, sales, 180, "2026-05-02", "INV-0001");
        inv2 = create_invoice("2026-05-05", customer, 500, sales, 0, "", "INV-0002");
        create_invoice("2026-05-06", other, 700, sales, 0, "", "INV-0003");
        pay_document(inv1, 180, acc("1000"), "2026-04-20");
        // a payment voided stays off the statement
        pay_document(inv2, 100, acc("1000"), "2026-05-07");
        void_journal(q1("SELECT MAX(id) AS id FROM journal")->i("id"));
        CreditNoteInput note;
        note.document_id = inv1;
        note.doc_date = "2026-05-10";
        note.reason = "Wrong amount";
        note.number = "CN-0001";
        create_credit_note(note);  // the whole 1,180: 1,000 off the balance, 180 to refund
        Id cn = q1("SELECT id FROM documents WHERE number = 'CN-0001'")->i("id");
        pay_document(cn, 180, acc("1000"), "2026-05-12");
        pay_document(inv2, m("200.50"), acc("1010"), "2026-06-01");
    }
    Report statement(const std::string& from, const std::string& to) {
        return make_report("customer-statement", {from, to, "", "", customer});
    }
    Id customer = 0, other = 0, inv1 = 0, inv2 = 0;
};

TEST_F(CustomerStatementReport, EveryChargeAndCreditInDateOrderWithTheRunningBalance) {
    Report r = statement("", "2026-06-30");
    EXPECT_EQ(r.title, "Statement of account");
    EXPECT_EQ(r.period, "Kato Farm Supplies · Up to 2026-06-30");
    EXPECT_EQ(rows_of(r), (Cells{
                              {"2026-04-02", "INV-0001", "Invoice, due 2026-05-02", "1,180", "", "1,180"},
                              {"2026-04-20", "INV-0001", "Payment received", "", "180", "1,000"},
                              {"2026-05-05", "INV-0002", "Invoice", "500", "", "1,500"},
                              {"2026-05-10", "CN-0001", "Credit note for INV-0001", "", "1,180", "320"},
                              {"2026-05-12", "CN-0001", "Refund", "180", "", "500"},
                              {"2026-06-01", "INV-0002", "Payment received", "", "200.50", "299.50"},
                              {"2026-06-30", "", "Amount due", "1,860", "1,560.50", "299.50"},
                          }));
    // what the statement says is due is what the aging says the customer owes
    Money owed;
    for (const auto& row : aged_documents("Invoice", "2026-06-30").rows)
        if (row.name == "Kato Farm Supplies") owed += row.owed;
    EXPECT_EQ(owed, m("299.50"));
}

TEST_F(CustomerStatementReport, APeriodStartsFromTheBalanceBroughtForward) {
    Report r = statement("2026-05-08", "2026-05-31");
    Cells rows = rows_of(r);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"2026-05-08", "", "Balance brought forward", "", "", "1,500"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"2026-05-31", "", "Amount due", "180", "1,180", "500"}));
    // a quiet period still says what is owed
    rows = rows_of(statement("2026-07-01", "2026-07-31"));
    EXPECT_EQ(rows.front()[5], "299.50");
    EXPECT_EQ(rows.back()[5], "299.50");
    // the export leaves the brought-forward line out and keeps every event
    EXPECT_EQ(csv_rows(statement("2026-05-08", "2026-05-31")).size(), 3u);
}

TEST_F(CustomerStatementReport, RefusesWithoutACustomer) {
    EXPECT_EQ(error_of([] { make_report("customer-statement", {"", "", "", "", std::nullopt}); }),
              "Choose the customer of the statement.");
    EXPECT_EQ(error_of([] { make_report("customer-statement", {"", "", "", "", 4242}); }),
              "Contact 4242 does not exist.");
    EXPECT_EQ(error_of([&] { make_report("customer-statement", {"", "30/06/2026", "", "", customer}); }),
              "The date must be written YYYY-MM-DD: 30/06/2026");
}
