// The EFRIS screen: the queue, export, submission to a real slow HTTPS server with progress
// and Cancel, the questions before resubmitting and replacing, the settings and the token.
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "efris.h"
#include "gui_fixture.h"
#include "online/https.h"
#include "https_server.h"
#include "quorvel.h"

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

}  // namespace

class Efris : public QObject {
    Q_OBJECT
    std::unique_ptr<gui::Book> book_;
    std::unique_ptr<App> app_;
    std::unique_ptr<testing_support::HttpsServer> server_;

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
        server_.reset();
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
        auto* token = find<QLineEdit>("efris_token");
        QCOMPARE(token->text(), QString());
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        QVERIFY(text_of("efris_token_state").startsWith("A token is saved."));
        // Saving with the entry empty keeps it; a typed one replaces it; Remove clears it.
        gui::type_into("efris_device", "DEV-9");
        gui::answer_box(nullptr);
        click("btn_efris_save");
        QCOMPARE(core::efris_config().api_token, std::string("secret-Token-77"));
        QCOMPARE(core::efris_config().device_no, std::string("DEV-9"));
        gui::type_into("efris_token", " new-Token-88 ");
        gui::answer_box(nullptr);
        click("btn_efris_save");
        QCOMPARE(core::efris_config().api_token, std::string("new-Token-88"));
        QCOMPARE(token->text(), QString());
        gui::answer_box(nullptr, QMessageBox::Yes);
        click("btn_remove_token");
        QVERIFY(!core::efris_token_saved());
        QCOMPARE(text_of("efris_token_state").left(18), QString("No token is saved."));
    }

    void an_address_without_https_is_refused_at_save() {
        open();
        gui::type_into("efris_url", "http://efris.example/api");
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
        QCOMPARE(with_status("Pending"), std::size_t(1));
    }

    void asks_before_submitting_exported_rows() {
        serve(std::chrono::milliseconds(0));
        invoices(2);
        QVERIFY(core::efris_export_json().first);
        invoices(1);
        open();
        QString question, told;
        // Answers the question, then the box with the result that follows it.
        auto answer = [&](QMessageBox::StandardButton button) {
            question.clear();
            told.clear();
            gui::when_modal<QMessageBox>([&, button](QMessageBox* box) {
                question = box->text();
                gui::answer_box(&told);
                box->button(button)->click();
            });
        };
        answer(QMessageBox::No);
        click("btn_efris_submit");
        QCOMPARE(question, QString("2 invoice(s) were already exported for your integrator. "
                                   "Submit them through the API as well?"));
        QTRY_COMPARE(told, QString("Submitted 1 invoice(s) to EFRIS."));
        QCOMPARE(with_status("Exported"), std::size_t(2));
        answer(QMessageBox::Yes);
        click("btn_efris_submit");
        QTRY_COMPARE(told, QString("Submitted 2 invoice(s) to EFRIS."));
        QCOMPARE(with_status("Submitted"), std::size_t(3));
    }

    void fifty_invoices_to_a_slow_server_show_progress_and_stop_on_cancel() {
        serve(std::chrono::milliseconds(150));
        invoices(50);
        open();
        QStringList seen;  // the progress lines, read while the work runs
        QString told;
        auto* poll = new QTimer(this);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, [&seen, &told, poll] {
            auto* line = find<QLabel>("progress_text");
            if (line && (seen.isEmpty() || seen.back() != line->text())) seen << line->text();
            if (line && line->text() == "Submitting 8 of 50…") gui::click("progress_cancel");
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
        QVERIFY2(submitted >= 7 && submitted <= 9, qPrintable(QString::number(submitted)));
        QCOMPARE(with_status("Pending"), 50 - submitted);
        QCOMPARE(told, QString("Stopped after %1 of 50: submitted %1 invoice(s) to EFRIS; the rest "
                               "stay in the queue.")
                           .arg(submitted));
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
        click("form_save");
        QCOMPARE(text_of("form_error"), QString("Enter the fiscal number."));
        gui::type_into("field_fiscal", "FDN-1");
        click("form_save");
        QTRY_COMPARE(cell(0, 5), QString("FDN-1"));
        table()->selectRow(0);
        QString question;
        gui::answer_box(&question, QMessageBox::No);
        click("btn_efris_mark");
        QCOMPARE(question, QString("Invoice INV-1001 already has the fiscal number FDN-1. Replace it?"));
        QVERIFY(!form_open());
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
        for (const char* name : {"btn_efris_export", "btn_efris_submit", "btn_efris_mark",
                                 "btn_efris_save", "btn_remove_token"})
            QVERIFY2(!find<QWidget>(name), name);
        QVERIFY(find<QLineEdit>("efris_tin")->isReadOnly());
        QString told;
        gui::answer_box(&told);
        guarded([] { screen()->_efris_export(); });
        QCOMPARE(told, QString(core::VIEWER_REFUSAL));
        QCOMPARE(with_status("Pending"), std::size_t(1));
    }
};

QTEST_MAIN(Efris)
#include "test_efris.moc"
