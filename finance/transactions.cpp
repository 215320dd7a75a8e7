#include "transactions.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "attachments_panel.h"
#include "background.h"
#include "flow.h"
#include "keys.h"
#include "statement_window.h"
#include "tool_windows.h"

using theme::q;

namespace txns {

QString import_message(const core::ImportReport& report) {
    QString text = QString("Imported %1 transaction(s).").arg(report.posted);
    for (const auto& [title, rows] : {std::pair{"Skipped rows:", &report.skipped}, {"Notes:", &report.notes}}) {
        if (rows->empty()) continue;
        text += QString("\n") + title;
        for (std::size_t i = 0; i < rows->size() && i < 10; ++i)
            text += QString("\nRow %1: %2").arg((*rows)[i].row).arg(q((*rows)[i].reason));
        if (rows->size() > 10) text += QString("\n… and %1 more.").arg(rows->size() - 10);
    }
    return text;
}

// NaN and infinity give 1, and so does a value that truncates to 0, such as 0.9 or -0.5. Other
// values keep their whole part: 31.9 gives 31 and -3.7 gives -3. The result is not held to the
// days of a month, so callers must expect negative and large numbers.
int recurring_day(double typed) {
    if (!std::isfinite(typed)) return 1;
    // The clamp has to come before the cast, because converting a double outside the range of int
    // is undefined; 3e9 becomes 1000000 here.
    int day = static_cast<int>(std::trunc(std::clamp(typed, -1e6, 1e6)));
    return day == 0 ? 1 : day;
}

}  // namespace txns

namespace {

// One entry of the button table. The colour is a pointer to the theme's own string, so only its
// address is needed when the table is set up and the text is read when the button is made.
struct ActionButton {
    const char* name;
    const char* text;
    const QString* colour;
    void (TransactionsScreen::*open)();
};

// The dialogs refuse a Viewer even when reached some other way.
std::string checked(const Session& session, const std::function<std::string()>& body) {
    core::require_record(session.role());
    return body();
}

}  // namespace

TransactionsScreen::TransactionsScreen(Desk& desk) : Screen(desk, "transactions") {
    _header("💵  Record a transaction",
            "Enter it in plain language — the double entry is posted automatically.");
    if (may_record())
        button_bar();
    else
        viewer_note();
    auto* caption = theme::label(this, "Transaction history", theme::ui(13, true), theme::INK);
    caption->setContentsMargins(24, 12, 24, 4);
    column()->addWidget(caption);
    history_ = theme::table(this,
                            {{"Date", 100},
                             {"Description", 340},
                             {"Type", 110},
                             {"Ref", 90},
                             {"Amount", 130, Qt::AlignRight}},
                            15, "history_table");
    QObject::connect(history_, &QTableWidget::cellDoubleClicked, history_,
                     [this] { guarded([this] { _view_journal(); }); });
    auto* wrap = new QWidget(this);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(24, 0, 24, 12);
    wl->addWidget(history_);
    column()->addWidget(wrap, 1);
}

void TransactionsScreen::button_bar() {
    static const ActionButton buttons[] = {
        {"btn_income", "＋ Money in", &theme::GREEN, &TransactionsScreen::_dlg_income},
        {"btn_expense", "－ Money out", &theme::RED, &TransactionsScreen::_dlg_expense},
        {"btn_transfer", "⇄ Transfer", &theme::TEAL, &TransactionsScreen::_dlg_transfer},
        {"btn_capital", "🏦 Owner capital", &theme::DARK, &TransactionsScreen::_dlg_capital},
        {"btn_drawings", "💸 Drawings", &theme::DARK, &TransactionsScreen::_dlg_drawings},
        {"btn_loan", "📥 Loan received", &theme::DARK, &TransactionsScreen::_dlg_loan},
        {"btn_journal", "⚖ Journal entry", &theme::TEAL, &TransactionsScreen::_dlg_journal},
        {"btn_recurring", "🔁 Recurring…", &theme::TEAL, &TransactionsScreen::_manage_recurring},
        {"btn_import", "⬆ Import history (CSV)", &theme::MUT, &TransactionsScreen::_import_history},
        {"btn_import_statement", "⬆ Import statement", &theme::MUT, &TransactionsScreen::_import_statement},
    };
    auto* bar = new QWidget(this);
    bar->setObjectName("txn_buttons");
    auto* row = new Flow(bar, 5);  // wraps in a narrow window
    row->setContentsMargins(24, 8, 24, 4);
    for (const auto& button : buttons) {
        auto open = button.open;
        auto* b = _flat(
            bar, button.text, [this, open] { (this->*open)(); }, *button.colour,
            theme::WHITE, theme::ui(12, true));
        b->setObjectName(button.name);
        row->addWidget(b);
    }
    column()->addWidget(bar);
}

void TransactionsScreen::refresh() {
    if (!history_) return;
    history_->setRowCount(0);
    for (const auto& [j, amount, contact] : core::recent_journals(200))
        theme::add_row(history_,
                       {q(j.entry_date), q(j.memo), q(j.source), q(j.reference),
                        theme::money(amount, false)},
                       j.id);
}

// Does nothing without a selected row, and opens just the first if several are selected. The
// journal id comes from the row's key, so it does not depend on the displayed texts.
void TransactionsScreen::_view_journal() {
    if (!history_) return;
    auto rows = history_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    open_entry_view(theme::row_key(history_, rows.first().row()));
}

void TransactionsScreen::open_entry_view(long long journal_id) {
    auto detail = core::journal_detail(journal_id);
    if (!detail) return;
    const core::Entry* entry = &detail->entry;
    // Tied to the main window: it stays above it and opens centred over it.
    QWidget* w = tool_windows::make(owner(), "journal_view", "Journal entry", {560, 500});
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(16, 14, 16, 14);
    std::string memo = entry->memo;
    auto* title =
        theme::label(w, q(memo.empty() ? "Journal" : memo), theme::ui(14, true), theme::INK);
    title->setObjectName("journal_view_title");
    v->addWidget(title);
    std::string sub_text = entry->entry_date + " · " + entry->source;
    if (entry->voided) sub_text += " · void";
    if (entry->reversal_of) sub_text += " · reversal of entry " + std::to_string(*entry->reversal_of);
    if (detail->reversed_by)
        sub_text += " · reversed by entry " + std::to_string(*detail->reversed_by);
    auto* sub = theme::label(w, q(sub_text), theme::ui(10), theme::MUT);
    sub->setObjectName("journal_view_sub");
    v->addWidget(sub);
    auto* t = theme::table(
        w, {{"Account", 260}, {"Debit", 110, Qt::AlignRight}, {"Credit", 110, Qt::AlignRight}}, 8,
        "journal_lines");
    auto side = [](core::Money v) {
        return v.abs() < core::Money::from_units(50) ? QString() : theme::money(v, false);
    };
    for (const auto& l : detail->lines)
        theme::add_row(t, {q(l.code + " " + l.name), side(l.debit), side(l.credit)});
    v->addWidget(t, 1);
    v->addWidget(new AttachmentsPanel(w, {core::AttachmentOwner::Kind::entry, journal_id}, user(),
                                      may_record()));
    // A mistake in a closed period is mended by a reversal dated in an open one.
    bool reversible = !entry->voided && !detail->reversed_by;
    if (may_record() && reversible) {
        auto* bar = new QHBoxLayout();
        bar->addStretch(1);
        auto* reverse = _flat(
            w, "↩ Reverse…", [this, w, journal_id] { reverse_dialog(w, journal_id); },
            theme::DARK, theme::WHITE, theme::ui(10, true), 12, 6);
        reverse->setObjectName("btn_reverse");
        bar->addWidget(reverse);
        v->addLayout(bar);
    }
    tool_windows::show(w, user());
}

void TransactionsScreen::reverse_dialog(QWidget* view, long long journal_id) {
    QPointer<QWidget> entry_view = view;
    Session& session = this->session();
    std::vector<Field> fields = {
        {"date", "Date of the reversal", FieldKind::date, core::reversal_date(journal_id)}};
    _form(q("Reverse entry " + std::to_string(journal_id)), fields,
          [&session, entry_view, journal_id](const FormValues& v) {
              return checked(session, [&] {
                  core::reverse_journal(journal_id, v.text("date"), session.name());
                  if (entry_view) entry_view->close();  // it shows the entry as it was
                  return std::string();
              });
          });
}

// ---- the seven dialogs

void TransactionsScreen::money_dialog(bool income) {
    std::string cur = core::get_setting("currency", core::DEFAULT_CURRENCY);
    auto categories = _acc_choices({income ? "Income" : "Expense"});
    auto cash = _acc_choices({}, true);
    std::vector<Field> fields = {
        {"date", "Date", FieldKind::date, std::string()},
        {"amount", income ? "Amount received" : "Amount paid", FieldKind::money, std::string()},
        {"category", income ? "Income type" : "Expense type", FieldKind::account, categories},
        {"cash", income ? "Received into" : "Paid from", FieldKind::account, cash},
        {"contact", income ? "Customer (optional)" : "Supplier (optional)", FieldKind::contact, {}},
        {"currency", "Currency", FieldKind::text, cur},
        {"rate", "Exchange rate to " + cur + " (1 if same)", FieldKind::num, 1.0},
        {"memo", "Description", FieldKind::text, std::string()},
    };
    Session& session = this->session();
    _form(income ? "Money in (income received)" : "Money out (expense paid)", fields,
          [&session, income](const FormValues& v) {
              return checked(session, [&] {
                  core::Money amount = v.money("amount");
                  if (!(amount > 0)) return std::string("Enter an amount.");
                  auto record = income ? core::record_income : core::record_expense;
                  record(v.text("date"), amount, v.id("category").value_or(0),
                         v.id("cash").value_or(0), v.text("memo"), v.id("contact"), session.name(),
                         v.text("currency"), v.num("rate"));
                  return std::string();
              });
          });
}

void TransactionsScreen::two_account_dialog(bool manual) {
    auto choices = manual ? _acc_choices() : _acc_choices({}, true);
    std::vector<Field> fields = {
        {"date", "Date", FieldKind::date, std::string()},
        {"amount", "Amount", FieldKind::money, std::string()},
        {"first", manual ? "Debit account" : "From", FieldKind::account, choices},
        // a different account from the first, so the first Save is not refused
        {"second", manual ? "Credit account" : "To", FieldKind::account, choices, false, 1},
        {"memo", "Description", FieldKind::text, std::string()},
    };
    Session& session = this->session();
    _form(manual ? "Manual journal entry" : "Transfer between accounts", fields,
          [&session, manual](const FormValues& v) {
              return checked(session, [&] {
                  auto a = v.id("first"), b = v.id("second");
                  if (!a || !b || *a == *b) return std::string("Pick two different accounts.");
                  core::Money amount = v.money("amount");
                  if (!(amount > 0)) return std::string("Enter an amount.");
                  std::string memo = v.text("memo"), who = session.name();
                  if (!manual) {
                      core::record_transfer(v.text("date"), amount, *a, *b, memo, who);
                      return std::string();
                  }
                  core::post_journal(v.text("date"), memo.empty() ? "Journal" : memo,
                                     {{*a, amount, 0, memo}, {*b, 0, amount, memo}}, "", "Manual",
                                     std::nullopt, who);
                  return std::string();
              });
          });
}

// kind: 0 capital, 1 drawings, 2 loan
void TransactionsScreen::owner_dialog(const QString& title, const std::string& memo,
                                      const std::string& cash_label, int kind) {
    std::vector<Field> fields = {
        {"date", "Date", FieldKind::date, std::string()},
        {"amount", "Amount", FieldKind::money, std::string()},
        {"cash", cash_label, FieldKind::account, _acc_choices({}, true)},
        {"memo", "Description", FieldKind::text, memo},
    };
    Session& session = this->session();
    _form(title, fields, [&session, kind](const FormValues& v) {
        return checked(session, [&] {
            core::Money amount = v.money("amount");
            if (!(amount > 0)) return std::string("Enter an amount.");
            auto record = kind == 0   ? core::record_capital
                          : kind == 1 ? core::record_drawings
                                      : core::record_loan;
            record(v.text("date"), amount, v.id("cash").value_or(0), v.text("memo"),
                   session.name());
            return std::string();
        });
    });
}

void TransactionsScreen::_dlg_income() {
    money_dialog(true);
}
void TransactionsScreen::_dlg_expense() {
    money_dialog(false);
}
void TransactionsScreen::_dlg_transfer() {
    two_account_dialog(false);
}
void TransactionsScreen::_dlg_journal() {
    two_account_dialog(true);
}
void TransactionsScreen::_dlg_capital() {
    owner_dialog("Owner capital / investment", "Owner investment", "Received into", 0);
}
void TransactionsScreen::_dlg_drawings() {
    owner_dialog("Owner drawings (money taken out)", "Owner drawings", "Paid from", 1);
}
void TransactionsScreen::_dlg_loan() {
    owner_dialog("Loan received", "Loan received", "Received into", 2);
}

// ---- history import

void TransactionsScreen::_import_history() {
    if (!may_record()) return;
    bool yes = theme::ask(owner(),
                          "Import past transactions from a CSV file?\n\nColumns: "
                          "date, kind (income/expense), amount, account_code, cash_code, "
                          "memo.\nAn example row:\n2026-01-15, income, 500000, 4010, 1000, "
                          "Maize sales");
    if (!yes) return;
    QString path =
        QFileDialog::getOpenFileName(owner(), "Import transactions (CSV)", QString(), "CSV (*.csv)",
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    import_file(path);
}

void TransactionsScreen::import_file(const QString& path) {
    std::optional<core::ImportReport> report;
    try {
        core::require_record(role());
        std::string file = theme::s(path), who = user();
        // Rows already in the book (a bank export imported twice) are left out unless the
        // user says otherwise.
        bool anyway = false;
        auto repeated = core::import_duplicates(file);
        if (!repeated.empty()) {
            const auto& first = repeated.front();
            anyway = theme::ask(
                owner(), QString("%1 row(s) of this file are already recorded (row %2: %3).\n"
                                 "Import them anyway?")
                             .arg(repeated.size())
                             .arg(first.row)
                             .arg(q(first.reason)));
        }
        report = background::run<core::ImportReport>(
            owner(), {"Importing transactions…"}, [file, who, anyway](const background::Stop&) {
                return core::import_transactions_report(file, who, anyway);
            });
    } catch (const std::exception& e) {
        theme::box(owner(), QMessageBox::Critical, QString::fromUtf8(e.what()));
        return;
    }
    if (!report) return;
    theme::box(owner(), QMessageBox::Information, txns::import_message(*report));
    refresh();
}

// ---- statement import

void TransactionsScreen::_import_statement() {
    if (!may_record()) return;
    QString path = statements::choose_file(owner(), "Import a bank or mobile-money statement");
    if (path.isEmpty()) return;
    open_statement(path);
}

StatementWindow* TransactionsScreen::statement_window() const {
    return statement_;
}

void TransactionsScreen::open_statement(const QString& path) {
    try {
        core::require_record(role());
    } catch (const std::exception& e) {
        theme::box(owner(), QMessageBox::Critical, QString::fromUtf8(e.what()));
        return;
    }
    if (statement_) statement_->close();
    statement_ = new StatementWindow(owner(), *this, path, StatementWindow::Purpose::post, std::nullopt,
                                     [this](const QString& message) {
                                         theme::box(owner(), QMessageBox::Information, message);
                                         refresh();
                                     });
    tool_windows::show(statement_, user());
}

QUORVEL_SCREEN("transactions", TransactionsScreen);
