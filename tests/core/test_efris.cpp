// The EFRIS queue's batch export and API submission, against a real HTTPS server.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "online/credentials.h"
#include "online/https.h"
#include "fixed_clock.h"
#include "https_server.h"
#include "store/store.h"

using namespace core;
using testing_support::read_file;
using testing_support::reply_json;
namespace fs = std::filesystem;

class Efris : public testing_support::HttpsTest {
protected:
    void TearDown() override {
        _set_book_token(credentials::EFRIS_API_TOKEN, "");  // leaves nothing in the keyring
        HttpsTest::TearDown();
    }
    // Creates an invoice dated `date` and returns its queue row id.
    Id invoice(Money net, Money vat, const std::string& buyer, const std::string& tin,
               const std::string& number, const std::string& date = "2026-06-10") {
        Id contact = add_contact(buyer, "Customer", "", "", tin);
        Id doc = create_invoice(date, contact, net, acc("4000"), vat, "", number);
        return q1("SELECT id FROM efris_queue WHERE doc_id = ?", {doc})->i("id");
    }
    EfrisQueueRow queue_row(Id qid) {
        for (auto& r : efris_queue_rows(std::nullopt, 1000000))
            if (r.id == qid) return r;
        throw Error("no queue row " + std::to_string(qid));
    }
    std::string status(Id qid) { return queue_row(qid).status; }
    void configure_api(const std::string& base) {
        set_efris_config("1000123456", "DEV-77", base, " api-Token-31337 ");
    }
    // in the data folder: beside a book file, in the user's own for a shared book
    std::string batch_file() const { return core::data_dir() + "/EFRIS_batch_2026-06-15.json"; }
};

TEST_F(Efris, BatchFileHasTheFixedLayout) {
    // These four settings supply sellerDetails. No efris_tin is saved, so the seller's TIN comes
    // from the business "tin".
    set_setting("company_name", "Kato Farms Ltd");
    set_setting("address", "Plot 5, Gulu");
    set_setting("tin", "1000123456");
    set_setting("efris_device_no", "DEV-77");
    invoice(3000000, 540000, "Café Ltd", "1000999888", "INV-0001");

    auto [path, message] = efris_export_json();
    ASSERT_TRUE(path) << message;
    EXPECT_EQ(*path, batch_file());
    EXPECT_EQ(message, "Exported 1 invoice(s) for EFRIS.");
    EXPECT_EQ(read_file(*path), R"([
  {
    "sellerDetails": {
      "tin": "1000123456",
      "legalName": "Kato Farms Ltd",
      "address": "Plot 5, Gulu",
      "deviceNo": "DEV-77"
    },
    "buyerDetails": {
      "buyerTin": "1000999888",
      "buyerLegalName": "Caf\u00e9 Ltd",
      "buyerType": "0"
    },
    "basicInformation": {
      "invoiceNo": "INV-0001",
      "issuedDate": "2026-06-10",
      "currency": "UGX",
      "invoiceType": "1",
      "invoiceKind": "1"
    },
    "goodsDetails": [
      {
        "item": "Goods/Services",
        "qty": 1,
        "unitPrice": 3000000.0,
        "total": 3000000.0,
        "taxRate": 0.18,
        "tax": 540000.0
      }
    ],
    "taxDetails": [
      {
        "taxCategory": "Standard",
        "netAmount": 3000000.0,
        "taxRate": 0.18,
        "taxAmount": 540000.0,
        "grossAmount": 3540000.0
      }
    ],
    "summary": {
      "netAmount": 3000000.0,
      "taxAmount": 540000.0,
      "grossAmount": 3540000.0,
      "itemCount": 1
    }
  }
])");
}

TEST_F(Efris, ZeroRatedInvoiceForBuyerWithoutTin) {
    Id qid = invoice(250000, 0, "Walk-in trader", "", "INV-0002");
    auto p = _efris_payload(queue_row(qid), efris_config());
    // An empty TIN is still written as a key, and buyerType becomes "1", where the buyer with a
    // TIN in the batch test has "0".
    EXPECT_EQ(p["buyerDetails"].dump(), R"({"buyerTin":"","buyerLegalName":"Walk-in trader","buyerType":"1"})");
    EXPECT_EQ(p["taxDetails"][0]["taxCategory"], "Zero");
    // dump() is compared because the JSON library treats 0 and 0.0 as equal. The text shows that a
    // zero rate is written as the integer 0, while a zero tax amount keeps its decimal form, 0.0.
    EXPECT_EQ(p["taxDetails"][0]["taxRate"].dump(), "0");
    EXPECT_EQ(p["goodsDetails"][0]["taxRate"].dump(), "0");
    EXPECT_EQ(p["goodsDetails"][0]["tax"].dump(), "0.0");
}

TEST_F(Efris, SellerTinFallsBackToTheBusinessTinUntilOneIsSaved) {
    set_setting("tin", "1000123456");
    EXPECT_EQ(efris_config().tin, "1000123456");
    set_setting("efris_tin", "2000555666");
    EXPECT_EQ(efris_config().tin, "2000555666");
    // An empty efris_tin still counts as saved. The fallback depends on whether the setting
    // exists, not on whether it holds text, so a user can blank the seller's TIN on purpose.
    set_setting("efris_tin", "");
    EXPECT_EQ(efris_config().tin, "");
}

TEST_F(Efris, ExportTakesPendingRowsNewestFirstAndMarksThemExported) {
    Id older = invoice(100000, 18000, "A Ltd", "", "INV-0001");
    Id newer = invoice(200000, 36000, "B Ltd", "", "INV-0002");
    auto [path, message] = efris_export_json();
    ASSERT_TRUE(path);
    EXPECT_EQ(message, "Exported 2 invoice(s) for EFRIS.");
    auto batch = nlohmann::json::parse(read_file(*path));
    // Both invoices have the same date, so their order in the queue decides: INV-0002 was queued
    // later and comes first.
    EXPECT_EQ(batch[0]["basicInformation"]["invoiceNo"], "INV-0002");
    EXPECT_EQ(batch[1]["basicInformation"]["invoiceNo"], "INV-0001");
    EXPECT_EQ(status(older), "Exported");
    EXPECT_EQ(status(newer), "Exported");

    // Both rows are Exported by now, so a second export finds no Pending row and returns no path.
    auto [none, nothing] = efris_export_json();
    EXPECT_FALSE(none);
    EXPECT_EQ(nothing, "Nothing pending — every invoice is already exported/submitted.");
}

TEST_F(Efris, SecondExportOnOneDayReusesTheNameAndKeepsTheEarlierBatch) {
    invoice(100000, 0, "A Ltd", "", "INV-0001");
    ASSERT_TRUE(efris_export_json().first);
    std::string first = read_file(batch_file());
    invoice(200000, 0, "B Ltd", "", "INV-0002");
    auto [path, message] = efris_export_json();
    ASSERT_TRUE(path) << message;
    EXPECT_EQ(*path, batch_file());
    EXPECT_NE(read_file(batch_file()).find("INV-0002"), std::string::npos);
    EXPECT_EQ(read_file(core::data_dir() + "/EFRIS_batch_2026-06-15.1.json"), first);
}

TEST_F(Efris, NothingPendingWritesNoFile) {
    auto [path, message] = efris_export_json();
    EXPECT_FALSE(path);
    EXPECT_EQ(message, "Nothing pending — every invoice is already exported/submitted.");
    EXPECT_FALSE(fs::exists(batch_file()));
}

TEST_F(Efris, FileThatCannotBeWrittenChangesNoStatus) {
    Id qid = invoice(100000, 0, "A Ltd", "", "INV-0001");
    auto [path, message] = efris_export_json(dir() + "/no-such-folder/batch.json");
    EXPECT_FALSE(path);
    EXPECT_EQ(message, "No such file or directory: " + dir() + "/no-such-folder/batch.json");
    EXPECT_EQ(status(qid), "Pending");
}

// A name stored with bytes that are not UTF-8 gives a clear message and changes nothing.
TEST_F(Efris, TextThatIsNotUtf8IsRefusedBeforeAnyFileOrRequest) {
    // The export returns this text as it is; the submission puts its own count in front of it.
    const std::string bad_text =
        "A name or setting holds text that is not valid UTF-8; correct it and try again.";
    // The row starts with a valid name, which is then overwritten by SQL. In the new bytes E9
    // opens a three-byte UTF-8 sequence, but the 20 after it cannot continue one, so the text is
    // invalid.
    Id qid = invoice(100000, 0, "Cafe Ltd", "", "INV-0001");
    // a buyer's name as an older book may hold it
    ex("UPDATE efris_queue SET buyer = CAST(X'436166E9204C7464' AS TEXT) WHERE id = ?", {qid});
    auto [path, message] = efris_export_json();
    EXPECT_FALSE(path);
    EXPECT_EQ(message, bad_text);
    EXPECT_FALSE(fs::exists(batch_file()));

    configure_api(url());
    // The count is 0 because the first row already fails. No request reaches the server, so the
    // text is refused while the row is being turned into JSON, before anything is sent.
    EXPECT_EQ(efris_submit_api(), std::make_pair(false, "Submitted 0, then failed: " + bad_text));
    EXPECT_TRUE(server().seen().empty());
    EXPECT_EQ(status(qid), "Pending");
}

TEST_F(Efris, BatchHoldsAtMostThreeHundredRowsLeavingTheOldest) {
    for (int i = 1; i <= 301; ++i)
        ex("INSERT INTO efris_queue(invoice_no, doc_date, buyer, net, vat, total, status) "
           "VALUES (?, '2026-06-01', 'A', 1, 0, 1, 'Pending')",
           {"N" + std::to_string(i)});
    auto [path, message] = efris_export_json();
    EXPECT_EQ(message, "Exported 300 invoice(s) for EFRIS.");
    auto left = efris_queue_rows(std::string("Pending"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].invoice_no, "N1");
}

TEST_F(Efris, SubmissionNeedsAddressAndToken) {
    invoice(100000, 0, "A Ltd", "", "INV-0001");
    // The third case is an address of blanks. set_efris_config accepts it without raising its
    // https error, and the submission then treats it as no address at all.
    const std::pair<std::string, std::string> cases[] = {{"", "tok"}, {url(), ""}, {"   ", "tok"}};
    for (const auto& [base, token] : cases) {
        set_efris_config("", "", base, token);
        auto [ok, message] = efris_submit_api();
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, "EFRIS API not configured. Enter your URA integration URL and token in "
                           "Settings, or use 'Export for EFRIS' with a licensed integrator.");
    }
    EXPECT_TRUE(server().seen().empty());
}

TEST_F(Efris, EmptyQueueIsClear) {
    configure_api(url());
    // An empty queue counts as success, with its own message. A run in which the server refuses
    // each row says "Submitted 0 invoice(s)" instead.
    EXPECT_EQ(efris_submit_api(), std::make_pair(true, std::string("Queue is clear — nothing to submit.")));
}

TEST_F(Efris, EveryReplyVariantIsReadAsAcceptedOrNot) {
    Id exported = invoice(100000, 0, "E Ltd", "", "INV-E");
    ASSERT_TRUE(efris_export_json().first);
    Id plain_ok = invoice(100000, 18000, "A Ltd", "", "INV-A");
    Id return_code = invoice(100000, 18000, "B Ltd", "", "INV-B");
    Id refused = invoice(100000, 18000, "C Ltd", "", "INV-C");
    Id other_code = invoice(100000, 18000, "D Ltd", "", "INV-D");
    const std::map<std::string, std::string> replies = {
        {"INV-A", R"({"ok": true, "fiscal_no": "F-100", "verification_code": "V-100"})"},
        {"INV-B", R"({"returnStateInfo": {"returnCode": "00"}, "invoiceNo": "X1"})"},
        {"INV-C", R"({"ok": false})"},
        {"INV-D", R"({"ok": 0, "returnStateInfo": {"returnCode": "45"}})"},
        {"INV-E", R"({"ok": "yes", "invoiceNo": "X9", "fiscal_no": "F-9"})"},
    };
    server().set_handler([&](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body);
        res.set_content(replies.at(body["invoice"]["basicInformation"]["invoiceNo"]), "application/json");
    });
    configure_api(url() + "/");

    auto [ok, message] = efris_submit_api();
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "Submitted 3 invoice(s) to EFRIS.");

    auto seen = server().seen();
    std::vector<std::string> order;
    for (const auto& r : seen) {
        EXPECT_EQ(r.target, "/invoice");
        auto body = nlohmann::json::parse(r.body);
        EXPECT_EQ(body["token"], "api-Token-31337");
        order.push_back(body["invoice"]["basicInformation"]["invoiceNo"]);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"INV-D", "INV-C", "INV-B", "INV-A", "INV-E"}));

    struct Expect {
        Id qid;
        const char* status;
        const char* fiscal_no;
        const char* code;
    };
    for (const Expect& e : {Expect{plain_ok, "Submitted", "F-100", "V-100"},
                            Expect{return_code, "Submitted", "X1", ""},
                            Expect{refused, "Pending", "", ""},
                            Expect{other_code, "Pending", "", ""},
                            Expect{exported, "Submitted", "F-9", ""}}) {
        EfrisQueueRow r = queue_row(e.qid);
        EXPECT_EQ(r.status, e.status) << e.qid;
        EXPECT_EQ(r.fiscal_no.value_or(""), e.fiscal_no) << e.qid;
        EXPECT_EQ(r.verification_code.value_or(""), e.code) << e.qid;
    }
    // Submitted rows are not sent again.
    server().set_handler(reply_json(R"({"ok": false})"));
    EXPECT_EQ(efris_submit_api().second, "Submitted 0 invoice(s) to EFRIS.");
    EXPECT_EQ(server().seen().size(), seen.size() + 2);
}

TEST_F(Efris, FailureStopsTheLoopAndKeepsEarlierAcceptances) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string message_part;
    };
    const Case cases[] = {
        {"not an object", "[1, 2]", 200, "not a JSON object"},
        {"returnStateInfo not an object", R"({"ok": false, "returnStateInfo": "00"})", 200,
         "returnStateInfo"},
        {"server error", "{}", 500, "HTTP status 500"},
        {"not JSON", "Bad Gateway", 200, "not valid JSON"},
    };
    for (const auto& c : cases) {
        ex("DELETE FROM efris_queue");
        ex("DELETE FROM document_lines");
        ex("DELETE FROM documents");  // the numbers are used again
        Id third = invoice(100000, 0, "A Ltd", "", "INV-3");
        Id second = invoice(100000, 0, "A Ltd", "", "INV-2");
        Id first = invoice(100000, 0, "A Ltd", "", "INV-1");
        int calls = 0;
        server().set_handler([&](const httplib::Request&, httplib::Response& res) {
            if (++calls == 1) {
                res.set_content(R"({"ok": true, "fiscal_no": "F1"})", "application/json");
            } else {
                res.status = c.status;
                res.set_content(c.body, "application/json");
            }
        });
        configure_api(url());
        auto [ok, message] = efris_submit_api(5);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(message.rfind("Submitted 1, then failed: ", 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find(c.message_part), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(calls, 2) << c.what;
        EXPECT_EQ(status(first), "Submitted") << c.what;
        EXPECT_EQ(status(second), "Pending") << c.what;
        EXPECT_EQ(status(third), "Pending") << c.what;
    }
}

TEST_F(Efris, MarkingOverwritesTheNumbersOfAnyStatus) {
    Id qid = invoice(100000, 0, "A Ltd", "", "INV-1");
    ex("UPDATE efris_queue SET status = 'Submitted', fiscal_no = 'API-1', verification_code = 'API-V' "
       "WHERE id = ?",
       {qid});
    efris_mark_fiscalised(qid, "  FDN-555 ", " 9876 ");
    EfrisQueueRow r = queue_row(qid);
    EXPECT_EQ(r.status, "Fiscalised");
    EXPECT_EQ(r.fiscal_no, "FDN-555");
    EXPECT_EQ(r.verification_code, "9876");
    efris_mark_fiscalised(qid, "FDN-556");
    EXPECT_EQ(queue_row(qid).verification_code, "");
    EXPECT_FALSE(efris_export_json().first);
}

TEST_F(Efris, QueueRowsFilterByStatusNewestFirst) {
    Id a = invoice(1, 0, "A", "", "N1");
    Id b = invoice(1, 0, "B", "", "N2");
    Id c = invoice(1, 0, "C", "", "N3");
    efris_mark_fiscalised(b, "F");
    auto ids = [](const std::vector<EfrisQueueRow>& rows) {
        std::vector<Id> out;
        for (const auto& r : rows) out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(efris_queue_rows()), (std::vector<Id>{c, b, a}));
    EXPECT_EQ(ids(efris_queue_rows(std::string("Pending"))), (std::vector<Id>{c, a}));
    EXPECT_EQ(ids(efris_queue_rows(std::nullopt, 1)), (std::vector<Id>{c}));
}

TEST_F(Efris, SettingsKeepTheTokenUnlessToldAndRefusePlainAddresses) {
    configure_api(url());
    EXPECT_TRUE(efris_token_saved());
    // nullopt leaves the saved token alone, while an empty string, used at the end of this test,
    // removes it. The device number changes in the same call, so the token is kept even when other
    // settings are saved.
    set_efris_config("1000123456", "DEV-78", url(), std::nullopt);
    EXPECT_EQ(efris_config().api_token, "api-Token-31337");
    EXPECT_EQ(efris_config().device_no, "DEV-78");
    // Only what is given changes: an unsaved seller TIN keeps following the business TIN.
    ex("DELETE FROM settings WHERE key = 'efris_tin'");
    set_setting("tin", "2000555666");
    set_efris_config(std::nullopt, "DEV-79", std::nullopt);
    EXPECT_EQ(efris_config(), (EfrisConfig{"2000555666", "DEV-79", url(), "api-Token-31337"}));
    // Restores known values, since the comparison after the loop shows whether a refused call
    // changed any of them.
    set_efris_config("1000123456", "DEV-78", url());
    // The last address has a leading blank and capitals, and is refused like the plain ones.
    for (const char* bad : {"http://127.0.0.1:9", "127.0.0.1", "ftp://x", " HTTP://x"}) {
        try {
            set_efris_config("9", "9", bad, "other");
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "The API address must begin with “https://”.");
        }
    }
    // None of "9", "9" or "other" was stored, so the address must be checked before any setting or
    // the token is written.
    EXPECT_EQ(efris_config(), (EfrisConfig{"1000123456", "DEV-78", url(), "api-Token-31337"}));
    set_efris_config("1000123456", "DEV-78", url(), "");
    EXPECT_FALSE(efris_token_saved());
}

TEST_F(Efris, ProgressIsToldPerRowAndCanStopBetweenRows) {
    for (int i = 1; i <= 5; ++i) invoice(1000, 0, "A Ltd", "", "N" + std::to_string(i));
    configure_api(url());
    std::vector<std::pair<int, int>> told;
    // The callback is told the row's number and the total before that row is sent. At n = 3 it
    // returns false, so three calls are recorded but two requests are made, and 5 - 2 = 3 rows
    // stay Pending.
    auto [ok, message] = efris_submit_api(5, [&](int n, int count) {
        told.emplace_back(n, count);
        return n < 3;  // stop before the third
    });
    // A stop that the caller asked for is not a failure, so ok remains true.
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "Stopped after 2 of 5: submitted 2 invoice(s) to EFRIS; the rest stay in the queue.");
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}}));
    EXPECT_EQ(server().seen().size(), 2u);
    EXPECT_EQ(efris_queue_rows(std::string("Pending")).size(), 3u);
}

TEST_F(Efris, ExportedRowsCanBeLeftToTheIntegrator) {
    Id exported = invoice(1000, 0, "A Ltd", "", "N1");
    ASSERT_TRUE(efris_export_json().first);
    Id pending = invoice(1000, 0, "B Ltd", "", "N2");
    configure_api(url());
    // The final false leaves Exported rows out of the submission, so an invoice already handed
    // over in a batch file is not sent a second time. The empty braces mean no progress callback.
    EXPECT_EQ(efris_submit_api(5, {}, false).second, "Submitted 1 invoice(s) to EFRIS.");
    EXPECT_EQ(status(pending), "Submitted");
    EXPECT_EQ(status(exported), "Exported");
}

TEST_F(Efris, MarkingNeedsAFiscalNumberAndARow) {
    Id qid = invoice(1000, 0, "A Ltd", "", "N1");
    struct Case {
        Id qid;
        const char* fiscal_no;
        std::string message;
    };
    // A number of blanks is refused as if it were empty. The queue holds the single row qid, so
    // qid + 1 names a row that is not there.
    for (const Case& c : {Case{qid, "  ", "Enter the fiscal number."},
                          Case{qid + 1, "F-1", "Queue row " + std::to_string(qid + 1) + " does not exist."}}) {
        try {
            efris_mark_fiscalised(c.qid, c.fiscal_no);
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(status(qid), "Pending");
}

// The printed document carries URA's block from the queue row once it has a fiscal number:
// the device configured, the time the invoice was queued, and the validation address.
TEST_F(Efris, PrintedInvoiceCarriesTheFiscalBlockOnceFiscalised) {
    testing_support::fix_clock("2026-06-15T09:41:07");
    set_setting("efris_device_no", " DEV-77 ");
    Id qid = invoice(100000, 18000, "A Ltd", "", "INV-1");
    Id doc = *queue_row(qid).doc_id;
    PrintedDocument before = *document_for_print(doc);
    EXPECT_EQ(before.efris_device_no, "");
    EXPECT_EQ(before.efris_issued_at, "");
    EXPECT_EQ(before.efris_qr, "");
    EXPECT_FALSE(before.efris_offline);

    efris_mark_fiscalised(qid, "322000150744", "31359767222004350398");
    PrintedDocument after = *document_for_print(doc);
    EXPECT_EQ(after.efris_device_no, "DEV-77");
    EXPECT_EQ(after.efris_issued_at, "2026-06-15 09:41:07");
    EXPECT_EQ(after.efris_qr, "https://efris.ura.go.ug/site_mobile/#/invoiceValidation"
                              "?invoiceNo=322000150744&antiFakeCode=31359767222004350398");

    // Another address (URA's test service); typed numbers cannot break out of their values.
    set_setting("efris_qr_url", "https://efristest.ura.go.ug/site_new/#/invoiceValidation");
    efris_mark_fiscalised(qid, "32 2&x=1", "a#b");
    EXPECT_EQ(document_for_print(doc)->efris_qr,
              "https://efristest.ura.go.ug/site_new/#/invoiceValidation?invoiceNo=32%202%26x%3D1&antiFakeCode=a%23b");
    // A fiscal number without a code cannot be checked: no QR code.
    efris_mark_fiscalised(qid, "322000150744");
    EXPECT_EQ(document_for_print(doc)->efris_qr, "");
}
