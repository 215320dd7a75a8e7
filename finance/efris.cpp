#include "efris.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "background.h"
#include "flow.h"

using theme::q;

namespace efris_screen {

QString progress_text(int number, int count) {
    return QString("Submitting %1 of %2…").arg(number).arg(count);
}

}  // namespace efris_screen

namespace {


// Shows `text` in the progress dialog of the running work; called from the worker thread.
void say_progress(const QString& text) {
    // Widgets may be touched only on the GUI thread. Queuing the call on qApp runs it there, and
    // the text is captured by copy because the worker carries on without waiting.
    QMetaObject::invokeMethod(
        qApp,
        [text] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible()) continue;
                auto* line = top->findChild<QLabel*>("progress_text");
                // A progress line queued before the user asked to stop can arrive afterwards; it
                // must not replace the notice that the work is stopping.
                if (line && line->text() != "Stopping…") line->setText(text);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

namespace efris_screen {

std::optional<std::pair<bool, std::string>> send_queue(QWidget* owner, bool include_exported) {
    const bool direct = core::efris_mode() == "direct";
    background::Options options;
    options.text = direct ? "Sending to URA…" : "Submitting to EFRIS…";
    options.cancellable = true;
    return background::run<std::pair<bool, std::string>>(
        owner, options, [direct, include_exported](const background::Stop& stop) {
            auto progress = [&stop](int number, int count) {
                if (stop.requested()) return false;  // between two documents
                say_progress(progress_text(number, count));
                return true;
            };
            return direct ? core::efris_submit(std::nullopt, 20, progress)
                          : core::efris_submit_api(20, progress, include_exported);
        });
}

}  // namespace efris_screen

EfrisScreen::EfrisScreen(Desk& desk) : Screen(desk, "efris") {
    _header("🧾  EFRIS e-Invoicing (URA)",
            "Every invoice and credit note is queued automatically for EFRIS — sent straight to "
            "URA, or exported or submitted through your integrator.");
    if (may_record()) {
        auto* bar = new QWidget(this);
        bar->setObjectName("efris_bar");
        auto* h = new Flow(bar);  // wraps in a narrow window
        h->setContentsMargins(24, 6, 24, 6);
        h->setSpacing(3);
        struct B {
            const char* name;
            const char* text;
            const QString* colour;
            void (EfrisScreen::*act)();
        };
        for (const B& b : {B{"btn_efris_export", "⬇ Export batch for EFRIS (JSON)", &theme::GREEN,
                             &EfrisScreen::_efris_export},
                           B{"btn_efris_submit", "⬆ Submit via API", &theme::TEAL,
                             &EfrisScreen::_efris_submit},
                           B{"btn_efris_mark", "✓ Mark fiscalised…", &theme::DARK,
                             &EfrisScreen::_efris_mark}}) {
            auto act = b.act;
            auto* btn = _flat(bar, b.text, [this, act] { (this->*act)(); }, *b.colour);
            btn->setObjectName(b.name);
            h->addWidget(btn);
            if (act == &EfrisScreen::_efris_export) export_ = btn;
            if (act == &EfrisScreen::_efris_submit) submit_ = btn;
        }
        column()->addWidget(bar);
    }
    viewer_note();
    table_ = theme::table(this,
                          {{"Document", 100},
                           {"Date", 95},
                           {"Buyer", 180},
                           {"Total", 110, Qt::AlignRight},
                           {"EFRIS status", 100},
                           {"Fiscal no.", 130},
                           {"Verification code", 170},
                           {"URA invoice id", 130},
                           {"Credit note", 95},
                           {"URA's last message", 260}},
                          12, "efris_table");
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 6, 24, 4);
    wl->addWidget(table_);
    column()->addWidget(wrap, 1);
    settings_panel();
}

void EfrisScreen::refresh() {
    if (!table_) return;
    table_->setRowCount(0);
    auto shown = [](const std::string& text) { return text.empty() ? QString("—") : q(text); };
    for (const auto& r : core::efris_queue_rows())
        theme::add_row(table_,
                       {q(r.invoice_no), q(r.doc_date), q(r.buyer), money(r.total, false), q(r.status),
                        shown(r.fiscal_no.value_or("")), shown(r.verification_code.value_or("")),
                        shown(r.ura_invoice_id),
                        r.doctype == "Credit note" ? shown(r.approval_status) : QString(),
                        q(r.last_message)},
                       r.id);
    show_mode();
    show_token_state();
    show_key_state();
}

void EfrisScreen::_efris_export() {
    core::require_record(role());
    bool pending = !core::efris_queue_rows(std::string("Pending"), 1).empty();
    auto [path, message] = core::efris_export_json();
    refresh();
    if (path)
        QMessageBox::information(owner(), core::APP_NAME, q(message + "\n\nFile:\n" + *path));
    else if (!pending)
        QMessageBox::information(owner(), core::APP_NAME, q(message));
    else
        QMessageBox::warning(owner(), core::APP_NAME, q(message));
}

void EfrisScreen::_efris_submit() {
    core::require_record(role());
    const bool direct = core::efris_mode() == "direct";
    int exported = direct ? 0 : static_cast<int>(core::efris_queue_rows(std::string("Exported")).size());
    bool include_exported = true;
    if (exported > 0) {
        auto answer = QMessageBox::question(
            owner(), core::APP_NAME,
            QString("%1 invoice(s) were already exported for your integrator. Submit them "
                    "through the API as well?")
                .arg(exported),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) return;
        include_exported = answer == QMessageBox::Yes;
    }
    auto result = efris_screen::send_queue(owner(), include_exported);
    refresh();
    if (!result) return;
    if (result->first)
        QMessageBox::information(owner(), core::APP_NAME, q(result->second));
    else
        QMessageBox::warning(owner(), core::APP_NAME, q(result->second));
}

void EfrisScreen::_efris_mark() {
    auto selected = table_ ? table_->selectionModel()->selectedRows() : QModelIndexList();
    if (selected.isEmpty()) {
        QMessageBox::information(owner(), core::APP_NAME, "Select an invoice in the queue first.");
        return;
    }
    core::Id qid = theme::row_key(table_, selected.first().row());
    std::optional<core::EfrisQueueRow> row;
    for (auto& r : core::efris_queue_rows())
        if (r.id == qid) row = r;
    if (!row) return;
    if (!row->fiscal_no.value_or("").empty() &&
        QMessageBox::question(
            owner(), core::APP_NAME,
            q("Invoice " + row->invoice_no + " already has the fiscal number " +
              *row->fiscal_no + ". Replace it?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Session& session = this->session();
    std::vector<Field> fields = {
        {"fiscal", "Fiscal document number", FieldKind::text, std::string()},
        {"code", "Verification code", FieldKind::text, std::string()},
    };
    _form("Mark fiscalised (from EFRIS/EFD)", fields, [&session, qid](const FormValues& v) {
        core::require_record(session.role());
        if (v.text("fiscal").empty()) return std::string("Enter the fiscal number.");
        core::efris_mark_fiscalised(qid, v.text("fiscal"), v.text("code"));
        return std::string();
    });
}

QUORVEL_SCREEN("efris", EfrisScreen);
