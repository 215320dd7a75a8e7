// The PDF module through its interface, loaded as the front ends load it, on real books.
// Every file is read back with pdftotext and compared with the engine's own figures.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "book_fixture.h"
#include "fixed_clock.h"
#include "full_disk.h"
#include "pdf_load.h"
#include "pdf_text.h"
#include "quorvel.h"
#include "store/store.h"

namespace fs = std::filesystem;
using testing_support::pdf_text;
using testing_support::squeezed;

namespace {

class PdfModuleTest : public testing_support::BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        auto r = pdfs::load_module(PDF_MODULE);
        ASSERT_NE(r.module, nullptr) << r.why;
        pdf = r.module;
    }
    std::string m(double v) { return core::money(v, false); }
    std::string m(core::Money v) { return core::money(v, false); }
    std::string folder() { return dir() + "/pdf"; }

    // A trading book: capital, a cash sale, an expense, a credit invoice, a bill.
    void trade() {
        core::set_setting("company_name", "Mukono Fresh Produce Ltd");
        core::set_setting("address", "Plot 12, Jinja Road, Kampala");
        core::set_setting("phone", "+256 772 123456");
        core::set_setting("tin", "1000123456");
        core::set_setting("bank_name", "Stanbic Bank Uganda");
        core::set_setting("bank_account", "9030012345678");
        core::set_setting("payment_terms", "Payment within 30 days");
        core::record_capital("2026-01-05", 5000000, acc("1010"));
        core::record_income("2026-03-10", 1800000, acc("4010"), acc("1000"), "Maize sales");
        core::record_expense("2026-03-12", 250000, acc("5010"), acc("1000"), "Fertiliser");
        customer = core::add_contact("Kampala Grain Millers", "Customer", "0414 555 111", "",
                                     "1000987654", "Industrial Area, Kampala");
        supplier = core::add_contact("Jinja Seed Suppliers", "Supplier", "0772 000 222", "",
                                     "1000555777", "Main Street, Jinja");
        // Net 3,000,000 plus 540,000 VAT (18%) makes a total of 3,540,000. The contacts are added
        // first because the invoice and the bill refer to them by id.
        invoice = core::create_invoice("2026-03-15", customer, 3000000, acc("4010"), 540000,
                                       "2026-04-14", "INV-0001", "20 bags maize flour", "admin");
        // A part payment: 3,540,000 - 2,000,000 leaves 1,540,000 owing, the figure that the
        // invoice and aged-debtors tests look for.
        core::pay_document(invoice, 2000000, acc("1010"), "2026-04-01", "admin");
        // Left unpaid: 800,000 + 144,000 = 944,000. The slashes in the number matter to the file
        // name test for bills.
        bill = core::create_bill("2026-03-20", supplier, 800000, acc("5010"), 144000, "",
                                 "B/2026/101", "Seed maize", "admin");
    }

    // A credit note of 12 June for a returned part (`qty`) of the document's first line.
    core::Id returned(core::Id doc, double qty) {
        core::CreditNoteInput note;
        note.document_id = doc;
        note.doc_date = "2026-06-12";
        note.reason = "Return, expiry or damage";
        note.lines = {{core::document_lines(doc)[0].id, qty}};
        return core::create_credit_note(note);
    }

    pdfs::PdfModule* pdf = nullptr;
    // These ids stay 0 until trade() fills them, so a test that uses one has to call trade()
    // first.
    core::Id customer = 0, supplier = 0, invoice = 0, bill = 0;
};

TEST_F(PdfModuleTest, InvoiceCarriesBusinessCustomerFiguresAndFiscalState) {
    trade();
    std::string path = pdf->invoice_pdf(invoice, pdfs::DocumentCopy::own);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string t = pdf_text(path);
    for (const char* want :
         {"INVOICE", "INV-0001", "Mukono Fresh Produce Ltd", "Plot 12, Jinja Road, Kampala",
          "+256 772 123456", "TIN: 1000123456", "Kampala Grain Millers", "TIN: 1000987654",
          "Industrial Area, Kampala", "0414 555 111", "20 bags maize flour", "2026-03-15",
          "2026-04-14", "Amounts in UGX", "Stanbic Bank Uganda", "9030012345678",
          "Payment within 30 days", "Thank you for your business.", "Not yet fiscalised", "Part",
          "Produced 2026-06-15"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    // net, VAT, total, paid, balance due: the engine's figures to the shilling
    for (const std::string& want : {m(3000000), m(540000), m(3540000), m(2000000), m(1540000)})
        EXPECT_NE(t.find(want), std::string::npos) << want;

    auto queued = core::efris_queue_rows();
    ASSERT_EQ(queued.size(), 1u);
    core::efris_mark_fiscalised(queued[0].id, "FDN-325000123", "VC-88X1");
    core::set_setting("invoice_footer", "Asante sana.");
    t = pdf_text(pdf->invoice_pdf(invoice, pdfs::DocumentCopy::own));
    EXPECT_NE(t.find("FDN-325000123"), std::string::npos);
    EXPECT_NE(t.find("VC-88X1"), std::string::npos);
    EXPECT_EQ(t.find("Not yet fiscalised"), std::string::npos);
    EXPECT_NE(t.find("Asante sana."), std::string::npos);
}

// A tax invoice in dollars: its figures and words in dollars, its rate, and the VAT in
// shillings as URA asks it on a foreign-currency invoice.
TEST_F(PdfModuleTest, ADollarInvoiceStatesItsRateAndItsVatInShillings) {
    core::DocumentInput in;
    in.doc_date = "2026-06-02";
    in.contact_id = core::add_contact("Hamburg Coffee Importers");
    core::DocumentLineInput l;
    l.description = "Green coffee";
    l.qty = 2;
    l.unit_price = *core::Money::parse("500.25");
    in.lines = {l};
    in.currency = "USD";
    in.fx_rate = 3712.5;
    std::string t = pdf_text(pdf->invoice_pdf(core::create_invoice(in), pdfs::DocumentCopy::own));
    for (const char* part : {"Amounts in USD", "Rate 3,712.5 UGX for 1 USD", "1,000.50", "1,180.59",
                             "VAT in UGX at rate 3,712.5: UGX 668,584.13",  // 180.09 dollars
                             "One thousand one hundred eighty US dollars and fifty-nine cents only"})
        EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
}

TEST_F(PdfModuleTest, BillNeverPassesForAnInvoiceAndItsTypedNumberStaysInTheFolder) {
    trade();
    std::string path = pdf->invoice_pdf(bill, pdfs::DocumentCopy::own);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder()));
    EXPECT_EQ(fs::path(path).filename(), "Bill_B_2026_101_2026-03-20.pdf");
    std::string t = pdf_text(path);
    EXPECT_NE(t.find("SUPPLIER BILL"), std::string::npos);
    EXPECT_EQ(t.find("INVOICE"), std::string::npos) << t;
    for (const char* want : {"B/2026/101", "Jinja Seed Suppliers", "TIN: 1000555777",
                             "Main Street, Jinja", "Mukono Fresh Produce Ltd"})
        EXPECT_NE(t.find(want), std::string::npos) << want;
    for (const std::string& want : {m(800000), m(144000), m(944000)})
        EXPECT_NE(t.find(want), std::string::npos) << want;
    // none of the business's payment details, and no fiscal line
    for (const char* absent : {"Stanbic", "9030012345678", "Thank you", "fiscalised"})
        EXPECT_EQ(t.find(absent), std::string::npos) << absent;
}

TEST_F(PdfModuleTest, QuotationShowsValidityAndNoPaymentState) {
    trade();
    core::Id quote = core::create_quote("2026-06-01", customer, 1000000, 180000, "Q-7",
                                        "Irrigation kit", "2026-06-30");
    std::string t = pdf_text(pdf->invoice_pdf(quote, pdfs::DocumentCopy::own));
    for (const char* want : {"QUOTATION", "Q-7", "Valid until", "2026-06-30", "Irrigation kit"})
        EXPECT_NE(t.find(want), std::string::npos) << want;
    EXPECT_NE(t.find(m(1180000)), std::string::npos);
    for (const char* absent : {"INVOICE", "Paid", "Balance due"})
        EXPECT_EQ(t.find(absent), std::string::npos) << absent;
}

TEST_F(PdfModuleTest, MissingDocumentIsRefusedWithAMessage) {
    try {
        pdf->invoice_pdf(999, pdfs::DocumentCopy::own);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Document not found.");
    }
}

// Each statement: its title, its period as given and the engine's totals for it.
// The payslip prints the engine's payslip record: as posted for a run month (whatever the
// salary is now), an estimate for another; the employer's NSSF stands apart from the net.
TEST_F(PdfModuleTest, PayslipPrintsThePostedFiguresOrSaysItIsAnEstimate) {
    core::set_setting("company_name", "Mukono Fresh Produce Ltd");
    core::Id id = core::add_employee("Akello Grace", "Field officer", 800000, 0, "", "1000444555",
                                     "NS-778");
    core::run_payroll("2026-05", "admin", 5000);
    core::update_employee(id, "Akello Grace", "Field officer", 500000, 0, "", "1000444555",
                          "NS-778", "");
    struct Case {
        std::string month, state;
        std::vector<std::string> figures;  // gross, PAYE, NSSF employee, LST, net, NSSF employer
    };
    const Case cases[] = {
        {"2026-05", "Posted with the payroll of 2026-05, dated 2026-05-28.",
         {"800,000", "140,500", "40,000", "5,000", "614,500", "80,000"}},  // PAYE after LST
        {"2026-06", "Estimate: payroll for 2026-06 has not been run.",
         {"500,000", "52,000", "25,000", "0", "423,000", "50,000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        std::string path = pdf->payslip_pdf(id, c.month);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder()));
        std::string t = pdf_text(path);
        for (const std::string& part : {std::string("Mukono Fresh Produce Ltd"),
                                        std::string("Akello Grace"), std::string("1000444555"),
                                        std::string("NS-778"), c.state,
                                        std::string("PAYE by: PAYE, resident individuals")})
            EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
        const char* labels[] = {"Gross salary", "PAYE", "NSSF (employee 5%)", "Local Service Tax",
                                "Net pay", "NSSF (employer 10%)"};
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.figures.size(); ++i) {
            at = t.find(labels[i], at);
            ASSERT_NE(at, std::string::npos) << labels[i] << "\n" << t;
            std::string line = t.substr(at, t.find('\n', at) - at);
            EXPECT_NE(line.find(c.figures[i]), std::string::npos) << line;
        }
    }
    EXPECT_THROW(pdf->payslip_pdf(id + 9, "2026-05"), std::exception);
    EXPECT_THROW(pdf->payslip_pdf(id, "May 2026"), std::exception);
}

TEST_F(PdfModuleTest, StatementsCarryTheEngineFiguresForTheirPeriod) {
    trade();
    const std::string F = "2026-01-01", T = "2026-06-15";
    auto is = core::income_statement(F, T);
    auto bs = core::balance_sheet(T);
    auto cf = core::cash_flow(F, T);
    auto tb = core::trial_balance(T);
    auto vat = core::vat_return(F, T);
    auto it = core::income_tax_estimate(F, T);
    struct Case {
        const char* what;
        std::function<std::string()> make;
        std::vector<std::string> want;
    };
    std::vector<Case> cases = {
        {"income statement", [&] { return pdf->report_pdf("income-statement", {F, T, "", ""}, {}); },
         {"Income Statement", F + " to " + T, "INCOME", "EXPENSES", "Produce Sales",
          "Total income", m(is.total_income), "Total expenses", m(is.total_expense),
          is.net_profit >= 0 ? "NET PROFIT" : "NET LOSS", m(is.net_profit)}},
        {"balance sheet", [&] { return pdf->report_pdf("balance-sheet", {"", T, "", ""}, {}); },
         {"Balance Sheet", "as at " + T, "ASSETS", "LIABILITIES", "EQUITY", "Current earnings",
          m(bs.total_assets), m(bs.total_liabilities), m(bs.total_equity),
          "Liabilities + Equity", m(bs.total_liabilities + bs.total_equity), "Balanced"}},
        {"cash flow", [&] { return pdf->report_pdf("cash-flow", {F, T, "", ""}, {}); },
         {"Cash Flow", F + " to " + T, "Opening cash & bank", "CASH IN", "CASH OUT",
          m(cf.net), "Closing cash & bank", m(cf.closing)}},
        {"trial balance", [&] { return pdf->report_pdf("trial-balance", {"", T, "", ""}, {}); },
         {"Trial Balance", "as at " + T, "1100", "Accounts Receivable", "Totals",
          m(tb.total_debit), m(tb.total_credit)}},
        {"tax summary", [&] { return pdf->tax_summary_pdf(F, T); },
         {"Tax Summary", F + " to " + T, "Total indicative tax (auto-computed)",
          "SUPPORTING FIGURES: VAT RETURN", "SUPPORTING FIGURES: INCOME-TAX ESTIMATE",
          m(vat.output_vat), m(vat.input_vat), m(vat.net_payable), m(it.tax),
          "Indicative, from your own records"}},
        {"credit readiness", [&] { return pdf->report_pdf("credit-readiness", {F, T, "", ""}, {}); },
         {"Credit-Readiness Summary", F + " to " + T + " · as at " + T, m(is.total_income),
          m(is.net_profit), m(bs.total_assets), "Balanced", "Cash & bank at " + T, m(cf.closing),
          "Current ratio", "Return on assets",
          "Income and expenses by month (2025-07 to 2026-06)", "RECEIVABLES AGING",
          "PAYABLES AGING", "own records"}},
        {"credit readiness ending in January",
         [&] { return pdf->report_pdf("credit-readiness", {"2025-02-01", "2026-01-20", "", ""}, {}); },
         {"Income and expenses by month (2025-02 to 2026-01)", "RECEIVABLES AGING"}},
    };
    for (const auto& c : cases) {
        std::string path = c.make();
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder())) << c.what;
        std::string t = pdf_text(path);
        EXPECT_NE(t.find("Mukono Fresh Produce Ltd"), std::string::npos) << c.what;
        EXPECT_NE(t.find("Amounts in UGX"), std::string::npos) << c.what;
        for (const auto& w : c.want) EXPECT_NE(t.find(w), std::string::npos) << c.what << ": " << w;
    }
}

// The printed summary lists the screen's rows and its total, the engine's applicable_total,
// with a fixed tax and a manual one in the register.
TEST_F(PdfModuleTest, TaxSummaryListsTheScreensRowsAndTotal) {
    trade();
    core::add_fixed_tax("Market dues", 50000, "KCCA");
    core::add_tax("Withholding on imports", 0.06, "Manual", "URA");
    const std::string F = "2026-01-01", T = "2026-06-15";
    auto rows = core::applicable_taxes(F, T);
    std::string t = pdf_text(pdf->tax_summary_pdf(F, T));
    for (const auto& r : rows) {
        EXPECT_NE(t.find(r.name), std::string::npos) << r.name << "\n" << t;
        EXPECT_NE(t.find("(" + r.basis + ")"), std::string::npos) << r.name;
        if (!r.manual) {
            EXPECT_NE(t.find(m(r.amount)), std::string::npos) << r.name;
        }
    }
    auto line = t.find("Total indicative tax (auto-computed)");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(t.substr(line, t.find('\n', line) - line).find(m(core::applicable_total(rows))),
              std::string::npos)
        << t;
    // the supporting figures come after the total, never before it
    EXPECT_GT(t.find("SUPPORTING FIGURES: VAT RETURN"), line);
    EXPECT_GT(t.find("SUPPORTING FIGURES: INCOME-TAX ESTIMATE"), line);
    EXPECT_NE(t.find("use calculator"), std::string::npos);
    EXPECT_NE(t.find("KCCA"), std::string::npos);
}

TEST_F(PdfModuleTest, AgedDebtorsCarryBucketSubtotalsAndTheGrandTotal) {
    trade();
    auto aged = core::aged_documents("Invoice");
    ASSERT_EQ(aged.rows.size(), 1u);
    std::string path = pdf->report_pdf("aged-debtors", {"", "2026-06-15", "", ""}, {});
    EXPECT_EQ(path, folder() + "/Aged_Debtors_2026-06-15.pdf");
    std::string t = pdf_text(path);
    for (const std::string& w :
         {std::string("Aged Debtors (money owed to you)"), std::string("as at 2026-06-15"),
          std::string("INV-0001"), std::string("Kampala Grain Millers"),
          std::to_string(aged.rows[0].days), std::string("OVER 90 DAYS"),
          std::string("Total over 90 days"), std::string("Total current (0–30 days)"),
          std::string("Total outstanding")})
        EXPECT_NE(t.find(w), std::string::npos) << w;
}

// A long aged list: every page repeats the column headings and says "Page k of N"; each
// bucket closes with its subtotal and the list with the total outstanding, the figures the
// engine's own.
TEST_F(PdfModuleTest, LongAgedListsRepeatTheirHeadingsOnEveryPage) {
    auto c = core::add_contact("Okello Traders", "Customer");
    for (int i = 0; i < 240; ++i)
        core::create_invoice("2026-0" + std::to_string(1 + i % 6) + "-1" + std::to_string(i % 9), c,
                             core::Money(1000 + i), acc("4010"));
    auto aged = core::aged_documents("Invoice", "2026-06-15");
    std::string t = pdf_text(pdf->report_pdf("aged-debtors", {"", "2026-06-15", "", ""}, {}));
    std::vector<std::string> pages;
    for (std::size_t at = 0, next; at < t.size(); at = next + 1) {
        next = t.find('\f', at);
        if (next == std::string::npos) next = t.size();
        if (t.find_first_not_of(" \n", at) < next) pages.push_back(t.substr(at, next - at));
    }
    ASSERT_GE(pages.size(), 3u);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        EXPECT_NE(pages[k].find("Number"), std::string::npos) << "page " << k + 1;
        EXPECT_NE(pages[k].find("Owed"), std::string::npos) << "page " << k + 1;
        std::string number = "Page " + std::to_string(k + 1) + " of " + std::to_string(pages.size());
        EXPECT_NE(pages[k].find(number), std::string::npos) << number;
    }
    auto line_with = [&](const std::string& label) {
        auto at = t.find(label);
        return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
    };
    struct Bucket {
        const char* label;
        core::Money amount;
    };
    for (const auto& b : {Bucket{"Total over 90 days", aged.buckets.d90p},
                          Bucket{"Total 61–90 days", aged.buckets.d61_90},
                          Bucket{"Total 31–60 days", aged.buckets.d31_60},
                          Bucket{"Total current (0–30 days)", aged.buckets.current},
                          Bucket{"Total outstanding", aged.total}})
        EXPECT_NE(line_with(b.label).find(m(b.amount)), std::string::npos) << b.label;
    // the total comes last, after every bucket
    EXPECT_GT(t.find("Total outstanding"), t.find("Total current (0–30 days)"));
}

TEST_F(PdfModuleTest, AStoppedReportWritesNothing) {
    trade();
    int asked = 0;
    std::string path = pdf->report_pdf("trial-balance", {"", "2026-06-15", "", ""},
                                       [&](double) { return ++asked < 1; });
    EXPECT_EQ(path, "");
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(fs::exists(folder() + "/Trial_Balance_2026-06-15.pdf"));
}

// No trade() is needed, since a table prints just the rows it is handed. The 150 rows are enough
// to spill over a page, and finding R150 shows that the last row survives the page breaks.
TEST_F(PdfModuleTest, LongTablesGetPageNumbersAndShortOnesNone) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 150; ++i) rows.push_back({"R" + std::to_string(i), "x"});
    std::string t = pdf_text(pdf->table_pdf("Long", "", {"A", "B"}, rows, "long.pdf", 1));
    // The total after "of" is left open, so a change in row height or margins does not break the
    // test.
    EXPECT_NE(t.find("Page 1 of "), std::string::npos);
    EXPECT_NE(t.find("R150"), std::string::npos);
    std::string shorter = pdf_text(pdf->table_pdf("Short", "", {"A"}, {{"one"}}, "short.pdf", 1));
    EXPECT_EQ(shorter.find("Page 1"), std::string::npos);
}

// File names: cleaned of path characters, never outside the folder, and a name held by
// something that cannot be replaced gets a new name instead.
TEST_F(PdfModuleTest, FileNamesStayInsideThePdfFolder) {
    // The names climb out of the folder, give an absolute path, mix in separators and wildcards,
    // or hold nothing usable. Each must still give a file directly in the folder, ending in .pdf
    // even where the name had no such ending.
    for (const char* name : {"../../escape.pdf", "/etc/passwd", "a\\b:c*?.pdf", "..", "", "   "}) {
        std::string path = pdf->table_pdf("T", "", {"A"}, {}, name, 1);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder())) << name;
        EXPECT_EQ(fs::path(path).extension(), ".pdf") << name;
    }
    // The folder already exists here because the loop above wrote tables into it;
    // create_directory() would fail without its parent. A directory cannot be replaced by a file,
    // so the name is taken and the module moves on to Held-2.pdf.
    fs::create_directory(folder() + "/Held.pdf");
    std::string path = pdf->table_pdf("T", "", {"A"}, {}, "Held.pdf", 1);
    EXPECT_EQ(path, folder() + "/Held-2.pdf");
    EXPECT_TRUE(fs::is_directory(folder() + "/Held.pdf"));
    // writing the same document again replaces the file
    EXPECT_EQ(pdf->table_pdf("T", "", {"A"}, {}, "Again.pdf", 1),
              pdf->table_pdf("T", "", {"A"}, {}, "Again.pdf", 1));
}

TEST_F(PdfModuleTest, APdfOnAFullDiskIsNotReportedSavedAndLeavesNoFile) {
    trade();
    std::string message = "(no error)";
    {
        testing_support::FullDisk full(folder());
        try {
            pdf->invoice_pdf(invoice, pdfs::DocumentCopy::own);
        } catch (const std::exception& e) {
            message = e.what();
        }
        for (const auto& e : fs::directory_iterator(folder()))
            EXPECT_EQ(e.path().filename(), "filler") << "left behind: " << e.path();
    }
    EXPECT_EQ(message.rfind("The disk is full; the file was not written: " + folder() + "/", 0), 0u)
        << message;
    // with room again the same document is written
    EXPECT_FALSE(pdf_text(pdf->invoice_pdf(invoice, pdfs::DocumentCopy::own)).empty());
}

TEST_F(PdfModuleTest, EmojiInUserTextBecomesNothingAndPrintingChangesNoBook) {
    trade();
    core::set_setting("company_name", "\xF0\x9F\x8C\xBD Maize House");  // corn emoji
    auto before_settings = core::q("SELECT key, value FROM settings ORDER BY key");
    auto before_docs = core::q("SELECT * FROM documents ORDER BY id");
    auto before_journal = core::q("SELECT COUNT(*) AS n FROM journal_lines");
    std::string t = pdf_text(pdf->invoice_pdf(invoice, pdfs::DocumentCopy::own));
    EXPECT_NE(t.find("Maize House"), std::string::npos);
    EXPECT_EQ(t.find("\xF0\x9F\x8C\xBD"), std::string::npos);
    pdf->report_pdf("credit-readiness", {}, {});
    pdf->tax_summary_pdf("2026-01-01", "2026-06-15");
    EXPECT_EQ(core::q("SELECT key, value FROM settings ORDER BY key"), before_settings);
    EXPECT_EQ(core::q("SELECT * FROM documents ORDER BY id"), before_docs);
    EXPECT_EQ(core::q("SELECT COUNT(*) AS n FROM journal_lines"), before_journal);
}

// The module works on the program's own engine: the demo book the program switched to.
TEST_F(PdfModuleTest, ModuleSharesTheProgramsEngineAndDemoMode) {
    core::set_demo(true);
    core::seed_demo_company();
    auto invoices = core::open_documents("Invoice");
    ASSERT_FALSE(invoices.empty());
    std::string path = pdf->invoice_pdf(invoices[0].id, pdfs::DocumentCopy::own);
    std::string t = pdf_text(path);
    EXPECT_NE(t.find("Green Valley"), std::string::npos) << t;
    EXPECT_NE(t.find(invoices[0].number), std::string::npos);
}

// A plain TEST without the fixture: loading is decided before a book is needed. A refusal has to
// return a null module together with a reason that can be shown to the user.
TEST(PdfModuleLoading, OffMissingAndOtherVersionsGiveNoModule) {
    struct Case {
        std::string env;
        std::string why;
    };
    // One case for each way to be refused: switched off by the word "off", no file at the path,
    // and a library that loads but reports a version one higher than expected.
    for (const Case& c : std::vector<Case>{
             {"off", "switched off"},
             {"/nonexistent/libquorvel_pdfs.so", "not installed"},
             {FAKE_OLD_MODULE, "needs version"},
         }) {
        auto r = pdfs::load_module(c.env.c_str());
        EXPECT_EQ(r.module, nullptr) << c.env;
        EXPECT_NE(r.why.find(c.why), std::string::npos) << c.env << ": " << r.why;
    }
    // Loading the real module after the refusals shows that an earlier failure does not stick.
    auto r = pdfs::load_module(PDF_MODULE);
    ASSERT_NE(r.module, nullptr) << r.why;
    EXPECT_EQ(r.module->version(), pdfs::PDF_MODULE_VERSION);
}

}  // namespace

// The shop's tax invoice of lines and its credit note, read back as a customer's accountant
// reads them.
TEST_F(PdfModuleTest, TaxInvoiceOfLinesAndTheCreditNoteThatNamesIt) {
    trade();
    core::set_setting("mobile_money", "MTN 0772 000111");
    core::Id flour = core::add_item("Maize flour", "bag", 30000, 45000, 50);
    core::Id beans = core::add_item("Beans", "kg", 1500, 2500, 40);
    core::DocumentInput in;
    in.doc_date = "2026-06-10";
    in.contact_id = customer;
    in.terms_days = 30;
    core::DocumentLineInput a, b;
    a.item_id = flour;
    a.qty = 20;
    a.unit_price = *core::Money::parse("45000");
    b.item_id = beans;
    b.qty = 5;
    b.unit_price = *core::Money::parse("2500");
    b.vat_category = "exempt";
    b.discount_pct = 10;
    in.lines = {a, b};
    core::Id inv = core::create_invoice(in);
    std::string number = core::document_for_print(inv)->document.number;
    core::Id cn = returned(inv, 2);

    std::string t = pdf_text(pdf->invoice_pdf(inv, pdfs::DocumentCopy::own));
    for (const std::string& want :
         {std::string("TAX INVOICE"), number, std::string("Kampala Grain Millers"),
          std::string("TIN: 1000987654"), std::string("TIN: 1000123456"),
          std::string("Maize flour"), std::string("bag"), std::string("45,000.00"),
          std::string("Standard 18%"), std::string("Exempt"), std::string("1,250.00"),
          std::string("900,000.00"), std::string("11,250.00"), std::string("162,000.00"),
          std::string("1,073,250.00"), std::string("Due date"), std::string("2026-07-10"),
          std::string("Net 30 days"), std::string("Credited"), std::string("106,200.00"),
          std::string("967,050.00"),
          std::string("One million seventy-three thousand two hundred fifty Uganda shillings only"),
          std::string("Mobile money: MTN 0772 000111"), std::string("Stanbic Bank Uganda"),
          std::string("CN-0001"), std::string("Page 1 of 1")})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;

    t = pdf_text(pdf->invoice_pdf(cn, pdfs::DocumentCopy::own));
    for (const char* want : {"CREDIT NOTE", "CN-0001", "Credits invoice", "Return, expiry or damage",
                             "Maize flour", "90,000.00", "16,200.00", "106,200.00",
                             "Taken off the balance", "Page 1 of 1"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    EXPECT_NE(t.find(number), std::string::npos);
    EXPECT_EQ(t.find("TAX INVOICE"), std::string::npos);
}

TEST_F(PdfModuleTest, PlainInvoiceForACashCustomerAndPageNumbersOnEveryPage) {
    core::set_vat_registered(false);
    core::DocumentInput in;
    in.doc_date = "2026-06-10";
    for (int i = 0; i < 60; ++i) {
        core::DocumentLineInput l;
        l.description = "Tray of eggs, lot " + std::to_string(i + 1);
        l.qty = 1;
        l.unit_price = *core::Money::parse("12000");
        l.vat_category = "exempt";
        in.lines.push_back(l);
    }
    std::string t = pdf_text(pdf->invoice_pdf(core::create_invoice(in), pdfs::DocumentCopy::own));
    EXPECT_EQ(t.find("TAX INVOICE"), std::string::npos);
    for (const char* want : {"INVOICE", "Cash customer", "lot 60", "720,000.00"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    // "Page k of N" on each of the N pages
    auto at = t.find("Page 1 of ");
    ASSERT_NE(at, std::string::npos) << t;
    int pages = std::stoi(t.substr(at + 10));
    EXPECT_GT(pages, 1);
    for (int k = 1; k <= pages; ++k)
        EXPECT_NE(t.find("Page " + std::to_string(k) + " of " + std::to_string(pages)), std::string::npos) << k;
}

// URA's e-invoice: a fiscalised invoice of three lines in two VAT categories, one line
// discounted, laid out in URA's sections with a QR code that reads back as the address where
// URA checks it. Both copies are the same e-invoice.
TEST_F(PdfModuleTest, FiscalisedInvoicePrintsAsUrasEInvoiceWithItsQrCode) {
    trade();
    testing_support::fix_clock("2026-06-15T10:24:51");
    core::set_setting("efris_device_no", "1000123456_01");
    core::DocumentInput in;
    in.doc_date = "2026-06-15";
    in.contact_id = customer;
    in.prices_include_vat = true;
    auto line = [](const char* what, double qty, const char* price, const char* category) {
        core::DocumentLineInput l;
        l.description = what;
        l.qty = qty;
        l.unit = "pcs";
        l.unit_price = *core::Money::parse(price);
        l.vat_category = category;
        return l;
    };
    in.lines = {line("Tarpaulin", 1, "118000", "standard"), line("Maize seed", 2, "25000", "exempt"),
                line("Jerrycan", 4, "5900", "standard")};
    in.lines[2].discount = *core::Money::parse("2360");
    core::Id inv = core::create_invoice(in);
    core::Id qid = 0;
    for (const auto& r : core::efris_queue_rows())
        if (r.doc_id == inv) qid = r.id;
    core::efris_mark_fiscalised(qid, "322000150744", "31359767222004350398");

    for (auto copy : {pdfs::DocumentCopy::own, pdfs::DocumentCopy::customer}) {
        std::string path = pdf->invoice_pdf(inv, copy);
        std::string t = pdf_text(path);
        for (const char* want :
             {"e-INVOICE/TAX INVOICE", "Section A: Seller's details", "TIN 1000123456",
              "Seller's reference number INV-0002", "Section B: URA information",
              "Document type Tax invoice", "Issued date 2026-06-15", "Time 10:24:51",
              "Device number 1000123456_01", "Fiscal document number 322000150744",
              "Verification code 31359767222004350398", "Section C: Buyer's details",
              "Name Kampala Grain Millers", "TIN 1000987654", "Section D: Goods & services details",
              "1 Tarpaulin 1 pcs 118,000.00 118,000.00 A", "2 Maize seed 2 pcs 25,000.00 50,000.00 C",
              "3 Jerrycan 4 pcs 5,900.00 23,600.00 A", "Jerrycan (discount) -2,360.00 A",
              "Section E: Tax details", "A: Standard (18%) 118,000.00 21,240.00 139,240.00",
              "C: Exempt (-) 50,000.00 0.00 50,000.00", "Section F: Summary",
              "Net amount 168,000.00", "Tax amount 21,240.00", "Gross amount 189,240.00",
              "One hundred eighty-nine thousand two hundred forty Uganda shillings only",
              "Payment mode Credit", "Currency UGX", "Number of items 3", "Mode Online",
              "*** END OF e-INVOICE/TAX INVOICE ***"})
            EXPECT_NE(squeezed(t).find(want), std::string::npos) << want << "\n" << t;
        EXPECT_EQ(t.find("Not yet fiscalised"), std::string::npos);
        EXPECT_EQ(testing_support::qr_codes_on_first_page(path),
                  "https://efris.ura.go.ug/site_mobile/#/invoiceValidation"
                  "?invoiceNo=322000150744&antiFakeCode=31359767222004350398\n");
    }
}

// An invoice not yet fiscalised keeps the ordinary layout: the business's own copy says so,
// the customer's copy never does; neither carries a QR code.
TEST_F(PdfModuleTest, OnlyTheOwnCopyOfAnUnfiscalisedInvoiceSaysSo) {
    trade();
    std::string own = pdf->invoice_pdf(invoice, pdfs::DocumentCopy::own);
    EXPECT_NE(pdf_text(own).find("Not yet fiscalised"), std::string::npos);
    EXPECT_EQ(testing_support::qr_codes_on_first_page(own), "");
    std::string t = pdf_text(pdf->invoice_pdf(invoice, pdfs::DocumentCopy::customer));
    for (const char* absent : {"fiscalised", "EFRIS", "END OF"})
        EXPECT_EQ(t.find(absent), std::string::npos) << absent << "\n" << t;
    EXPECT_NE(t.find("Kampala Grain Millers"), std::string::npos);
}

// A credit note URA has approved prints as URA's e-credit note, naming the invoice it
// credits by both numbers; until then it is the ordinary credit note.
TEST_F(PdfModuleTest, ApprovedCreditNotePrintsAsUrasCreditNote) {
    trade();
    auto queued = core::efris_queue_rows();
    core::efris_mark_fiscalised(queued[0].id, "322000150744", "31359767222004350398");
    core::Id cn = returned(invoice, 1);
    std::string t = pdf_text(pdf->invoice_pdf(cn, pdfs::DocumentCopy::own));
    EXPECT_NE(t.find("CREDIT NOTE"), std::string::npos);
    EXPECT_EQ(t.find("e-CREDIT NOTE"), std::string::npos);

    core::ex("INSERT INTO efris_queue(doc_id, invoice_no, status, fiscal_no, verification_code, "
             "created_at) VALUES (?, 'CN-0001', 'Fiscalised', '322000150800', '41359767222004350411', "
             "'2026-06-12T15:02:09')",
             {cn});
    std::string path = pdf->invoice_pdf(cn, pdfs::DocumentCopy::customer);
    t = squeezed(pdf_text(path));
    for (const char* want :
         {"e-CREDIT NOTE", "Document type Credit note", "Issued date 2026-06-12", "Time 15:02:09",
          "Fiscal document number 322000150800",
          "Credits invoice INV-0001 (FDN 322000150744)", "Reason Return, expiry or damage",
          "*** END OF e-CREDIT NOTE ***"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    EXPECT_EQ(testing_support::qr_codes_on_first_page(path),
              "https://efris.ura.go.ug/site_mobile/#/invoiceValidation"
              "?invoiceNo=322000150800&antiFakeCode=41359767222004350411\n");
}
