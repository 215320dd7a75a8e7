// Fault injection: every operation that writes several rows is run with the Nth call to the
// database made to fail (a full disk, an I/O error, a busy book), for N = 1, 2, 3 … until it
// succeeds. Each failed run must leave the book exactly as it was and say what went wrong;
// an import keeps the rows before the failing one, by design.
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <iostream>

#include "book_dump.h"
#include "book_fixture.h"
#include "store/store.h"
#include "store/store_sqlite.h"

using namespace core;
using namespace testing_support;

class Faults;

namespace {

// True when a message carries one of SQLite's own error texts, which are for programmers.
bool has_sqlite_text(const std::string& message) {
    for (int code = 1; code <= SQLITE_NOTICE; ++code) {
        if (code == SQLITE_CONSTRAINT) continue;  // the constraints' texts name the column
        const std::string text = sqlite3_errstr(code);
        if (message.find(text) != std::string::npos) return true;
    }
    return message.find("no transaction is active") != std::string::npos;
}

struct Operation {
    const char* name;
    std::function<void(Faults&)> run;
    bool keeps_done_rows = false;  // an import commits the rows before the failure
    // queuing an invoice for fiscalisation is best effort: a failure there is passed over
    // and the invoice recorded all the same
    bool passes_over_queueing = false;
};

}  // namespace

class Faults : public BookTest, public testing::WithParamInterface<Operation> {
protected:
    void SetUp() override {
        BookTest::SetUp();
        post_journal("2026-01-02", "capital", {{acc("1010"), 900000, 0, ""}, {acc("3000"), 0, 900000, ""}});
        invoice = create_invoice("2026-02-01", std::nullopt, 1000, acc("4010"), 180);
        quote = create_quote("2026-02-02", std::nullopt, 500, 90);
        add_employee("Amina", "Clerk", 800000);
        add_employee("Okello", "Driver", 450000);
        add_asset("Van", "2025-01-01", 36000000, 5, 0);
        item = add_item("Maize", "kg", 1000, 1500, 50, 5);
        entry = post_journal("2026-02-03", "to void", {{acc("5300"), 20, 0, ""}, {acc("1010"), 0, 20, ""}});
        csv = dir() + "/rows.csv";
        std::ofstream(csv) << "date,kind,amount,account_code,cash_code,memo\n"
                              "2026-03-01,income,100,4000,1010,row one\n"
                              "2026-03-02,expense,40,5300,1010,row two\n"
                              "2026-03-03,income,60,4010,1010,row three\n";
    }

public:
    Id account(const std::string& code) { return acc(code); }
    Id invoice = 0, quote = 0, item = 0, entry = 0;
    std::string csv;
};

TEST_P(Faults, AFailedCallLeavesTheBookAsItWasAndSaysWhy) {
    const Operation& op = GetParam();
    struct Code {
        int code;
        std::string words;
    };
    const Code codes[] = {{SQLITE_FULL, "The disk is full; nothing was recorded."},
                          {SQLITE_IOERR, "The disk failed to read or write the book"},
                          {SQLITE_BUSY, sql::BUSY_MESSAGE}};
    long injected = 0, passed_over = 0;
    for (const auto& c : codes) {
        bool succeeded = false;
        for (long n = 1; !succeeded && n < 400; ++n) {
            SCOPED_TRACE(std::string(op.name) + ": call " + std::to_string(n) + " fails with " + c.words);
            const std::string before = book_dump(book());
            const long entries = q1("SELECT COUNT(*) AS n FROM journal")->i("n");
            std::string message;
            sql::fail_call(n, c.code);
            try {
                op.run(*this);
                succeeded = true;
            } catch (const Error& e) {
                message = e.what();
            }
            const long counted = sql::calls_counted();
            sql::fail_call(0, 0);
            if (succeeded && counted >= n && op.passes_over_queueing) {
                ++passed_over;
                EXPECT_EQ(q1("PRAGMA integrity_check")->s("integrity_check"), "ok");
                succeeded = false;  // on with the next call, on the book as it was
                TearDown();
                SetUp();
                continue;
            }
            if (succeeded) {
                EXPECT_LT(counted, n) << "the failure was swallowed";
                break;
            }
            ++injected;
            EXPECT_NE(message.find(c.words), std::string::npos) << message;
            EXPECT_FALSE(has_sqlite_text(message)) << message;
            EXPECT_EQ(sql::depth(), 0);
            if (!op.keeps_done_rows) {
                ASSERT_EQ(book_dump(book()), before);
            } else {  // the rows before the failing one, in file order, and nothing else
                long kept = q1("SELECT COUNT(*) AS n FROM journal")->i("n") - entries;
                const char* memos[] = {"row one", "row two", "row three"};
                ASSERT_LE(kept, 3);
                for (long i = 0; i < kept; ++i)
                    EXPECT_TRUE(q1("SELECT 1 FROM journal WHERE memo = ? AND id > ?",
                                   {memos[i], entries}))
                        << memos[i];
                if (kept > 0) ex("DELETE FROM journal_lines WHERE journal_id IN (SELECT id FROM journal WHERE memo LIKE 'row %')"),
                              ex("DELETE FROM journal WHERE memo LIKE 'row %'");
            }
        }
        ASSERT_TRUE(succeeded) << op.name << " never succeeded";
        if (&c != &codes[2]) {  // run it again on the book it was first run on
            TearDown();
            SetUp();
        }
    }
    std::cout << "[ counts   ] " << op.name << ": " << injected << " faults injected"
              << (passed_over ? ", " + std::to_string(passed_over) + " passed over by design" : "")
              << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, Faults,
    testing::Values(
        Operation{"posting", [](Faults& f) {
                      post_journal("2026-04-01", "three lines",
                                   {{f.account("5300"), 70, 0, ""}, {f.account("5010"), 30, 0, ""},
                                    {f.account("1010"), 0, 100, ""}});
                  }},
        Operation{"income", [](Faults& f) { record_income("2026-04-01", 55, f.account("4000"), f.account("1010")); }},
        Operation{"capital", [](Faults& f) { record_capital("2026-04-01", 5000, f.account("1010")); }},
        Operation{"invoice", [](Faults& f) {
                      create_invoice("2026-04-01", std::nullopt, 200, f.account("4010"), 36);
                  }, false, true},
        Operation{"bill", [](Faults& f) {
                      create_bill("2026-04-01", std::nullopt, 300, f.account("5010"), 54);
                  }},
        Operation{"payment", [](Faults& f) {
                      pay_document(f.invoice, 500, f.account("1010"), "2026-04-02");
                  }},
        Operation{"conversion", [](Faults& f) { convert_quote(f.quote, f.account("4010")); },
                  false, true},
        Operation{"payroll", [](Faults&) { run_payroll("2026-05"); }},
        Operation{"depreciation", [](Faults&) { run_depreciation("2026-05"); }},
        Operation{"stock move", [](Faults& f) {
                      record_stock_move(f.item, "Sale", 5, 0, "sold", "2026-04-03");
                  }},
        Operation{"void", [](Faults& f) { void_journal(f.entry); }},
        Operation{"erasure", [](Faults&) { erase_data(true, "boss"); }},
        Operation{"import", [](Faults& f) { import_transactions_csv(f.csv); }, true}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });
