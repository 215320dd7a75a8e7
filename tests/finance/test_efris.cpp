// The EFRIS screen: the queue, export, submission to a real slow HTTPS server with progress
// and Cancel, the questions before resubmitting and replacing, the settings and the token;
// the direct mode's settings and key file, its rows and sending to a stand-in URA, and the
// uploads the frame makes at sign-in and hourly.
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "efris.h"
#include "efris_uploads.h"
#include "gui_fixture.h"
#include "online/https.h"
#include "https_server.h"
#include "quorvel.h"
#include "stand_in_ura.h"

using gui::click;
using gui::find;
using gui::text_of;

namespace {

EfrisScreen* screen() {
    return find<EfrisScreen>("screen_efris");
}
QTableWidget* table() {
    return find<QTableWidget>("efris_table");
}
QString cell(int row, int col) {
    auto* item = table()->item(row, col);
    return item ? item->text() : QString();
}
bool form_open() {
    return find<QWidget>("form_dialog") != nullptr;
}
std::size_t with_status(const char* status) {
    return core::efris_queue_rows(std::string(status), 100000).size();
}
void invoices(int n) {
    auto buyer = core::add_contact("Gulu Millers Ltd", "Customer", "", "", "1000999888");
    int first = 1000 + static_cast<int>(core::efris_queue_rows(std::nullopt, 100000).size());
    for (int i = 1; i <= n; ++i)
        core::create_invoice("2026-06-01", buyer, 100000, core::account_by_code("4010")->id,
                             18000, "", "INV-" + std::to_string(first + i));
}

const testing_support::RsaIdentity& device_identity() {
    static const testing_support::RsaIdentity id = testing_support::make_rsa_identity("DEV-77 Kato Farms Ltd");
    return id;
}

// Chooses `file` in the key file chooser and answers its password question with `password`;
// `asked` counts the password questions.
void choose_key_file(const std::string& file, const QString& password, int* asked) {
    gui::when_modal<QFileDialog>([file, password, asked](QFileDialog* d) {
        gui::when_modal<QInputDialog>([password, asked](QInputDialog* ask) {
            ++*asked;
            ask->setTextValue(password);
            ask->accept();
        });
        d->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(d)->accept();
    });
}

}  // namespace

