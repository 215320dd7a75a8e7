#include "reconcile_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "screen.h"
#include "sort_table.h"
#include "statement_window.h"
#include "tool_windows.h"

using theme::q;

namespace recon {

namespace {

QString line_text(const std::string& date, const std::string& desc, core::Money amount) {
    return QString("  %1  %2  %3").arg(q(date), q(desc).left(28), theme::money(amount, false));
}

}  // namespace

QString import_message(const core::StatementImport& result,
                       const std::vector<core::BankLine>& ticked_lines) {
    QString text = QString("Statement rows: %1\nAuto-matched & reconciled: %2\nUnmatched: %3")
                       .arg(result.statement_rows)
                       .arg(result.matched)
                       .arg(result.unmatched.size());
    if (!result.unmatched.empty()) {
        QStringList rows;
        for (std::size_t i = 0; i < result.unmatched.size() && i < 8; ++i) {
            const auto& r = result.unmatched[i];
            rows << line_text(r.date, r.desc, r.amount);
        }
        text += "\n\nUnmatched (record them as transactions):\n" + rows.join("\n");
    }
    if (!ticked_lines.empty()) {
        QStringList rows;
        for (std::size_t i = 0; i < ticked_lines.size() && i < 8; ++i) {
            const auto& l = ticked_lines[i];
            rows << line_text(l.entry_date, l.memo, l.debit - l.credit);
        }
        if (ticked_lines.size() > 8) rows << QString("  … and %1 more").arg(ticked_lines.size() - 8);
        text += "\n\nTicked in the book:\n" + rows.join("\n");
    }
    return text;
}

}  // namespace recon

ReconcileWindow::ReconcileWindow(Screen& screen) : QWidget(&screen, Qt::Window), screen_(screen) {
    tool_windows::setup(this, "reconcile_window", "Bank reconciliation", {700, 460});
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(6);
    v->addWidget(theme::label(this, "Bank / MoMo reconciliation", theme::ui(13, true), theme::INK));

    auto* row = new QHBoxLayout();
    choice_ = new QComboBox(this);
    choice_->setObjectName("recon_account");
    choice_->setMinimumContentsLength(30);
    for (const auto& a : core::accounts(true)) {
        if (!a.is_cash) continue;
        choice_->addItem(q(a.code + "  " + a.name));
        cash_ids_.push_back(a.id);
    }
    row->addWidget(choice_);
    show_ticked_ = new QCheckBox("Show reconciled lines (to untick)", this);
    show_ticked_->setObjectName("recon_show_ticked");
    row->addWidget(show_ticked_);
    row->addStretch(1);
    v->addLayout(row);

    auto* note = theme::label(this,
                              "Tick the lines that appear on your bank/MoMo statement, or import "
                              "the statement (CSV or XLSX, in any saved layout) to auto-match.",
                              theme::ui(9), theme::MUT);
    note->setWordWrap(true);
    note->setMaximumWidth(650);
    v->addWidget(note);

    table_ = theme::table(this,
                          {{"Date", 100}, {"Description", 330}, {"Amount", 130, Qt::AlignRight}}, 11,
                          "recon_table");
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    v->addWidget(table_, 1);

    if (screen.may_record()) {
        auto* bar = new QHBoxLayout();
        bar->setSpacing(6);
        mark_ = screen._flat(
            this, "✓ Mark selected as reconciled", [this] { _mark_selected(); }, theme::GREEN,
            theme::WHITE, theme::ui(10, true), 10, 6);
        mark_->setObjectName("recon_mark");
        auto* imp = screen._flat(
            this, "⬆ Import statement (auto-match)", [this] { _import_statement(); }, theme::TEAL,
            theme::WHITE, theme::ui(10, true), 10, 6);
        imp->setObjectName("recon_import");
        bar->addWidget(mark_);
        bar->addWidget(imp);
        bar->addStretch(1);
        v->addLayout(bar);
    }
    connect(choice_, &QComboBox::currentIndexChanged, this, [this] { refill(); });
    connect(show_ticked_, &QCheckBox::toggled, this, [this] { refill(); });
    refill();
}

// Gives no id when the book has no cash account, as the combo box then has no current entry and
// its index is -1.
std::optional<core::Id> ReconcileWindow::account() const {
    int i = choice_ ? choice_->currentIndex() : -1;
    if (i < 0 || i >= static_cast<int>(cash_ids_.size())) return std::nullopt;
    return cash_ids_[static_cast<std::size_t>(i)];
}

bool ReconcileWindow::showing_ticked() const {
    return show_ticked_ && show_ticked_->isChecked();
}

void ReconcileWindow::refill() {
    if (!table_) return;
    if (mark_)
        mark_->setText(showing_ticked() ? "↺ Untick selected" : "✓ Mark selected as reconciled");
    sorted::clear(table_);
    auto id = account();
    if (!id) return;
    auto lines = showing_ticked() ? core::reconciled_lines(*id) : core::unreconciled_lines(*id);
    for (const auto& l : lines) {
        core::Money amount = l.debit - l.credit;
        sorted::add_row(table_,
                        {q(l.entry_date), q(l.memo), {theme::money(amount, false), amount}},
                        l.line_id);
    }
    sorted::enable(table_);
}

void ReconcileWindow::_mark_selected() {
    if (!table_) return;
    std::vector<core::Id> ids;
    for (const auto& index : table_->selectionModel()->selectedRows())
        ids.push_back(theme::row_key(table_, index.row()));
    if (ids.empty()) {
        QMessageBox::information(this, core::APP_NAME, "Select the cleared lines first.");
        return;
    }
    try {
        core::require_record(screen_.role());
        // The view decides the direction: from the unreconciled list the lines are ticked, from
        // the reconciled list they are unticked.
        core::mark_reconciled(ids, !showing_ticked());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, core::APP_NAME, QString::fromUtf8(e.what()));
    }
    // Runs after a failure too, so the table shows what the book really holds.
    refill();
}

void ReconcileWindow::_import_statement() {
    if (!account()) return;
    QString path = statements::choose_file(this, "Import a bank or mobile-money statement");
    if (path.isEmpty()) return;
    import_file(path);
}

StatementWindow* ReconcileWindow::statement_window() const {
    return statement_;
}

void ReconcileWindow::import_file(const QString& path) {
    auto id = account();
    if (!id) return;
    try {
        core::require_record(screen_.role());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, core::APP_NAME, QString::fromUtf8(e.what()));
        return;
    }
    if (statement_) statement_->close();
    statement_ = new StatementWindow(this, screen_, path, StatementWindow::Purpose::reconcile, *id,
                                     [this](const QString& message) {
                                         refill();
                                         QMessageBox::information(this, core::APP_NAME, message);
                                     });
    tool_windows::show(statement_, screen_.user());
}
