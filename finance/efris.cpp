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
    QMetaObject::invokeMethod(
        qApp,
        [text] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible()) continue;
                auto* line = top->findChild<QLabel*>("progress_text");
                if (line && line->text() != "Stopping…") line->setText(text);
            }
        },
        Qt::QueuedConnection);
}

QLineEdit* setting_entry(QWidget* parent, const std::string& text, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(theme::ui(10));
    e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * 16 + 12);
    e->setText(q(text));
    return e;
}

}  // namespace

EfrisScreen::EfrisScreen(Desk& desk) : Screen(desk, "efris") {
    _header("🧾  EFRIS e-Invoicing (URA)",
            "Every invoice is queued automatically in URA-EFRIS format — export for your "
            "integrator, or plug in API credentials and submit directly.");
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
        }
        column()->addWidget(bar);
    }
    viewer_note();
    table_ = theme::table(this,
                          {{"Invoice", 100},
                           {"Date", 95},
                           {"Buyer", 200},
                           {"Total", 110, Qt::AlignRight},
                           {"EFRIS status", 100},
                           {"Fiscal no.", 130}},
                          12, "efris_table");
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 6, 24, 4);
    wl->addWidget(table_);
    column()->addWidget(wrap, 1);
    settings_panel();
}

void EfrisScreen::settings_panel() {
    auto c = core::efris_config();
    auto* box = new QGroupBox("  EFRIS settings  ", this);
    box->setObjectName("efris_settings");
    box->setFont(theme::ui(10, true));
    box->setStyleSheet(QString("QGroupBox#efris_settings { background: %1; color: %2; }")
                           .arg(theme::WHITE, theme::INK));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 14, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    auto label = [box](const char* text) {
        return theme::label(box, text, theme::ui(10), theme::INK);
    };
    tin_ = setting_entry(box, c.tin, "efris_tin");
    device_ = setting_entry(box, c.device_no, "efris_device");
    url_ = setting_entry(box, c.api_url, "efris_url");
    // The saved token is never put back into the entry: it only says whether there is one.
    token_ = setting_entry(box, "", "efris_token");
    token_->setEchoMode(QLineEdit::Password);
    grid->addWidget(label("Seller TIN"), 0, 0);
    grid->addWidget(tin_, 0, 1);
    grid->addWidget(label("EFRIS device no."), 0, 2);
    grid->addWidget(device_, 0, 3);
    grid->addWidget(label("Integration API URL (optional)"), 1, 0);
    grid->addWidget(url_, 1, 1);
    grid->addWidget(label("API token (optional)"), 1, 2);
    grid->addWidget(token_, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    token_state_ = theme::label(box, "", theme::ui(9), theme::MUT);
    token_state_->setObjectName("efris_token_state");
    token_state_->setWordWrap(true);
    grid->addWidget(token_state_, 2, 2, 1, 2);
    auto* actions = new QWidget(box);
    auto* ah = new QHBoxLayout(actions);
    ah->setContentsMargins(0, 4, 0, 0);
    ah->addStretch(1);
    if (may_record()) {
        auto* remove = _flat(actions, "Remove token", [this] { _remove_token(); }, theme::MUT,
                             theme::WHITE, theme::ui(10, true), 10, 5);
        remove->setObjectName("btn_remove_token");
        remove_token_ = remove;
        ah->addWidget(remove);
        auto* save = _flat(actions, "Save", [this] { _efris_save(); }, theme::TEAL, theme::WHITE,
                           theme::ui(10, true), 10, 5);
        save->setObjectName("btn_efris_save");
        ah->addWidget(save);
    } else {
        for (QLineEdit* e : {tin_.data(), device_.data(), url_.data(), token_.data()})
            e->setReadOnly(true);
    }
    grid->addWidget(actions, 3, 0, 1, 4);
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 4, 24, 10);
    wl->addWidget(box);
    column()->addWidget(wrap);
}

void EfrisScreen::show_token_state() {
    if (!token_state_) return;
    bool saved = core::efris_token_saved();
    QString text = saved ? "A token is saved. Leave the entry empty to keep it."
                         : "No token is saved.";
    if (!core::tokens_remembered())
        text += " No credential store answers: a token lasts only until the program closes.";
    token_state_->setText(text);
    token_->setPlaceholderText(saved ? "•••••• (saved)" : "");
    if (remove_token_) remove_token_->setVisible(saved);
}

void EfrisScreen::refresh() {
    if (!table_) return;
    table_->setRowCount(0);
    for (const auto& r : core::efris_queue_rows())
        theme::add_row(table_,
                       {q(r.invoice_no), q(r.doc_date), q(r.buyer),
                        money(r.total, false), q(r.status),
                        r.fiscal_no.value_or("").empty() ? "—" : q(*r.fiscal_no)},
                       r.id);
    show_token_state();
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
    int exported = static_cast<int>(core::efris_queue_rows(std::string("Exported")).size());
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
    background::Options options;
    options.text = "Submitting to EFRIS…";
    options.cancellable = true;
    auto result = background::run<std::pair<bool, std::string>>(
        owner(), options, [include_exported](const background::Stop& stop) {
            return core::efris_submit_api(
                20,
                [&stop](int number, int count) {
                    if (stop.requested()) return false;  // between two invoices
                    say_progress(efris_screen::progress_text(number, count));
                    return true;
                },
                include_exported);
        });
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

void EfrisScreen::_efris_save() {
    core::require_record(role());
    std::string token = core::trim(theme::s(token_->text()));
    try {
        core::set_efris_config(theme::s(tin_->text()), theme::s(device_->text()),
                               theme::s(url_->text()),
                               token.empty() ? std::nullopt : std::optional<std::string>(token));
    } catch (const core::Error& e) {
        QMessageBox::warning(owner(), core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    token_->clear();
    show_token_state();
    QString text = "EFRIS settings saved.";
    if (!token.empty() && !core::tokens_remembered())
        text += "\nNo credential store answers: the token lasts only until the program closes.";
    QMessageBox::information(owner(), core::APP_NAME, text);
}

void EfrisScreen::_remove_token() {
    core::require_record(role());
    if (QMessageBox::question(owner(), core::APP_NAME, "Remove the saved API token?",
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    core::set_efris_config(std::nullopt, std::nullopt, std::nullopt, std::string());
    token_->clear();
    show_token_state();
}

QUORVEL_SCREEN("efris", EfrisScreen);