class Efris : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;
    std::unique_ptr<testing_support::HttpsServer> server_;
    std::unique_ptr<testing_support::StandInUra> ura_;

    // The TLS server answering as URA, its key written beside the book, the direct mode saved
    // with the device's key in the credential store.
    void serve_ura() {
        auto pki = testing_support::make_pki();
        testing_support::write_text(book_->dir() + "/cacert.pem", pki.ca_cert);
        core::_tls_reload();
        server_ = std::make_unique<testing_support::HttpsServer>(pki, book_->dir());
        ura_ = std::make_unique<testing_support::StandInUra>(device_identity().cert_pem);
        server_->set_handler(ura_->handler());
        core::set_setting("company_name", "Kato Farms Ltd");
        core::set_vat_registered(true);
        core::set_efris_direct(server_->url() + "/ws/taapp/getInformation", "DEV-77", "1000123456",
                               "accounts@katofarms.ug", "50202306");
        core::set_efris_mode("direct");
        write_key_file("s3cret");
        core::efris_import_key(key_file(), "s3cret");
        testing_support::write_text(book_->dir() + "/ura.pem", ura_->cert_pem());
        core::efris_set_ura_certificate(book_->dir() + "/ura.pem");
    }
    std::string key_file() const { return book_->dir() + "/device.p12"; }
    void write_key_file(const std::string& password) {
        testing_support::write_text(key_file(), testing_support::pkcs12_of(device_identity(), password));
    }

    void open(const std::string& role = "Admin") {
        app_ = gui::signed_in_as(role);
        app_->nav().go("efris");
        QTRY_VERIFY(screen());
    }
    // A real HTTPS server on 127.0.0.1 whose CA the engine trusts, answering after `delay`.
    void serve(std::chrono::milliseconds delay) {
        auto pki = testing_support::make_pki();
        testing_support::write_text(book_->dir() + "/cacert.pem", pki.ca_cert);
        core::_tls_reload();
        server_ = std::make_unique<testing_support::HttpsServer>(pki, book_->dir());
        server_->set_handler([delay](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(delay);
            auto body = nlohmann::json::parse(req.body);
            std::string no = body["invoice"]["basicInformation"]["invoiceNo"];
            res.set_content(R"({"ok": true, "fiscal_no": "F-)" + no + R"("})", "application/json");
        });
        core::set_efris_config("1000123456", "DEV-77", server_->url(), "api-Token-31337");
    }

  private slots:
    void init() { book_ = std::make_unique<gui::Book>(); }
    void cleanup() {
        app_.reset();
        core::set_efris_config(std::nullopt, std::nullopt, std::nullopt, std::string());
        core::efris_remove_key();  // leaves nothing in the keyring
        server_.reset();
        ura_.reset();
        book_.reset();
    }

    void queue_table_and_settings_as_stored() {
        core::set_setting("tin", "2000555666");
        invoices(2);
        core::efris_mark_fiscalised(core::efris_queue_rows()[0].id, "FDN-1", "77");
        open();
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(cell(0, 0), QString("INV-1002"));
        QCOMPARE(cell(0, 3), QString("118,000"));
        QCOMPARE(cell(0, 4), QString("Fiscalised"));
        QCOMPARE(cell(0, 5), QString("FDN-1"));
        QCOMPARE(cell(1, 5), QString("—"));
        QCOMPARE(text_of("efris_tin"), QString("2000555666"));  // the business TIN until saved
    }

    void the_token_is_never_in_the_entry() {
        core::set_efris_config("1", "D", "https://efris.example/api", "secret-Token-77");
        open();
        // The pointer is kept through both saves below, so saving must empty this entry in place
        // and not build a new one.
        auto* token = find<QLineEdit>("efris_token");
        QCOMPARE(token->text(), QString());
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        QVERIFY(text_of("efris_token_state").startsWith("A token is saved."));
        // Saving with the entry empty keeps it; a typed one replaces it; Remove clears it.
        gui::type_into("efris_device", "DEV-9");
        // The answer is set up before the click because the message box is modal: the click would
        // otherwise wait for someone to close it.
        gui::answer_box(nullptr);
        click("btn_efris_save");
        QCOMPARE(core::efris_config().api_token, std::string("secret-Token-77"));
        QCOMPARE(core::efris_config().device_no, std::string("DEV-9"));
        // The spaces around a pasted token are dropped before it is stored.
        gui::type_into("efris_token", " new-Token-88 ");
        gui::answer_box(nullptr);
        click("btn_efris_save");
        QCOMPARE(core::efris_config().api_token, std::string("new-Token-88"));
        QCOMPARE(token->text(), QString());
        // Removing asks first, and the token goes after Yes.
        gui::answer_box(nullptr, QMessageBox::Yes);
        click("btn_remove_token");
        QVERIFY(!core::efris_token_saved());
        // The 18 characters are exactly the first sentence; what follows it is left open.
        QCOMPARE(text_of("efris_token_state").left(18), QString("No token is saved."));
    }

    void an_address_without_https_is_refused_at_save() {
        open();
        gui::type_into("efris_url", "http://efris.example/api");
        // A second changed entry, to show that the address is checked before anything is stored,
        // not halfway through.
        gui::type_into("efris_tin", "999");
        QString told;
        gui::answer_box(&told);
        click("btn_efris_save");
        QCOMPARE(told, QString("The API address must begin with “https://”."));
        QCOMPARE(core::efris_config().api_url, std::string());
        QVERIFY(!core::get_setting("efris_tin"));  // nothing was written
    }

    void export_and_its_boxes() {
        open();
        QString told;
        gui::answer_box(&told);
        click("btn_efris_export");
        QCOMPARE(told, QString("Nothing pending — every invoice is already exported/submitted."));
        invoices(2);
        // The same button with two invoices waiting. The file goes into the book's folder and is
        // named after the book's date.
        gui::answer_box(&told);
        click("btn_efris_export");
        QCOMPARE(told, QString("Exported 2 invoice(s) for EFRIS.\n\nFile:\n%1/EFRIS_batch_2026-06-15.json")
                           .arg(QString::fromStdString(book_->dir())));
        QCOMPARE(cell(0, 4), QString("Exported"));
    }

    void submitting_unconfigured_warns_and_changes_nothing() {
        invoices(1);
        open();
        QString told;
        gui::answer_box(&told);
        click("btn_efris_submit");
        QVERIFY(told.startsWith("EFRIS API not configured."));
        // The missing settings are noticed before any row is touched, so the invoice keeps its
        // place in the queue.
        QCOMPARE(with_status("Pending"), std::size_t(1));
    }

    void asks_before_submitting_exported_rows() {
        serve(std::chrono::milliseconds(0));
        invoices(2);
        // The first two invoices become Exported and the one added afterwards stays Pending. That
        // mix is what makes the screen ask.
        QVERIFY(core::efris_export_json().first);
        invoices(1);
        open();
        QString question, told;
        // Answers the question, then the box with the result that follows it.
        auto answer = [&](QMessageBox::StandardButton button) {
            question.clear();
            told.clear();
            // `button` is copied because it belongs to this call, which is over before the box
            // appears. The texts belong to the test and are taken by reference.
            gui::when_modal<QMessageBox>([&, button](QMessageBox* box) {
                question = box->text();
                // The catcher for the result box is set before the question is answered, since the
                // answer is what lets that box come up.
                gui::answer_box(&told);
                box->button(button)->click();
            });
        };
        // No leaves out the two exported invoices but still sends the pending one.
        answer(QMessageBox::No);
        click("btn_efris_submit");
        QCOMPARE(question, QString("2 invoice(s) were already exported for your integrator. "
                                   "Submit them through the API as well?"));
        QTRY_COMPARE(told, QString("Submitted 1 invoice(s) to EFRIS."));
        QCOMPARE(with_status("Exported"), std::size_t(2));
        // Nothing is pending now, so Yes sends just the two exported ones, which brings the total
        // to three.
        answer(QMessageBox::Yes);
        click("btn_efris_submit");
        QTRY_COMPARE(told, QString("Submitted 2 invoice(s) to EFRIS."));
        QCOMPARE(with_status("Submitted"), std::size_t(3));
    }

    void fifty_invoices_to_a_slow_server_show_progress_and_stop_on_cancel() {
        // At 150 ms an answer all fifty would take 7.5 seconds, and each progress line stays up
        // long enough for a check every 20 ms to see it.
        serve(std::chrono::milliseconds(150));
        invoices(50);
        open();
        QStringList seen;  // the progress lines, read while the work runs
        QString told;
        // The click below may not return until the work has ended, so the watching is done by a
        // timer, which goes on firing in the event loop that runs meanwhile.
        auto* poll = new QTimer(this);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, [&seen, &told, poll] {
            auto* line = find<QLabel>("progress_text");
            // A line is noted when it differs from the last one, so the list holds each step once
            // and not each tick.
            if (line && (seen.isEmpty() || seen.back() != line->text())) seen << line->text();
            if (line && line->text() == "Submitting 8 of 50…") gui::click("progress_cancel");
            // The same timer closes the result box. It then stops itself, because the texts it
            // refers to end with the test.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->accept();
                poll->stop();
            }
        });
        poll->start();
        click("btn_efris_submit");
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 30000);
        QVERIFY2(seen.contains("Submitting 5 of 50…"), qPrintable(seen.join(" / ")));
        QVERIFY2(seen.contains("Stopping…"), qPrintable(seen.join(" / ")));
        std::size_t submitted = with_status("Submitted");
        // Cancel is pressed at the eighth invoice, but a request already under way may still
        // finish before the stop is noticed. The exact count depends on timing, so 7 to 9 are
        // accepted and the later checks use the count found.
        QVERIFY2(submitted >= 7 && submitted <= 9, qPrintable(QString::number(submitted)));
        QCOMPARE(with_status("Pending"), 50 - submitted);
        QCOMPARE(told, QString("Stopped after %1 of 50: submitted %1 invoice(s) to EFRIS; the rest "
                               "stay in the queue.")
                           .arg(submitted));
        // The server saw as many requests as there are submitted rows, so no invoice was sent
        // without being recorded.
        QCOMPARE(server_->seen().size(), submitted);
        // The table redrew: newest first, as they were sent; the oldest still wait.
        QCOMPARE(cell(0, 4), QString("Submitted"));
        QCOMPARE(cell(table()->rowCount() - 1, 4), QString("Pending"));
    }

    void marking_asks_before_replacing_a_fiscal_number() {
        invoices(1);
        open();
        QString told;
        gui::answer_box(&told);
        click("btn_efris_mark");
        QCOMPARE(told, QString("Select an invoice in the queue first."));
        table()->selectRow(0);
        click("btn_efris_mark");
        QTRY_VERIFY(form_open());
        // An empty number is refused inside the form, which stays open for the next entry.
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter the fiscal number."));
        gui::type_into("field_fiscal", "FDN-1");
        click("form_save");
        QTRY_COMPARE(cell(0, 5), QString("FDN-1"));
        // The save redrew the table, so the row is selected again before the next click.
        table()->selectRow(0);
        QString question;
        gui::answer_box(&question, QMessageBox::No);
        click("btn_efris_mark");
        QCOMPARE(question, QString("Invoice INV-1001 already has the fiscal number FDN-1. Replace it?"));
        QVERIFY(!form_open());
        // No changed nothing and the row is still selected, so the button can be pressed again at
        // once.
        gui::answer_box(nullptr, QMessageBox::Yes);
        click("btn_efris_mark");
        QTRY_VERIFY(form_open());
        gui::type_into("field_fiscal", "FDN-2");
        click("form_save");
        QTRY_COMPARE(cell(0, 5), QString("FDN-2"));
    }

    void a_viewer_sees_the_queue_and_changes_nothing() {
        invoices(1);
        open("Viewer");
        QCOMPARE(table()->rowCount(), 1);
        // The buttons are not built at all for a Viewer, rather than shown disabled.
        for (const char* name : {"btn_efris_export", "btn_efris_submit", "btn_efris_mark",
                                 "btn_efris_save", "btn_remove_token"})
            QVERIFY2(!find<QWidget>(name), name);
        QVERIFY(find<QLineEdit>("efris_tin")->isReadOnly());
        QString told;
        gui::answer_box(&told);
        // The export is called directly because there is no button. guarded() turns the error it
        // throws into the message box read below.
        guarded([] { screen()->_efris_export(); });
        QCOMPARE(told, QString(core::VIEWER_REFUSAL));
        // The refusal came before the export changed the invoice's state.
        QCOMPARE(with_status("Pending"), std::size_t(1));
    }

    void the_direct_mode_is_chosen_saved_and_its_key_file_asked_for_once() {
        open();
        QVERIFY(find<QRadioButton>("efris_mode_integrator")->isChecked());
        QVERIFY(find<QLineEdit>("efris_url"));
        QVERIFY(!find<QComboBox>("efris_server"));
        QVERIFY(!find<QWidget>("btn_efris_key"));
        click("efris_mode_direct");
        QVERIFY(!find<QLineEdit>("efris_url"));
        auto* server = find<QComboBox>("efris_server");
        QVERIFY(server);
        QCOMPARE(text_of("efris_key_state"), QString("No key is saved: choose the file URA issued at registration."));
        QStringList problems = gui::keyboard_problems(screen());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));

        // A plain address is refused before anything is written; URA's test service is taken by name.
        server->setEditText("http://efris.example/ws");
        gui::type_into("efris_device", "DEV-77");
        QString told;
        gui::answer_box(&told);
        click("btn_efris_save");
        QCOMPARE(told, QString("URA's address must begin with “https://”."));
        QCOMPARE(core::efris_mode(), std::string("integrator"));
        server->setCurrentIndex(0);
        gui::type_into("efris_email", "accounts@katofarms.ug");
        gui::type_into("efris_goods_category", "50202306");
        gui::answer_box(&told);
        click("btn_efris_save");
        QCOMPARE(told, QString("EFRIS settings saved."));
        core::EfrisDirectConfig c = core::efris_direct_config();
        QCOMPARE(c.mode, std::string("direct"));
        QCOMPARE(c.server_url, std::string(core::EFRIS_URA_TEST));
        QCOMPARE(c.device_no, std::string("DEV-77"));
        QCOMPARE(c.email, std::string("accounts@katofarms.ug"));
        QCOMPARE(c.goods_category, std::string("50202306"));
        // the saved mode shows the direct columns and sends to URA; there is no batch to export
        QVERIFY(!table()->isColumnHidden(7));
        QVERIFY(!find<QWidget>("btn_efris_export"));
        QCOMPARE(find<QAbstractButton>("btn_efris_submit")->text(), QString("⬆ Send to URA"));

        // The key file: its password asked once as it is chosen; a wrong one is refused in words.
        write_key_file("s3cret");
        int asked = 0;
        choose_key_file(key_file(), "wrong", &asked);
        gui::answer_box(&told);
        click("btn_efris_key");
        QCOMPARE(asked, 1);
        QCOMPARE(told, QString("The key file could not be opened: check its password."));
        QVERIFY(!core::efris_direct_config().key_saved);
        choose_key_file(key_file(), "s3cret", &asked);
        gui::answer_box(&told);
        click("btn_efris_key");
        QCOMPARE(asked, 2);
        QVERIFY2(told.startsWith("Key saved: CN=DEV-77 Kato Farms Ltd,O=Kato Farms Ltd, expires "), qPrintable(told));
        QVERIFY(text_of("efris_key_state").startsWith("CN=DEV-77 Kato Farms Ltd"));
        gui::answer_box(nullptr, QMessageBox::Yes);
        click("btn_remove_key");
        QVERIFY(!core::efris_direct_config().key_saved);

        // Back to the integrator: its entries return and the mode is saved.
        click("efris_mode_integrator");
        QVERIFY(find<QLineEdit>("efris_url"));
        gui::answer_box(nullptr);
        click("btn_efris_save");
        QCOMPARE(core::efris_mode(), std::string("integrator"));
        QVERIFY(table()->isColumnHidden(7));
    }

    void direct_rows_show_uras_numbers_and_a_credit_notes_application() {
        serve_ura();
        auto buyer = core::add_contact("Café Ltd", "Customer", "", "", "1000999888");
        core::DocumentInput in;
        in.doc_date = "2026-06-15";
        in.contact_id = buyer;
        in.prices_include_vat = true;
        core::DocumentLineInput l;
        l.description = "Tarpaulin";
        l.qty = 2;
        l.unit = "pcs";
        l.unit_price = *core::Money::parse("59000");
        in.lines = {l};
        core::Id inv = core::create_invoice(in);
        open();
        QString told;
        gui::answer_box(&told);
        click("btn_efris_submit");
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(told, QString("Fiscalised 1 invoice with URA."));
        auto fdn = ura_->invoices().at(0).fdn;
        QCOMPARE(cell(0, 4), QString("Fiscalised"));
        QCOMPARE(cell(0, 5), QString::fromStdString(fdn));
        QCOMPARE(cell(0, 6), QString::fromStdString(ura_->invoices().at(0).code));
        QCOMPARE(cell(0, 7), QString::fromStdString(ura_->invoices().at(0).id));

        core::CreditNoteInput note;
        note.document_id = inv;
        note.doc_date = "2026-06-15";
        note.reason = "Return, expiry or damage";
        note.lines = {{core::document_lines(inv)[0].id, 1}};
        core::create_credit_note(note);
        told.clear();
        gui::answer_box(&told);
        click("btn_efris_submit");
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(cell(0, 0), QString("CN-0001"));
        QCOMPARE(cell(0, 8), QString("Submitted"));
        ura_->approve(ura_->applications().at(0).reference);
        told.clear();
        gui::answer_box(&told);
        click("btn_efris_submit");
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(cell(0, 8), QString("Approved"));
        QCOMPARE(cell(0, 5), QString::fromStdString(ura_->applications().at(0).fdn));

        // URA's refusal stays on the row in its words.
        core::create_invoice(in);
        ura_->refuse_next("T109", "1179", "goodsCode does not exist");
        told.clear();
        gui::answer_box(&told);
        click("btn_efris_submit");
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(cell(0, 4), QString("Pending"));
        QVERIFY2(cell(0, 9).contains("1179"), qPrintable(cell(0, 9)));
    }

    // The frame sends the queue a moment after a recorder signs in in the direct mode; a
    // failure is told once however often the hourly run meets it again.
    void uploads_at_sign_in_and_each_failure_told_once() {
        serve_ura();
        invoices(1);
        app_ = gui::signed_in_as("Admin");
        QTRY_COMPARE_WITH_TIMEOUT(with_status("Fiscalised"), std::size_t(1), 15000);

        invoices(1);
        QWidget window;
        int sent = 0;
        EfrisUploads uploads(&window, [] { return true; }, [&sent] { ++sent; });
        ura_->refuse_next("T109", "1179", "goodsCode does not exist");
        QString told;
        gui::answer_box(&told);
        QVERIFY(!uploads.run());
        QVERIFY2(told.startsWith("Sending the EFRIS queue to URA did not succeed:\n"), qPrintable(told));
        ura_->refuse_next("T109", "1179", "goodsCode does not exist");
        QVERIFY(!uploads.run());  // the same failure again: no second box
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(uploads.run());
        QCOMPARE(with_status("Fiscalised"), std::size_t(2));
        QCOMPARE(sent, 3);

        // The integrator mode and a user who may not record are left alone.
        invoices(1);
        core::set_efris_mode("integrator");
        QVERIFY(!uploads.run());
        core::set_efris_mode("direct");
        EfrisUploads viewer(&window, [] { return false; }, {});
        QVERIFY(!viewer.run());
        QCOMPARE(with_status("Pending"), std::size_t(1));
    }
};

QTEST_MAIN(Efris)
#include "test_efris.moc"
