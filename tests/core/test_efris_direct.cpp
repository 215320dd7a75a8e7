// Fiscalising directly with URA, against the stand-in URA over real HTTPS: the key file,
// the envelope and session, invoice uploads that never fiscalise a document twice, credit
// notes applied for and polled, and the queue when URA cannot be reached.
#include <gtest/gtest.h>

#include <filesystem>

#include "error_text.h"
#include "https_server.h"
#include "online/efris_direct.h"
#include "stand_in_ura.h"
#include "store/store.h"

using namespace core;
using testing_support::error_of;
using testing_support::RsaIdentity;
using testing_support::StandInUra;
using testing_support::write_text;
using json = nlohmann::json;

namespace {

Money m(const char* text) { return *Money::parse(text); }

DocumentLineInput line(const std::string& what, double qty, const char* price,
                       const std::string& category = "standard") {
    DocumentLineInput l;
    l.description = what;
    l.qty = qty;
    l.unit = "pcs";
    l.unit_price = m(price);
    l.vat_category = category;
    return l;
}

const RsaIdentity& device_identity() {
    static const RsaIdentity id = testing_support::make_rsa_identity("DEV-77 Kato Farms Ltd");
    return id;
}

}  // namespace

class EfrisDirect : public testing_support::HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        ura = std::make_unique<StandInUra>(device_identity().cert_pem);
        server().set_handler(ura->handler());
        set_setting("company_name", "Kato Farms Ltd");
        set_setting("address", "Plot 5, Gulu");
        set_vat_registered(true);
        set_efris_mode("direct");
        set_efris_direct(url("/ws/taapp/getInformation"), "DEV-77", "1000123456", "accounts@katofarms.ug",
                         "50202306");
        write_text(dir() + "/device.p12", testing_support::pkcs12_of(device_identity(), "s3cret"));
        efris_import_key(dir() + "/device.p12", "s3cret");
        write_text(dir() + "/ura.pem", ura->cert_pem());
        efris_set_ura_certificate(dir() + "/ura.pem");
        buyer = add_contact("Café Ltd", "Customer", "0772000111", "buyer@cafe.ug", "1000999888", "Plot 9, Lira");
    }
    void TearDown() override {
        efris_remove_key();  // leaves nothing in the keyring
        HttpsTest::TearDown();
    }
    // Three lines in two VAT categories, prices with VAT: 118,000 + 60,000 standard, 50,000 exempt.
    Id three_line_invoice(const std::string& number = "INV-0001", OptId contact = std::nullopt) {
        DocumentInput in;
        in.doc_date = "2026-06-15";
        in.contact_id = contact ? contact : OptId(buyer);
        in.prices_include_vat = true;
        in.number = number;
        in.lines = {line("Tarpaulin", 2, "59000"), line("Seed maize", 3, "20000"),
                    line("Beans", 10, "5000", "exempt")};
        return create_invoice(in);
    }
    EfrisQueueRow row_of(Id doc) {
        for (auto& r : efris_queue_rows(std::nullopt, 1000))
            if (r.doc_id == doc) return r;
        throw Error("no queue row for document " + std::to_string(doc));
    }
    std::pair<bool, std::string> submit(const std::optional<std::string>& doc = std::nullopt, int timeout = 10) {
        return efris_submit(doc, timeout);
    }
    int uploads_of(const std::string& code) {
        int n = 0;
        for (const auto& c : ura->calls()) n += c == code;
        return n;
    }
    std::unique_ptr<StandInUra> ura;
    Id buyer = 0;
};

TEST_F(EfrisDirect, KeyFileIsKeptInTheCredentialStoreNotInTheBook) {
    EfrisDirectConfig c = efris_direct_config();
    EXPECT_EQ(c.mode, "direct");
    EXPECT_TRUE(c.key_saved);
    EXPECT_EQ(c.key_subject, "CN=DEV-77 Kato Farms Ltd,O=Kato Farms Ltd");
    EXPECT_EQ(c.key_expires.size(), 19u);
    EXPECT_EQ(c.ura_subject, "CN=Stand-in URA,O=Kato Farms Ltd");
    for (const auto& r : q("SELECT key, value FROM settings"))
        EXPECT_EQ(r.s("value").find("PRIVATE KEY"), std::string::npos) << r.s("key");

    const RsaIdentity& id = device_identity();
    RsaIdentity other = testing_support::make_rsa_identity("Someone else");
    write_text(dir() + "/key.pem", testing_support::encrypted_key_pem(id, "pem-pass"));
    write_text(dir() + "/cert.pem", id.cert_pem);
    write_text(dir() + "/other-cert.pem", other.cert_pem);
    write_text(dir() + "/both.pem", id.key_pem + id.cert_pem);
    write_text(dir() + "/junk.bin", "not a key at all");
    struct Case {
        std::string key, password, cert, error;
    } cases[] = {
        {"device.p12", "s3cret", "", ""},
        {"device.p12", "wrong", "", "The key file could not be opened: check its password."},
        {"key.pem", "pem-pass", "cert.pem", ""},
        {"key.pem", "wrong", "cert.pem", "The key file holds no private key that opens with this password."},
        {"key.pem", "pem-pass", "", "No certificate was found: give the certificate file issued with the key."},
        {"key.pem", "pem-pass", "other-cert.pem", "The certificate does not belong to the private key."},
        {"both.pem", "", "", ""},
        {"junk.bin", "", "", "The key file is neither a PKCS#12 (.p12, .pfx) file nor PEM text."},
        {"missing.p12", "", "", "Cannot read the key file " + dir() + "/missing.p12."},
    };
    for (const Case& k : cases) {
        std::string got = error_of([&] {
            efris_import_key(dir() + "/" + k.key, k.password, k.cert.empty() ? "" : dir() + "/" + k.cert);
        });
        EXPECT_EQ(got, k.error.empty() ? "(no error)" : k.error) << k.key << " / " << k.password;
        // a refused file leaves the saved key as it was
        EXPECT_EQ(efris_direct_config().key_subject, "CN=DEV-77 Kato Farms Ltd,O=Kato Farms Ltd");
    }
    EXPECT_EQ(error_of([] { set_efris_mode("both"); }), "The EFRIS mode is “integrator” or “direct”, not “both”.");
    EXPECT_EQ(error_of([] { set_efris_direct(std::string("http://efris.example")); }),
              "URA's address must begin with “https://”.");
    EXPECT_EQ(error_of([] { set_efris_direct(std::nullopt, std::nullopt, std::nullopt, std::string("a@b")); }),
              "URA takes an e-mail address of 6 to 50 characters with an “@”.");
    EXPECT_EQ(efris_direct_config().email, "accounts@katofarms.ug");
    EXPECT_EQ(efris_direct_config().goods_category, "50202306");
}

TEST_F(EfrisDirect, T109UploadsAThreeLineInvoiceInTwoVatCategories) {
    Id doc = three_line_invoice();
    auto [ok, message] = submit();
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "Fiscalised 1 invoice with URA.");
    EXPECT_EQ(ura->calls(), (std::vector<std::string>{"T101", "T104", "T103", "T109"}));
    ASSERT_EQ(ura->invoices().size(), 1u);
    const StandInUra::Invoice held = ura->invoices()[0];
    EfrisQueueRow r = row_of(doc);
    EXPECT_EQ(r.status, "Fiscalised");
    EXPECT_EQ(r.fiscal_no, held.fdn);
    EXPECT_EQ(r.verification_code, held.code);
    EXPECT_EQ(r.ura_invoice_id, held.id);
    EXPECT_EQ(r.device_no, "DEV-77");
    EXPECT_EQ(r.issued_at, "2026-06-15 10:00:00");
    EXPECT_FALSE(r.offline);
    EXPECT_EQ(r.qr_code, "https://efris.stand-in.test/site_mobile/#/invoiceValidation?invoiceNo=" + held.fdn +
                             "&antiFakeCode=" + held.code);
    // and the printed invoice carries URA's block
    PrintedDocument printed = *document_for_print(doc);
    EXPECT_EQ(printed.fiscal_no, held.fdn);
    EXPECT_EQ(printed.verification_code, held.code);
    EXPECT_EQ(printed.efris_device_no, "DEV-77");
    EXPECT_EQ(printed.efris_issued_at, "2026-06-15 10:00:00");
    EXPECT_EQ(printed.efris_qr, r.qr_code);
    EXPECT_FALSE(printed.efris_offline);

    const json& up = held.upload;
    EXPECT_EQ(up["sellerDetails"]["referenceNo"], "INV-0001");
    EXPECT_EQ(up["sellerDetails"]["isCheckReferenceNo"], "1");
    EXPECT_EQ(up["sellerDetails"]["emailAddress"], "accounts@katofarms.ug");
    EXPECT_EQ(up["basicInformation"]["issuedDate"], "2026-06-15 10:00:00");
    EXPECT_EQ(up["basicInformation"]["invoiceKind"], "1");
    EXPECT_EQ(up["buyerDetails"]["buyerType"], "0");
    EXPECT_EQ(up["buyerDetails"]["buyerTin"], "1000999888");
    std::vector<std::string> rows;
    for (const auto& g : up["goodsDetails"])
        rows.push_back(g["orderNumber"].get<std::string>() + " " + g["item"].get<std::string>() + " " +
                       g["qty"].get<std::string>() + " x " + g["unitPrice"].get<std::string>() + " = " +
                       g["total"].get<std::string>() + " tax " + g["tax"].get<std::string>() + " at " +
                       g["taxRate"].get<std::string>());
    EXPECT_EQ(rows, (std::vector<std::string>{"0 Tarpaulin 2 x 59000.00 = 118000.00 tax 18000.00 at 0.18",
                                              "1 Seed maize 3 x 20000.00 = 60000.00 tax 9152.54 at 0.18",
                                              "2 Beans 10 x 5000.00 = 50000.00 tax 0.00 at -"}));
    EXPECT_EQ(up["taxDetails"], json::parse(
              R"([{"taxCategoryCode":"01","netAmount":"150847.46","taxRate":"0.18","taxAmount":"27152.54",)"
              R"("grossAmount":"178000.00","exciseUnit":"","exciseCurrency":"","taxRateName":""},)"
              R"({"taxCategoryCode":"03","netAmount":"50000.00","taxRate":"-","taxAmount":"0.00",)"
              R"("grossAmount":"50000.00","exciseUnit":"","exciseCurrency":"","taxRateName":""}])"));
    EXPECT_EQ(up["summary"]["grossAmount"], "228000.00");
    EXPECT_EQ(up["summary"]["itemCount"], "3");
    EXPECT_EQ(up["payWay"], json::parse(R"([{"paymentMode":"101","paymentAmount":"228000.00","orderNumber":"a"}])"));

    // a second run finds nothing to send
    EXPECT_EQ(submit(), std::pair(true, std::string("Queue is clear — nothing to submit.")));
    EXPECT_EQ(uploads_of("T109"), 1);
}

TEST_F(EfrisDirect, T109UploadOnceWhenTheReplyIsLost) {
    // the reply lost outright, or so slow that the wait ends first: either way URA has it
    struct Case {
        const char* fault;
        bool look_up_by_hand;  // recovered by `efris lookup` instead of the next submission
    } cases[] = {{"lost", false}, {"slow", false}, {"lost", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.look_up_by_hand ? " (look-up)" : ""));
        std::string number = "INV-10" + std::to_string(++n);
        Id doc = three_line_invoice(number);
        if (std::string(c.fault) == "lost")
            ura->lose_next_reply("T109");
        else
            ura->slow_next_reply("T109", 3);
        auto first = submit(std::nullopt, 1);
        EXPECT_FALSE(first.first);
        EXPECT_NE(first.second.find("URA could not be reached"), std::string::npos) << first.second;
        EfrisQueueRow pending = row_of(doc);
        EXPECT_EQ(pending.status, "Pending");
        EXPECT_FALSE(pending.last_message.empty());
        int t109 = uploads_of("T109");

        if (c.look_up_by_hand) {
            EfrisLookup found = efris_lookup(number);
            EXPECT_TRUE(found.found) << found.message;
        } else {
            auto again = submit();
            EXPECT_TRUE(again.first) << again.second;
        }
        EXPECT_EQ(uploads_of("T109"), t109) << "uploaded again";
        const auto held = ura->invoices().back();
        EXPECT_EQ(held.reference, number);
        EfrisQueueRow r = row_of(doc);
        EXPECT_EQ(r.status, "Fiscalised");
        EXPECT_EQ(r.fiscal_no, held.fdn);
        EXPECT_EQ(r.verification_code, held.code);  // from T108: T106 gives none
        EXPECT_EQ(r.ura_invoice_id, held.id);
        EXPECT_EQ(r.last_message, "");
    }
    EXPECT_EQ(ura->invoices().size(), 3u);
}

TEST_F(EfrisDirect, T109ReferenceAlreadyExistsTakesUrasNumbers) {
    // URA recorded the invoice, and the trace of the attempt is gone (a book restored from a
    // copy made before the reply): the upload is refused with 2254, the invoice looked up
    Id doc = three_line_invoice();
    ura->lose_next_reply("T109");
    submit();
    ex("UPDATE efris_queue SET sent_at = ''");
    auto [ok, message] = submit();
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(ura->last_refusal(), "2254: The seller's reference number already exists!");
    EXPECT_EQ(ura->invoices().size(), 1u);
    EXPECT_EQ(row_of(doc).fiscal_no, ura->invoices()[0].fdn);
}

TEST_F(EfrisDirect, T101ClockMoreThanTenMinutesOffIsRefused) {
    Id doc = three_line_invoice();
    struct Case {
        int minutes;
        std::string message;
    } cases[] = {
        {15, "The computer's clock is 15 minutes behind URA's server time (2026-06-15 10:15:00); "
             "URA allows ten. Correct the clock, then try again."},
        {-11, "The computer's clock is 11 minutes ahead of URA's server time (2026-06-15 09:49:00); "
              "URA allows ten. Correct the clock, then try again."},
    };
    for (const Case& c : cases) {
        ura->set_clock_offset_minutes(c.minutes);
        EXPECT_EQ(submit(), std::pair(false, c.message));
        EXPECT_EQ(row_of(doc).status, "Pending");
    }
    EXPECT_EQ(uploads_of("T109"), 0);
    ura->set_clock_offset_minutes(9);
    EXPECT_TRUE(submit().first);
    EXPECT_EQ(row_of(doc).status, "Fiscalised");
}

TEST_F(EfrisDirect, T104T101SessionRenewedOnceWhenUraAsks) {
    // an expired key is exchanged again (T104), a clock URA finds off is checked again (T101),
    // and the upload goes once more; compressed replies are unpacked on the way
    struct Case {
        std::string fault, refusal;
        std::vector<std::string> calls;
    } cases[] = {
        {"402", "402: The symmetric key has expired", {"T101", "T104", "T103", "T109", "T104", "T109"}},
        {"28", "28: The time difference exceeds 10 minutes", {"T101", "T104", "T103", "T109", "T101", "T109"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        auto fresh = std::make_unique<StandInUra>(device_identity().cert_pem);
        server().set_handler(fresh->handler());
        ura = std::move(fresh);
        write_text(dir() + "/ura.pem", ura->cert_pem());
        efris_set_ura_certificate(dir() + "/ura.pem");
        ura->set_zip_replies(true);
        Id doc = three_line_invoice("INV-" + c.fault);
        if (c.fault == "402")
            ura->expire_key();
        else
            ura->refuse_next("T109", "28", "The time difference exceeds 10 minutes");
        auto [ok, message] = submit();
        ASSERT_TRUE(ok) << message;
        EXPECT_EQ(ura->calls(), c.calls);
        EXPECT_EQ(ura->last_refusal(), c.refusal);
        EXPECT_EQ(row_of(doc).status, "Fiscalised");
        EXPECT_EQ(row_of(doc).fiscal_no, ura->invoices()[0].fdn);
    }
}

TEST_F(EfrisDirect, T101T104RepliesNotSignedByUraAreNotUsed) {
    Id doc = three_line_invoice();
    ura->sign_with_other_key();
    auto [ok, message] = submit();
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("is not signed by URA's certificate"), std::string::npos) << message;
    EXPECT_EQ(uploads_of("T109"), 0);
    EXPECT_EQ(row_of(doc).status, "Pending");
}

TEST_F(EfrisDirect, T109RefusalKeepsUrasMessageOnTheRow) {
    Id refused = three_line_invoice("INV-0001");
    Id next = three_line_invoice("INV-0002");
    ura->refuse_next("T109", "1332", "Goods are not zero-rated");
    auto [ok, message] = submit();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Fiscalised 1 invoice with URA; 1 failed (URA's message is on the queue row).");
    EXPECT_EQ(row_of(refused).status, "Pending");
    EXPECT_EQ(row_of(refused).last_message,
              "URA refused it (code 1332: Goods are not zero-rated). Check the item's VAT category "
              "against its URA commodity category.");
    EXPECT_EQ(row_of(next).status, "Fiscalised");
    // sent again once corrected: no trace of an upload URA kept, so no look-up first
    ASSERT_TRUE(submit().first);
    EXPECT_EQ(row_of(refused).status, "Fiscalised");
    EXPECT_EQ(row_of(refused).last_message, "");
    EXPECT_EQ(uploads_of("T106"), 0);
}

TEST_F(EfrisDirect, T109LineWithoutCommodityIsRefusedBeforeUpload) {
    // lines without a commodity category: the program refuses them before URA would
    set_efris_direct(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string(""));
    Id bad = three_line_invoice("INV-0001");
    Id item = add_item("Tarpaulin", "pcs", 0, 59000, 10);
    set_efris_item(item, "TARP-1", "50202306", "PP");
    // ...an item of its own category passes
    DocumentInput in;
    in.doc_date = "2026-06-15";
    in.contact_id = buyer;
    in.prices_include_vat = true;
    DocumentLineInput l = line("", 1, "59000");
    l.item_id = item;
    in.lines = {l};
    Id good = create_invoice(in);
    auto [ok, message] = submit();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Fiscalised 1 invoice with URA; 1 failed (URA's message is on the queue row).");
    EXPECT_EQ(row_of(good).status, "Fiscalised");
    EXPECT_EQ(ura->invoices().back().upload["goodsDetails"][0]["itemCode"], "TARP-1");
    EXPECT_EQ(ura->invoices().back().upload["goodsDetails"][0]["unitOfMeasure"], "PP");
    EfrisQueueRow r = row_of(bad);
    EXPECT_EQ(r.status, "Pending");
    EXPECT_EQ(r.last_message, "Line 1 (Tarpaulin) has no URA commodity category: set the item's EFRIS goods "
                              "details or the EFRIS settings' default commodity category.");
}

TEST_F(EfrisDirect, T109BuyerTypesPaymentsAndDiscounts) {
    Id tourist = add_contact("Anna Berg", "Customer");
    set_efris_buyer(tourist, "foreigner", "P1234567");
    EXPECT_EQ(error_of([&] { set_efris_buyer(tourist, "B2B"); }),
              "A business buyer (B2B) needs the customer's TIN: enter it first.");
    Id ministry = add_contact("Ministry of Agriculture", "Customer", "", "", "1000000001");
    set_efris_buyer(ministry, "B2G");
    Id walk_in = add_contact("Counter sale", "Customer");
    struct Case {
        Id contact;
        std::string type, tin, passport;
    } cases[] = {{tourist, "2", "", "P1234567"}, {ministry, "3", "1000000001", ""}, {walk_in, "1", "", ""}};
    int n = 0;
    for (const Case& c : cases) {
        Id doc = three_line_invoice("INV-20" + std::to_string(++n), c.contact);
        ASSERT_TRUE(submit().first) << ura->last_refusal();
        const json buyer_sent = ura->invoices().back().upload["buyerDetails"];
        EXPECT_EQ(buyer_sent["buyerType"], c.type);
        EXPECT_EQ(buyer_sent["buyerTin"], c.tin);
        EXPECT_EQ(buyer_sent["buyerPassportNum"], c.passport);
        EXPECT_EQ(row_of(doc).status, "Fiscalised");
    }

    // part paid by mobile money before it is sent, a discounted line, VAT added to prices
    DocumentInput in;
    in.doc_date = "2026-06-15";
    in.contact_id = buyer;
    in.number = "INV-0300";
    DocumentLineInput a = line("Tarpaulin", 3, "50000");
    a.discount = m("10000");
    in.lines = {a, line("Beans", 1, "5000", "zero-rated")};
    Id doc = create_invoice(in);  // (150,000 - 10,000) + 18 % = 165,200, and 5,000
    pay_document(doc, 100000, acc("1020"), "2026-06-15");
    auto [ok, message] = submit();
    ASSERT_TRUE(ok) << message << " " << ura->last_refusal();
    const json up = ura->invoices().back().upload;
    std::vector<std::string> rows;
    for (const auto& g : up["goodsDetails"])
        rows.push_back(g["discountFlag"].get<std::string>() + " " + g["item"].get<std::string>() + " " +
                       g["total"].get<std::string>() + " tax " + g["tax"].get<std::string>());
    EXPECT_EQ(rows, (std::vector<std::string>{"1 Tarpaulin 177000.00 tax 27000.00",
                                              "0 Tarpaulin (discount) -11800.00 tax -1800.00",
                                              "2 Beans 5000.00 tax 0.00"}));
    EXPECT_EQ(up["summary"]["itemCount"], "2");
    EXPECT_EQ(up["taxDetails"][1]["taxCategoryCode"], "02");
    EXPECT_EQ(up["payWay"], json::parse(R"([{"paymentMode":"101","paymentAmount":"70200.00","orderNumber":"a"},)"
                                        R"({"paymentMode":"105","paymentAmount":"100000.00","orderNumber":"b"}])"));
}

TEST_F(EfrisDirect, T109InvoiceIssuedWhileUraIsUnreachableIsUploadedLater) {
    Id doc = three_line_invoice();
    std::string address = url("/ws/taapp/getInformation");
    set_efris_direct(std::string("https://127.0.0.1:1/ws"));
    auto [ok, message] = submit(std::nullopt, 2);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.rfind("URA could not be reached: ", 0), 0u) << message;
    EfrisQueueRow r = row_of(doc);
    EXPECT_EQ(r.status, "Pending");
    EXPECT_EQ(r.last_message.rfind("URA could not be reached: ", 0), 0u);
    set_efris_direct(address);
    ura->set_qr_in_reply(true);
    ASSERT_TRUE(submit().first);
    r = row_of(doc);
    EXPECT_EQ(r.status, "Fiscalised");
    EXPECT_TRUE(r.offline);
    EXPECT_EQ(r.last_message, "");
    // the QR content URA's reply gives wins over the validation address
    PrintedDocument printed = *document_for_print(doc);
    EXPECT_EQ(printed.efris_qr, "https://qr.stand-in.test/" + *r.fiscal_no);
    EXPECT_TRUE(printed.efris_offline);
}

TEST_F(EfrisDirect, T109CancelStopsBeforeTheNextInvoice) {
    Id first = three_line_invoice("INV-0001");
    Id second = three_line_invoice("INV-0002");
    int asked = 0;
    auto [ok, message] = efris_submit(std::nullopt, 10, [&](int n, int count) {
        ++asked;
        EXPECT_EQ(count, 2);
        return n == 1;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "Stopped after 1 of 2: Fiscalised 1 invoice with URA. The rest stay in the queue.");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(row_of(first).status, "Fiscalised");
    EXPECT_EQ(row_of(second).status, "Pending");
    // one document by its number
    ASSERT_TRUE(submit(std::string("INV-0002")).first);
    EXPECT_EQ(row_of(second).status, "Fiscalised");
    EXPECT_EQ(submit(std::string("INV-0009")), std::pair(false, std::string("No document numbered INV-0009 waits for URA.")));
}

TEST_F(EfrisDirect, T110CreditNoteIsSubmittedPolledAndApproved) {
    Id invoice = three_line_invoice();
    std::vector<DocumentLine> lines = document_lines(invoice);
    CreditNoteInput cn;
    cn.document_id = invoice;
    cn.doc_date = "2026-06-15";
    cn.reason = "Return, expiry or damage";
    cn.lines = {{lines[0].id, 1}, {lines[2].id, 4}};  // one tarpaulin and four of beans
    // before its invoice has URA's numbers, the note waits
    Id note = create_credit_note(cn);
    ASSERT_TRUE(submit().first);
    EXPECT_TRUE(ura->applications().empty());

    auto [ok, message] = submit();
    ASSERT_TRUE(ok) << message << " " << ura->last_refusal();
    EXPECT_EQ(message, "Fiscalised 0 invoices with URA; applied for 1 credit note.");
    ASSERT_EQ(ura->applications().size(), 1u);
    const StandInUra::Application app = ura->applications()[0];
    EfrisQueueRow r = row_of(note);
    EXPECT_EQ(r.doctype, "Credit note");
    EXPECT_EQ(r.status, "Submitted");
    EXPECT_EQ(r.application_ref, app.reference);
    EXPECT_EQ(r.approval_status, "Submitted");
    EXPECT_EQ(app.ori_invoice_id, row_of(invoice).ura_invoice_id);
    EXPECT_EQ(app.ori_invoice_no, row_of(invoice).fiscal_no);
    EXPECT_EQ(app.upload["reasonCode"], "101");
    std::vector<std::string> rows;
    for (const auto& g : app.upload["goodsDetails"])
        rows.push_back(g["orderNumber"].get<std::string>() + " " + g["qty"].get<std::string>() + " = " +
                       g["total"].get<std::string>() + " tax " + g["tax"].get<std::string>());
    EXPECT_EQ(rows, (std::vector<std::string>{"0 -1 = -59000.00 tax -9000.00", "2 -4 = -20000.00 tax 0.00"}));
    EXPECT_EQ(app.upload["summary"]["grossAmount"], "-79000.00");

    // polled while URA has not decided, then approved
    ASSERT_TRUE(submit().first);
    EXPECT_EQ(row_of(note).status, "Submitted");
    ura->approve(app.reference);
    std::tie(ok, message) = submit();
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "Fiscalised 0 invoices with URA; 1 credit note approved.");
    r = row_of(note);
    EXPECT_EQ(r.status, "Fiscalised");
    EXPECT_EQ(r.approval_status, "Approved");
    EXPECT_EQ(r.fiscal_no, ura->applications()[0].fdn);
    EXPECT_FALSE(r.verification_code.value_or("").empty());
    EXPECT_EQ(uploads_of("T110"), 1);
}

TEST_F(EfrisDirect, T111RejectedOrLostApplicationsAreNeverSentTwice) {
    Id invoice = three_line_invoice();
    ASSERT_TRUE(submit().first);
    CreditNoteInput cn;
    cn.document_id = invoice;
    cn.doc_date = "2026-06-15";
    cn.reason = "Other";
    cn.reason_text = "Goodwill";
    cn.lines = {{document_lines(invoice)[1].id, 1}};
    Id note = create_credit_note(cn);
    ura->lose_next_reply("T110");
    EXPECT_FALSE(submit().first);
    EXPECT_EQ(row_of(note).status, "Pending");
    ASSERT_TRUE(submit().first);  // the application URA holds is found, not made again
    EXPECT_EQ(uploads_of("T110"), 1);
    ASSERT_EQ(ura->applications().size(), 1u);
    EXPECT_EQ(ura->applications()[0].upload["reasonCode"], "105");
    EXPECT_EQ(ura->applications()[0].upload["reason"], "Goodwill");
    EXPECT_EQ(row_of(note).application_ref, ura->applications()[0].reference);

    ura->reject(ura->applications()[0].reference);
    auto [ok, message] = submit();
    EXPECT_TRUE(ok) << message;
    EXPECT_EQ(message, "Fiscalised 0 invoices with URA; 1 credit note rejected.");
    EfrisQueueRow r = row_of(note);
    EXPECT_EQ(r.status, "Rejected");
    EXPECT_EQ(r.approval_status, "Rejected");
    EXPECT_EQ(r.last_message, "URA rejected the credit note application " + r.application_ref + ".");
    EXPECT_EQ(submit(), std::pair(true, std::string("Queue is clear — nothing to submit.")));
}

TEST_F(EfrisDirect, UrasCodesAreNamedWithWhatToDo) {
    EXPECT_EQ(efris::message_for("2254", "The seller's reference number already exists!"),
              "URA refused it (code 2254: The seller's reference number already exists!).");
    EXPECT_EQ(efris::message_for("1326", "seller not VAT registered"),
              "URA refused it (code 1326: seller not VAT registered). URA holds the seller as not "
              "registered for VAT.");
    EXPECT_EQ(efris::message_for("1344", ""),
              "URA refused it (code 1344). URA found the figures or identity of the upload "
              "inconsistent: please report this fault of the program.");
}

TEST_F(EfrisDirect, MissingSettingsAreNamedAndTheIntegratorModeIsUnchanged) {
    efris_remove_key();
    set_efris_direct(std::string(""), std::string(""));
    three_line_invoice();
    EXPECT_EQ(submit(), std::pair(false, std::string("Fiscalising directly with URA needs URA's address, the "
                                                     "device number and the registration's key file: set "
                                                     "them in the EFRIS settings.")));
    set_efris_mode("integrator");
    EXPECT_EQ(submit().second.rfind("EFRIS API not configured.", 0), 0u);
    EXPECT_TRUE(ura->calls().empty());
}

TEST_F(EfrisDirect, T106InvoiceExportedForAnIntegratorIsLookedUpBeforeUpload) {
    set_efris_mode("integrator");
    Id doc = three_line_invoice();
    ASSERT_TRUE(efris_export_json(dir() + "/batch.json").first);
    EXPECT_EQ(row_of(doc).status, "Exported");
    set_efris_mode("direct");
    ASSERT_TRUE(submit().first);
    EXPECT_EQ(ura->calls(), (std::vector<std::string>{"T101", "T104", "T103", "T106", "T109"}));
    EXPECT_EQ(row_of(doc).status, "Fiscalised");
}
